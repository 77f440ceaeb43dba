#pragma once

#include "state/SpectrumSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace velmor
{

// The audio the editor's spectrum is drawn from: the audio thread copies each sample pair of
// the plug-in's input and output into a ring, while an editor that shows the spectrum has
// switched it on. The audio thread is the only writer and the message thread the only reader;
// the ring is sized in prepare, and what does not fit (an editor that stalls) is dropped.
class SpectrumTap final : public SpectrumSource
{
public:

    // About a sixth of a second of audio (every instance holds it, editor or not): the editor
    // drains it every 33 ms, and a slow tick loses a stretch of the picture rather than making
    // the audio thread wait.
    static int capacityFor (double sampleRate, int maximumBlockSize) noexcept;

    // While the audio thread is stopped (prepareToPlay).
    void prepare (double sampleRate, int maximumBlockSize);
    double getSampleRate() const noexcept override { return sampleRate.load (std::memory_order_relaxed); }
    int getCapacity() const noexcept override;

    // Message thread. Switching on discards what the ring held from an earlier time.
    void setActive (bool shouldCopy) noexcept override;
    bool isActive() const noexcept override { return active.load (std::memory_order_relaxed); }

    // Audio thread: the block's input (preR may equal preL for mono) and its output. Copies
    // what fits; never waits, locks or allocates.
    void push (const float* preL, const float* preR, const double* postL, const double* postR, int numSamples) noexcept;

    // Message thread: moves up to maxFrames of what is ready into dest; returns how many.
    int read (Frame* dest, int maxFrames) override;
    // Counts the frames the audio thread could not fit since the last call.
    int takeDroppedCount() noexcept { return dropped.exchange (0, std::memory_order_relaxed); }

private:
    // One plane per signal (input L, R, output L, R): the audio thread's copies are then plain
    // runs the compiler vectorises.
    std::array<std::vector<float>, 4> planes;
    int ringSize = 0;
    juce::AbstractFifo fifo { 1 };
    std::atomic<bool> active { false };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> dropped { 0 };
    // Between a reader and prepare (which may come from the host's thread), never the audio thread.
    std::mutex readerLock;
};

} // namespace velmor
