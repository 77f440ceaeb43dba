/*
 * Builds the preset menu from a snapshot of the user's preset files and the factory names, both
 * taken when the object is constructed, and maps a chosen menu id back to an action. entries()
 * gives each item an id from a fixed range, and choiceFor() reverses those ranges against the same
 * snapshot. A result should therefore be decoded by the object whose entries were shown.
 */
#include "PresetMenuModel.h"

#include "FactoryPresets.h"
#include "PresetFile.h"

namespace velmor
{

PresetMenuModel::PresetMenuModel (const juce::File& presetsFolder)
    : PresetMenuModel (presetsFolder, factoryPresetNames())
{
}

// At most firstPresetId - firstFactoryId (500) factory names are kept, so factory ids never reach
// the user range: with 600 names, ids 500..999 are used and the last 100 names are dropped.
PresetMenuModel::PresetMenuModel (const juce::File& presetsFolder, const juce::StringArray& factory)
    : files (findPresetFiles (presetsFolder)),
      factoryNames (factory)
{
    // The factory range ends where the user presets begin.
    factoryNames.removeRange (firstPresetId - firstFactoryId, factoryNames.size());
}

std::vector<PresetMenuModel::Entry> PresetMenuModel::entries (bool english) const
{
    // Picks the English or the Spanish literal and decodes it as UTF-8, so accented Spanish text
    // such as "fábrica" keeps its characters.
    const auto text = [english] (const char* en, const char* es) { return juce::String::fromUTF8 (english ? en : es); };
    using Kind = Entry::Kind;

    std::vector<Entry> menu;
    menu.push_back ({ Kind::item, initId, text ("Init (default settings)", "Init (valores por defecto)"), true });
    menu.push_back ({ Kind::separator, 0, {}, false });

    // With no factory names, the header and its separator are left out entirely.
    if (! factoryNames.isEmpty())
    {
        menu.push_back ({ Kind::sectionHeader, 0, text ("Factory", "De fábrica"), false });
        for (int i = 0; i < factoryNames.size(); ++i)
            menu.push_back ({ Kind::item, firstFactoryId + i, factoryNames[i], true });
        menu.push_back ({ Kind::separator, 0, {}, false });
    }

    menu.push_back ({ Kind::sectionHeader, 0, text ("My presets", "Mis presets"), false });

    // The placeholder is disabled, and its id has no case in choiceFor, so it would map to
    // Action::nothing.
    if (files.isEmpty())
        menu.push_back ({ Kind::item, noneYetId, text ("(none yet)", "(todavía no hay ninguno)"), false });

    // Each file's id is firstPresetId plus its index in the snapshot, and its label is the file
    // name without its last extension.
    for (int i = 0; i < files.size(); ++i)
        menu.push_back ({ Kind::item, firstPresetId + i, presetNameFromPath (files.getReference (i).getFullPathName()), true });

    menu.push_back ({ Kind::separator, 0, {}, false });
    menu.push_back ({ Kind::item, saveId, text ("Save preset...", "Guardar preset..."), true });
    menu.push_back ({ Kind::item, openFolderId, text ("Open the presets folder", "Abrir la carpeta de presets"), true });
    return menu;
}

PresetMenuModel::Choice PresetMenuModel::choiceFor (int result) const
{
    switch (result)
    {
        case initId: return { Action::init, {} };
        case saveId: return { Action::save, {} };
        case openFolderId: return { Action::openFolder, {} };
        default: break;
    }

    // Each range is bounds-checked against the snapshot: with 3 files, 1002 gives files[2] while
    // 1003 gives nothing. A dismissed menu (0) also falls through to the empty Choice.
    if (result >= firstFactoryId && result - firstFactoryId < factoryNames.size())
        return { Action::loadFactory, {}, result - firstFactoryId };
    if (result >= firstPresetId && result - firstPresetId < files.size())
        return { Action::load, files[result - firstPresetId] };
    return {};
}

} // namespace velmor
