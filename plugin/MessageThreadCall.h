#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmor
{

// Runs work on the message thread and waits for it, so that work on the state tree from a
// host's other threads never overlaps the editor's use of the tree. When the message thread
// does not take the job within the timeout (a host may be blocking it while it waits for this
// very call), the job is withdrawn and runs here instead: late, never twice, never deadlocked.
template <typename Work>
void runOnMessageThreadAndWait (Work&& work, int timeoutMs = 2000)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        work();
        return;
    }

    enum class Stage { pending, running, done, withdrawn };
    struct Job
    {
        std::mutex mutex;
        std::condition_variable changed;
        Stage stage = Stage::pending;
    };
    auto job = std::make_shared<Job>();

    const bool posted = juce::MessageManager::callAsync ([job, &work]
    {
        {
            std::lock_guard<std::mutex> lock (job->mutex);
            if (job->stage != Stage::pending)
                return;  // withdrawn: the caller ran it, and `work` may no longer exist
            job->stage = Stage::running;
        }
        work();
        std::lock_guard<std::mutex> lock (job->mutex);
        job->stage = Stage::done;
        job->changed.notify_all();
    });

    std::unique_lock<std::mutex> lock (job->mutex);
    if (posted)
        job->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return job->stage == Stage::done; });

    if (job->stage == Stage::pending || ! posted)
    {
        job->stage = Stage::withdrawn;
        lock.unlock();
        work();
        return;
    }

    // Taken by the message thread in time: it finishes soon.
    job->changed.wait (lock, [&] { return job->stage == Stage::done; });
}

} // namespace velmor
