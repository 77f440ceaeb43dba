#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host's state block: the framework's binary-XML wrapping of the "STATE" tree
// (magic "VC2!", 32-bit length, single-line UTF-8 XML, a zero byte).
namespace velmor::state
{

// Stamps the version on the copy (never on the live tree) and writes the block.
void writeStateBlock (juce::ValueTree stateCopy, juce::MemoryBlock& destination);

// The tree a block holds, version-stamped and with unusable values dropped; an invalid tree
// when the block is refused (too short, wrong magic, zero or negative length, not XML,
// nested too deep, or a root other than "STATE").
juce::ValueTree readStateBlock (const void* data, int sizeInBytes);

} // namespace velmor::state
