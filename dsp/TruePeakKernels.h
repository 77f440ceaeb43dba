#pragma once

#include "ProcessingPath.h"

namespace velmor::truepeak
{

// Block kernels of the true-peak detector's vector paths. The scalar path never calls them.

// Extra outputs either kernel may compute (and write) past `count`: buffers leave this room.
constexpr int overrun = 32;

// y[i] = Σ h[k]·x[i + k] over k < taps, for i < count; taps a multiple of 8. Reads x up to
// index count + overrun + taps − 2 and writes y up to count + overrun − 1.
void fir (const float* h, int taps, const float* x, float* y, int count, ProcessingPath path) noexcept;

// Two kernels of the same length over the same input: ya[i] = Σ a[k]·x[i + k] and yb[i] = Σ b[k]·x[i + k],
// each as fir() computes it, with the input read once. Same reach and overrun as fir().
void fir2 (const float* a, const float* b, int taps, const float* x, float* ya, float* yb, int count,
           ProcessingPath path) noexcept;

// For each stream value s[k], k < count (s[-2] and s[-1] readable): the larger of |s[k]| and,
// where s[k−1] has the largest magnitude of the three, the vertex of the parabola through
// s[k−2], s[k−1], s[k]. Writes out up to count + overrun − 1.
void vertexPeaks (const float* s, float* out, int count, ProcessingPath path) noexcept;

// out[k·lanes + j] = rows[j][k] for k < count and j < lanes (2 or 4): time order from phases.
void interleave (const float* const* rows, int lanes, float* out, int count, ProcessingPath path) noexcept;

// out[i] = the largest of |in[i]| … |in[i + span − 1]|, for i < count. Reads in up to
// count + overrun + span − 2 and writes out up to count + overrun − 1.
void slidingMaxAbs (const float* in, int span, float* out, int count, ProcessingPath path) noexcept;

// The peak of each input i < count from its eight stream values: out[i] = the largest over k of
// vertex[8i + k] and |steps[8i + k]| + margins[i]·weights[k].
void marginPeaks (const float* steps, const float* vertex, const float* margins, const float* weights, float* out,
                  int count, ProcessingPath path) noexcept;

} // namespace velmor::truepeak
