#include "EnvelopeFollower.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VELMOR_X86 1
#else
 #define VELMOR_X86 0
#endif

namespace velmor
{

void EnvelopeFollower::configure (double attackMs, double releaseMs, double holdMs, double fs) noexcept
{
    attackCoeff = std::exp (-1.0 / (std::max (attackMs, 0.01) * 0.001 * fs));
    releaseCoeff = std::exp (-1.0 / (std::max (releaseMs, 0.1) * 0.001 * fs));
    holdSamples = nearestInt (holdMs * 0.001 * fs);
}

void EnvelopeFollower::reset() noexcept
{
    value = 0.0;
    holdCounter = 0;
}

double EnvelopeFollower::process (double x) noexcept
{
    if (x > value)
    {
        holdCounter = holdSamples;
        value = x + (value - x) * attackCoeff;
    }
    else if (holdCounter < 1)
    {
        value = x + (value - x) * releaseCoeff;
    }
    else
    {
        --holdCounter;
    }
    return value;
}

void EnvelopeFollower::processFour (EnvelopeFollower* const (&f)[4], const double* x, int n) noexcept
{
#if VELMOR_X86
    // Hold counters ride along as doubles: small whole numbers, exact.
    __m128d value[2], attack[2], release[2], hold[2], holdSamples[2];
    for (int h = 0; h < 2; ++h)
    {
        const auto* a = f[2 * h];
        const auto* b = f[2 * h + 1];
        value[h] = _mm_set_pd (b->value, a->value);
        attack[h] = _mm_set_pd (b->attackCoeff, a->attackCoeff);
        release[h] = _mm_set_pd (b->releaseCoeff, a->releaseCoeff);
        hold[h] = _mm_set_pd (b->holdCounter, a->holdCounter);
        holdSamples[h] = _mm_set_pd (b->holdSamples, a->holdSamples);
    }
    const __m128d one = _mm_set1_pd (1.0);
    for (int i = 0; i < n; ++i)
    {
        const __m128d in = _mm_set1_pd (x[i]);
        for (int h = 0; h < 2; ++h)
        {
            const __m128d rising = _mm_cmpgt_pd (in, value[h]);
            const __m128d releasing = _mm_andnot_pd (rising, _mm_cmplt_pd (hold[h], one));
            const __m128d holding = _mm_andnot_pd (_mm_or_pd (rising, releasing), _mm_cmpeq_pd (one, one));
            const __m128d coeff = _mm_or_pd (_mm_and_pd (rising, attack[h]), _mm_and_pd (releasing, release[h]));
            const __m128d moved = _mm_add_pd (in, _mm_mul_pd (_mm_sub_pd (value[h], in), coeff));
            value[h] = _mm_or_pd (_mm_and_pd (holding, value[h]), _mm_andnot_pd (holding, moved));
            hold[h] = _mm_or_pd (_mm_and_pd (rising, holdSamples[h]),
                                 _mm_or_pd (_mm_and_pd (holding, _mm_sub_pd (hold[h], one)), _mm_and_pd (releasing, hold[h])));
        }
    }
    for (int h = 0; h < 2; ++h)
    {
        double v[2], c[2];
        _mm_storeu_pd (v, value[h]);
        _mm_storeu_pd (c, hold[h]);
        for (int k = 0; k < 2; ++k)
        {
            f[2 * h + k]->value = v[k];
            f[2 * h + k]->holdCounter = static_cast<int> (c[k]);
        }
    }
#else
    for (int i = 0; i < n; ++i)
        for (auto* follower : f)
            follower->process (x[i]);
#endif
}

} // namespace velmor
