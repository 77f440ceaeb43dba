// What the live spectrum behind the EQ curve costs.
//   audio    the processor's time inside processBlock with an editor open and the spectrum (input
//            and output) shown, against the same render with it off: the ratio of the medians
//   message  the editor's share of one core at 48 kHz: the analysis of each second of audio
//            plus 30 repaints of the Visor's EQ curve at 2x scale, where the timer draws it
//   fft      one real 8192-point transform: the framework's FFT (what the analyser uses) against
//            FFTW, single precision, when Debian's libfftw3f is installed (loaded at run time)
// Thread CPU time, medians of alternating rounds, so the two sides see the same machine.

#include "plugin/VelmorAudioProcessor.h"
#include "state/StateTree.h"
#include "ui/VelmorAudioProcessorEditor.h"
#include "ui/displays/SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

juce::AudioBuffer<float> noise (int samples)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> dist (0.0f, 0.1f);
    juce::AudioBuffer<float> audio (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, dist (rng));
    return audio;
}

// Seconds of processBlock time for the audio. Every 33 ms of audio (not timed) the tap is
// drained, as the editor's timer does on its own thread: with the analysis when analyse is set
// (on this one thread it also evicts the engine's data from the caches, which a message thread
// on another core does not), else only read out.
double audioSeconds (VelmorAudioProcessor& p, const juce::AudioBuffer<float>& audio, int block, VelmorContent* content,
                     bool analyse)
{
    static std::vector<velmor::SpectrumTap::Frame> scratch (8192);
    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    const int perTick = std::max (1, 1584 / block);
    double spent = 0.0;
    for (int at = 0, n = 0; at + block <= audio.getNumSamples(); at += block, ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, audio, ch, at, block);
        const double t0 = threadSeconds();
        p.processBlock (work, midi);
        spent += threadSeconds() - t0;
        if (n % perTick != 0)
            continue;
        if (analyse)
            content->timerCallback();
        else
            while (p.getSpectrumTap().read (scratch.data(), (int) scratch.size()) > 0) {}
    }
    return spent;
}
} // namespace

