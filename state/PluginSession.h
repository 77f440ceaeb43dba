#pragma once

#include "AbSlots.h"
#include "ViewState.h"
#include "params/ParameterTable.h"

#include "ChannelStripParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

// What an instance keeps besides its sound: the parameter tree and its undo history, the A/B
// slots, the view state and the count of parameter changes. The processor owns one and reads
// its parameters from it; the editor works through it and never sees the processor. A/B,
// undo, Init and presets act here, on the message thread.
class PluginSession : private juce::AudioProcessorValueTreeState::Listener
{
public:
    // Adds the parameters to the processor, which must outlive the session.
    explicit PluginSession (juce::AudioProcessor&);
    ~PluginSession() override;

    juce::AudioProcessorValueTreeState& tree() noexcept { return parameterTree; }
    juce::UndoManager& undoManager() noexcept { return history; }
    ViewState& view() noexcept { return viewState; }
    AbSlots& abSlots() noexcept { return slots; }

    juce::RangedAudioParameter& parameter (ParamHandle handle) const noexcept { return *parameters[handle.slot()]; }
    const std::array<juce::RangedAudioParameter*, allParameters.size()>& allRangedParameters() const noexcept { return parameters; }
    juce::AudioProcessorParameter* bypassParameter() const noexcept { return parameters[param::bypass.slot()]; }

    // The plain value the engine reads; lock- and allocation-free.
    float value (ParamHandle handle) const noexcept { return rawValues[handle.slot()]->load (std::memory_order_relaxed); }
    // Every raw value read once; lock- and allocation-free, so the audio thread and the
    // editor's timer both use it.
    ChannelStripParams& makeParamSnapshot (ChannelStripParams& out) const noexcept;
    // <= 0 before the host prepared the processor.
    double sampleRate() const noexcept { return parameterTree.processor.getSampleRate(); }

    // The processor's second input bus: the key the gate and the compressor may listen to.
    static constexpr int keyBus = 1;
    // Whether the host has the key bus enabled with channels. Message thread: the editor polls
    // it on its timer, as it does the parameters.
    bool isKeyConnected() const
    {
        const auto* bus = parameterTree.processor.getBus (true, keyBus);
        return bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0;
    }

    // Grows with every parameter change, from any thread: the editor compares it between
    // refreshes instead of listening.
    std::uint32_t changeCount() const noexcept { return parameterChangeCount.load (std::memory_order_relaxed); }
    // Audio thread: whether a parameter changed since the last call (cleared by reading, so a
    // change that lands during the snapshot is taken next time).
    bool takeParametersChanged() noexcept { return parametersChanged.exchange (false, std::memory_order_acq_rel); }

    // Undo steps: one per user action, opened before it.
    void beginUndoStep();
    bool undo();
    bool redo();
    bool canUndo();
    bool canRedo();

    // Init and presets: one undo step each, leaving the monitoring parameters and the view alone.
    void resetToInit();
    bool loadPreset (const juce::File&);
    bool loadFactoryPreset (int index);
    juce::Result savePreset (const juce::File&);
    juce::String presetName() const;

    // A/B compare.
    void selectSlot (int index) { slots.selectSlot (parameterTree, index); }
    void copyToOtherSlot() { slots.copyToOtherSlot (parameterTree); }
    int currentSlot() const noexcept { return slots.currentSlot(); }

    // Tells its owner, on the message thread, that the state tree or the undo history moved
    // since it last asked; listens only while it exists.
    class HistoryWatch : private juce::ValueTree::Listener,
                         private juce::ChangeListener
    {
    public:
        explicit HistoryWatch (PluginSession&);
        ~HistoryWatch() override;

        bool takeMoved() noexcept { return moved.exchange (false); }

    private:
        void mark() noexcept { moved = true; }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { mark(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { mark(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { mark(); }
        void valueTreeRedirected (juce::ValueTree&) override { mark(); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { mark(); }

        PluginSession& session;
        std::atomic<bool> moved { true };
    };

private:
    // Set after any parameter's value has changed (the tree calls its listeners once the new
    // value is readable).
    void parameterChanged (const juce::String&, float) override
    {
        parameterChangeCount.fetch_add (1, std::memory_order_relaxed);
        parametersChanged.store (true, std::memory_order_release);
    }

    juce::UndoManager history;
    juce::AudioProcessorValueTreeState parameterTree;
    ViewState viewState { parameterTree.state };
    std::array<juce::RangedAudioParameter*, allParameters.size()> parameters {};
    std::array<std::atomic<float>*, allParameters.size()> rawValues {};
    std::atomic<bool> parametersChanged { true };
    std::atomic<std::uint32_t> parameterChangeCount { 0 };
    AbSlots slots;

    JUCE_DECLARE_NON_COPYABLE (PluginSession)
};

} // namespace velmor
