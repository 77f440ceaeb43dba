/*
 * Block kernels for the true-peak detector's vector paths. They cover FIR filtering with one
 * kernel or two over the same input, parabolic-vertex peaks along a stream, a sliding maximum of
 * magnitudes, per-input peak combining with a weighted margin, and interleaving of rows. Each
 * exported function dispatches on ProcessingPath: on x86-64 builds avx2 and sse2 use intrinsics,
 * and scalar, or any other build, uses portable loops. The FIR, vertex and sliding-maximum vector
 * loops work in whole groups of outputs with no tail, so they write (and read) past count up to
 * the next group boundary. The detector's arrays carry truepeak::overrun extra entries for this.
 */
#include "TruePeakKernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(_M_X64)
 #include <immintrin.h>
 #define VELMOR_X86 1
#else
 #define VELMOR_X86 0
#endif

// The AVX2 functions carry a target attribute instead of the whole file being built for AVX2:
// inline library code instantiated here then stays baseline code, so a CPU without AVX2 never
// meets an AVX2 copy of it through the linker.

namespace velmor::truepeak
{

namespace
{
#if VELMOR_X86
    // Sixteen outputs per step in four independent sums, so the adds do not wait on each other.
    void firSse2 (const float* h, int taps, const float* x, float* y, int count) noexcept
    {
        // Computes y[i + j] = Σ h[k]·x[i + j + k] for sixteen j at once, reading x up to i + 15 +
        // taps − 1. count = 20 runs two passes and writes y[0…31].
        for (int i = 0; i < count; i += 16)
        {
            __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
            const float* xi = x + i;
            // One broadcast coefficient meets four overlapping 4-wide loads per tap, so x is read
            // unaligned at every offset.
            for (int k = 0; k < taps; ++k)
            {
                const __m128 hk = _mm_set1_ps (h[k]);
                a0 = _mm_add_ps (a0, _mm_mul_ps (hk, _mm_loadu_ps (xi + k)));
                a1 = _mm_add_ps (a1, _mm_mul_ps (hk, _mm_loadu_ps (xi + k + 4)));
                a2 = _mm_add_ps (a2, _mm_mul_ps (hk, _mm_loadu_ps (xi + k + 8)));
                a3 = _mm_add_ps (a3, _mm_mul_ps (hk, _mm_loadu_ps (xi + k + 12)));
            }
            _mm_storeu_ps (y + i, a0);
            _mm_storeu_ps (y + i + 4, a1);
            _mm_storeu_ps (y + i + 8, a2);
            _mm_storeu_ps (y + i + 12, a3);
        }
    }

    // Same sums 32 outputs at a time with fused multiply-add, which rounds once per tap. Its
    // results can therefore differ in the last bits from the SSE2 and portable ones.
    __attribute__ ((target ("avx2,fma"))) void firAvx2 (const float* h, int taps, const float* x, float* y, int count) noexcept
    {
        for (int i = 0; i < count; i += 32)
        {
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
            const float* xi = x + i;
            for (int k = 0; k < taps; ++k)
            {
                const __m256 hk = _mm256_set1_ps (h[k]);
                a0 = _mm256_fmadd_ps (hk, _mm256_loadu_ps (xi + k), a0);
                a1 = _mm256_fmadd_ps (hk, _mm256_loadu_ps (xi + k + 8), a1);
                a2 = _mm256_fmadd_ps (hk, _mm256_loadu_ps (xi + k + 16), a2);
                a3 = _mm256_fmadd_ps (hk, _mm256_loadu_ps (xi + k + 24), a3);
            }
            _mm256_storeu_ps (y + i, a0);
            _mm256_storeu_ps (y + i + 8, a1);
            _mm256_storeu_ps (y + i + 16, a2);
            _mm256_storeu_ps (y + i + 24, a3);
        }
    }

