/*
 * Exercises the plug-in's bus layouts. It checks which main and key combinations the plug-in
 * accepts or refuses, that audio still passes after a refusal or after the buses are switched off
 * and on, and that a keyed compressor answers its side-chain. Layouts are built as two input
 * buses, main then key, and one output. withKey packs the main and key channels into one buffer in
 * host order, and firstChannels views the main part of the output. One check tries every accepted
 * layout against a fixed list of refused ones. The other renders a quiet tone, with kicks on the
 * key and without them, and compares the levels.
 */
#include "Checks.h"

#include "params/ParameterTable.h"
#include "host/PluginHost.h"

#include <cmath>

namespace velmor::validate
{

namespace
{
    using Set = juce::AudioChannelSet;
    using Layout = juce::AudioProcessor::BusesLayout;

    // Leaving the key out gives a main-only layout, with the key bus present but disabled.
    Layout layoutOf (const Set& in, const Set& out, const Set& key = Set::disabled())
    {
        Layout layout;
        layout.inputBuses.add (in);
        layout.inputBuses.add (key);
        layout.outputBuses.add (out);
        return layout;
    }

    // Names the main input and output, then each further input bus as a key and each further
    // output bus by its index.
    juce::String describe (const Layout& layout)
    {
        const auto name = [] (const Set& set) { return set.isDisabled() ? juce::String ("disabled") : set.getDescription(); };
        juce::String text = name (layout.getMainInputChannelSet()) + " in / " + name (layout.getMainOutputChannelSet()) + " out";
        for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
            text << " / " << name (layout.inputBuses[bus]) << " key";
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            text << " / " << name (layout.outputBuses[bus]) << " out " << bus;
        return text;
    }

    // Adds up every input bus, key included: a stereo main with a mono key gives 3.
    int inputChannels (const Layout& layout)
    {
        int channels = 0;
        for (const auto& set : layout.inputBuses)
            channels += set.size();
        return channels;
    }

    // A block as the host hands it over: the main input's channels, then the key's.
    juce::AudioBuffer<float> withKey (const juce::AudioBuffer<float>& main, int keyChannels, const juce::AudioBuffer<float>& key)
    {
        juce::AudioBuffer<float> buffer (main.getNumChannels() + keyChannels, main.getNumSamples());
        buffer.clear();
        for (int ch = 0; ch < main.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, main, ch, 0, main.getNumSamples());
        // An empty key leaves the key channels silent. A key with fewer channels than the bus
        // repeats its last channel, so the mono kicks fill both channels of a stereo key. A key
        // shorter than the main leaves the rest of the block silent.
        for (int ch = 0; ch < keyChannels && key.getNumChannels() > 0; ++ch)
            buffer.copyFrom (main.getNumChannels() + ch, 0, key, std::min (ch, key.getNumChannels() - 1), 0,
                             std::min (key.getNumSamples(), main.getNumSamples()));
        return buffer;
    }

    // The first channels of a buffer, without copying.
    juce::AudioBuffer<float> firstChannels (juce::AudioBuffer<float>& buffer, int channels)
    {
        // The view borrows the buffer's channel pointers and must not outlive it.
        return { buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples() };
    }

    // Still a working strip: prepared again, it passes audio through at the defaults, a silent
    // key beside it.
    void expectUsable (juce::AudioPluginInstance& plugin, const Layout& layout, const juce::String& context, CheckLog& log)
    {
        // 4800 samples at 48 kHz is 0.1 s of noise, processed in 256-sample blocks.
        plugin.prepareToPlay (48000.0, 256);
        pumpUntil ([&] { return plugin.getLatencySamples() == expectedLatency (48000.0); }, 2000);
        const int mainChannels = layout.getMainInputChannelSet().size();
        const auto main = makeNoise (mainChannels, 4800, 0.25f, 12);
        const auto input = withKey (main, inputChannels (layout) - mainChannels, {});
        auto output = processInBlocks (plugin, input, [] { return 256; });
        // Only the main channels are compared; any key channels in the output are ignored.
        expectPureDelay (main, firstChannels (output, mainChannels), expectedLatency (48000.0), context, log);
        plugin.releaseResources();
    }

    void setParameter (juce::AudioPluginInstance& plugin, velmor::ParamHandle parameter, float normalised)
    {
        // An id the plug-in does not have leaves it unchanged, with nothing logged.
        if (auto* p = render::findParameter (plugin, parameter.id))
            p->setValue (normalised);
    }

    // A steady low tone below the compressor's threshold on the main input, kicks far above it
    // on the key, four a second.
    constexpr double rate = 48000.0;
    constexpr int renderLength = 24000;
    constexpr float toneLevel = 0.05f;

