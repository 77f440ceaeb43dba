#include "StateBlock.h"

#include "BoundedXml.h"
#include "StateTree.h"

namespace velmor::state
{

namespace
{
    constexpr juce::uint32 blockMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerSize = 8;
} // namespace

void writeStateBlock (juce::ValueTree stateCopy, juce::MemoryBlock& destination)
{
    stateCopy.setProperty (ids::stateVersion, stateVersion, nullptr);
    if (auto xml = stateCopy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::ValueTree readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    // Decoded from a zero-padded copy: a multi-byte sequence cut off at the end of the text
    // would otherwise make the decoder read past the host's buffer.
    const int textLength = juce::jmin (sizeInBytes - headerSize, storedLength);
    juce::MemoryBlock padded ((size_t) textLength + 4, true);
    padded.copyFrom (bytes + headerSize, 0, (size_t) textLength);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (padded.getData()), textLength);
    const auto xml = parseBoundedXml (text);
    // Compared exactly: the framework's hasTagName ignores case, and a "state" root would
    // change the live tree's type.
    if (xml == nullptr || xml->getTagName() != ids::stateType.toString())
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return {};

    tree.setProperty (ids::stateVersion, stateVersion, nullptr);
    dropUnusableValues (tree);
    return tree;
}

} // namespace velmor::state
