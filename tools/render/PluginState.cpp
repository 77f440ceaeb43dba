/*
 * Reads and rewrites the state tree inside the VST3 wrapper's nested layout. editPluginState
 * unpacks the host's outer XML, then the base64 inner block, then the binary XML at its start, and
 * hands that tree to the edit callback. It then rebuilds both layers, keeping the wrapper's
 * trailing bytes, and loads the result back into the instance. The preset loaders build on it:
 * they replace the tree with the preset's while carrying over the monitoring parameters and the
 * view attributes.
 */
#include "PluginState.h"

namespace velmor::render
{

bool editPluginState (juce::AudioPluginInstance& plugin, const std::function<bool (juce::XmlElement&)>& edit,
                      juce::String& error)
{
    // The plug-in's own block (binary XML, then the VST3 wrapper's private data) is stored in
    // base64 in the host's <IComponent> element.
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    // Returns null when the block is not binary XML, as with a state in another format; that case
    // is caught below.
    auto outer = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock inner;
    // Fewer than 9 bytes cannot hold the header read below.
    if (component == nullptr || ! inner.fromBase64Encoding (component->getAllSubText()) || inner.getSize() < 9)
    {
        error = "this needs the VST3 plug-in's state";
        return false;
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    // Per JUCE's binary XML layout: a 4-byte magic number, then a 4-byte little-endian text
    // length, then the text and a null byte. With a length of 1000, the XML fills the first 1009
    // bytes and the wrapper's data follows.
    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (inner.getData(), 4));
    if (xml == nullptr || 9 + storedLength > inner.getSize())
    {
        error = "the plug-in's state is not the expected XML";
        return false;
    }

    // A refusal returns here with the instance's state untouched and the error the callback set.
    if (! edit (*xml))
        return false;

    juce::MemoryBlock changedInner;
    juce::AudioProcessor::copyXmlToBinary (*xml, changedInner);
    // The wrapper's trailing bytes are appended after the new XML, which may differ in length from
    // the old.
    changedInner.append (juce::addBytesToPointer (inner.getData(), 9 + storedLength), inner.getSize() - 9 - storedLength);
    component->deleteAllTextElements();
    // The base64 text replaces the old text in the same element.
    component->addTextElement (changedInner.toBase64Encoding());

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*outer, changed);
    // The rebuilt outer block is loaded the way a host restores a state.
    plugin.setStateInformation (changed.getData(), (int) changed.getSize());
    return true;
}

namespace
{
bool applyPresetTree (juce::AudioPluginInstance& plugin, const juce::XmlElement& loaded, const juce::String& name,
                      juce::String& error)
{
    return editPluginState (plugin, [&] (juce::XmlElement& current)
    {
        juce::XmlElement merged (loaded);
        for (const char* id : { "bypass", "delta", "guard" })
        {
            // Removes every child with this id from the preset, since getChildByAttribute finds
            // only the first, then copies in the current one if it exists. The preset can
            // therefore never change bypass, delta or guard.
            for (auto* p = merged.getChildByAttribute ("id", id); p != nullptr; p = merged.getChildByAttribute ("id", id))
                merged.removeChildElement (p, true);
            if (auto* kept = current.getChildByAttribute ("id", id))
                merged.addChildElement (new juce::XmlElement (*kept));
        }
        // View attributes come from the current state; where the current state lacks one, the
        // preset's copy is dropped too.
        for (const char* property : { "expanded", "uiScale", "scopeTab", "spectrum", "spectrumTilt" })
        {
            merged.removeAttribute (property);
            if (current.hasAttribute (property))
                merged.setAttribute (property, current.getStringAttribute (property));
        }
        // A file named "Warm Vox.vpreset" sets presetName to "Warm Vox".
        merged.setAttribute ("presetName", name);
        // The current tree is replaced as a whole, so nothing else from it survives.
        current = merged;
        return true;
    }, error);
}
} // namespace

bool applyPresetFile (juce::AudioPluginInstance& plugin, const juce::File& preset, juce::String& error)
{
    if (! preset.existsAsFile())
    {
        error = "preset file not found: " + preset.getFullPathName();
        return false;
    }
    const auto loaded = juce::parseXML (preset);
    // Only XML whose root tag is STATE counts as a preset.
    if (loaded == nullptr || loaded->getTagName() != "STATE")
    {
        error = "not a Velmor preset: " + preset.getFullPathName();
        return false;
    }
    return applyPresetTree (plugin, *loaded, preset.getFileNameWithoutExtension(), error);
}

bool applyPresetXml (juce::AudioPluginInstance& plugin, const juce::String& xml, const juce::String& name,
                     juce::String& error)
{
    const auto loaded = juce::parseXML (xml);
    if (loaded == nullptr || loaded->getTagName() != "STATE")
    {
        error = "not a Velmor preset: " + name;
        return false;
    }
    return applyPresetTree (plugin, *loaded, name, error);
}

} // namespace velmor::render
