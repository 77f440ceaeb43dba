// The processor used from several threads at once, as hosts do: audio on its own thread, state
// saved and restored from another, the editor's timers and the A/B and undo buttons on the
// message thread. Built with -DVELMOR_SANITIZE=thread these run under ThreadSanitizer
// (scripts/tsan.sh).

#include "ProcessorFixture.h"
#include "ui/VelmorAudioProcessorEditor.h"
#include "state/PresetRecall.h"
#include "state/ParameterEdits.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace velmor::test;

namespace
{
// Processes noise in host blocks on a thread of its own until stopped; with automate, moves a
// parameter before every block, as a host's automation arrives on its audio thread.
class AudioThread
{
public:
    AudioThread (VelmorAudioProcessor& p, int channels, int blockSize, bool automate = false)
        : audio (noiseBuffer (channels, blockSize * 64, 1.5f, 5)),
          thread ([this, &p, blockSize, automate]
          {
              juce::MidiBuffer midi;
              auto* drive = p.getSession().tree().getParameter ("drive");
              for (int start = 0; ! stopping; start = (start + blockSize) % audio.getNumSamples())
              {
                  if (automate)
                      drive->setValueNotifyingHost ((float) (blocks % 100) / 99.0f);
                  juce::AudioBuffer<float> block (audio.getNumChannels(), blockSize);
                  for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                      block.copyFrom (ch, 0, audio, ch, start, blockSize);
                  p.processBlock (block, midi);
                  for (int ch = 0; ch < block.getNumChannels(); ++ch)
                      for (int i = 0; i < blockSize; ++i)
                          if (! std::isfinite (block.getSample (ch, i)))
                              ++nonFinite;
                  ++blocks;
              }
          })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Waits until at least n more blocks have run, so each step overlaps real processing.
    void waitForBlocks (long n) const
    {
        const long target = blocks + n;
        while (blocks < target && ! stopping)
            std::this_thread::yield();
    }

    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFinite { 0 };

private:
    juce::AudioBuffer<float> audio;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> settings)
{
    VelmorAudioProcessor source;
    for (auto [id, value] : settings)
        setReal (source, id, value);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}

const juce::MemoryBlock& stateA()
{
    static const auto block = stateWith ({ { "drive", 20 }, { "comp_on", 1 }, { "hpf", 120 }, { "console", 1 } });
    return block;
}

const juce::MemoryBlock& stateB()
{
    static const auto block = stateWith ({ { "drive", 3 }, { "gate_on", 1 }, { "lf_gain", -9 }, { "bypass", 1 } });
    return block;
}

void restore (VelmorAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::MemoryBlock save (VelmorAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Concurrency, StateSavedAndRestoredFromAnotherThreadWhileProcessing)
{
    VelmorAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    AudioThread audio (p, 2, 256);

    std::atomic<bool> finished { false };
    std::thread stateThread ([&]
    {
        for (int i = 0; i < 60; ++i)
        {
            restore (p, i % 2 == 0 ? stateA() : stateB());
            juce::MemoryBlock copy = save (p);
            EXPECT_GT (copy.getSize(), 8u);
            audio.waitForBlocks (1);
        }
        restore (p, stateB());
        finished = true;
    });
    // A host's message thread keeps running while its other threads save and restore.
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    stateThread.join();
    audio.waitForBlocks (4);
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 60);
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_EQ (save (p), stateB()) << "the last restore is the state that stays";
}

TEST (Concurrency, OpenEditorWhileProcessingAndRestoringOnOtherThreads)
{
    // Automation on the audio thread while editors open and close: the editor must not add
    // listeners the framework reads there without a lock.
    VelmorAudioProcessor p;
    p.prepareToPlay (44100.0, 128);
    AudioThread audio (p, 2, 128, true);

    std::atomic<bool> restoring { true }, restoresDone { false };
    std::thread stateThread ([&]
    {
        for (int i = 0; restoring; ++i)
        {
            restore (p, i % 2 == 0 ? stateA() : stateB());
            audio.waitForBlocks (2);
        }
        restoresDone = true;
    });

    // The editor's timers (meters, displays, restored-state follow-up) run on this, the
    // message thread, three times over with a fresh editor each time.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        p.editorBeingDeleted (editor.get());
    }

    // The message thread keeps running, as a host's does, until the last restore is through:
    // a join here would leave that restore to the in-place fallback after its time-out.
    restoring = false;
    while (! restoresDone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    stateThread.join();
    audio.stop();
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST (Concurrency, SlotsUndoAndPresetsOnMessageThreadWhileProcessing)
{
    VelmorAudioProcessor p;
    ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    p.prepareToPlay (96000.0, 64);
    AudioThread audio (p, 1, 64);

    const auto presetFile = juce::File::createTempFile (".vpreset");
    for (int i = 0; i < 20; ++i)
    {
        velmor::beginEditTransaction (p.getSession().tree());
        setReal (p, "drive", (float) (i % 24));
        p.getSession().abSlots().selectSlot (p.getSession().tree(), i % 2);
        p.getSession().abSlots().copyToOtherSlot (p.getSession().tree());
        velmor::undo (p.getSession().tree());
        if (i % 5 == 0)
        {
            velmor::resetToInit (p.getSession().tree());
            ASSERT_TRUE (velmor::savePresetFile (p.getSession().tree(), presetFile).wasOk());
            ASSERT_TRUE (velmor::loadPresetFile (p.getSession().tree(), presetFile));
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        audio.waitForBlocks (1);
    }
    audio.stop();
    presetFile.deleteFile();
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST (Concurrency, SpectrumTapFilledOnTheAudioThreadAndDrainedByTheEditorsTimer)
{
    // The tap is switched on and off by the editor's timer while the audio thread copies into
    // it, and drained there; the audio thread runs unpaced, so the ring also overflows.
    VelmorAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumPrePost);
    AudioThread audio (p, 2, 256);

    auto* editor = dynamic_cast<VelmorAudioProcessorEditor*> (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> owned (editor);
    for (int mode : { velmor::state::spectrumPrePost, velmor::state::spectrumOff, velmor::state::spectrumPost,
                      velmor::state::spectrumPrePost })
    {
        velmor::state::writeSpectrumMode (p.getSession().tree().state, mode);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        audio.waitForBlocks (2);
    }
    EXPECT_TRUE (p.getSpectrumTap().isActive());
    EXPECT_GT (editor->getContent().getSpectrumAnalyser().getAnalysisCount(), 0);
    p.editorBeingDeleted (editor);
    owned.reset();
    EXPECT_FALSE (p.getSpectrumTap().isActive()) << "the closed editor stops the copying";
    audio.stop();
    EXPECT_EQ (audio.nonFinite.load(), 0);
}
