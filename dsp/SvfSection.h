#pragma once

namespace velmor
{

// Second-order Butterworth state-variable section in topology-preserving (trapezoidal) form:
// stays stable and tunes correctly up to near Nyquist, and cutoff changes under running state
// do not blow up.
class SvfSection
{
public:
    // Cutoff is clamped to 5 Hz … 0.49·fs.
    void setCutoff (double cutoffHz, double fs) noexcept;
    void reset() noexcept;

    // Inline: the transient detector runs eight of these per sample, even when neutral.
    double processHighPass (double x) noexcept
    {
        const auto out = tick (x);
        return x - k * out.bp - out.lp;
    }

    double processLowPass (double x) noexcept { return tick (x).lp; }

    struct Coefficients
    {
        double g, k, h;
    };
    Coefficients getCoefficients() const noexcept { return { g, k, h }; }

private:
    struct Outputs
    {
        double bp, lp;
    };
    Outputs tick (double x) noexcept
    {
        const double bp = h * (s1 + g * (x - s2));
        const double lp = s2 + g * bp;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        return { bp, lp };
    }

    double g = 0.0, k = 1.4142135623730951, h = 1.0;
    double s1 = 0.0, s2 = 0.0;
};

} // namespace velmor
