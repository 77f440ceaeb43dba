#include "Rendering.h"

#include "PluginPreparation.h"

namespace velmor::render
{

RenderResult renderStream (juce::AudioPluginInstance& plugin, juce::AudioFormatReader& reader, int latencyBefore,
                           const RenderSettings& settings, const RenderTaps& taps, juce::AudioFormatReader* key)
{
    RenderResult result;
    const int numChannels = (int) reader.numChannels;
    const int blockSize = settings.blockSize;
    const auto inputLength = reader.lengthInSamples;
    const auto outputLength = inputLength + settings.tailSamples;

    // The plug-in's buffer holds every enabled input bus; the file's channels are the first.
    juce::AudioBuffer<float> block (std::max (numChannels, bufferChannels (plugin)), blockSize);
    juce::AudioBuffer<float> audio (block.getArrayOfWritePointers(), numChannels, blockSize);
    juce::MidiBuffer midi;
    // Channel by channel: the views write past the buffer's record of being clear, so its own
    // clear() would skip what they wrote.
    const auto silence = [&block]
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clear (block.getWritePointer (ch), block.getNumSamples());
    };

    const int keyChannels = key != nullptr ? plugin.getChannelCountOfBus (true, 1) : 0;
    juce::AudioBuffer<float> keyAudio (block.getArrayOfWritePointers() + (keyChannels > 0 ? plugin.getMainBusNumInputChannels() : 0),
                                       keyChannels, blockSize);
    const auto keyLength = key != nullptr ? std::min (key->lengthInSamples, inputLength) : 0;
    if (key != nullptr)
    {
        result.keyPaddedSamples = inputLength - keyLength;
        result.keyCutSamples = key->lengthInSamples - keyLength;
    }

    // Half a second of silence first: an LV2 plug-in receives parameter values only with its
    // first run, and its gain glides need that long to land exactly on the values asked for.
    for (int done = 0; done < (int) (0.5 * reader.sampleRate); done += blockSize)
    {
        silence();
        plugin.processBlock (block, midi);
    }
    result.latency = std::max (latencyBefore, plugin.getLatencySamples());

    const juce::int64 skip = settings.keepLatency ? 0 : result.latency;
    const juce::int64 total = outputLength + result.latency;
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        if (taps.cancelled != nullptr && taps.cancelled->load())
            return result;

        silence();
        if (pos < inputLength)
        {
            const int n = (int) std::min<juce::int64> (blockSize, inputLength - pos);
            reader.read (&audio, 0, n, pos, true, true);
            if (taps.input)
                taps.input (audio, 0, n);
        }
        // A mono key into a stereo bus reaches both channels.
        if (keyChannels > 0 && pos < keyLength)
            key->read (&keyAudio, 0, (int) std::min<juce::int64> (blockSize, keyLength - pos), pos, true, true);

        plugin.processBlock (block, midi);

        // This block holds stream samples pos .. pos + blockSize; the output is skip .. total.
        const int from = (int) juce::jlimit<juce::int64> (0, blockSize, skip - pos);
        const int to = (int) juce::jlimit<juce::int64> (0, blockSize, total - pos);
        if (to > from)
        {
            if (taps.output && ! taps.output (audio, from, to - from))
                return result;
            result.outputSamples += to - from;
        }
        if (taps.progress)
            taps.progress ((double) std::min (total, pos + blockSize) / (double) total);
    }
    result.completed = true;
    return result;
}

} // namespace velmor::render
