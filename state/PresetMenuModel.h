#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmor
{

// What the preset button's menu shows and what its result means. Built each time the menu
// opens; it captures the sorted file list, so a result refers to the list that was shown even
// if the folder changes while the menu is open. The editor draws it.
class PresetMenuModel
{
public:
    static constexpr int initId = 1;
    static constexpr int noneYetId = 2;
    static constexpr int saveId = 3;
    static constexpr int openFolderId = 4;
    static constexpr int firstFactoryId = 500; // up to 999: factory presets
    static constexpr int firstPresetId = 1000;

    struct Entry
    {
        enum class Kind { item, separator, sectionHeader };

        Kind kind = Kind::item;
        int id = 0; // 0 for separators and headers
        juce::String text;
        bool enabled = true;
    };

    enum class Action { nothing, init, save, openFolder, load, loadFactory };

    struct Choice
    {
        Action action = Action::nothing;
        juce::File file;       // the preset to load, for Action::load
        int factoryIndex = -1; // the factory preset to load, for Action::loadFactory
    };

    // factoryNames: the factory presets in menu order (the ones built into the binary).
    explicit PresetMenuModel (const juce::File& presetsFolder);
    PresetMenuModel (const juce::File& presetsFolder, const juce::StringArray& factoryNames);

    // The menu in order, its texts in English or Spanish.
    std::vector<Entry> entries (bool english) const;

    // What a menu result (0 when dismissed) asks for.
    Choice choiceFor (int result) const;

    const juce::Array<juce::File>& presetFiles() const noexcept { return files; }

private:
    juce::Array<juce::File> files;
    juce::StringArray factoryNames;
};

} // namespace velmor
