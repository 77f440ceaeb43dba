#pragma once

#include "BilingualControl.h"
#include "ParameterAccess.h"

#include <memory>

// The KEY switch of a detector (Internal / External). While it is on External and the host
// has connected no key, the detector hears its own input: the switch is drawn as waiting for
// a key, and its tooltip and its screen-reader value say so.
class KeySwitch : public BilingualTextButton
{
public:
    // The note is the bilingual sentence added while the switch waits for a key.
    KeySwitch (ParameterAccess&, velmor::ParamHandle, juce::String missingKeyNote);

    void setKeyConnected (bool connected);
    bool isWaitingForKey() const noexcept { return ! keyConnected && getToggleState(); }

    juce::String getTooltip() override;
    // The parameter's own text ("Internal" / "External"), and the note while waiting.
    juce::String accessibleValue();

private:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String withNote (const juce::String& shown, const char* separator) const;

    ParameterAccess& access;
    velmor::ParamHandle parameter;
    juce::String missingKeyNote;
    std::unique_ptr<ButtonBinding> binding;
    bool keyConnected = false;

    JUCE_DECLARE_NON_COPYABLE (KeySwitch)
};
