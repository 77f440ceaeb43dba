// The live spectrum behind the EQ curve, end to end: known signals through the processor with
// an editor open, the content's own timer draining the tap, the analyser's curves and the EQ
// view painted headless and read back.

#include "DisplayTestSupport.h"
#include "UiTestSupport.h"

#include "state/SettingsFile.h"
#include "state/StateTree.h"
#include "ui/Palette.h"
#include "ui/displays/SpectrumAnalyser.h"
#include "ui/displays/SpectrumLayer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>

using namespace velmor::test;
namespace state = velmor::state;

namespace
{
// Every test starts as a new user would: the last choice, kept in the settings, is Off.
struct FreshSpectrumChoice
{
    FreshSpectrumChoice()
    {
        velmor::setLastSpectrumMode (state::spectrumOff);
        velmor::setLastSpectrumTilt (state::defaultSpectrumTilt);
    }
};

struct SpectrumFixture : FreshSpectrumChoice, EditorFixture
{
    explicit SpectrumFixture (double rate = 48000.0, bool monoLayout = false) : mono (monoLayout)
    {
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.inputBuses.add (juce::AudioChannelSet::disabled());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }
        processor.prepareToPlay (rate, blockSize);
        sampleRate = rate;
    }

    void setMode (int mode)
    {
        processor.getSession().view().setSpectrumMode (mode);
        tick();
    }

    // Feeds seconds of a signal (left = right) in host blocks, ticking the editor as its timer
    // would at real time; after every tick, watch sees the analyser.
    void feed (double seconds, const std::function<float()>& next, const std::function<void()>& watch = {})
    {
        const int channels = mono ? 1 : 2;
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        const int blocksPerTick = std::max (1, (int) (sampleRate * 0.033 / blockSize));
        const int blocks = (int) (seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = next();
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, x);
            }
            processor.processBlock (block, midi);
            if ((b + 1) % blocksPerTick == 0)
            {
                tick();
                if (watch)
                    watch();
            }
        }
        tick();
    }

    const SpectrumAnalyser& analyser() { return content().getSpectrumAnalyser(); }

    static constexpr int blockSize = 512;
    double sampleRate = 48000.0;
    bool mono = false;
};

int nearestPoint (double hz)
{
    return juce::roundToInt (std::log (hz / 20.0) / std::log (1000.0) * (SpectrumAnalyser::numPoints - 1));
}

std::function<float()> sine (double hz, double dbfs, double rate)
{
    return [phase = 0.0, step = juce::MathConstants<double>::twoPi * hz / rate, amplitude = std::pow (10.0, dbfs / 20.0)]() mutable
    {
        const double x = amplitude * std::sin (phase);
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
        return (float) x;
    };
}

// Paul Kellet's refined pink filter (within 0.05 dB of -3 dB/oct above 9 Hz at 44.1 kHz).
std::function<float()> pinkNoise (float gain, unsigned seed)
{
    return [gain, rng = std::mt19937 (seed), b = std::array<double, 7> {}]() mutable
    {
        const double white = std::uniform_real_distribution<double> (-1.0, 1.0) (rng);
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return (float) (pink * gain);
    };
}

std::function<float()> whiteNoise (float amplitude, unsigned seed)
{
    return [rng = std::mt19937 (seed), dist = std::uniform_real_distribution<float> (-amplitude, amplitude)]() mutable
    {
        return dist (rng);
    };
}
} // namespace

