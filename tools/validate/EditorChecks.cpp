/*
 * Checks that opening and closing the plug-in's editor leaves the instance working. Once, the
 * editor opens before prepareToPlay, and afterwards the audio must still come out as a pure delay.
 * Five more times it opens and closes while a background thread processes audio, which must keep
 * running and stay clean. Both checks need an X display and use a desktop window as a host does,
 * pumping the message loop so that the editor's timers and posted messages run before it is
 * destroyed.
 */
#include "Checks.h"

#include "host/PluginHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

namespace velmor::validate
{

namespace
{
    // Opens the editor in a desktop window as a host does, lets it run, and closes it.
    void showEditorFor (juce::AudioPluginInstance& plugin, int milliseconds, const juce::String& context, CheckLog& log)
    {
        // The unique_ptr owns the editor. The window only shows it, so the editor outlives the
        // window.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (! log.expect (editor != nullptr, context + ": no editor"))
            return;
        render::ignoreWindowSystemErrors();
        {
            juce::DocumentWindow window (plugin.getName(), juce::Colours::black, 0, true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            log.expect (editor->getWidth() > 0 && editor->getHeight() > 0,
                        context + ": editor size " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
            render::pumpMessages (milliseconds);
            // The editor is taken out of the window while the window still exists, so the window's
            // destructor finds nothing of the editor's left.
            window.clearContentComponent();
        }
        // What the closing window set off, then what that posted, before the editor goes.
        render::pumpMessages (20);
        render::runPostedMessages();
        editor.reset();
        render::pumpMessages (20);
    }

    // Only DISPLAY is looked at. Without it the check is logged as failed rather than skipped.
    bool haveDisplay (CheckLog& log)
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return true;
        log.fail ("no X display (DISPLAY is not set)");
        return false;
    }
} // namespace

void checkEditorBeforePrepare (const Target& target, CheckLog& log)
{
    if (! haveDisplay (log))
        return;
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    showEditorFor (*plugin, 300, "before prepareToPlay", log);

    // The instance is no worse for it.
    plugin->prepareToPlay (48000.0, 512);
    // Waits up to 2000 ms for the latency to settle before audio is compared against it.
    pumpUntil ([&] { return plugin->getLatencySamples() == expectedLatency (48000.0); }, 2000);
    // 9600 samples is 0.2 s of noise at 48 kHz.
    const auto input = makeNoise (2, 9600, 0.25f, 13);
    expectPureDelay (input, processInBlocks (*plugin, input, [] { return 512; }), expectedLatency (48000.0),
                     "after an editor opened before prepareToPlay", log);
}

void checkEditorWhileProcessing (const Target& target, CheckLog& log)
{
    if (! haveDisplay (log))
        return;
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay (44100.0, 128);

    BackgroundAudio audio (*plugin, 128, 0.8f, 14);

    constexpr int openings = 5;
    for (int i = 0; i < openings; ++i)
    {
        // Each opening must let the audio thread finish more blocks; an unchanged count means the
        // editor stalled processing.
        const long before = audio.blocks();
        showEditorFor (*plugin, 200, "opening " + juce::String (i + 1), log);
        log.expect (audio.blocks() > before, "opening " + juce::String (i + 1) + ": audio stopped while the editor was open");
    }
    audio.stop();
    // The scan covers every block processed across all five openings.
    log.expect (audio.scan().clean(), "output while the editor opened and closed: " + audio.scan().describe());
    log.note (juce::String (openings) + " openings, " + juce::String (audio.blocks()) + " blocks processed");
}

} // namespace velmor::validate
