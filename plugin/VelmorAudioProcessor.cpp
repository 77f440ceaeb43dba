#include "VelmorAudioProcessor.h"

#include "MessageThreadCall.h"
#include "state/ParameterEdits.h"
#include "state/StateBlock.h"
#include "ui/VelmorAudioProcessorEditor.h"

#include <algorithm>

VelmorAudioProcessor::VelmorAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                // Off until the host routes a key to it: a host that never does sees
                                // the plug-in as it was before the key existed.
                                .withInput ("Key", juce::AudioChannelSet::stereo(), false))
{
}

VelmorAudioProcessor::~VelmorAudioProcessor() = default;

bool VelmorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    if (in != out || ! monoOrStereo (in) || layouts.inputBuses.size() > 2 || layouts.outputBuses.size() > 1)
        return false;
    const auto key = layouts.getChannelSet (true, keyBus);
    return key.isDisabled() || monoOrStereo (key);
}


void VelmorAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int preparedSize = std::max (maximumExpectedSamplesPerBlock, 1);
    workLeft.assign ((size_t) preparedSize, 0.0);
    workRight.assign ((size_t) preparedSize, 0.0);
    workKeyLeft.assign ((size_t) preparedSize, 0.0);
    workKeyRight.assign ((size_t) preparedSize, 0.0);

    spectrumTap.prepare (sampleRate, preparedSize);
    engine.prepare (sampleRate, preparedSize);
    engine.reset();
    velmor::ChannelStripParams snapshot;
    engine.setParameters (makeParamSnapshot (snapshot));

    const int latency = engine.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void VelmorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The main bus's channels come first in the buffer, the key's after them.
    const int available = buffer.getNumChannels();
    const int numIn = std::min (getMainBusNumInputChannels(), available);
    const int numOut = std::min (getMainBusNumOutputChannels(), available);
    const int numSamples = buffer.getNumSamples();
    const int keyChannels = std::clamp (available - numIn, 0, getChannelCountOfBus (true, keyBus));

    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numIn == 0)
        return;

    // Cleared before reading, so a change that lands during the snapshot is taken next block.
    if (session.takeParametersChanged())
    {
        velmor::ChannelStripParams snapshot;
        engine.setParameters (makeParamSnapshot (snapshot));
    }

    const int chunkSize = static_cast<int> (workLeft.size());
    if (chunkSize == 0)
        return; // not prepared: nothing safe to do

    const bool tapping = spectrumTap.isActive();
    float* inL = buffer.getWritePointer (0);
    float* inR = numIn >= 2 ? buffer.getWritePointer (1) : nullptr;
    const float* keyL = keyChannels > 0 ? buffer.getReadPointer (numIn) : nullptr;
    const float* keyR = keyChannels > 1 ? buffer.getReadPointer (numIn + 1) : keyL;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (numSamples - start, chunkSize);
        const float* sourceR = inR != nullptr ? inR : inL;
        for (int i = 0; i < n; ++i)
        {
            workLeft[(size_t) i] = inL[start + i];
            workRight[(size_t) i] = sourceR[start + i];
        }
        if (keyL != nullptr)
            for (int i = 0; i < n; ++i)
            {
                workKeyLeft[(size_t) i] = keyL[start + i];
                workKeyRight[(size_t) i] = keyR[start + i];
            }

        for (int offset = 0; offset < n; offset += engine.getMaxBlockSize())
        {
            const int piece = std::min (n - offset, engine.getMaxBlockSize());
            if (keyL != nullptr)
                engine.process (workLeft.data() + offset, workRight.data() + offset,
                                workKeyLeft.data() + offset, workKeyRight.data() + offset, piece);
            else
                engine.process (workLeft.data() + offset, workRight.data() + offset, piece);
        }

        // The buffer still holds the input here: the output is written back below.
        if (tapping)
            spectrumTap.push (inL + start, sourceR + start, workLeft.data(), workRight.data(), n);

        for (int i = 0; i < n; ++i)
            inL[start + i] = static_cast<float> (workLeft[(size_t) i]);
        if (inR != nullptr)
            for (int i = 0; i < n; ++i)
                inR[start + i] = static_cast<float> (workRight[(size_t) i]);
    }
}

juce::AudioProcessorParameter* VelmorAudioProcessor::getBypassParameter() const
{
    // The VST3 client asks for it every block: a lookup by ID there would search the tree's map.
    return session.bypassParameter();
}

juce::AudioProcessorEditor* VelmorAudioProcessor::createEditor()
{
    return new VelmorAudioProcessorEditor (*this, session, engine.meters, spectrumTap);
}

// Hosts may save and restore from their own threads; the tree is the editor's too, so the
// work is done on the message thread whenever it can be.
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    velmor::runOnMessageThreadAndWait ([&] { copy = session.tree().copyState(); });
    velmor::state::writeStateBlock (copy, destData);
}

void VelmorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = velmor::state::readStateBlock (data, sizeInBytes);
    if (! restored.isValid())
        return;

    velmor::runOnMessageThreadAndWait ([&]
    {
        auto& tree = session.tree();
        tree.replaceState (restored);
        // Values the parameters had to bring into range are written back now, so that writing
        // them does not become the first step of the fresh undo history.
        velmor::flushParameterEdits (tree);
        session.undoManager().clearUndoHistory();
    });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmorAudioProcessor();
}
