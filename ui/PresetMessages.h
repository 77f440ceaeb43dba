#pragma once

#include <juce_core/juce_core.h>

// What the editor tells the user when a preset cannot be saved or read, in one language.
struct PresetMessage
{
    juce::String title, text;
};

// file: where the preset was to go; systemReason: what the system said when writing failed.
PresetMessage saveFailedMessage (const juce::File& file, const juce::String& systemReason, bool english);

// name: the menu entry that was chosen.
PresetMessage loadFailedMessage (const juce::String& name, bool english);