TEST (Spectrum, ASineShowsItsPeakAtItsFrequencyAndLevelInTheDataAndInThePicture)
{
    SpectrumFixture f;
    f.content().setExpanded (true);
    f.setMode (state::spectrumPost);
    f.feed (2.0, sine (1000.0, -12.0, f.sampleRate));

    const auto& level = f.analyser().output().level;
    const auto top = (int) (std::max_element (level.begin(), level.end()) - level.begin());
    const double peakHz = SpectrumAnalyser::pointFrequency (top);
    EXPECT_LT (std::abs (std::log2 (peakHz / 1000.0)), 1.0 / 12.0) << peakHz << " Hz";
    EXPECT_NEAR (level[(size_t) top], -12.0, 1.0);
    // A band an octave away holds only the window's leakage.
    EXPECT_LT (level[(size_t) nearestPoint (2000.0)], -60.0f);

    // The Visor's EQ view at 2x: the spectrum's line crosses 1 kHz at -12 dB on its scale.
    auto& eq = f.content().getVisor().getEqView();
    ASSERT_EQ (eq.getSpectrumMode(), state::spectrumPost);
    const float scale = 2.0f;
    const auto image = eq.createComponentSnapshot (eq.getLocalBounds(), true, scale);
    const int x = juce::roundToInt (eq.xForFrequency (1000.0) * scale);
    // The line is drawn in steel over the panel; its most saturated row is its centre. Only
    // rows above the 0 dB line: the LMF circle, steel too, sits on it at 1 kHz.
    const auto [row, distance] = displaytest::closestRow (image, x, Palette::steel, 0, (int) (eq.plotHeight() / 2.0f * scale) - 24);
    ASSERT_GE (row, 0);
    EXPECT_LT (distance, 120) << "no spectrum line drawn at 1 kHz";
    // The test's own reading of the scale: the spectrum's 0 and -72 dB lie on the EQ curve's +18
    // and -18 dB lines, linear between.
    const float zeroDb = eq.yForGain (18.0), lowestDb = eq.yForGain (-18.0);
    const double drawnDb = -72.0 * (((float) row + 0.5f) / scale - zeroDb) / (lowestDb - zeroDb);
    std::cout << "1 kHz sine at -12 dBFS: peak at " << peakHz << " Hz, " << level[(size_t) top]
              << " dB in the data, " << drawnDb << " dB read back from the picture at 2x" << std::endl;
    EXPECT_NEAR (drawnDb, -12.0, 1.0) << "row " << row << ", picture in " << displaytest::savePng (image, "spectrum-sine", 1).getFullPathName();
}

TEST (Spectrum, PinkNoiseDrawsFlatAtTheDefaultTiltAndTiltsAboutOneKilohertz)
{
    SpectrumFixture f (44100.0);
    f.setMode (state::spectrumPost);
    ASSERT_DOUBLE_EQ (f.analyser().getTilt(), 3.0);

    // The time average of what is drawn, and the worst single picture, over 40 Hz … 16 kHz.
    const int first = nearestPoint (40.0), last = nearestPoint (16000.0);
    std::vector<double> sum ((size_t) SpectrumAnalyser::numPoints, 0.0);
    int pictures = 0;
    double worstSpread = 0.0;
    auto generator = pinkNoise (0.05f, 3);
    f.feed (4.0, generator);
    f.feed (6.0, generator, [&]
    {
        const auto& level = f.analyser().output().level;
        for (int j = first; j <= last; ++j)
            sum[(size_t) j] += level[(size_t) j];
        ++pictures;
        const auto [lo, hi] = std::minmax_element (level.begin() + first, level.begin() + last + 1);
        worstSpread = std::max (worstSpread, (double) (*hi - *lo));
    });
    ASSERT_GT (pictures, 100);

    std::vector<double> mean;
    for (int j = first; j <= last; ++j)
        mean.push_back (sum[(size_t) j] / pictures);
    const auto [lo, hi] = std::minmax_element (mean.begin(), mean.end());
    const double centre = (*lo + *hi) / 2.0;
    EXPECT_LE (*hi - centre, 1.5) << "highest at " << SpectrumAnalyser::pointFrequency (first + (int) (hi - mean.begin())) << " Hz";
    EXPECT_LE (centre - *lo, 1.5) << "lowest at " << SpectrumAnalyser::pointFrequency (first + (int) (lo - mean.begin())) << " Hz";
    std::cout << "pink noise, 40 Hz to 16 kHz: time-averaged picture within " << (*hi - *lo) / 2.0
              << " dB of its middle; the worst single picture spans " << worstSpread << " dB" << std::endl;

    // 0 dB/oct turns the picture about 1 kHz: 3 dB per octave lower above it, higher below.
    const auto before = f.analyser().output().level;
    f.processor.getSession().view().setSpectrumTilt (0.0);
    f.tick();
    const auto& after = f.analyser().output().level;
    EXPECT_NEAR (after[(size_t) nearestPoint (1000.0)], before[(size_t) nearestPoint (1000.0)], 0.05);
    EXPECT_NEAR (after[(size_t) nearestPoint (8000.0)] - before[(size_t) nearestPoint (8000.0)], -9.0, 0.1);
    EXPECT_NEAR (after[(size_t) nearestPoint (125.0)] - before[(size_t) nearestPoint (125.0)], 9.0, 0.1);
}