    // Two kernels over the same input: each load of x feeds both sums, so the input is read once
    // for both outputs.
    void fir2Sse2 (const float* ha, const float* hb, int taps, const float* x, float* ya, float* yb, int count) noexcept
    {
        for (int i = 0; i < count; i += 16)
        {
            __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
            __m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps(), b2 = _mm_setzero_ps(), b3 = _mm_setzero_ps();
            const float* xi = x + i;
            for (int k = 0; k < taps; ++k)
            {
                const __m128 ka = _mm_set1_ps (ha[k]), kb = _mm_set1_ps (hb[k]);
                const __m128 x0 = _mm_loadu_ps (xi + k), x1 = _mm_loadu_ps (xi + k + 4);
                const __m128 x2 = _mm_loadu_ps (xi + k + 8), x3 = _mm_loadu_ps (xi + k + 12);
                a0 = _mm_add_ps (a0, _mm_mul_ps (ka, x0));
                a1 = _mm_add_ps (a1, _mm_mul_ps (ka, x1));
                a2 = _mm_add_ps (a2, _mm_mul_ps (ka, x2));
                a3 = _mm_add_ps (a3, _mm_mul_ps (ka, x3));
                b0 = _mm_add_ps (b0, _mm_mul_ps (kb, x0));
                b1 = _mm_add_ps (b1, _mm_mul_ps (kb, x1));
                b2 = _mm_add_ps (b2, _mm_mul_ps (kb, x2));
                b3 = _mm_add_ps (b3, _mm_mul_ps (kb, x3));
            }
            _mm_storeu_ps (ya + i, a0);
            _mm_storeu_ps (ya + i + 4, a1);
            _mm_storeu_ps (ya + i + 8, a2);
            _mm_storeu_ps (ya + i + 12, a3);
            _mm_storeu_ps (yb + i, b0);
            _mm_storeu_ps (yb + i + 4, b1);
            _mm_storeu_ps (yb + i + 8, b2);
            _mm_storeu_ps (yb + i + 12, b3);
        }
    }

    // AVX2 form of the two-kernel filter, 32 outputs per pass, with the same fused rounding as
    // firAvx2.
    __attribute__ ((target ("avx2,fma"))) void fir2Avx2 (const float* ha, const float* hb, int taps, const float* x, float* ya,
                                                         float* yb, int count) noexcept
    {
        for (int i = 0; i < count; i += 32)
        {
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
            __m256 b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();
            const float* xi = x + i;
            for (int k = 0; k < taps; ++k)
            {
                const __m256 ka = _mm256_set1_ps (ha[k]), kb = _mm256_set1_ps (hb[k]);
                const __m256 x0 = _mm256_loadu_ps (xi + k), x1 = _mm256_loadu_ps (xi + k + 8);
                const __m256 x2 = _mm256_loadu_ps (xi + k + 16), x3 = _mm256_loadu_ps (xi + k + 24);
                a0 = _mm256_fmadd_ps (ka, x0, a0);
                a1 = _mm256_fmadd_ps (ka, x1, a1);
                a2 = _mm256_fmadd_ps (ka, x2, a2);
                a3 = _mm256_fmadd_ps (ka, x3, a3);
                b0 = _mm256_fmadd_ps (kb, x0, b0);
                b1 = _mm256_fmadd_ps (kb, x1, b1);
                b2 = _mm256_fmadd_ps (kb, x2, b2);
                b3 = _mm256_fmadd_ps (kb, x3, b3);
            }
            _mm256_storeu_ps (ya + i, a0);
            _mm256_storeu_ps (ya + i + 8, a1);
            _mm256_storeu_ps (ya + i + 16, a2);
            _mm256_storeu_ps (ya + i + 24, a3);
            _mm256_storeu_ps (yb + i, b0);
            _mm256_storeu_ps (yb + i + 8, b1);
            _mm256_storeu_ps (yb + i + 16, b2);
            _mm256_storeu_ps (yb + i + 24, b3);
        }
    }

