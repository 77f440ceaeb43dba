#pragma once

#include "maths/Decibels.h"
#include "ProcessingPath.h"
#include "filters/SvfSection.h"

namespace velmor
{

class EnvelopeFollowers;
class LevelMatcher;
struct EqSlotFilter;

namespace truepeak
{
// Extra outputs a true-peak kernel may compute (and write) past `count`: buffers leave this room.
constexpr int overrun = 32;
} // namespace truepeak

// Every kernel entry point of one processing path. Each path's unit fills its table from the
// same templates (KernelTable.h); the engine takes its table once, at prepare (PrepareSpec), so
// nothing branches on the path while audio runs.
struct Kernels
{
    Decibels decibels;

    // The largest magnitude in a block (a meter's peak) and whether all its values are finite.
    double (*largestMagnitude) (const double* x, int n) noexcept;
    bool (*allFinite) (const double* x, int n) noexcept;

    // The console: the residual's antiderivatives of a block, and samples 1 … n−1 shaped against
    // their predecessors and mixed into out (ConsoleKernels.h).
    void (*consoleAntiderivatives) (const double* x, double* a, int n, double k) noexcept;
    void (*consoleShapeAfterFirst) (const double* in, const double* a, double* out, int n, double k, double norm,
                                    double mix) noexcept;

    // Four followers fed the same values; with `values`, the four values after each sample go to
    // values[4i + k].
    void (*fourFollowers) (EnvelopeFollowers& followers, const double* x, int n, double* values) noexcept;

    // The level matcher's K-weighted measurement and gains for a block it is switched on for.
    void (*levelMeasure) (LevelMatcher& matcher, const double* dryL, const double* dryR, const double* wetL,
                          const double* wetR, int n, double* gains) noexcept;

    // EQ filters in turn over a stereo chunk in place, each section by section.
    void (*eqFilters) (EqSlotFilter* const* filters, int count, double* left, double* right, int n) noexcept;

    // The transient detector: two high-pass then two low-pass sections over each channel, per
    // sample the larger magnitude of the two. State is [section][s1, s2][left, right].
    void (*transientDetect) (const SvfSection::Coefficients (&sections)[4], double (&state)[4][2][2],
                             const double* left, const double* right, int n, double* detected) noexcept;

    // The true-peak detector's block kernels (TruePeakKernels.h), in 32-bit float.
    struct TruePeak
    {
        // y[i] = Σ h[k]·x[i + k] over k < taps, for i < count; taps a multiple of 8. Reads x up to
        // index count + overrun + taps − 2 and writes y up to count + overrun − 1.
        void (*fir) (const float* h, int taps, const float* x, float* y, int count) noexcept;
        // Two kernels of the same length over the same input, each as fir() computes it, with
        // the input read once. Same reach and overrun as fir().
        void (*fir2) (const float* a, const float* b, int taps, const float* x, float* ya, float* yb,
                      int count) noexcept;
        // For each stream value s[k], k < count (s[-2] and s[-1] readable): the larger of |s[k]| and,
        // where s[k−1] has the largest magnitude of the three, the vertex of the parabola through
        // s[k−2], s[k−1], s[k]. Writes out up to count + overrun − 1.
        void (*vertexPeaks) (const float* s, float* out, int count) noexcept;
        // out[k·lanes + j] = rows[j][k] for k < count and j < lanes (2 or 4): time order from phases.
        void (*interleave) (const float* const* rows, int lanes, float* out, int count) noexcept;
        // out[i] = the largest of |in[i]| … |in[i + span − 1]|, for i < count. Reads in up to
        // count + overrun + span − 2 and writes out up to count + overrun − 1.
        void (*slidingMaxAbs) (const float* in, int span, float* out, int count) noexcept;
        // The peak of each input i < count from its eight stream values: out[i] = the largest over
        // k of vertex[8i + k] and |steps[8i + k]| + margins[i]·weights[k].
        void (*marginPeaks) (const float* steps, const float* vertex, const float* margins, const float* weights,
                             float* out, int count) noexcept;
    } truePeak;
};

// The table of a path this CPU runs (cpuRuns); the scalar one for any other.
const Kernels& kernelsFor (ProcessingPath path) noexcept;

} // namespace velmor
