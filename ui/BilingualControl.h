#pragma once

#include "BilingualText.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The component that holds the interface (the editor's content) and tells its language, from
// the view state.
class LanguageHolder
{
public:
    virtual ~LanguageHolder() = default;
    virtual bool isEnglish() const = 0;

    // The language of the holder that c lies in (c itself included); English outside one.
    static bool englishFor (const juce::Component& c)
    {
        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
            if (auto* holder = dynamic_cast<const LanguageHolder*> (p))
                return holder->isEnglish();
        return true;
    }
};

// A control whose tooltip is stored in both languages and read in the interface's. JUCE's
// accessibility handlers for knobs and buttons speak the tooltip as the control's help, so a
// screen reader hears one language, not both joined; the tooltip window shows the same half.
template <typename Control>
class BilingualControl : public Control
{
public:
    using Control::Control;

    juce::String getTooltip() override { return bilingual::pick (Control::getTooltip(), LanguageHolder::englishFor (*this)); }
};

using BilingualSlider = BilingualControl<juce::Slider>;
using BilingualTextButton = BilingualControl<juce::TextButton>;
