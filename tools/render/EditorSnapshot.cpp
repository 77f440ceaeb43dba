/*
 * Prepares a hosted plug-in's editor so it can be looked at or saved as an image.
 * usePrivateSettings points per-user settings and the locale at a private folder through
 * environment variables, and applyEditorView writes the requested view into the state tree through
 * editPluginState; both act before the editor opens. EditorWindow owns the editor and shows it in
 * a desktop window for as long as it lives. showEditor keeps that window up while messages run.
 * saveEditorSnapshot can first stream the demo signal through the plug-in with playDemo, then
 * reads the editor's pixels back through X11 and writes a PNG, which is possible on Linux only.
 */
#include "EditorSnapshot.h"

#include "DemoSignal.h"
#include "host/PluginHost.h"
#include "PluginState.h"

#include "state/StateTree.h"

#include <cstdlib>
#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

namespace velmor::render
{

bool usePrivateSettings (const juce::String& language, const juce::File& folder)
{
   #if JUCE_LINUX
    // A folder that cannot be created fails before any environment variable changes.
    if (! folder.createDirectory())
        return false;
    // Any language other than "es" gets the English locale.
    const auto locale = language == "es" ? "es_ES.UTF-8" : "en_US.UTF-8";
    // The variables apply to the whole process, so they reach the plug-in only if it loads after
    // this call. The chain stops at the first setenv that fails, and any variables set before it
    // stay set.
    return setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1) == 0
           && setenv ("LC_ALL", locale, 1) == 0 && setenv ("LANG", locale, 1) == 0;
   #else
    juce::ignoreUnused (language, folder);
    // Other platforms report failure, and the caller decides what to do.
    return false;
   #endif
}

bool applyEditorView (juce::AudioPluginInstance& plugin, const EditorView& view, juce::String& error)
{
    // When nothing is requested the state is left alone and editPluginState is never called, so an
    // empty view also works for plug-ins whose state is not the VST3 layout.
    if (view.view.isEmpty() && view.tab.isEmpty() && view.scale <= 0.0 && view.spectrum.isEmpty())
        return true;

    return editPluginState (plugin, [&] (juce::XmlElement& state)
    {
        if (view.view.isNotEmpty())
            state.setAttribute (state::ids::expanded, view.view == "expanded" ? 1 : 0);
        if (view.tab.isNotEmpty())
            state.setAttribute (state::ids::scopeTab, juce::StringArray { "gate", "comp", "eq" }.indexOf (view.tab));
        if (view.scale > 0.0)
            state.setAttribute (state::ids::uiScale, view.scale);
        if (view.spectrum.isNotEmpty())
            state.setAttribute (state::ids::spectrum, juce::StringArray { "off", "post", "prepost" }.indexOf (view.spectrum));
        return true;
    }, error);
}

namespace
{
   #if JUCE_LINUX
    // Copies a rectangle of the root window, in screen coordinates, into an RGB image. It returns
    // an invalid image when no display opens or XGetImage fails, and saveEditorSnapshot checks for
    // that.
    juce::Image grabScreen (juce::Rectangle<int> area)
    {
        juce::Image image;
        if (auto* display = XOpenDisplay (nullptr))
        {
            // Flushes pending requests and waits for the server, so the grab reads what has been
            // drawn so far.
            XSync (display, False);
            if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                     (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
            {
                image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                for (int py = 0; py < area.getHeight(); ++py)
                    for (int px = 0; px < area.getWidth(); ++px)
                    {
                        const auto p = XGetPixel (x, px, py);
                        // The shifts take red from bits 16–23, green from bits 8–15 and blue from
                        // bits 0–7 of each pixel value.
                        pixels.setPixelColour (px, py, juce::Colour ((juce::uint8) ((p & x->red_mask) >> 16),
                                                                     (juce::uint8) ((p & x->green_mask) >> 8),
                                                                     (juce::uint8) (p & x->blue_mask)));
                    }
                // Frees the image that XGetImage allocated. The display is then closed whether or
                // not the read succeeded.
                XDestroyImage (x);
            }
            XCloseDisplay (display);
        }
        return image;
    }
   #endif
} // namespace

// The plug-in's editor in a desktop window of its own, as a host shows it.
struct EditorWindow
{
    // Owned here. The window only displays the editor and does not own it.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;

    // Creates the editor only if the plug-in has one. With no editor, window stays null and
    // nothing is shown, so callers check editor before using either.
    EditorWindow (juce::AudioPluginInstance& plugin, bool withTitleBar, juce::Point<int> position)
        : editor (plugin.hasEditor() ? plugin.createEditorIfNeeded() : nullptr)
    {
        if (editor == nullptr)
            return;
        // Called before the native window exists, so X errors from creating it do not end the
        // process.
        ignoreWindowSystemErrors();
        window = std::make_unique<juce::DocumentWindow> (plugin.getName(), juce::Colours::black, 0, true);
        if (! withTitleBar)
            window->setTitleBarHeight (0);
        // The true argument sizes the window to the editor's bounds.
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (position);
        window->setVisible (true);
        // Raises the window without taking keyboard focus.
        window->toFront (false);
    }

