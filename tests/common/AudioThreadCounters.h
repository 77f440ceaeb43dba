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

// While on, each counted heap call also keeps its call stack (the first few thousand), so a test
// can tell whose code made it. The first stack walk loads the unwinder: call it on before
// anything is counted.
void recordHeapCallStacks (bool on) noexcept;

struct HeapCallOrigins
{
    long inModule = 0, elsewhere = 0, unrecorded = 0;
};

// Sorts the recorded heap calls by the first frame outside the allocator and the C and C++
// runtimes: in a shared object whose path contains modulePathPart, or elsewhere.
HeapCallOrigins heapCallOrigins (const char* modulePathPart);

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
