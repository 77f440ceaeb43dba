/*
 * Plots the EQ section's summed magnitude response on a log frequency axis and lets up to four
 * handles drag band parameters. update recomputes 96 samples from a settings snapshot through
 * mapEqBands and bandResponseDb, and it repaints only on a visible change. paint draws the grid,
 * the optional spectrum, the filled curve and the handles. Handles keep pointers to parameter
 * handles and read live host values through ParameterAccess, so their circles follow the
 * parameters rather than the snapshot. Mouse down, drag and up bracket each drag's writes with
 * begin and end gesture calls, and a double click resets a handle's gain to 0 dB.
 */
#include "EqCurveView.h"

#include "stages/EqBands.h"
#include "SpectrumLayer.h"
#include "ui/FontSpec.h"
#include "ui/Palette.h"
#include "ui/VelmorLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowestHz = 20.0;
// This is the ratio the axis spans, not a count of decades: positions are the logarithm, base
// 1000, of f / 20 Hz.
constexpr double decades = 1000.0;   // 20 Hz … 20 kHz
constexpr double fullScaleDb = 18.0;
constexpr float edgeMargin = 4.0f;
constexpr float hitRadius = 9.0f;
constexpr float changeThresholdDb = 0.01f;
constexpr double defaultSampleRate = 48000.0;

// A filter's response is -inf dB at 0 Hz; such values are drawn as "far below the plot".
constexpr double floorDb = -240.0;

struct GridLine
{
    double hz;
    const char* text;
    bool major;
};

constexpr GridLine gridLines[] {
    { 50.0, "50", false },  { 100.0, "100", true },   { 200.0, "200", false },  { 500.0, "500", false },
    { 1000.0, "1k", true }, { 2000.0, "2k", false }, { 5000.0, "5k", false }, { 10000.0, "10k", true },
};
} // namespace

// The factor applies only while the switch's host value is above 0.5. With no switch, or with it
// off, the factor is 1: an HMF handle with factor 3 at 2 kHz sits at 6 kHz while switched on.
double EqHandle::frequencyFactor() const noexcept
{
    if (rangeSwitch != nullptr && access->hostValue (*rangeSwitch) > 0.5f)
        return switchFactor;

    return 1.0;
}

double EqHandle::bandFrequency() const noexcept
{
    // An empty handle reports 0 Hz.
    return frequency != nullptr ? access->hostValue (*frequency) * frequencyFactor() : 0.0;
}

double EqHandle::gainDb() const noexcept
{
    return gain != nullptr ? access->hostValue (*gain) : 0.0;
}

juce::String eqReadoutFrequency (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";

    return juce::String ((int) std::nearbyint (hz)) + " Hz";
}

juce::String eqReadoutGain (double db)
{
    return (db > 0.05 ? "+" : "") + juce::String (db, 1);
}

EqCurveView::EqCurveView()
{
    curveDb.fill (0.0f);
    addAndMakeVisible (spectrumButton);
}

// The same analyser and mode return early, so calling this on every tick costs no repaint.
void EqCurveView::showSpectrum (const SpectrumAnalyser* analyser, int mode)
{
    if (analyser == spectrum && mode == spectrumMode)
        return;
    spectrum = analyser;
    spectrumMode = mode;
    repaint();
}

void EqCurveView::resized()
{
    // The bottom right corner of the plot, above the "10k" label.
    spectrumButton.setBounds (getWidth() - 21, (int) plotHeight() - 14, 18, 12);
}

void EqCurveView::mouseEnter (const juce::MouseEvent&)
{
    spectrumButton.repaint();
}

// Delegates to the default constructor so the curve and the spectrum button are set up, then
// stores the access that setHandle requires.
EqCurveView::EqCurveView (ParameterAccess& parameterAccess) : EqCurveView()
{
    access = &parameterAccess;
}

double EqCurveView::pointFrequency (int i) noexcept
{
    // i = 0 gives 20 Hz and i = 95 gives 20 kHz. Between them the spacing is logarithmic: i = 48
    // gives about 656 Hz.
    return lowestHz * std::pow (decades, (double) i / (double) (numPoints - 1));
}

