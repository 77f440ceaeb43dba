// The built LV2 in a DAW's session, hosted by JUCE's LV2 hosting as our renderer hosts it: the
// editor open, four parameters automated with every block, blocks paced in real time. JUCE's
// hosting side allocates for itself on the audio thread, so each heap call is attributed by its
// call stack: only those made from the plug-in's binary are the plug-in's.

#include "../common/AudioThreadCounters.h"
#include "host/PluginHost.h"
#include "host/PluginPreparation.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

using namespace velmor::test;

namespace
{
juce::File lv2Bundle()
{
    const char* path = std::getenv ("VELMOR_LV2");
    return juce::File (path != nullptr && *path != 0 ? path : VELMOR_BUILT_LV2);
}

struct Lv2Session
{
    long pluginHeap = 0, hostHeap = 0, unattributed = 0, blocks = 0;
};

Lv2Session playSession (juce::AudioPluginInstance& plugin, int blockSize, double seconds)
{
    constexpr int warmUpBlocks = 16;
    constexpr double rate = 48000.0;
    juce::AudioProcessorParameter* automated[4] {};
    const char* ids[] = { "output", "drive", "lmf_freq", "comp_thresh" };
    for (size_t p = 0; p < std::size (ids); ++p)
        automated[p] = velmor::render::findParameter (plugin, ids[p]);
    for (auto* p : automated)
        if (p == nullptr)
            return {};

    // A channel for every port the plug-in has, its key's included: the framework's LV2 client
    // reads each one.
    juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const long blocks = warmUpBlocks + (long) (seconds * rate / blockSize);
    std::atomic<bool> done { false };
    Lv2Session session;

    std::thread audio ([&]
    {
        juce::Random random (3);
        const auto start = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double> (blockSize / rate);
        for (long block = 0; block < blocks; ++block)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * (double) block));
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            if (block == warmUpBlocks)
                resetAudioThreadCounts();
            const CountingOnThisThread counting;
            // As a JUCE host delivers automation: the parameter set on the audio thread before the block.
            for (size_t p = 0; p < std::size (automated); ++p)
                automated[p]->setValue ((float) (0.5 + 0.4 * std::sin (0.05 * (double) block + (double) p)));
            plugin.processBlock (buffer, midi);
        }
        done = true;
    });
    // The message thread runs the host and the editor meanwhile.
    while (! done)
        velmor::render::pumpMessages (10);
    audio.join();

    const auto origins = heapCallOrigins ("Velmor.lv2/");
    session.pluginHeap = origins.inModule;
    session.hostHeap = origins.elsewhere;
    session.unattributed = origins.unrecorded;
    session.blocks = blocks - warmUpBlocks;
    return session;
}
} // namespace

TEST (Lv2Realtime, ADawSessionWithTheEditorOpenMakesNoHeapCallsFromThePluginsCode)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        if (juce::SystemStats::getEnvironmentVariable ("VELMOR_REQUIRE_DISPLAY", {}).isNotEmpty())
            FAIL() << "no display, and the test command requires one";
        GTEST_SKIP() << "the LV2 editor needs the test display (scripts/test.sh starts one)";
    }
    velmor::render::ignoreWindowSystemErrors();
    recordHeapCallStacks (true);

    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        juce::String error;
        auto plugin = velmor::render::loadPlugin (lv2Bundle(), 48000.0, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        // An LV2's buses are its ports: the stereo strip and its key, always there.
        ASSERT_EQ (plugin->getMainBusNumInputChannels(), 2);
        ASSERT_EQ (plugin->getMainBusNumOutputChannels(), 2);
        ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);
        ASSERT_TRUE (velmor::render::prepareKeepingSettings (*plugin, 48000.0, blockSize, true, {}, error)) << error;

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        velmor::render::pumpMessages (200);

        const auto session = playSession (*plugin, blockSize, 1.5);
        std::cout << "block " << blockSize << ": heap calls on the audio thread from the plug-in's binary "
                  << session.pluginHeap << ", from the host " << session.hostHeap << ", not attributed "
                  << session.unattributed << ", in " << session.blocks << " blocks" << std::endl;
        EXPECT_GT (session.blocks, 100);
        EXPECT_EQ (session.pluginHeap, 0) << "heap calls made by the plug-in's own code on the audio thread";
        EXPECT_EQ (session.unattributed, 0) << "more heap calls than the recorder holds: some went unattributed";

        editor->setVisible (false);
        velmor::render::runPostedMessages();
        editor.reset();
        plugin->releaseResources();
    }
    recordHeapCallStacks (false);
}