    // Peak at each stream position k from s[k − 2], s[k − 1] and s[k], so s must have two valid
    // entries before index 0. The parabola through three equally spaced points has its extremum at
    // x1 − d²/(8e). Example: 0.9, 1.0, 0.8 give e = −0.3 and d = −0.1, so the vertex is 1 +
    // 0.01/2.4 ≈ 1.0042.
    void vertexPeaksSse2 (const float* s, float* out, int count) noexcept
    {
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 two = _mm_set1_ps (2.0f), eight = _mm_set1_ps (8.0f), zero = _mm_setzero_ps();
        for (int k = 0; k < count; k += 4)
        {
            const __m128 x2 = _mm_loadu_ps (s + k - 2), x1 = _mm_loadu_ps (s + k - 1), t = _mm_loadu_ps (s + k);
            const __m128 a1 = _mm_and_ps (x1, signMask), at = _mm_and_ps (t, signMask);
            const __m128 e = _mm_add_ps (_mm_sub_ps (x2, _mm_mul_ps (two, x1)), t);
            const __m128 d = _mm_sub_ps (t, x2);
            const __m128 vertex = _mm_and_ps (_mm_sub_ps (x1, _mm_div_ps (_mm_mul_ps (d, d), _mm_mul_ps (eight, e))), signMask);
            // The vertex counts only where |x1| is at least both neighbours' magnitudes and the
            // curvature e is nonzero. Elsewhere the mask zeroes it and |t| is the result.
            const __m128 isVertex = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (a1, _mm_and_ps (x2, signMask)), _mm_cmpge_ps (a1, at)),
                                                _mm_cmpneq_ps (e, zero));
            // A NaN vertex loses to |t| (maxps returns its second operand then), as in the scalar step.
            _mm_storeu_ps (out + k, _mm_max_ps (_mm_and_ps (isVertex, vertex), at));
        }
    }

    __attribute__ ((target ("avx2,fma"))) void vertexPeaksAvx2 (const float* s, float* out, int count) noexcept
    {
        const __m256 signMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        const __m256 two = _mm256_set1_ps (2.0f), eight = _mm256_set1_ps (8.0f), zero = _mm256_setzero_ps();
        for (int k = 0; k < count; k += 8)
        {
            // Eight positions per pass; count rounds up to a multiple of 8.
            const __m256 x2 = _mm256_loadu_ps (s + k - 2), x1 = _mm256_loadu_ps (s + k - 1), t = _mm256_loadu_ps (s + k);
            const __m256 a1 = _mm256_and_ps (x1, signMask), at = _mm256_and_ps (t, signMask);
            const __m256 e = _mm256_add_ps (_mm256_sub_ps (x2, _mm256_mul_ps (two, x1)), t);
            const __m256 d = _mm256_sub_ps (t, x2);
            const __m256 vertex = _mm256_and_ps (_mm256_sub_ps (x1, _mm256_div_ps (_mm256_mul_ps (d, d), _mm256_mul_ps (eight, e))), signMask);
            // The ordered GE is false on NaN and the unordered NEQ is true on NaN, which matches
            // cmpge_ps and cmpneq_ps in the SSE2 form.
            const __m256 isVertex = _mm256_and_ps (_mm256_and_ps (_mm256_cmp_ps (a1, _mm256_and_ps (x2, signMask), _CMP_GE_OQ),
                                                                  _mm256_cmp_ps (a1, at, _CMP_GE_OQ)),
                                                   _mm256_cmp_ps (e, zero, _CMP_NEQ_UQ));
            _mm256_storeu_ps (out + k, _mm256_max_ps (_mm256_and_ps (isVertex, vertex), at));
        }
    }

    // out[i] = max |in[i … i + span − 1]|, computed directly in span steps per group of four, so
    // in is read span − 1 entries past each output.
    void slidingMaxAbsSse2 (const float* in, int span, float* out, int count) noexcept
    {
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (int i = 0; i < count; i += 4)
        {
            __m128 m = _mm_and_ps (_mm_loadu_ps (in + i), signMask);
            for (int k = 1; k < span; ++k)
                m = _mm_max_ps (m, _mm_and_ps (_mm_loadu_ps (in + i + k), signMask));
            _mm_storeu_ps (out + i, m);
        }
    }

    __attribute__ ((target ("avx2,fma"))) void slidingMaxAbsAvx2 (const float* in, int span, float* out, int count) noexcept
    {
        const __m256 signMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        for (int i = 0; i < count; i += 8)
        {
            __m256 m = _mm256_and_ps (_mm256_loadu_ps (in + i), signMask);
            for (int k = 1; k < span; ++k)
                m = _mm256_max_ps (m, _mm256_and_ps (_mm256_loadu_ps (in + i + k), signMask));
            _mm256_storeu_ps (out + i, m);
        }
    }

    // For each input i, its eight stream steps at steps[8i…8i + 7] each have their magnitude
    // raised by margins[i]·weights[k], are compared with the matching vertex peaks, and the
    // largest of all sixteen values is kept. Example: |step| 0.9, margin 0.02 and weight 0.5 give
    // 0.91.
    void marginPeaksSse2 (const float* steps, const float* vertex, const float* margins, const float* weights, float* out,
                          int count) noexcept
    {
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 w0 = _mm_loadu_ps (weights), w1 = _mm_loadu_ps (weights + 4);
        for (int i = 0; i < count; ++i)
        {
            const __m128 m = _mm_set1_ps (margins[i]);
            const float* s = steps + 8 * i;
            const float* v = vertex + 8 * i;
            const __m128 a = _mm_max_ps (_mm_add_ps (_mm_and_ps (_mm_loadu_ps (s), signMask), _mm_mul_ps (m, w0)), _mm_loadu_ps (v));
            const __m128 b = _mm_max_ps (_mm_add_ps (_mm_and_ps (_mm_loadu_ps (s + 4), signMask), _mm_mul_ps (m, w1)), _mm_loadu_ps (v + 4));
            __m128 r = _mm_max_ps (a, b);
            // Horizontal maximum: lanes 2–3 fold onto 0–1, then lane 1 onto lane 0.
            r = _mm_max_ps (r, _mm_movehl_ps (r, r));
            r = _mm_max_ss (r, _mm_shuffle_ps (r, r, 1));
            out[i] = _mm_cvtss_f32 (r);
        }
    }

    __attribute__ ((target ("avx2,fma"))) void marginPeaksAvx2 (const float* steps, const float* vertex, const float* margins,
                                                                const float* weights, float* out, int count) noexcept
    {
        const __m256 signMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        const __m256 w = _mm256_loadu_ps (weights);
        for (int i = 0; i < count; ++i)
        {
            const __m256 a = _mm256_max_ps (_mm256_add_ps (_mm256_and_ps (_mm256_loadu_ps (steps + 8 * i), signMask),
                                                           _mm256_mul_ps (_mm256_set1_ps (margins[i]), w)),
                                            _mm256_loadu_ps (vertex + 8 * i));
            // The upper 128 bits fold onto the lower before the same two-step reduction as the
            // SSE2 form.
            __m128 r = _mm_max_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
            r = _mm_max_ps (r, _mm_movehl_ps (r, r));
            r = _mm_max_ss (r, _mm_shuffle_ps (r, r, 1));
            out[i] = _mm_cvtss_f32 (r);
        }
    }

    // out[lanes·k + j] = rows[j][k]. The first branch handles four rows, the second two, and the
    // loop at the end handles the last count mod 4 columns.
    void interleaveSse2 (const float* const* rows, int lanes, float* out, int count) noexcept
    {
        int k = 0;
        if (lanes == 4)
        {
            for (; k + 4 <= count; k += 4)
            {
                __m128 a = _mm_loadu_ps (rows[0] + k), b = _mm_loadu_ps (rows[1] + k);
                __m128 c = _mm_loadu_ps (rows[2] + k), d = _mm_loadu_ps (rows[3] + k);
                // After the transpose a holds column k of all four rows, b column k + 1, and so
                // on: r0[k], r1[k], r2[k], r3[k], r0[k + 1]…
                _MM_TRANSPOSE4_PS (a, b, c, d);
                _mm_storeu_ps (out + 4 * k, a);
                _mm_storeu_ps (out + 4 * k + 4, b);
                _mm_storeu_ps (out + 4 * k + 8, c);
                _mm_storeu_ps (out + 4 * k + 12, d);
            }
        }
        else
        {
            for (; k + 4 <= count; k += 4)
            {
                const __m128 a = _mm_loadu_ps (rows[0] + k), b = _mm_loadu_ps (rows[1] + k);
                // Two rows: unpacklo gives r0[k], r1[k], r0[k + 1], r1[k + 1] and unpackhi the
                // next two pairs.
                _mm_storeu_ps (out + 2 * k, _mm_unpacklo_ps (a, b));
                _mm_storeu_ps (out + 2 * k + 4, _mm_unpackhi_ps (a, b));
            }
        }
        for (; k < count; ++k)
            for (int j = 0; j < lanes; ++j)
                out[lanes * k + j] = rows[j][k];
    }

