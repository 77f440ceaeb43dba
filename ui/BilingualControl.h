#pragma once

#include "BilingualText.h"
#include "state/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A control whose tooltip is stored in both languages and read in the interface's. JUCE's
// accessibility handlers for knobs and buttons speak the tooltip as the control's help, so a
// screen reader hears one language, not both joined; the tooltip window shows the same half.
template <typename Control>
class BilingualControl : public Control
{
public:
    using Control::Control;

    juce::String getTooltip() override { return bilingual::pick (Control::getTooltip(), velmor::isEnglish()); }
};

using BilingualSlider = BilingualControl<juce::Slider>;
using BilingualTextButton = BilingualControl<juce::TextButton>;
