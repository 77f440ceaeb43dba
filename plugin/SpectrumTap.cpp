/*
 * Implements the spectrum ring: four float planes share one AbstractFifo, so one write or read
 * position covers the input and output of both channels. prepare sizes and resets the ring under
 * the reader lock. push writes from the audio thread without locking. read and setActive take the
 * lock, so they never see the ring being resized.
 */
#include "SpectrumTap.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

int SpectrumTap::capacityFor (double rate, int maximumBlockSize) noexcept
{
    const double fs = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    // At least a sixth of a second and four blocks, rounded up to a power of two: 48 kHz with
    // 512-sample blocks wants max(8000, 2048) = 8000, giving 8192.
    const int wanted = std::max ((int) std::ceil (fs / 6.0), 4 * std::max (maximumBlockSize, 1));
    return juce::nextPowerOfTwo (wanted);
}

void SpectrumTap::prepare (double rate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> lock (readerLock);
    const int capacity = capacityFor (rate, maximumBlockSize);
    // The fifo keeps one slot free to tell full from empty.
    if (ringSize != capacity + 1)
    {
        // Reallocates only when the size changes, so a repeated prepare at the same rate keeps the
        // buffers.
        ringSize = capacity + 1;
        for (auto& plane : planes)
            plane.assign ((size_t) ringSize, 0.0f);
        fifo.setTotalSize (ringSize);
    }
    fifo.reset();
    sampleRate.store (rate, std::memory_order_relaxed);
}

int SpectrumTap::getCapacity() const noexcept
{
    return std::max (0, ringSize - 1);
}

void SpectrumTap::setActive (bool shouldCopy) noexcept
{
    if (shouldCopy && ! active.load (std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> lock (readerLock);
        // Done under the reader lock so the discard cannot interleave with a read. It runs only on
        // the change from off to on.
        fifo.finishedRead (fifo.getNumReady());
        dropped.store (0, std::memory_order_relaxed);
    }
    active.store (shouldCopy, std::memory_order_relaxed);
}

void SpectrumTap::push (const float* preL, const float* preR, const double* postL, const double* postR, int numSamples) noexcept
{
    if (ringSize < 2 || numSamples <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    const auto copy = [this] (int at, const float* l, const float* r, const double* ol, const double* or_, int n) noexcept
    {
        std::copy_n (l, n, planes[0].data() + at);
        std::copy_n (r, n, planes[1].data() + at);
        float* outL = planes[2].data() + at;
        float* outR = planes[3].data() + at;
        for (int k = 0; k < n; ++k)
            outL[k] = (float) ol[k];
        for (int k = 0; k < n; ++k)
            outR[k] = (float) or_[k];
    };
    copy (start1, preL, preR, postL, postR, size1);
    // The second region is the wrap-around at the start of the ring; its sources continue after
    // the first size1 samples.
    copy (start2, preL + size1, preR + size1, postL + size1, postR + size1, size2);

    const int written = size1 + size2;
    fifo.finishedWrite (written);
    // When the ring is full, the samples that did not fit are left off the end of the block and
    // counted.
    if (written < numSamples)
        dropped.fetch_add (numSamples - written, std::memory_order_relaxed);
}

int SpectrumTap::read (Frame* dest, int maxFrames)
{
    const std::lock_guard<std::mutex> lock (readerLock);
    if (ringSize < 2 || maxFrames <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxFrames, start1, size1, start2, size2);
    int i = 0;
    for (const auto& [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
        for (int k = start; k < start + size; ++k, ++i)
            dest[i] = { planes[0][(size_t) k], planes[1][(size_t) k], planes[2][(size_t) k], planes[3][(size_t) k] };
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

} // namespace velmor