void EqCurveView::update (const velmor::EqSettings& settings, double sampleRate)
{
    // A non-positive or non-finite rate falls back to 48 kHz, so mapEqBands always gets a usable
    // rate.
    const double fs = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : defaultSampleRate;
    const auto list = velmor::mapEqBands (settings, fs);

    // The first call (forceRepaint) and an eq_on flip always repaint, because the curve's opacity
    // depends on eq_on even when the response is unchanged.
    bool changed = forceRepaint || settings.eq_on != lastEqOn;

    for (int i = 0; i < numPoints; ++i)
    {
        const double f = pointFrequency (i);
        double s = 0.0;

        // Only active bands are summed. Non-filter bands at exactly 0 dB gain are skipped, while
        // filter bands are summed whatever their gain field.
        for (const auto& e : list)
            if (e.active && (velmor::isFilterBand (e.type) || e.gainDb != 0.0))
                s += velmor::bandResponseDb (e, f);

        // Infinite or NaN sums become floorDb, and lower values are raised to it, so every stored
        // point stays finite and can be compared with the next.
        if (! std::isfinite (s))
            s = floorDb;

        const float v = (float) std::max (s, floorDb);

        // Values are stored whether or not they moved enough to count as a change.
        if (std::abs (v - curveDb[(size_t) i]) > changeThresholdDb)
            changed = true;

        curveDb[(size_t) i] = v;
    }

    lastEqOn = settings.eq_on;
    forceRepaint = false;

    if (changed)
        repaint();
}

void EqCurveView::setHandle (int index, const velmor::ParamHandle& frequency, const velmor::ParamHandle& gain,
                             juce::Colour colour, const juce::String& label)
{
    // Only the access-taking constructor sets access. The handle keeps the parameters' addresses,
    // so they must outlive this view.
    jassert (index >= 0 && index < numHandles && access != nullptr);
    auto& h = handles[(size_t) index];
    h.access = access;
    h.frequency = &frequency;
    h.gain = &gain;
    h.colour = colour;
    h.label = label;
}

void EqCurveView::setHandleRangeSwitch (int index, const velmor::ParamHandle& rangeSwitch, double factor)
{
    // The factor must be positive, because mouseDrag divides by it.
    jassert (index >= 0 && index < numHandles && factor > 0.0);
    handles[(size_t) index].rangeSwitch = &rangeSwitch;
    handles[(size_t) index].switchFactor = factor;
}

float EqCurveView::plotHeight() const noexcept
{
    return (float) std::max (getHeight() - labelStripHeight, 0);
}

float EqCurveView::xForFrequency (double hz) const noexcept
{
    // Not clamped: 20 Hz maps to 0, 20 kHz maps to the full width, and about 632 Hz sits halfway.
    // Frequencies below 20 Hz give negative x.
    return (float) (std::log (hz / lowestHz) / std::log (decades) * getWidth());
}

double EqCurveView::frequencyForX (float x) const noexcept
{
    const double w = getWidth();
    // Clamped to the view, so a drag past either edge pins the frequency at 20 Hz or 20 kHz; a
    // zero width yields 20 Hz.
    const double p = w > 0.0 ? std::clamp ((double) x / w, 0.0, 1.0) : 0.0;
    return lowestHz * std::pow (decades, p);
}

float EqCurveView::yForGain (double db) const noexcept
{
    const float m = plotHeight() / 2.0f;
    // The vertical centre is 0 dB, and ±18 dB sits 4 px inside the top or bottom edge, with values
    // beyond that clamped. With a 100 px plot, m = 50 and +9 dB lands at 50 - 46 × 0.5 = 27.
    return m - (m - edgeMargin) * (float) std::clamp (db / fullScaleDb, -1.0, 1.0);
}

double EqCurveView::gainForY (float y) const noexcept
{
    const float m = plotHeight() / 2.0f;
    // This inverse of yForGain is not clamped, so dragging above or below the plot yields gains
    // beyond ±18 dB.
    return (double) (m - y) / (double) (m - edgeMargin) * fullScaleDb;
}

juce::Point<float> EqCurveView::handlePosition (int index) const
{
    const auto& h = handles[(size_t) index];
    return { xForFrequency (h.bandFrequency()), yForGain (h.gainDb()) };
}

int EqCurveView::handleAt (juce::Point<float> p) const
{
    // Where handles overlap, the lowest index wins.
    for (int i = 0; i < numHandles; ++i)
        if (! handles[(size_t) i].isEmpty() && handlePosition (i).getDistanceFrom (p) <= hitRadius)
            return i;

    return -1;
}

juce::String EqCurveView::readoutText (int index) const
{
    const auto& h = handles[(size_t) index];
    return h.label + "  " + eqReadoutFrequency (h.bandFrequency()) + "  " + eqReadoutGain (h.gainDb()) + " dB";
}

