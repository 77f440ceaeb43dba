#pragma once

#include "ChannelStripEngine.h"
#include "SpectrumTap.h"
#include "params/ParameterTable.h"
#include "state/AbSlots.h"
#include "state/ViewState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class VelmorAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener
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
    // Strict hosts list programs by name; the single one must not be blank.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Reads every raw parameter value once; lock- and allocation-free, so the audio thread
    // and the editor's timer both use it.
    velmor::ChannelStripParams& makeParamSnapshot (velmor::ChannelStripParams& out) const noexcept;

    velmor::MeterFeed& getMeterFeed() noexcept { return engine.meters; }

    // Grows with every parameter change, from any thread: the editor compares it between
    // refreshes instead of listening to the processor.
    std::uint32_t getParameterChangeCount() const noexcept { return parameterChangeCount.load (std::memory_order_relaxed); }
    juce::AudioProcessorValueTreeState& getTree() noexcept { return tree; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // The view properties that travel with the state, and the interface language.
    velmor::ViewState& getViewState() noexcept { return viewState; }

    // The input and output the editor's spectrum is drawn from; copied only while switched on.
    velmor::SpectrumTap& getSpectrumTap() noexcept { return spectrumTap; }

    // A/B compare (message thread), over this processor's tree.
    velmor::AbSlots& getAbSlots() noexcept { return abSlots; }

private:
    float raw (velmor::ParamIndex index) const noexcept
    {
        return rawParams[(size_t) index]->load (std::memory_order_relaxed);
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
    velmor::ViewState viewState { tree.state };
    std::array<std::atomic<float>*, velmor::parameterIds.size()> rawParams {};
    // The VST3 client asks for it every block: a lookup by ID there would search the tree's map.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // Set after any parameter's value has changed (the tree calls its listeners once the new
    // value is readable); the audio thread takes a snapshot only then, not every block.
    void parameterChanged (const juce::String&, float) override
    {
        parameterChangeCount.fetch_add (1, std::memory_order_relaxed);
        parametersChanged.store (true, std::memory_order_release);
    }
    std::atomic<bool> parametersChanged { true };
    std::atomic<std::uint32_t> parameterChangeCount { 0 };
    velmor::ChannelStripEngine engine;
    std::vector<double> workLeft, workRight;
    velmor::AbSlots abSlots;
    velmor::SpectrumTap spectrumTap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
