/*
 * Runs jobs on worker threads while the calling thread keeps JUCE's message loop turning. Workers
 * claim job indices from a shared atomic counter, run each job and push its report into a deque
 * guarded by a mutex. The caller dispatches messages, swaps the deque out each round and hands the
 * reports to finished in the order the jobs end. onMessageThread lets a worker run code on the
 * message thread; that code progresses only because run keeps dispatching.
 */
#include "JobQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace velmor::render
{

// A count of zero or less still gives one thread.
JobQueue::JobQueue (int threads) : numThreads (std::max (1, threads)) {}

void JobQueue::run (const std::vector<Job>& jobs, const std::function<void (const FileReport&)>& finished,
                    const std::function<void()>& idle)
{
    // Each fetch-and-increment hands out one job index, so no job runs twice. An index at or past
    // the end makes the worker stop.
    std::atomic<size_t> next { 0 };
    std::mutex lock;
    std::deque<FileReport> done;

    std::vector<std::thread> workers;
    // No more threads than jobs. With no jobs no worker starts, and the loop below ends at once.
    const auto count = std::min ((size_t) numThreads, jobs.size());
    for (size_t t = 0; t < count; ++t)
        workers.emplace_back ([&]
        {
            for (auto i = next++; i < jobs.size(); i = next++)
            {
                // The job runs outside the lock; only the push is serialised.
                auto report = jobs[i]();
                const std::lock_guard<std::mutex> hold (lock);
                done.push_back (std::move (report));
            }
        });

    for (size_t reported = 0; reported < jobs.size();)
    {
        // Serves workers' onMessageThread calls for up to 20 ms, which also sets how often
        // finished and idle run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        std::deque<FileReport> ready;
        {
            const std::lock_guard<std::mutex> hold (lock);
            // Swapping under the lock lets finished run without holding it, so workers never wait
            // on the callbacks.
            ready.swap (done);
        }
        for (const auto& report : ready)
            finished (report);
        reported += ready.size();
        if (idle)
            idle();
    }
    for (auto& worker : workers)
        worker.join();
}

void JobQueue::onMessageThread (const std::function<void()>& fn)
{
    // Blocks the worker until fn has run, so passing fn by address is valid for the whole call.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* f) -> void*
    {
        (*static_cast<const std::function<void()>*> (f))();
        return nullptr;
    }, const_cast<std::function<void()>*> (&fn));
}

} // namespace velmor::render
