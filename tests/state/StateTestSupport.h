#pragma once

#include "params/ParameterLayout.h"
#include "plugin/VelmorAudioProcessor.h"
#include "state/StateTree.h"

namespace velmor::test
{

inline float realValue (VelmorAudioProcessor& processor, const char* id)
{
    return processor.getSession().tree().getRawParameterValue (id)->load();
}

inline void setRealValue (VelmorAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getSession().tree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float defaultValue (VelmorAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.getSession().tree().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// Every parameter's real value, in parameter order.
inline std::vector<float> allValues (VelmorAudioProcessor& processor)
{
    std::vector<float> values;
    for (const char* id : parameterIds)
        values.push_back (realValue (processor, id));
    return values;
}

// A legal value different from the default for every parameter: the top of its range, or the
// bottom when the default already sits at the top.
inline void setEveryParameterAwayFromDefault (VelmorAudioProcessor& processor)
{
    for (const char* id : parameterIds)
    {
        auto* parameter = processor.getSession().tree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    }
}

inline juce::MemoryBlock saveState (VelmorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (VelmorAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// A state block around arbitrary XML text, built as the framework builds one.
inline juce::MemoryBlock blockFromXmlText (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

// The same around raw bytes, which need not be valid UTF-8.
inline juce::MemoryBlock blockFromRawText (const std::string& bytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::String xmlOfBlock (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

} // namespace velmor::test
