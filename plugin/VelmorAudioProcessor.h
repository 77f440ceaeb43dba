#pragma once

#include "ChannelStripEngine.h"
#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class VelmorAudioProcessor : public juce::AudioProcessor
{
public:
    VelmorAudioProcessor();
    ~VelmorAudioProcessor() override;

    const juce::String getName() const override { return "Velmor"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Reads every raw parameter value once; lock- and allocation-free, so the audio thread
    // and the editor's timer both use it.
    velmor::ChannelStripParams& makeParamSnapshot (velmor::ChannelStripParams& out) const noexcept;

    velmor::MeterFeed& getMeterFeed() noexcept { return engine.meters; }
    juce::AudioProcessorValueTreeState& getTree() noexcept { return tree; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

private:
    float raw (velmor::ParamIndex index) const noexcept
    {
        return rawParams[(size_t) index]->load (std::memory_order_relaxed);
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
    std::array<std::atomic<float>*, velmor::parameterIds.size()> rawParams {};
    velmor::ChannelStripEngine engine;
    std::vector<double> workLeft, workRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
