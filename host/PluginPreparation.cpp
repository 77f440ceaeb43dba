/*
 * Gets a loaded plug-in ready to render: picks its bus layout, applies parameter settings given as
 * text, prepares it and reads back the texts it took. setChannelLayout tries up to three layouts
 * in turn. applySettings finds each setting's parameter with findParameter and passes its text to
 * setParameterFromText, stopping at the first failure, and prepareKeepingSettings calls it again
 * after prepareToPlay.
 */
#include "PluginPreparation.h"

#include "ParameterText.h"
#include "PluginHost.h"

namespace velmor::render
{

namespace
{
    juce::AudioChannelSet monoOrStereo (int numChannels)
    {
        // Any count but 1 gives stereo, so keyChannels 0 also yields stereo, which layoutWith then
        // leaves unused.
        return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }
} // namespace

bool setChannelLayout (juce::AudioPluginInstance& plugin, int numChannels, juce::String& error, int keyChannels)
{
    const auto set = monoOrStereo (numChannels);
    const int inputBuses = plugin.getBusCount (true);
    // The key is always input bus 1, so asking for one needs at least two input buses.
    if (keyChannels > 0 && inputBuses < 2)
    {
        error = "the plug-in has no key input";
        return false;
    }
    const bool lv2 = plugin.getPluginDescription().pluginFormatName == "LV2";
    const auto layoutWith = [&] (const juce::AudioChannelSet& key)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        // Bus 1 carries the key when one is asked for; any other extra bus keeps its declared
        // layout on an LV2 and is disabled elsewhere.
        for (int bus = 1; bus < inputBuses; ++bus)
            layout.inputBuses.add (bus == 1 && keyChannels > 0 ? key
                                   : lv2 ? plugin.getBus (true, bus)->getDefaultLayout()
                                         : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (set);
        for (int bus = 1; bus < plugin.getBusCount (false); ++bus)
            layout.outputBuses.add (lv2 ? plugin.getBus (false, bus)->getDefaultLayout() : juce::AudioChannelSet::disabled());
        return layout;
    };

    if (plugin.setBusesLayout (layoutWith (monoOrStereo (keyChannels))))
        return true;
    // A mono key the plug-in refuses is offered a stereo bus instead.
    if (keyChannels == 1 && plugin.setBusesLayout (layoutWith (juce::AudioChannelSet::stereo())))
        return true;
    // Last, a stereo request with no key passes if the layout the plug-in already has totals two
    // channels each way.
    if (keyChannels == 0 && numChannels == 2 && plugin.getTotalNumInputChannels() == 2
        && plugin.getTotalNumOutputChannels() == 2)
        return true;
    error = "the plug-in refused the " + set.getDescription() + " layout"
            + (keyChannels > 0 ? " with a " + monoOrStereo (keyChannels).getDescription() + " key" : juce::String());
    return false;
}

int bufferChannels (const juce::AudioPluginInstance& plugin)
{
    // The inputs' channels, bus after bus, can outnumber the outputs, as with a key.
    return std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
}

bool prepareKeepingSettings (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool realtime,
                             const std::vector<ParameterSetting>& settings, juce::String& error)
{
    // Realtime mode is set before prepareToPlay, so the plug-in prepares knowing it.
    plugin.setNonRealtime (! realtime);
    plugin.prepareToPlay (sampleRate, blockSize);
    return applySettings (plugin, settings, error);
}

bool applySettings (juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                    juce::String& error, const juce::String& unknownHint)
{
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (plugin, setting.id);
        if (parameter == nullptr)
        {
            error = "unknown parameter ID '" + setting.id + "'" + unknownHint;
            return false;
        }
        // setParameterFromText writes its own error line on failure.
        if (! setParameterFromText (*parameter, setting.text, error))
            return false;
    }
    return true;
}

juce::String readBack (juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings)
{
    juce::String line;
    for (const auto& setting : settings)
        if (auto* parameter = findParameter (plugin, setting.id))
            line << " " << setting.id << "=" << parameter->getCurrentValueAsText();
    return line;
}

} // namespace velmor::render
