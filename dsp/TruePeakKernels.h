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

// For each stream value s[k], k < count (s[-2] and s[-1] readable): the larger of |s[k]| and,
// where s[k−1] has the largest magnitude of the three, the vertex of the parabola through
// s[k−2], s[k−1], s[k]. Writes out up to count + overrun − 1.
void vertexPeaks (const float* s, float* out, int count, ProcessingPath path) noexcept;

// out[k·lanes + j] = rows[j][k] for k < count and j < lanes (2 or 4): time order from phases.
void interleave (const float* const* rows, int lanes, float* out, int count, ProcessingPath path) noexcept;

// out[i] = the largest of in[i·size … i·size + size − 1], size 2 or 8.
void groupMax (const float* in, int size, float* out, int groups, ProcessingPath path) noexcept;

} // namespace velmor::truepeak
