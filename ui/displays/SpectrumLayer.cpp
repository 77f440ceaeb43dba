/*
 * Maps spectrum dB onto the EQ plot's height and paints the analyser's curves there. yForLevel and
 * levelForY are inverses on one linear scale. paint clips to the plot and draws the input first
 * for Pre + Post, so the output lies over it.
 */
#include "SpectrumLayer.h"

#include "EqCurveView.h"
#include "state/StateTree.h"
#include "ui/Palette.h"

#include <algorithm>

namespace SpectrumLayer
{

namespace
{
    // The EQ curve's ±18 dB sit 4 px inside the plot; the spectrum's range uses the same lines.
    constexpr float edgeMargin = 4.0f;

    // The mapping is linear in dB, with topDb edgeMargin below the top and bottomDb edgeMargin
    // above the bottom. With h = 200, 0 dB gives 4, -36 dB gives 100 and -72 dB gives 196. Values
    // outside the range land past those lines.
    float unclampedY (float h, double db) noexcept
    {
        const float m = h / 2.0f;
        const double fraction = (db - bottomDb) / (topDb - bottomDb);  // 0 bottom line, 1 top line
        return m - (m - edgeMargin) * (float) (2.0 * fraction - 1.0);
    }

    juce::Path outline (const EqCurveView& view, const std::array<float, SpectrumAnalyser::numPoints>& levels, float h)
    {
        juce::Path path;
        for (int i = 0; i < SpectrumAnalyser::numPoints; ++i)
        {
            const juce::Point<float> p (view.xForFrequency (SpectrumAnalyser::pointFrequency (i)),
                                        yForLevel (h, levels[(size_t) i]));
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        return path;
    }

    void paintCurve (juce::Graphics& g, const EqCurveView& view, const SpectrumAnalyser::Curve& curve, float h,
                     juce::Colour colour, float fillAlpha, float lineAlpha, float lineWidth, bool withPeaks)
    {
        const auto line = outline (view, curve.level, h);
        // The fill copies the line and closes it down to the plot's bottom corners, so the area
        // under the spectrum is shaded.
        auto fill = line;
        fill.lineTo ((float) view.getWidth(), h);
        fill.lineTo (0.0f, h);
        fill.closeSubPath();

        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (fill);
        g.setColour (colour.withAlpha (lineAlpha));
        g.strokePath (line, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (withPeaks)
        {
            g.setColour (Palette::ink.withAlpha (0.22f));
            g.strokePath (outline (view, curve.peak, h), juce::PathStrokeType (0.8f));
        }
    }
} // namespace

float yForLevel (float plotHeight, double db) noexcept
{
    // The clamp puts levels below -72 dB, such as the -150 dB floor, on the plot's bottom edge
    // rather than below it.
    return std::clamp (unclampedY (plotHeight, db), 0.0f, plotHeight);
}

double levelForY (float plotHeight, float y) noexcept
{
    const float m = plotHeight / 2.0f;
    // This inverts unclampedY without any clamp, so y values beyond the margins give levels
    // outside 0 … -72 dB.
    const double fraction = ((double) (m - y) / (double) (m - edgeMargin) + 1.0) / 2.0;
    return bottomDb + fraction * (topDb - bottomDb);
}

void paint (juce::Graphics& g, const EqCurveView& view, const SpectrumAnalyser& analyser, int mode)
{
    const float h = view.plotHeight();
    if (mode == velmor::state::spectrumOff || h <= 0.0f || view.getWidth() <= 0)
        return;

    const juce::Graphics::ScopedSaveState clip (g);
    // The clip keeps the fills and strokes within the plot's height.
    g.reduceClipRegion (0, 0, view.getWidth(), (int) std::ceil (h));

    if (mode == velmor::state::spectrumPrePost)
        paintCurve (g, view, analyser.input(), h, Palette::muted, 0.10f, 0.45f, 1.0f, false);
    paintCurve (g, view, analyser.output(), h, Palette::steel, 0.20f, 0.80f, 1.2f, true);
}

} // namespace SpectrumLayer
