#include "Checks.h"

namespace velmor::validate
{

namespace
{
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    juce::String describe (const juce::AudioProcessor::BusesLayout& layout)
    {
        const auto name = [] (const juce::AudioChannelSet& set)
        { return set.isDisabled() ? juce::String ("disabled") : set.getDescription(); };
        return name (layout.getMainInputChannelSet()) + " in / " + name (layout.getMainOutputChannelSet()) + " out";
    }

    // Still a working strip: prepared again, it passes audio through at the defaults.
    void expectUsable (juce::AudioPluginInstance& plugin, int channels, const juce::String& context, CheckLog& log)
    {
        plugin.prepareToPlay (48000.0, 256);
        pumpUntil ([&] { return plugin.getLatencySamples() == expectedLatency (48000.0); }, 2000);
        const auto input = makeNoise (channels, 4800, 0.25f, 12);
        const auto output = processInBlocks (plugin, input, [] { return 256; });
        expectPureDelay (input, output, expectedLatency (48000.0), context, log);
        plugin.releaseResources();
    }
} // namespace

void checkBusLayouts (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    using Set = juce::AudioChannelSet;
    const juce::AudioProcessor::BusesLayout refused[] = {
        layoutOf (Set::mono(), Set::stereo()),          layoutOf (Set::stereo(), Set::mono()),
        layoutOf (Set::quadraphonic(), Set::quadraphonic()), layoutOf (Set::create5point1(), Set::create5point1()),
        layoutOf (Set::createLCR(), Set::createLCR()),  layoutOf (Set::create7point1(), Set::stereo()),
    };

    for (const auto& accepted : { layoutOf (Set::mono(), Set::mono()), layoutOf (Set::stereo(), Set::stereo()) })
    {
        const auto name = describe (accepted);
        if (! log.expect (plugin->setBusesLayout (accepted), name + " refused"))
            continue;
        log.expect (plugin->getBusesLayout() == accepted, name + " accepted but not in place");
        expectUsable (*plugin, accepted.getMainInputChannelSet().size(), name, log);

        for (const auto& layout : refused)
        {
            log.expect (! plugin->checkBusesLayoutSupported (layout), describe (layout) + " reported as supported");
            log.expect (! plugin->setBusesLayout (layout), describe (layout) + " accepted");
            log.expect (plugin->getBusesLayout() == accepted,
                        "after refusing " + describe (layout) + " the layout is " + describe (plugin->getBusesLayout()));
        }
        expectUsable (*plugin, accepted.getMainInputChannelSet().size(), name + " after the refused layouts", log);

        // VST3 lets the host switch buses off whatever the plug-in supports (the framework's
        // client feeds the processor silence then): once they are on again it must work as before.
        plugin->setBusesLayout (layoutOf (Set::disabled(), Set::disabled()));
        log.expect (plugin->setBusesLayout (accepted), name + " refused after the buses were switched off");
        expectUsable (*plugin, accepted.getMainInputChannelSet().size(), name + " after the buses were switched off and on", log);
    }
}

} // namespace velmor::validate