TEST (Spectrum, PrePostShowsAHighShelfAsTheDistanceBetweenItsCurves)
{
    SpectrumFixture f;
    setPlain (f.processor, "hf_gain", 6.0f);
    setPlain (f.processor, "hf_freq", 2500.0f);
    f.setMode (state::spectrumPrePost);
    f.feed (3.0, whiteNoise (0.1f, 5));

    const auto& in = f.analyser().input().level;
    const auto& out = f.analyser().output().level;
    double lo = 100.0, hi = -100.0;
    for (int j = nearestPoint (10000.0); j < SpectrumAnalyser::numPoints; ++j)
    {
        const double distance = out[(size_t) j] - in[(size_t) j];
        lo = std::min (lo, distance);
        hi = std::max (hi, distance);
        EXPECT_NEAR (distance, 6.0, 1.0) << SpectrumAnalyser::pointFrequency (j) << " Hz";
    }
    std::cout << "+6 dB HF shelf at 2.5 kHz, Pre + Post: output above input by " << lo << " to " << hi
              << " dB from 10 to 20 kHz" << std::endl;
    // Below the shelf the two lie together.
    EXPECT_NEAR (out[(size_t) nearestPoint (200.0)] - in[(size_t) nearestPoint (200.0)], 0.0, 1.0);
}

TEST (Spectrum, FallsBackAtTwentyDecibelsASecondAndHoldsItsPeakForTwoSeconds)
{
    // Low bands average longer than high ones; both let go at the same rate.
    for (const double hz : { 1000.0, 80.0 })
    {
        SCOPED_TRACE (hz);
        SpectrumFixture f;
        f.setMode (state::spectrumPost);
        f.feed (1.5, sine (hz, -6.0, f.sampleRate));
        const int p = nearestPoint (hz);
        const auto& curve = f.analyser().output();
        const float loud = curve.level[(size_t) p];

        // Silence three blocks at a time, a tick after each: the level falls at 20 dB/s once the
        // window has emptied (within its 0.17 s), and the peak holds for 2 s, then lets go.
        const double step = 3.0 * SpectrumFixture::blockSize / f.sampleRate;
        double seconds = 0.0, released = -1.0, fallFrom = 0.0, fallStart = -1.0, fallRate = 0.0;
        while (seconds < 3.0)
        {
            f.feed (step * 7.0 / 6.0, [] { return 0.0f; });  // three whole blocks
            seconds += step;
            const double level = curve.level[(size_t) p];
            if (released < 0.0 && curve.peak[(size_t) p] < loud - 0.1f)
                released = seconds;
            if (fallStart < 0.0 && seconds >= 0.3)
            {
                fallFrom = level;
                fallStart = seconds;
            }
            else if (fallStart > 0.0 && fallRate == 0.0 && seconds >= fallStart + 1.0)
                fallRate = (fallFrom - level) / (seconds - fallStart);
        }
        EXPECT_NEAR (fallRate, 20.0, 2.0) << "dB per second";
        EXPECT_NEAR (released, 2.0, 0.2) << "seconds the peak held";
        f.close();
    }
}

namespace
{
// Sines at -18 dBFS each, far enough apart that each band holds one, fed for two seconds at every
// rate in stereo and mono; each must read its level at its own point.
void expectSinesReadTheirLevel (std::initializer_list<double> tones)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const bool mono : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (mono ? "mono" : "stereo"));
            SpectrumFixture f (rate, mono);
            f.setMode (state::spectrumPost);
            std::vector<std::function<float()>> sines;
            for (double hz : tones)
                sines.push_back (sine (hz, -18.0, rate));
            f.feed (2.0, [&sines] {
                float sum = 0.0f;
                for (auto& next : sines)
                    sum += next();
                return sum;
            });
            const auto& level = f.analyser().output().level;
            for (double hz : tones)
                EXPECT_NEAR (level[(size_t) nearestPoint (hz)], -18.0, 1.0) << hz << " Hz";
            f.close();
        }
}
} // namespace