    juce::AudioBuffer<float> steadyTone (int channels)
    {
        // 110 Hz at amplitude 0.05, about -26 dBFS at its peaks; it is the same on every channel.
        juce::AudioBuffer<float> tone (channels, renderLength);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < renderLength; ++i)
                tone.setSample (ch, i, toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate));
        return tone;
    }

    juce::AudioBuffer<float> kicks()
    {
        juce::AudioBuffer<float> key (1, renderLength);
        for (int i = 0; i < renderLength; ++i)
        {
            // The index wraps every 12000 samples, 0.25 s, so each of the 24000 samples' two kicks
            // starts at full level and decays with a 120 ms time constant.
            const double t = (i % 12000) / rate;
            key.setSample (0, i, (float) (0.9 * std::exp (-t / 0.12) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)));
        }
        return key;
    }

    double rms (const juce::AudioBuffer<float>& buffer, int channels, int from)
    {
        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = from; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        // The max against 1 keeps the division defined when there are no channels or no samples
        // after the start; the result is then 0.
        return std::sqrt (sum / std::max (1, channels * (buffer.getNumSamples() - from)));
    }

    struct BusRender
    {
        double outputRms = 0.0;
        int latency = 0;
    };

    // Prepares the plug-in in its present layout and renders the tone, the kicks on the key when
    // it has one: no non-finite sample, the reported latency, and no step between neighbouring
    // samples beyond what the tone itself and the compressor's gain moves make.
    BusRender renderInLayout (juce::AudioPluginInstance& plugin, const juce::String& context, CheckLog& log)
    {
        const auto layout = plugin.getBusesLayout();
        const int mainChannels = layout.getMainInputChannelSet().size();
        plugin.prepareToPlay (rate, 256);
        auto output = processInBlocks (plugin, withKey (steadyTone (mainChannels), inputChannels (layout) - mainChannels, kicks()),
                                       [] { return 256; });
        auto main = firstChannels (output, mainChannels);
        BusRender result;
        // The latency is read after the render and waited for, since the plug-in may report it
        // only once it has processed.
        pumpUntil ([&] { return plugin.getLatencySamples() == expectedLatency (rate); }, 2000);
        result.latency = plugin.getLatencySamples();
        log.expect (result.latency == expectedLatency (rate),
                    context + ": latency " + juce::String (result.latency) + ", expected " + juce::String (expectedLatency (rate)));

        OutputScan scan;
        scan.add (main);
        log.expect (scan.clean(), context + ": " + scan.describe());

        // The gain's moves add a small part to the tone's own largest step.
        const float stepLimit = 4.0f * toneLevel * (float) (2.0 * juce::MathConstants<double>::pi * 110.0 / rate);
        float largestStep = 0.0f;
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 1; i < main.getNumSamples(); ++i)
                largestStep = std::max (largestStep, std::abs (main.getSample (ch, i) - main.getSample (ch, i - 1)));
        log.expect (largestStep <= stepLimit, context + ": the output jumps by " + juce::String (largestStep)
                                                  + " between two samples (the tone moves by at most " + juce::String (stepLimit / 4.0f) + ")");
        // The level is taken only from the reported latency on, leaving out the delayed start of
        // the output.
        result.outputRms = rms (main, mainChannels, expectedLatency (rate));
        log.note (context + ": latency " + juce::String (result.latency) + ", largest step " + juce::String (largestStep, 5)
                  + ", output " + juce::String (juce::Decibels::gainToDecibels (result.outputRms), 2) + " dBFS RMS");
        plugin.releaseResources();
        return result;
    }
} // namespace

