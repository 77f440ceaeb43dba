/*
 * Loads VST3 and LV2 plug-ins through JUCE's hosting formats, maps their hosted parameter IDs back
 * to the table's IDs, and runs JUCE's message loop on the calling thread while a caller waits for
 * posted work or an announced latency. loadPlugin picks the format by file extension, turns the
 * bundle into the identifier that format searches by, and creates the first description found;
 * loadPluginByUri does the same from an LV2 URI. parameterId and findParameter share hostedId and
 * matches, so both accept the same spellings of an ID.
 */
#include "PluginHost.h"

// The ID vocabulary only (plain data): the renderer talks to the binary, never to its code.
#include "params/ParameterTable.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace velmor::render
{

void ignoreWindowSystemErrors()
{
   #if JUCE_LINUX
    // The handler is process-wide and returns 0, so every later X error, whether from this host or
    // a loaded plug-in, is dropped instead of reaching Xlib's default handler.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void runPostedMessages (int timeoutMs)
{
    // The queue runs in order: once a call posted now has run, so has everything before it.
    auto reached = std::make_shared<bool> (false);
    // The flag is shared with the callback, so a callback that runs only after the timeout has
    // returned still writes to live memory.
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Pumping in 5 ms slices rechecks the flag soon after the callback runs; with timeoutMs 0 the
    // deadline is already reached and the loop never pumps.
    while (! *reached && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (5);
}

int waitForLatency (const std::function<int()>& read, const std::function<void()>& idle, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // read runs before the deadline is checked, so it is called at least once even with
        // timeoutMs 0; on timeout its last value, zero or below, is returned.
        if (const int latency = read(); latency > 0 || juce::Time::getMillisecondCounter() >= deadline)
            return latency;
        idle();
    }
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "plug-in not found: " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    if (bundle.hasFileExtension ("vst3"))
    {
       #if JUCE_WINDOWS
        // JUCE's Windows host takes the module inside a bundle, not the bundle folder.
        if (bundle.isDirectory())
            return loadPlugin (bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName()),
                               sampleRate, blockSize, error);
       #endif
        format = std::make_unique<juce::VST3PluginFormat>();
    }
   #if JUCE_PLUGINHOST_LV2
    else if (bundle.hasFileExtension ("lv2"))
        format = std::make_unique<juce::LV2PluginFormat>();
   #endif
    else
    {
        error = "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    // LV2 plug-ins are found by URI: load the bundle's folder, then take the URI its manifest names.
    juce::String identifier = bundle.getFullPathName();
    if (bundle.hasFileExtension ("lv2"))
    {
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
        // Every plug-in found in the parent folder is tried against the manifest; the identifier
        // becomes the last URI in search order that the manifest writes in angle brackets, and
        // stays the bundle path if there is none.
        for (const auto& uri : format->searchPathsForPlugins (folder, false, false))
            if (manifest.contains ("<" + uri + ">"))
                identifier = uri;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String message;
    // Only the first description is instantiated; JUCE's failure text is appended to the error.
    auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "could not load " + bundle.getFullPathName() + ": " + message;
    return instance;
}

namespace
{
    // A VST3 host sees JUCE's 31-bit hash of the string ID; an LV2 host sees a URI ending in it.
    juce::String vst3IdFor (const juce::String& id)
    {
        // hashCode is signed; casting to unsigned and masking the top bit gives a non-negative
        // number, written in decimal.
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    juce::String hostedId (juce::AudioProcessorParameter& parameter)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();
        // A parameter without a format ID is known by its name, up to 256 characters.
        return parameter.getName (256);
    }

    bool matches (const juce::String& hosted, const juce::String& id)
    {
        // The separator keeps a URI ending in "#lf_gain" from matching an ID that is only its
        // suffix.
        return hosted == id || hosted == vst3IdFor (id) || hosted.endsWith (":" + id) || hosted.endsWith ("#" + id);
    }
} // namespace

juce::String parameterId (juce::AudioProcessorParameter& parameter)
{
    const auto hosted = hostedId (parameter);
    // The first table ID in creation order that matches wins; a parameter matching none keeps its
    // hosted ID.
    for (const char* id : velmor::parameterIds)
        if (matches (hosted, id))
            return id;
    return hosted;
}

std::unique_ptr<juce::AudioPluginInstance> loadPluginByUri (const juce::String& uri, double sampleRate,
                                                            int blockSize, juce::String& error)
{
   #if JUCE_PLUGINHOST_LV2
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        error = "LV2 plug-in not found: " + uri;
        return nullptr;
    }
    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "could not load " + uri + ": " + message;
    return instance;
   #else
    juce::ignoreUnused (sampleRate, blockSize);
    error = "this build hosts no LV2 plug-ins: " + uri;
    return nullptr;
   #endif
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Scans in the plug-in's parameter order and returns the first match; nullptr when none
    // matches.
    for (auto* parameter : plugin.getParameters())
        if (matches (hostedId (*parameter), id))
            return parameter;
    return nullptr;
}

} // namespace velmor::render
