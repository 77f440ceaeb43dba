#pragma once

#include "Reporting.h"

#include <functional>
#include <vector>

namespace velmor::render
{

// Runs jobs on worker threads, at most numThreads at once, while the calling thread (the message
// thread) keeps dispatching messages: workers use onMessageThread for what a host does there
// (creating, preparing and destroying plug-in instances) and process audio themselves.
class JobQueue
{
public:
    using Job = std::function<FileReport()>;

    explicit JobQueue (int numThreads);

    // Runs every job; finished is called on this thread as each job ends, and idle every few
    // milliseconds while they run.
    void run (const std::vector<Job>& jobs, const std::function<void (const FileReport&)>& finished,
              const std::function<void()>& idle);

    // For a worker: runs fn on the message thread and waits for it.
    static void onMessageThread (const std::function<void()>& fn);

private:
    int numThreads;
};

} // namespace velmor::render
