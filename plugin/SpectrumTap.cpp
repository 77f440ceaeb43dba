#include "SpectrumTap.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

int SpectrumTap::capacityFor (double rate, int maximumBlockSize) noexcept
{
    const double fs = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    const int wanted = std::max ((int) std::ceil (fs / 3.0), 4 * std::max (maximumBlockSize, 1));
    return juce::nextPowerOfTwo (wanted);
}

void SpectrumTap::prepare (double rate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> lock (readerLock);
    const int capacity = capacityFor (rate, maximumBlockSize);
    // The fifo keeps one slot free to tell full from empty.
    if ((int) frames.size() != capacity + 1)
    {
        frames.assign ((size_t) capacity + 1, Frame {});
        fifo.setTotalSize (capacity + 1);
    }
    fifo.reset();
    sampleRate.store (rate, std::memory_order_relaxed);
}

int SpectrumTap::getCapacity() const noexcept
{
    return std::max (0, (int) frames.size() - 1);
}

void SpectrumTap::setActive (bool shouldCopy) noexcept
{
    if (shouldCopy && ! active.load (std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> lock (readerLock);
        fifo.finishedRead (fifo.getNumReady());
        dropped.store (0, std::memory_order_relaxed);
    }
    active.store (shouldCopy, std::memory_order_relaxed);
}

void SpectrumTap::push (const float* preL, const float* preR, const double* postL, const double* postR, int numSamples) noexcept
{
    if (frames.size() < 2 || numSamples <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    int i = 0;
    for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
        for (int k = 0; k < size; ++k, ++i)
            frames[(size_t) (start + k)] = { preL[i], preR[i], (float) postL[i], (float) postR[i] };

    fifo.finishedWrite (i);
    if (i < numSamples)
        dropped.fetch_add (numSamples - i, std::memory_order_relaxed);
}

int SpectrumTap::read (Frame* dest, int maxFrames)
{
    const std::lock_guard<std::mutex> lock (readerLock);
    if (frames.size() < 2 || maxFrames <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxFrames, start1, size1, start2, size2);
    std::copy_n (frames.data() + start1, size1, dest);
    std::copy_n (frames.data() + start2, size2, dest + size1);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

} // namespace velmor
