/*
 * Tests of the render tool's output writing and job scheduling. moveIntoPlace and SafeWriter are
 * run against a temporary folder to show three things: a finished file replaces an existing target
 * only when overwriting is allowed, a writer destroyed before commit leaves no file behind, and
 * concurrent writers can all create the same missing folder. JobQueue is run with one and with
 * three workers to show that it never runs more jobs at once than it was given, forwards
 * onMessageThread calls to the message thread, and delivers every report on the calling thread.
 */
#include "tools/render/JobQueue.h"
#include "tools/render/SafeWriting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace velmor::render;

namespace
{
struct TempFolder
{
    // createTempFile only picks an unused name. The constructor turns that name into a directory,
    // and the destructor removes it with everything inside.
    juce::File folder = juce::File::createTempFile ("velmor-render-test");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (SafeWriting, MovingIntoPlaceNeverReplacesAFileWithoutOverwrite)
{
    TempFolder temp;
    const auto finished = temp.folder.getChildFile (".out.wav.partial-1");
    const auto target = temp.folder.getChildFile ("out.wav");

    // A target that appeared while the file was written is kept, and so is the finished file.
    ASSERT_TRUE (finished.replaceWithText ("new"));
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::String error;
    // With overwrite off and the target present, the move fails, the error names the --overwrite
    // option, and both files are left as they were.
    EXPECT_FALSE (moveIntoPlace (finished, target, false, error));
    EXPECT_TRUE (error.contains ("--overwrite")) << error;
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_TRUE (finished.existsAsFile());

    // With overwrite on, the same pair succeeds and the temporary name is consumed.
    EXPECT_TRUE (moveIntoPlace (finished, target, true, error));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (finished.exists());

    // A free name takes the file, and the temporary name is gone.
    const auto other = temp.folder.getChildFile ("other.wav");
    ASSERT_TRUE (finished.replaceWithText ("again"));
    EXPECT_TRUE (moveIntoPlace (finished, other, false, error));
    EXPECT_EQ (other.loadFileAsString(), "again");
    EXPECT_FALSE (finished.exists());
}

TEST (SafeWriting, AWriterDestroyedBeforeCommitLeavesNothing)
{
    TempFolder temp;
    OutputSpec spec;
    spec.target = temp.folder.getChildFile ("sub/out.wav");
    spec.bits = 16;
    juce::String error;
    {
        // The sub folder does not exist yet; opening the writer must create it.
        auto writer = SafeWriter::open (spec, 48000.0, 2, false, error);
        ASSERT_NE (writer, nullptr) << error;
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        EXPECT_TRUE (writer->write (block, 0, 64));
        const auto folder = spec.target.getParentDirectory();
        // While writing, only a hidden file exists: the visible count is 0 and the total is 1, so
        // the target name never appears half-written.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 0);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "a hidden temporary file";
    }
    // Once the writer is destroyed without a commit, the folder holds neither files nor folders.
    EXPECT_EQ (spec.target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST (SafeWriting, ParallelWritersShareANewOutputFolder)
{
    // Writers started together into a folder that does not exist yet; repeated, as the race is short.
    TempFolder temp;
    // Each round uses a new folder name, so every round races to create it again.
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::thread> threads;
        std::atomic<int> opened { 0 }, ready { 0 };
        for (int i = 0; i < 8; ++i)
            threads.emplace_back ([&, i]
            {
                // Each thread spins until all eight are ready, so the opens start as close
                // together as possible.
                for (++ready; ready.load() < 8;)
                    std::this_thread::yield();
                OutputSpec spec;
                spec.target = temp.folder.getChildFile ("new" + juce::String (round) + "/out" + juce::String (i) + ".wav");
                juce::String error;
                // A failed open is reported with its error text rather than only being counted.
                if (SafeWriter::open (spec, 48000.0, 1, false, error) != nullptr)
                    ++opened;
                else
                    ADD_FAILURE() << error;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (opened.load(), 8);
    }
}

TEST (JobQueue, RunsAtMostTheGivenNumberAtOnceAndCallsTheMessageThread)
{
    // One worker and three, so the limit is checked both at its minimum and above it.
    for (int threads : { 1, 3 })
    {
        std::atomic<int> running { 0 }, most { 0 }, onMessageThread { 0 };
        std::vector<JobQueue::Job> jobs;
        for (int i = 0; i < 7; ++i)
            jobs.push_back ([&, i]
            {
                // Keeps the largest number of jobs seen running together so far.
                most = std::max (most.load(), ++running);
                // The callback counts itself only when it really runs on the message thread. The
                // final check requires every one to have run by the time run returns.
                JobQueue::onMessageThread ([&]
                {
                    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                        ++onMessageThread;
                });
                // Held until as many run together as may (or a while, should the queue hold back).
                for (int wait = 0; wait < 5000 && most.load() < threads; ++wait)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                --running;
                FileReport report;
                report.input = juce::String (i);
                // Half the reports fail, so reports are expected back whatever their outcome.
                report.ok = i % 2 == 0;
                return report;
            });

        std::set<juce::String> finished;
        const auto caller = std::this_thread::get_id();
        // run returns only once every job has finished. The report callback must be called on this
        // thread; the third argument is left empty.
        JobQueue (threads).run (jobs, [&] (const FileReport& report)
        {
            EXPECT_EQ (std::this_thread::get_id(), caller);
            finished.insert (report.input);
        }, {});

        EXPECT_EQ (finished.size(), jobs.size());
        // The peak must equal the limit exactly: lower means the queue held jobs back, higher
        // means it ran too many.
        EXPECT_EQ (most.load(), threads);
        EXPECT_EQ (onMessageThread.load(), (int) jobs.size());
    }
}
