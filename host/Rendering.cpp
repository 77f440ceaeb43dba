#include "Rendering.h"

namespace velmor::render
{

RenderResult renderStream (juce::AudioPluginInstance& plugin, juce::AudioFormatReader& reader, int latencyBefore,
                           const RenderSettings& settings, const RenderTaps& taps)
{
    RenderResult result;
    const int numChannels = (int) reader.numChannels;
    const int blockSize = settings.blockSize;
    const auto inputLength = reader.lengthInSamples;
    const auto outputLength = inputLength + settings.tailSamples;

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Half a second of silence first: an LV2 plug-in receives parameter values only with its
    // first run, and its gain glides need that long to land exactly on the values asked for.
    for (int done = 0; done < (int) (0.5 * reader.sampleRate); done += blockSize)
    {
        block.clear();
        plugin.processBlock (block, midi);
    }
    result.latency = std::max (latencyBefore, plugin.getLatencySamples());

    const juce::int64 skip = settings.keepLatency ? 0 : result.latency;
    const juce::int64 total = outputLength + result.latency;
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        if (taps.cancelled != nullptr && taps.cancelled->load())
            return result;

        block.clear();
        if (pos < inputLength)
        {
            const int n = (int) std::min<juce::int64> (blockSize, inputLength - pos);
            reader.read (&block, 0, n, pos, true, true);
            if (taps.input)
                taps.input (block, 0, n);
        }

        plugin.processBlock (block, midi);

        // This block holds stream samples pos .. pos + blockSize; the output is skip .. total.
        const int from = (int) juce::jlimit<juce::int64> (0, blockSize, skip - pos);
        const int to = (int) juce::jlimit<juce::int64> (0, blockSize, total - pos);
        if (to > from)
        {
            if (taps.output && ! taps.output (block, from, to - from))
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
