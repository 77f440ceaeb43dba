#pragma once

#include "BilingualText.h"
#include "params/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

// One control of a view's body: the parameter it moves, its text (a knob's label, a button's
// caption), its accent and its tooltip in both languages (UTF-8). Each body lists its controls
// in one table of these, in the order it adds them, and lays them out from it.
struct ControlDescription
{
    // keySwitch: a toggle for a detector's key, which shows when the key it chose is missing.
    enum class Kind { knob, toggle, keySwitch };

    Kind kind;
    velmor::ParamHandle parameter;
    const char* text;
    juce::Colour accent;
    const char* tooltipSpanish;
    const char* tooltipEnglish;

    juce::String caption() const { return utf8 (text); }
    juce::String tooltip() const { return bilingual::make (tooltipSpanish, tooltipEnglish); }
};
