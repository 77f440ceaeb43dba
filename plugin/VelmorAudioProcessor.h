#pragma once

#include "ChannelStripEngine.h"
#include "SpectrumTap.h"
#include "state/PluginSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    // Strict hosts list programs by name; the single one must not be blank.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Reads every raw parameter value once; lock- and allocation-free.
    velmor::ChannelStripParams& makeParamSnapshot (velmor::ChannelStripParams& out) const noexcept
    {
        return session.makeParamSnapshot (out);
    }

    // The parameters, their history, A/B and the view: what hosts, tests and the editor share.
    velmor::PluginSession& getSession() noexcept { return session; }

    // The feeds the editor reads: the meters, and the input and output its spectrum is drawn
    // from (copied only while switched on).
    velmor::MeterFeed& getMeterFeed() noexcept { return engine.meters; }
    velmor::SpectrumTap& getSpectrumTap() noexcept { return spectrumTap; }

    static constexpr int keyBus = velmor::PluginSession::keyBus;

private:
    velmor::PluginSession session { *this };
    velmor::ChannelStripEngine engine;
    std::vector<double> workLeft, workRight, workKeyLeft, workKeyRight;
    velmor::SpectrumTap spectrumTap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessor)
};
