#include "PluginPreparation.h"

#include "ParameterText.h"
#include "PluginHost.h"

namespace velmor::render
{

bool setChannelLayout (juce::AudioPluginInstance& plugin, int numChannels, juce::String& error)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (plugin.setBusesLayout (layout))
        return true;
    if (numChannels == 2 && plugin.getTotalNumInputChannels() == 2 && plugin.getTotalNumOutputChannels() == 2)
        return true;
    error = "the plug-in refused the " + set.getDescription() + " layout";
    return false;
}

bool prepareKeepingSettings (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool realtime,
                             const std::vector<ParameterSetting>& settings, juce::String& error)
{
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