#endif

    // Eight outputs at a time, each summed tap by tap: independent sums the compiler may keep in
    // vector registers, with every output's order the plain one.
    void firPortable (const float* h, int taps, const float* x, float* y, int count) noexcept
    {
        // Each output sums taps in plain order k = 0 … taps − 1; count rounds up to a multiple of
        // 8.
        for (int i = 0; i < count; i += 8)
        {
            float acc[8] {};
            for (int k = 0; k < taps; ++k)
                for (int j = 0; j < 8; ++j)
                    acc[j] += h[k] * x[i + j + k];
            for (int j = 0; j < 8; ++j)
                y[i + j] = acc[j];
        }
    }

    float magnitude (float v) noexcept { return v < 0.0f ? -v : v; }

    void vertexPeaksPortable (const float* s, float* out, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            const float x2 = s[k - 2], x1 = s[k - 1], t = s[k];
            float peak = magnitude (t);
            const float a1 = magnitude (x1);
            const float e = x2 - 2.0f * x1 + t;
            // Same test as the vector forms. A NaN vertex fails v > peak below, so |t| is kept as
            // maxps does.
            if (a1 >= magnitude (x2) && a1 >= peak && e != 0.0f)
            {
                const float d = t - x2;
                const float v = magnitude (x1 - d * d / (8.0f * e));
                peak = v > peak ? v : peak;
            }
            out[k] = peak;
        }
    }
} // namespace

