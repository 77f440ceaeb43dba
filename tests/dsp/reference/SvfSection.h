#pragma once

// Straightforward form kept as a reference (see ChannelStripEngine.h here).

namespace velmor::reference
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

    double processHighPass (double x) noexcept;
    double processLowPass (double x) noexcept;

private:
    struct Outputs
    {
        double bp, lp;
    };
    Outputs tick (double x) noexcept;

    double g = 0.0, k = 1.4142135623730951, h = 1.0;
    double s1 = 0.0, s2 = 0.0;
};

} // namespace velmor::reference