void checkBusLayouts (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    // Main input and output of different widths, surround and three-channel mains, and keys of
    // more than two channels. The plug-in must refuse all of these from whichever accepted layout
    // it is in.
    const Layout refused[] = {
        layoutOf (Set::mono(), Set::stereo()),
        layoutOf (Set::stereo(), Set::mono()),
        layoutOf (Set::quadraphonic(), Set::quadraphonic()),
        layoutOf (Set::create5point1(), Set::create5point1()),
        layoutOf (Set::createLCR(), Set::createLCR()),
        layoutOf (Set::create7point1(), Set::stereo()),
        layoutOf (Set::stereo(), Set::stereo(), Set::quadraphonic()),
        layoutOf (Set::stereo(), Set::stereo(), Set::createLCR()),
        layoutOf (Set::mono(), Set::mono(), Set::create5point1()),
        layoutOf (Set::mono(), Set::stereo(), Set::mono()),
    };

    // Six accepted layouts: mono and stereo mains, each with no key, a mono key or a stereo key.
    for (const auto& main : { Set::mono(), Set::stereo() })
        for (const auto& key : { Set::disabled(), Set::mono(), Set::stereo() })
        {
            const auto accepted = layoutOf (main, main, key);
            const auto name = describe (accepted);
            if (! log.expect (plugin->setBusesLayout (accepted), name + " refused"))
                continue;
            log.expect (plugin->getBusesLayout() == accepted, name + " accepted but not in place");
            expectUsable (*plugin, accepted, name, log);

            for (const auto& layout : refused)
            {
                // Both the query and the attempt to set are checked, and a refusal must leave the
                // previous layout in place.
                log.expect (! plugin->checkBusesLayoutSupported (layout), describe (layout) + " reported as supported");
                log.expect (! plugin->setBusesLayout (layout), describe (layout) + " accepted");
                log.expect (plugin->getBusesLayout() == accepted,
                            "after refusing " + describe (layout) + " the layout is " + describe (plugin->getBusesLayout()));
            }
            expectUsable (*plugin, accepted, name + " after the refused layouts", log);

            // VST3 lets the host switch buses off whatever the plug-in supports (the framework's
            // client feeds the processor silence then): once they are on again it must work as before.
            plugin->setBusesLayout (layoutOf (Set::disabled(), Set::disabled()));
            log.expect (plugin->setBusesLayout (accepted), name + " refused after the buses were switched off");
            expectUsable (*plugin, accepted, name + " after the buses were switched off and on", log);
        }
}

void checkEveryBusThenMainOnly (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    // The compressor keyed, its threshold between the tone and the kicks.
    setParameter (*plugin, param::comp_on, 1.0f);
    setParameter (*plugin, param::comp_key, 1.0f);
    setParameter (*plugin, param::comp_thresh, 0.7f);  // -15 dB

    // What strict validators do: every bus on, processed; the non-main ones off again, processed.
    plugin->enableAllBuses();
    const auto everyBus = plugin->getBusesLayout();
    // Needs exactly two input buses with the key enabled; otherwise there is no keyed render to
    // compare against.
    if (! log.expect (everyBus.inputBuses.size() == 2 && ! everyBus.getChannelSet (true, 1).isDisabled(),
                      "with every bus enabled the layout is " + describe (everyBus)))
        return;
    const auto keyed = renderInLayout (*plugin, describe (everyBus), log);

    auto mainOnly = everyBus;
    // Every bus but the main one is turned off, on both the input and the output side.
    for (int bus = 1; bus < mainOnly.inputBuses.size(); ++bus)
        mainOnly.inputBuses.getReference (bus) = Set::disabled();
    for (int bus = 1; bus < mainOnly.outputBuses.size(); ++bus)
        mainOnly.outputBuses.getReference (bus) = Set::disabled();
    BusRender unkeyed;
    if (plugin->setBusesLayout (mainOnly))
        unkeyed = renderInLayout (*plugin, describe (mainOnly), log);
    else if (target.isVst3())
        return log.fail ("disabling the key refused: " + describe (mainOnly));
    else
    {
        // An LV2 plug-in's ports are fixed: the key stays, silent as a host without a key leaves it.
        log.note ("the LV2's key ports are fixed; the render without a key has it silent");
        // The empty buffer makes withKey leave the fixed key ports silent.
        juce::AudioBuffer<float> noKey;
        const auto main = steadyTone (everyBus.getMainInputChannelSet().size());
        plugin->prepareToPlay (rate, 256);
        auto output = processInBlocks (*plugin, withKey (main, inputChannels (everyBus) - main.getNumChannels(), noKey), [] { return 256; });
        unkeyed.outputRms = rms (firstChannels (output, main.getNumChannels()), main.getNumChannels(), expectedLatency (rate));
        unkeyed.latency = plugin->getLatencySamples();
        plugin->releaseResources();
    }

    log.expect (keyed.latency == unkeyed.latency, "the latency changes with the key: " + juce::String (keyed.latency) + " with it, "
                                                      + juce::String (unkeyed.latency) + " without");
    // The kicks duck the tone; without them the compressor hears only the tone, under its threshold.
    const double toneRms = toneLevel / std::sqrt (2.0);
    // Negative when the keyed render is the quieter one. The kicks must pull the level at least 2
    // dB below the unkeyed render, which in turn must sit within 0.5 dB of the dry tone.
    const double duckingDb = juce::Decibels::gainToDecibels (keyed.outputRms / unkeyed.outputRms);
    log.expect (duckingDb < -2.0, "the kicks on the key duck the tone by only " + juce::String (duckingDb, 2) + " dB");
    log.expect (std::abs (juce::Decibels::gainToDecibels (unkeyed.outputRms / toneRms)) < 0.5,
                "without the key the tone comes out at " + juce::String (juce::Decibels::gainToDecibels (unkeyed.outputRms / toneRms), 2)
                    + " dB");
}

} // namespace velmor::validate
