#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VelmorAudioProcessor;

// What the preset button offers: the menu (user presets, Init, save, the folder) and the save
// dialog. Callbacks that arrive after this object is gone do nothing.
class PresetActions
{
public:
    PresetActions (VelmorAudioProcessor&, juce::LookAndFeel&);

    void showMenu (juce::Component& anchor);
    void showSaveDialog();

private:
    VelmorAudioProcessor& processor;
    juce::LookAndFeel& lookAndFeel;
    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetActions)
    JUCE_DECLARE_NON_COPYABLE (PresetActions)
};
