/*
 * Builds a plug-in instance configured from the command-line options. It loads the bundle and sets
 * the channel layout, then applies the state file, the preset and each --set value in that order,
 * so each later step overrides the earlier ones. On any failure it returns null with the failing
 * step's error. listensToKey reads two choice parameters, and parameterSettings copies the --set
 * pairs out of the options.
 */
#include "PluginSetup.h"

#include "host/PluginHost.h"
#include "host/PluginPreparation.h"
#include "PluginState.h"
#include "PresetLookup.h"

namespace velmor::render
{

std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate,
                                                                 int numChannels, juce::String& error, int keyChannels)
{
    auto plugin = loadPlugin (options.plugin, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return nullptr;

    // The layout is set before any state is applied.
    if (! setChannelLayout (*plugin, numChannels, error, keyChannels))
        return nullptr;

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
        {
            error = "cannot read state file " + options.stateIn.getFullPathName();
            return nullptr;
        }
        // The file's bytes go to the plug-in as they are; nothing here checks that they hold a
        // valid state.
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    if (options.preset.isNotEmpty())
    {
        // A file or a user preset first: a user's preset saved under a factory name is theirs.
        const auto preset = findPreset (options.preset, error);
        // Factory presets are consulted only when no file or user preset matches. When neither is
        // found, the error that findPreset set is the one returned.
        const auto factory = preset ? std::nullopt : findFactoryPreset (options.preset);
        if (factory)
        {
            if (! applyPresetXml (*plugin, factory->xml, factory->name, error))
                return nullptr;
        }
        else if (! preset || ! applyPresetFile (*plugin, *preset, error))
            return nullptr;
    }

    // The suffix is appended to errors from applySettings, pointing the user at the parameter
    // list.
    if (! applySettings (*plugin, parameterSettings (options), error, " (see --list-params)"))
        return nullptr;
    return plugin;
}

bool listensToKey (juce::AudioPluginInstance& plugin)
{
    // Internal, External: the second choice is the top of the normalised range.
    for (const char* id : { "gate_key", "comp_key" })
        if (auto* parameter = findParameter (plugin, id); parameter != nullptr && parameter->getValue() > 0.5f)
            return true;
    return false;
}

std::vector<ParameterSetting> parameterSettings (const Options& options)
{
    std::vector<ParameterSetting> settings;
    for (const auto& [id, value] : options.settings)
        settings.push_back ({ id, value });
    return settings;
}

} // namespace velmor::render
