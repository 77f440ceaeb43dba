#pragma once

// Counts every allocation and every lock a thread makes while it is marked as the audio
// thread, whoever makes it: our code, JUCE, the standard library or a plug-in binary loaded at
// run time. The C allocator and the pthread lock calls are replaced for the whole process, so
// link AudioThreadCounters.cpp into a test binary of its own, and export its symbols
// (ENABLE_EXPORTS) when it loads a plug-in with dlopen.

namespace velmor::test
{
struct AudioThreadCounts
{
    long heap = 0, locks = 0;
};

void resetAudioThreadCounts() noexcept;
AudioThreadCounts readAudioThreadCounts() noexcept;

// Marks the current thread as the audio thread for its lifetime.
class CountingOnThisThread
{
public:
    CountingOnThisThread() noexcept;
    ~CountingOnThisThread();
    CountingOnThisThread (const CountingOnThisThread&) = delete;
    CountingOnThisThread& operator= (const CountingOnThisThread&) = delete;
};
} // namespace velmor::test