// "instructions off|on BLOCK": one second of audio through processBlock, nothing printed, for
// callgrind to count (scripts/bench.sh collects processBlock only).
int countedRun (bool on, int block)
{
    constexpr double rate = 48000.0;
    const auto audio = noise ((int) rate);
    VelmorAudioProcessor p;
    p.prepareToPlay (rate, block);
    std::unique_ptr<VelmorAudioProcessorEditor> editor (dynamic_cast<VelmorAudioProcessorEditor*> (p.createEditorIfNeeded()));
    velmor::state::writeSpectrumMode (p.getSession().tree().state, on ? velmor::state::spectrumPrePost : velmor::state::spectrumOff);
    editor->getContent().timerCallback();
    audioSeconds (p, audio, block, &editor->getContent(), false);
    p.editorBeingDeleted (editor.get());
    return 0;
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (argc == 4 && juce::String (argv[1]) == "instructions")
        return countedRun (juce::String (argv[2]) == "on", juce::String (argv[3]).getIntValue());

    constexpr double rate = 48000.0;
    constexpr int seconds = 4, rounds = 7;
    const auto audio = noise ((int) rate * seconds);

    std::printf ("== Audio thread: processBlock with an editor open, spectrum off and on (Pre + Post) ==\n");
    std::printf ("%-10s%6s%12s%12s%9s%12s%9s\n", "settings", "block", "off ns/smp", "on ns/smp", "on/off",
                 "+analysis", "on/off");
    namespace P = velmor::param;
    const std::pair<const char*, std::vector<std::pair<velmor::ParamHandle, float>>> settings[] {
        { "defaults", {} },
        { "busy", { { P::console, 1 }, { P::drive, 18 }, { P::hpf, 60 }, { P::lf_gain, 3 }, { P::hmf_gain, -2 },
                    { P::hf_gain, 2 }, { P::comp_on, 1 }, { P::comp_thresh, -24 }, { P::level_match, 1 } } },
    };
    for (const auto& [name, values] : settings)
    for (int block : { 64, 512 })
    {
        VelmorAudioProcessor p;
        for (const auto& [handle, value] : values)
        {
            auto& parameter = p.getSession().parameter (handle);
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        }
        p.prepareToPlay (rate, block);
        std::unique_ptr<VelmorAudioProcessorEditor> editor (dynamic_cast<VelmorAudioProcessorEditor*> (p.createEditorIfNeeded()));
        auto& content = editor->getContent();
        std::vector<double> off, on, analysed;
        for (int r = 0; r < rounds; ++r)
        {
            velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumOff);
            content.timerCallback();
            off.push_back (audioSeconds (p, audio, block, &content, true));
            velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumPrePost);
            content.timerCallback();
            on.push_back (audioSeconds (p, audio, block, &content, false));
            analysed.push_back (audioSeconds (p, audio, block, &content, true));
        }
        const double samples = audio.getNumSamples();
        std::printf ("%-10s%6d%12.1f%12.1f%9.3f%12.1f%9.3f\n", name, block, median (off) / samples * 1e9,
                     median (on) / samples * 1e9, median (on) / median (off), median (analysed) / samples * 1e9,
                     median (analysed) / median (off));
        velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumOff);
        p.editorBeingDeleted (editor.get());
    }

    std::printf ("\n== Message thread at 48 kHz: analysis and painting, share of one core ==\n");
    {
        VelmorAudioProcessor p;
        p.prepareToPlay (rate, 512);
        p.getSession().view().setExpanded (true);
        p.getSession().view().setScopeTab (2);
        velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumPrePost);
        std::unique_ptr<VelmorAudioProcessorEditor> editor (dynamic_cast<VelmorAudioProcessorEditor*> (p.createEditorIfNeeded()));
        auto& content = editor->getContent();
        content.timerCallback();

        std::vector<velmor::SpectrumTap::Frame> frames ((size_t) audio.getNumSamples());
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float l = audio.getSample (0, i), r = audio.getSample (1, i);
            frames[(size_t) i] = { l, r, 0.7f * l, 0.7f * r };
        }

        auto& eq = content.getVisor().getEqView();
        const auto area = content.getLocalArea (&eq, eq.getLocalBounds());
        std::vector<double> analysis, painting;
        for (int r = 0; r < rounds; ++r)
        {
            SpectrumAnalyser analyser;
            analyser.prepare (rate);
            double t0 = threadSeconds();
            for (int at = 0; at < audio.getNumSamples(); at += 1584)
                analyser.consume (frames.data() + at, std::min (1584, audio.getNumSamples() - at), true);
            analysis.push_back ((threadSeconds() - t0) / seconds);

            // One repaint of the EQ curve's area, at 2x, as the window would draw it.
            content.timerCallback();
            t0 = threadSeconds();
            for (int k = 0; k < 30; ++k)
            {
                juce::Image image (juce::Image::ARGB, area.getWidth() * 2, area.getHeight() * 2, true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (2.0f).translated ((float) -area.getX() * 2.0f, (float) -area.getY() * 2.0f));
                content.paintEntireComponent (g, true);
            }
            painting.push_back (threadSeconds() - t0);
        }
        std::printf ("%-34s%8.2f %%\n", "analysis (2 x 2 FFTs of 8192 / hop)", median (analysis) * 100.0);
        std::printf ("%-34s%8.2f %%\n", "painting, 30 a second at 2x", median (painting) * 100.0);
        std::printf ("%-34s%8.2f %%\n", "together", (median (analysis) + median (painting)) * 100.0);
        p.editorBeingDeleted (editor.get());
    }

    std::printf ("\n== One real 8192-point FFT, single precision ==\n");
    {
        constexpr int order = 13, size = 1 << order, runs = 4000;
        std::vector<float> data ((size_t) size * 2);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        const auto refill = [&] { for (int i = 0; i < size; ++i) data[(size_t) i] = dist (rng); };

        // The transform works in place: each run starts again from the same input (the copy,
        // 32 KB, is part of the figure, as the analyser copies each frame in too).
        juce::dsp::FFT fft (order);
        std::vector<float> input ((size_t) size);
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r)
        {
            refill();
            std::copy_n (data.begin(), size, input.begin());
            const double t0 = threadSeconds();
            for (int k = 0; k < runs; ++k)
            {
                std::copy (input.begin(), input.end(), data.begin());
                fft.performRealOnlyForwardTransform (data.data(), true);
            }
            times.push_back ((threadSeconds() - t0) / runs);
        }
        std::printf ("%-34s%8.1f us\n", "juce::dsp::FFT (its own engine)", median (times) * 1e6);

        // FFTW's C interface, declared here: only the run-time library may be installed.
        if (void* lib = dlopen ("libfftw3f.so.3", RTLD_NOW))
        {
            using Plan = void*;
            auto plan = (Plan (*) (int, float*, float*, unsigned)) dlsym (lib, "fftwf_plan_dft_r2c_1d");
            auto execute = (void (*) (Plan)) dlsym (lib, "fftwf_execute");
            auto destroy = (void (*) (Plan)) dlsym (lib, "fftwf_destroy_plan");
            if (plan != nullptr && execute != nullptr && destroy != nullptr)
            {
                std::vector<float> in ((size_t) size), out ((size_t) size + 2);
                const unsigned measure = 0;
                Plan p = plan (size, in.data(), out.data(), measure);
                times.clear();
                for (int r = 0; r < rounds; ++r)
                {
                    for (auto& x : in)
                        x = dist (rng);
                    const double t0 = threadSeconds();
                    for (int k = 0; k < runs; ++k)
                        execute (p);
                    times.push_back ((threadSeconds() - t0) / runs);
                }
                destroy (p);
                std::printf ("%-34s%8.1f us\n", "FFTW 3 (libfftw3f, FFTW_MEASURE)", median (times) * 1e6);
            }
            dlclose (lib);
        }
        else
        {
            std::printf ("%-34s%s\n", "FFTW 3", "  not installed (libfftw3-single3)");
        }
    }
    return 0;
}