void interleave (const float* const* rows, int lanes, float* out, int count, ProcessingPath path) noexcept
{
#if VELMOR_X86
    // Both vector paths use the SSE2 interleave; only scalar takes the plain loop.
    if (path != ProcessingPath::scalar)
        return interleaveSse2 (rows, lanes, out, count);
#endif
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < lanes; ++j)
            out[lanes * k + j] = rows[j][k];
}

void slidingMaxAbs (const float* in, int span, float* out, int count, ProcessingPath path) noexcept
{
#if VELMOR_X86
    if (path == ProcessingPath::avx2)
        return slidingMaxAbsAvx2 (in, span, out, count);
    if (path == ProcessingPath::sse2)
        return slidingMaxAbsSse2 (in, span, out, count);
#endif
    // Scalar reference with the same result as the vector forms, written only for the count
    // outputs.
    for (int i = 0; i < count; ++i)
    {
        float m = magnitude (in[i]);
        for (int k = 1; k < span; ++k)
            m = std::max (m, magnitude (in[i + k]));
        out[i] = m;
    }
}

void marginPeaks (const float* steps, const float* vertex, const float* margins, const float* weights, float* out,
                  int count, ProcessingPath path) noexcept
{
#if VELMOR_X86
    if (path == ProcessingPath::avx2)
        return marginPeaksAvx2 (steps, vertex, margins, weights, out, count);
    if (path == ProcessingPath::sse2)
        return marginPeaksSse2 (steps, vertex, margins, weights, out, count);
#endif
    for (int i = 0; i < count; ++i)
    {
        // Starting at 0 means a NaN from either value is dropped by std::max here; the vector
        // forms order their operands differently.
        float peak = 0.0f;
        for (int k = 0; k < 8; ++k)
            peak = std::max (peak, std::max (vertex[8 * i + k], magnitude (steps[8 * i + k]) + margins[i] * weights[k]));
        out[i] = peak;
    }
}

void fir (const float* h, int taps, const float* x, float* y, int count, ProcessingPath path) noexcept
{
#if VELMOR_X86
    if (path == ProcessingPath::avx2)
        return firAvx2 (h, taps, x, y, count);
    if (path == ProcessingPath::sse2)
        return firSse2 (h, taps, x, y, count);
#endif
    // Portable FIR, also used on builds off x86-64 whatever the path.
    firPortable (h, taps, x, y, count);
}

void fir2 (const float* a, const float* b, int taps, const float* x, float* ya, float* yb, int count,
           ProcessingPath path) noexcept
{
#if VELMOR_X86
    if (path == ProcessingPath::avx2)
        return fir2Avx2 (a, b, taps, x, ya, yb, count);
    if (path == ProcessingPath::sse2)
        return fir2Sse2 (a, b, taps, x, ya, yb, count);
#endif
    // Without a vector path, the two kernels run as two separate passes over x.
    firPortable (a, taps, x, ya, count);
    firPortable (b, taps, x, yb, count);
}

void vertexPeaks (const float* s, float* out, int count, ProcessingPath path) noexcept
{
#if VELMOR_X86
    if (path == ProcessingPath::avx2)
        return vertexPeaksAvx2 (s, out, count);
    if (path == ProcessingPath::sse2)
        return vertexPeaksSse2 (s, out, count);
#endif
    // Portable vertex peaks for the scalar path and builds off x86-64.
    vertexPeaksPortable (s, out, count);
}

} // namespace velmor::truepeak