    ~EditorWindow()
    {
        // Detaches the non-owned editor before the members are destroyed (window first, then
        // editor), so the window lets go of it while it is still alive.
        if (window != nullptr)
            window->clearContentComponent();
    }
};

bool showEditor (juce::AudioPluginInstance& plugin, double seconds, juce::String& error)
{
    // The title bar is kept and the window sits at (20, 20), so it can be moved like a host's
    // window.
    EditorWindow shown (plugin, true, { 20, 20 });
    if (shown.editor == nullptr)
    {
        error = "the plug-in did not create its editor";
        return false;
    }
    std::cout << "editor    " << shown.editor->getWidth() << " x " << shown.editor->getHeight() << " shown for "
              << seconds << " s" << std::endl;
    // The editor stays up while messages run: 2.5 s becomes 2500 ms.
    pumpMessages ((int) (seconds * 1000.0));
    return true;
}

namespace
{
    // Host blocks at half the pace of real time, so the editor's timer keeps up with them as in
    // a host even on a busy machine: the spectrum depends on the audio alone, not on the clock,
    // as long as the timer drains the tap before it fills. The meters fall by a step per timer
    // tick instead, so the last blocks come one every three ticks: each tick then sees at most
    // one new block, and the meters end where the audio alone puts them.
    void playDemo (juce::AudioPluginInstance& plugin, double seconds)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512, settlingBlocks = 48;
        constexpr double settlingBlockMs = 100.0;
        auto demo = makeDemoSignal (rate, seconds);
        plugin.prepareToPlay (rate, blockSize);
        // At least two channels so both demo channels fit even when the plug-in reports one input.
        // Any further channels stay silent because the block is cleared for every pass.
        juce::AudioBuffer<float> block (std::max (2, plugin.getTotalNumInputChannels()), blockSize);
        juce::MidiBuffer midi;
        // With a 10 s demo, 480000 samples − 48 × 512 = 455424, so the last 48 blocks start at or
        // after that index. A demo shorter than 48 blocks gives a negative value, and every block
        // is then paced as a settling block.
        const int settlingFrom = demo.getNumSamples() - settlingBlocks * blockSize;
        double due = juce::Time::getMillisecondCounterHiRes();
        for (int at = 0; at < demo.getNumSamples(); at += blockSize)
        {
            const int n = std::min (blockSize, demo.getNumSamples() - at);
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, demo, ch, at, n);
            plugin.processBlock (block, midi);
            // The schedule builds from one start time, so a late block shortens the next wait
            // instead of adding to it. A full block of 512 samples (10.67 ms of audio) is due 21.3
            // ms after the one before it.
            due += at >= settlingFrom ? settlingBlockMs : 2.0 * n * 1000.0 / rate;
            // At least 1 ms of messages runs even when behind schedule, so the editor's timer is
            // never starved.
            pumpMessages (std::max (1, (int) (due - juce::Time::getMillisecondCounterHiRes())));
        }
    }
} // namespace

bool saveEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& png, juce::String& error, double demoSeconds)
{
   #if JUCE_LINUX
    juce::Image image;
    {
        // Without a title bar and at (0, 0). The window lives only inside this block, so it is
        // closed before the PNG is written.
        EditorWindow shown (plugin, false, { 0, 0 });
        if (shown.editor == nullptr)
        {
            error = "the plug-in did not create its editor";
            return false;
        }
        // Lets the editor open and draw once before any audio arrives.
        pumpMessages (300);
        if (demoSeconds > 0.0)
            playDemo (plugin, demoSeconds);
        // Gives the editor time to paint its last updates before the screen is read.
        pumpMessages (1500);
        // Uses the editor's screen bounds, not the window's, so the image holds the editor alone.
        image = grabScreen (shown.editor->getScreenBounds());
    }

    if (! image.isValid())
    {
        error = "could not read the screen (is DISPLAY set?)";
        return false;
    }

    // FileOutputStream writes at the end of an existing file, so the old file is deleted first to
    // replace it.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
    {
        error = "cannot write " + png.getFullPathName();
        return false;
    }
    std::cout << "editor    " << image.getWidth() << " x " << image.getHeight() << " saved to "
              << png.getFullPathName() << std::endl;
    return true;
   #else
    juce::ignoreUnused (plugin, png);
    error = "--editor-snapshot reads the screen through X11 and works on Linux only";
    return false;
   #endif
}

} // namespace velmor::render