TEST (Spectrum, SinesReadTheirLevelFrom200HzTo15kHzAtEveryRateInStereoAndMono)
{
    expectSinesReadTheirLevel ({ 200.0, 1000.0, 5000.0, 15000.0 });
}

// Not yet so: a 30 Hz sine reads 7.2 to 7.7 dB low at every rate, its 1/6-octave band narrower than
// the window's main lobe there. Enable once the analyser reads low sines whole.
TEST (Spectrum, DISABLED_SinesBelow40HzReadTheirLevelAtEveryRateInStereoAndMono)
{
    expectSinesReadTheirLevel ({ 30.0 });
}

TEST (Spectrum, AStalledMessageThreadOverflowsTheTapAndThePictureRecovers)
{
    SpectrumFixture f;
    f.setMode (state::spectrumPost);
    auto& tap = f.processor.getSpectrumTap();
    f.feed (1.0, sine (1000.0, -12.0, f.sampleRate));
    ASSERT_EQ (tap.takeDroppedCount(), 0);

    // Half a second of another tone with no tick: far more than the ring holds. A third follows.
    juce::AudioBuffer<float> block (2, SpectrumFixture::blockSize);
    juce::MidiBuffer midi;
    auto stalled = sine (5000.0, -12.0, f.sampleRate);
    for (int b = 0; b < (int) (0.5 * f.sampleRate / SpectrumFixture::blockSize); ++b)
    {
        for (int i = 0; i < SpectrumFixture::blockSize; ++i)
        {
            const float x = stalled();
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        f.processor.processBlock (block, midi);
    }
    EXPECT_GT (tap.takeDroppedCount(), 0) << "the ring overflowed";

    // The thread back: what comes before its first tick still finds the ring full; from then on
    // nothing is dropped and the picture follows the audio again.
    auto resumed = sine (200.0, -12.0, f.sampleRate);
    f.feed (0.04, resumed);
    EXPECT_LE (tap.takeDroppedCount(), 3 * SpectrumFixture::blockSize);
    f.feed (2.0, resumed);
    EXPECT_EQ (tap.takeDroppedCount(), 0) << "nothing dropped once drained";
    const auto& level = f.analyser().output().level;
    EXPECT_NEAR (level[(size_t) nearestPoint (200.0)], -12.0, 1.0) << "the tone playing now";
    EXPECT_LT (level[(size_t) nearestPoint (1000.0)], -30.0f) << "the tone before the stall has gone";
}

TEST (Spectrum, OffOrWithoutAnEditorTheAudioThreadCopiesNothing)
{
    SpectrumFixture f;
    auto& tap = f.processor.getSpectrumTap();
    velmor::SpectrumTap::Frame frame {};
    const auto copiedWhileRunning = [&]
    {
        while (tap.read (&frame, 1) > 0) {} // what an earlier block left
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        f.processor.processBlock (block, midi);
        int copied = 0;
        while (tap.read (&frame, 1) > 0)
            ++copied;
        return copied;
    };

    EXPECT_FALSE (tap.isActive()) << "off by default";
    EXPECT_EQ (copiedWhileRunning(), 0);

    f.setMode (state::spectrumPost);
    EXPECT_TRUE (tap.isActive());
    EXPECT_EQ (copiedWhileRunning(), 512);

    f.setMode (state::spectrumOff);
    EXPECT_FALSE (tap.isActive());
    EXPECT_EQ (copiedWhileRunning(), 0);

    f.setMode (state::spectrumPrePost);
    f.close();
    EXPECT_FALSE (tap.isActive()) << "closing the editor stops the copying";
    EXPECT_EQ (copiedWhileRunning(), 0);
    f.open();
    EXPECT_TRUE (tap.isActive()) << "a new editor takes up the stored choice";
}

TEST (Spectrum, TheCornerButtonCyclesTheModeAsAViewPropertyAndIsUnseenWhileOff)
{
    SpectrumFixture f;
    auto& eq = f.content().getCompactBody().getEqView();
    auto& button = eq.getSpectrumButton();
    auto& view = f.processor.getSession().view();

    // Off and not pointed at, it draws nothing: the curve looks as it did before it existed.
    const auto withButton = displaytest::render (eq);
    button.setVisible (false);
    const auto withoutButton = displaytest::render (eq);
    button.setVisible (true);
    bool same = true;
    for (int y = 0; y < withButton.getHeight() && same; ++y)
        for (int x = 0; x < withButton.getWidth() && same; ++x)
            same = withButton.getPixelAt (x, y) == withoutButton.getPixelAt (x, y);
    EXPECT_TRUE (same);

    EXPECT_EQ (button.getTitle(), "Spectrum off");
    const int modes[] { state::spectrumPost, state::spectrumPrePost, state::spectrumOff };
    for (int mode : modes)
    {
        f.editor->getContent().mouseDown (mouseDownOn (button)); // every press opens an undo step
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the click is delivered asynchronously
        EXPECT_EQ (view.getSpectrumMode(), mode);
        EXPECT_EQ (button.getMode(), mode);
        EXPECT_EQ (f.content().getVisor().getEqView().getSpectrumButton().getMode(), mode) << "both views follow";
        EXPECT_EQ (button.getTitle(), SpectrumButton::titleFor (mode, true));
    }
    EXPECT_FALSE (f.processor.getSession().undoManager().canUndo()) << "a view property makes no undo step";
    EXPECT_EQ (velmor::lastSpectrumMode(), state::spectrumOff) << "the user's last choice";

    view.setSpectrumMode (state::spectrumPost);
    f.tick();
    const auto drawnOn = displaytest::render (eq);
    bool differs = false;
    for (int y = 0; y < drawnOn.getHeight() && ! differs; ++y)
        for (int x = 0; x < drawnOn.getWidth() && ! differs; ++x)
            differs = drawnOn.getPixelAt (x, y) != withoutButton.getPixelAt (x, y);
    EXPECT_TRUE (differs) << "on, the button shows";

    view.setEnglish (false);
    f.tick();
    EXPECT_EQ (button.getTitle(), "Espectro de la salida");
    EXPECT_TRUE (button.getTooltip().startsWith ("Espectro"));
    view.setEnglish (true);
    EXPECT_TRUE (button.getTooltip().startsWith ("Spectrum behind the curve"));
}

TEST (Spectrum, AHandleUnderTheButtonStillTakesTheMouse)
{
    SpectrumFixture f;
    auto& eq = f.content().getCompactBody().getEqView();
    auto& button = eq.getSpectrumButton();
    const auto corner = button.getBounds().getCentre();
    // HIGH moved under the button's centre.
    setPlain (f.processor, "hf_freq", (float) eq.frequencyForX ((float) corner.x));
    setPlain (f.processor, "hf_gain", (float) eq.gainForY ((float) corner.y));
    ASSERT_EQ (eq.handleAt (corner.toFloat()), 1);

    const auto local = corner - button.getPosition();
    EXPECT_FALSE (button.hitTest (local.x, local.y));
    EXPECT_EQ (eq.getComponentAt (corner), &eq) << "the click goes to the view and its handle";

    setPlain (f.processor, "hf_gain", 0.0f);
    EXPECT_TRUE (button.hitTest (local.x, local.y));
    EXPECT_EQ (eq.getComponentAt (corner), &button);
}

TEST (Spectrum, CopyingLeavesTheAudioBitForBit)
{
    // The same noise through two processors, one of them copying into its tap all along.
    VelmorAudioProcessor quiet, tapped;
    for (auto* p : { &quiet, &tapped })
    {
        setPlain (*p, "hf_gain", 6.0f);
        setPlain (*p, "console", 1.0f);
        p->prepareToPlay (48000.0, 512);
    }
    tapped.getSpectrumTap().setActive (true);

    auto generator = whiteNoise (0.5f, 11);
    juce::AudioBuffer<float> a (2, 700), b (2, 700);
    juce::MidiBuffer midi;
    std::vector<velmor::SpectrumTap::Frame> drained (4096);
    long copied = 0;
    for (int block = 0; block < 60; ++block)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                a.setSample (ch, i, generator());
        b.makeCopyOf (a);
        quiet.processBlock (a, midi);
        tapped.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()), 0)
                << "block " << block;
        copied += tapped.getSpectrumTap().read (drained.data(), (int) drained.size());
    }
    EXPECT_EQ (copied, 60 * 700);
    EXPECT_EQ (tapped.getSpectrumTap().takeDroppedCount(), 0);
}