void EqCurveView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float h = plotHeight();
    const float m = h / 2.0f;

    g.setFont (FontSpec().withHeight (8.5f).toFont());

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, W, h, 3.0f);

    if (W > 0.0f)
    {
        g.setColour (Palette::track);
        g.fillRect (0.0f, std::floor (h / 2.0f), W, 1.0f);
    }

    for (const auto& line : gridLines)
    {
        const float x = xForFrequency (line.hz);

        if (h > 0.0f)
        {
            g.setColour (line.major ? Palette::track.brighter (0.25f) : Palette::track);
            g.fillRect (std::floor (x), 0.0f, 1.0f, h);
        }

        g.setColour (Palette::muted);
        g.drawText (line.text, juce::Rectangle<float> (x - 14.0f, h + 1.0f, 28.0f, 11.0f),
                    juce::Justification::centred, true);
    }

    if (spectrum != nullptr)
        SpectrumLayer::paint (g, *this, *spectrum, spectrumMode);

    const float opacity = lastEqOn ? 1.0f : 0.35f;
    juce::Path fill, line;
    // The fill is closed against the 0 dB centre line, so both boosts and cuts shade the band
    // between the curve and the centre.
    fill.startNewSubPath (0.0f, m);

    for (int i = 0; i < numPoints; ++i)
    {
        // Evenly spaced x values match pointFrequency, because xForFrequency is linear in log
        // frequency.
        const juce::Point<float> p ((float) i * W / (float) (numPoints - 1), yForGain (curveDb[(size_t) i]));
        fill.lineTo (p);

        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }

    fill.lineTo (W, m);
    fill.closeSubPath();

    g.setColour (Palette::sage.withAlpha ((juce::uint8) juce::roundToInt (0.18f * opacity * 255.0f)));
    g.fillPath (fill);
    g.setColour (Palette::ink.withAlpha ((juce::uint8) juce::roundToInt (opacity * 255.0f)));
    g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < numHandles; ++i)
    {
        const auto& handle = handles[(size_t) i];

        if (handle.isEmpty())
            continue;

        const auto p = handlePosition (i);
        // The hovered or dragged handle gets a larger, stronger halo and shows its readout.
        const bool active = i == hovered || i == dragged;
        const float halo = active ? 18.0f : 14.0f;

        g.setColour (handle.colour.withAlpha ((juce::uint8) (active ? 89 : 51)));
        g.fillEllipse (juce::Rectangle<float> (halo, halo).withCentre (p));
        g.setColour (handle.colour);
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (p));

        if (active)
        {
            // The readout sits on the side away from the handle.
            g.setFont (boldFont (9.0f));
            g.setColour (Palette::ink);
            g.drawText (readoutText (i), juce::Rectangle<float> (4.0f, 3.0f, W - 8.0f, 11.0f),
                        p.x < W / 2.0f ? juce::Justification::centredRight : juce::Justification::centredLeft);
        }
    }
}

void EqCurveView::mouseMove (const juce::MouseEvent& e)
{
    const int h = handleAt (e.position);

    if (h != hovered)
    {
        hovered = h;
        // The cursor changes only when the handle under the pointer changes.
        setMouseCursor (h >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EqCurveView::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    // Otherwise the hand would come back on re-entry over empty space, where mouseMove sees
    // no change of handle and leaves the cursor alone.
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
    spectrumButton.repaint();
}

void EqCurveView::mouseDown (const juce::MouseEvent& e)
{
    // A press that misses every handle leaves dragged at -1, so drag and up do nothing.
    dragged = handleAt (e.position);

    if (dragged >= 0)
    {
        auto& h = handles[(size_t) dragged];
        // The frequency is never null here, because handleAt skips empty handles; the gain may be
        // null.
        access->beginGesture (*h.frequency);

        if (h.gain != nullptr)
            access->beginGesture (*h.gain);
    }
}

void EqCurveView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged < 0)
        return;

    auto& h = handles[(size_t) dragged];
    // Divides out the range factor so the band acts under the pointer: with factor 3, a pointer at
    // 6 kHz writes 2 kHz.
    access->set (*h.frequency, (float) (frequencyForX (e.position.x) / h.frequencyFactor()));

    if (h.gain != nullptr)
        access->set (*h.gain, (float) gainForY (e.position.y));

    repaint();
}

void EqCurveView::mouseUp (const juce::MouseEvent&)
{
    if (dragged < 0)
        return;

    auto& h = handles[(size_t) dragged];
    access->endGesture (*h.frequency);

    if (h.gain != nullptr)
        access->endGesture (*h.gain);

    dragged = -1;
    repaint();
}

void EqCurveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = handleAt (e.position);

    if (i < 0 || handles[(size_t) i].gain == nullptr)
        return;

    // Handles without a gain parameter ignore the double click.
    access->write (*handles[(size_t) i].gain, 0.0f);
}
