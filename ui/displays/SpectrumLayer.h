#pragma once

#include "SpectrumAnalyser.h"

#include <juce_graphics/juce_graphics.h>

class EqCurveView;

// How the live spectrum is drawn into the EQ curve's plot, under the curve and its handles:
// the output as a filled line in steel with its held peaks faint above it, and for Pre + Post
// the input fainter behind. Its own dB scale spans the plot: 0 dB where the curve's +18 sits,
// -72 dB where its -18 sits (two spectrum dB to one EQ dB), lower levels at the plot's floor.
namespace SpectrumLayer
{
inline constexpr double topDb = 0.0, bottomDb = -72.0;

// y in a plot of height plotHeight (the EQ view's, without its label strip), and back.
float yForLevel (float plotHeight, double db) noexcept;
double levelForY (float plotHeight, float y) noexcept;

void paint (juce::Graphics&, const EqCurveView&, const SpectrumAnalyser&, int mode);
} // namespace SpectrumLayer
