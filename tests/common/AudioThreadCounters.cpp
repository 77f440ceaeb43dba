// The replacements forward to glibc's own entry points; only a thread marked as the audio
// thread is counted.

#include "AudioThreadCounters.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// Set and cleared only by CountingOnThisThread; being thread_local, calls made on other threads
// pass through uncounted while the marked thread is counted.
thread_local bool countingHere = false;
std::atomic<long> heapCalls { 0 };
std::atomic<long> lockCalls { 0 };

// Room for 4096 stacks of up to 32 frames in static arrays, so keeping a stack never allocates;
// calls beyond the last slot still add to heapCalls but keep no stack.
constexpr int maxStacks = 4096, maxDepth = 32;
std::atomic<bool> recordingStacks { false };
std::atomic<int> stackCount { 0 };
void* stacks[maxStacks][maxDepth];
int stackDepths[maxStacks];
// True only during this thread's own backtrace call, so anything that walk allocates or frees is
// neither counted nor recorded.
thread_local bool walkingStack = false;

void recordStack() noexcept
{
    // The walk itself may allocate or free: those calls are its own, not the code's under test.
    if (walkingStack)
        return;
    // Each call claims its own slot; the counter keeps rising past maxStacks, which is why
    // heapCallOrigins caps it with std::min.
    const int slot = stackCount.fetch_add (1, std::memory_order_relaxed);
    if (slot >= maxStacks)
        return;
    walkingStack = true;
    stackDepths[slot] = backtrace (stacks[slot], maxDepth);
    walkingStack = false;
}

inline void countHeap() noexcept
{
    if (countingHere && ! walkingStack)
    {
        heapCalls.fetch_add (1, std::memory_order_relaxed);
        if (recordingStacks.load (std::memory_order_relaxed))
            recordStack();
    }
}

inline void countLock() noexcept
{
    if (countingHere)
        lockCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
// glibc's internal allocator entry points: forwarding to them, rather than calling malloc again,
// keeps the replacements from calling themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
// The lock functions' aliases exist only as versioned compatibility symbols: bind to those.
int realMutexLock (pthread_mutex_t*);
int realMutexTrylock (pthread_mutex_t*);
int realRwlockRdlock (pthread_rwlock_t*);
int realRwlockWrlock (pthread_rwlock_t*);
// Binds each real* name to the versioned glibc symbol, so the replacements below reach the
// library's lock and not themselves.
__asm__ (".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver realMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver realRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver realRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

// Defined in the executable, these replace the C allocator for every caller in the process,
// including objects loaded later with dlopen when the symbols are exported.
void* malloc (size_t size)
{
    countHeap();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countHeap();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    countHeap();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    // Freeing can take the allocator's arena lock or return memory to the system: as bad as
    // allocating.
    if (p != nullptr)
        countHeap();
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    countHeap();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countHeap();
    // Shares the memalign entry point, so it is counted once, like the others.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    countHeap();
    void* p = __libc_memalign (alignment, size);
    // Reports failure through the return value as posix_memalign must, leaving *out untouched.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

// Only acquiring is counted; unlock calls pass straight through.
int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return realMutexLock (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return realMutexTrylock (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return realRwlockRdlock (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return realRwlockWrlock (l);
}
} // extern "C"

namespace velmor::test
{
void resetAudioThreadCounts() noexcept
{
    heapCalls = 0;
    lockCalls = 0;
    // The stack arrays are not cleared: resetting the slot counter makes the next recordings
    // overwrite them.
    stackCount = 0;
}

void recordHeapCallStacks (bool on) noexcept
{
    if (on)
    {
        // One walk with recording still off triggers the unwinder's one-time loading here, before
        // any counted call needs a stack.
        void* warmUp[4];
        backtrace (warmUp, 4);
    }
    recordingStacks = on;
}

HeapCallOrigins heapCallOrigins (const char* modulePathPart)
{
    const char* runtimes[] = { "/libc.so", "/libstdc++.so", "/libgcc_s.so", "/ld-linux", "/libm.so" };
    const char* allocator[] = { "malloc", "calloc", "realloc", "free", "memalign", "aligned_alloc", "posix_memalign" };
    HeapCallOrigins origins;
    // Example: 5000 counted calls with 5000 slots claimed gives recorded 4096 and unrecorded 904.
    const int recorded = std::min (stackCount.load(), maxStacks);
    origins.unrecorded = std::max (0L, heapCalls.load() - recorded);
    for (int s = 0; s < recorded; ++s)
    {
        // Past the allocator's own frame (and this file's, before it), then past the runtimes.
        const char* owner = nullptr;
        bool pastAllocator = false;
        for (int f = 0; f < stackDepths[s] && owner == nullptr; ++f)
        {
            Dl_info info {};
            if (dladdr (stacks[s][f], &info) == 0 || info.dli_fname == nullptr)
                continue;
            bool inAllocator = false;
            for (const char* a : allocator)
                inAllocator = inAllocator || (info.dli_sname != nullptr && std::strcmp (info.dli_sname, a) == 0);
            // The first frames belong to this file (recordStack, countHeap) and are skipped until
            // one resolves to an allocator symbol name.
            if (! pastAllocator)
            {
                pastAllocator = inAllocator;
                continue;
            }
            // Allocator frames after the first still count as runtime, so a nested allocator call
            // is never taken as the owner.
            bool inRuntime = inAllocator;
            for (const char* r : runtimes)
                inRuntime = inRuntime || std::strstr (info.dli_fname, r) != nullptr;
            if (! inRuntime)
                owner = info.dli_fname;
        }
        // A stack whose frames were all skipped or unresolved has no owner and counts as
        // elsewhere.
        ++(owner != nullptr && std::strstr (owner, modulePathPart) != nullptr ? origins.inModule : origins.elsewhere);
    }
    return origins;
}

AudioThreadCounts readAudioThreadCounts() noexcept
{
    // The two counters are read one after the other, not as one snapshot.
    return { heapCalls.load(), lockCalls.load() };
}

CountingOnThisThread::CountingOnThisThread() noexcept { countingHere = true; }
CountingOnThisThread::~CountingOnThisThread() { countingHere = false; }
} // namespace velmor::test
