#include "PluginSetup.h"

#include "ParameterText.h"
#include "PluginHost.h"
#include "PluginState.h"
#include "PresetLookup.h"

namespace velmor::render
{

std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate,
                                                                 int numChannels, juce::String& error)
{
    auto plugin = loadPlugin (options.plugin, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return nullptr;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in refused the " + set.getDescription() + " layout";
        return nullptr;
    }

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
        {
            error = "cannot read state file " + options.stateIn.getFullPathName();
            return nullptr;
        }
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    if (options.preset.isNotEmpty())
    {
        // A file or a user preset first: a user's preset saved under a factory name is theirs.
        const auto preset = findPreset (options.preset, error);
        const auto factory = preset ? std::nullopt : findFactoryPreset (options.preset);
        if (factory)
        {
            if (! applyPresetXml (*plugin, factory->xml, factory->name, error))
                return nullptr;
        }
        else if (! preset || ! applyPresetFile (*plugin, *preset, error))
            return nullptr;
    }

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = findParameter (*plugin, id);
        if (parameter == nullptr)
        {
            error = "unknown parameter ID '" + id + "' (see --list-params)";
            return nullptr;
        }
        if (! setParameterFromText (*parameter, value, error))
            return nullptr;
    }
    return plugin;
}

} // namespace velmor::render
