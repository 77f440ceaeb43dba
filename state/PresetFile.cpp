#include "PresetFile.h"

#include "BoundedXml.h"
#include "StateTree.h"

#include <algorithm>

namespace velmor
{

namespace
{
    // Long enough for any sensible name, short enough to stay clear of path length limits.
    constexpr int maxPresetNameLength = 100;

    bool isReservedWindowsName (const juce::String& name)
    {
        // Windows maps these to devices whatever the extension ("CON.vpreset" is the console).
        const auto base = name.upToFirstOccurrenceOf (".", false, false).trim().toUpperCase();
        static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL",
                                                 "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                                 "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
        return devices.contains (base);
    }

    juce::String safeFileStem (const juce::String& name)
    {
        juce::String stem;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool forbidden = c < 32 || c == 127 || juce::String ("\\/:*?\"<>|").containsChar (c);
            stem += forbidden ? juce::juce_wchar ('_') : c;
        }

        // Leading dots would hide the file or make "..", trailing dots and spaces are dropped
        // by Windows, so the name on disk would differ from the one asked for.
        stem = stem.trimCharactersAtStart (". ").trimCharactersAtEnd (". ").substring (0, maxPresetNameLength).trim();
        if (stem.isEmpty())
            return "Preset";
        if (isReservedWindowsName (stem))
            return "_" + stem;
        return stem;
    }
} // namespace

juce::String presetNameFromPath (const juce::String& path, juce::juce_wchar separator)
{
    const int nameStart = path.lastIndexOfChar (separator) + 1;
    const int lastDot = path.lastIndexOfChar ('.');
    if (lastDot >= nameStart)
        return path.substring (nameStart, lastDot);
    return path.substring (nameStart);
}

juce::String presetNameFromPath (const juce::String& path)
{
    return presetNameFromPath (path, juce::File::getSeparatorChar());
}

juce::File presetFileForName (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File())
        return {};

    const auto file = folder.getChildFile (safeFileStem (name) + presetExtension);
    jassert (file.getParentDirectory() == folder);
    return file;
}

juce::File withPresetExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension (presetExtension))
        return chosen;
    return chosen.withFileExtension (presetExtension);
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Read as text and parsed from text: a file-based parse could follow a DOCTYPE to other files.
    return presetTreeFromText (file.loadFileAsString());
}

juce::ValueTree presetTreeFromText (const juce::String& text)
{
    const auto xml = state::parseBoundedXml (text);
    if (xml == nullptr || xml->getTagName() != state::ids::stateType.toString()) // exactly, as for blocks
        return {};
    return juce::ValueTree::fromXml (*xml);
}

juce::Result writePresetTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = tree.createXml();
    if (xml == nullptr || file == juce::File())
        return juce::Result::fail ("no presets folder");
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return created;

    // As XmlElement::writeTo (File) does it, keeping the stream's status for the reason.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen())
            return out.getStatus();
        xml->writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return out.getStatus();
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}

bool openPresetsFolder (const juce::File& folder, const std::function<bool (const juce::File&)>& opener)
{
    if (folder == juce::File())
        return false;

    folder.createDirectory();
    if (! folder.isDirectory())
        return false;

    if (opener)
        return opener (folder);
    return folder.startAsProcess();
}

} // namespace velmor
