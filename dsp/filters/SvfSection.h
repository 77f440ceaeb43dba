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

    double processHighPass (double x) noexcept;
    double processLowPass (double x) noexcept;

    struct Coefficients
    {
        double g = 0.0, k = 1.4142135623730951, h = 1.0;
    };
    const Coefficients& getCoefficients() const noexcept { return c; }

private:
    Coefficients c;
    double s1 = 0.0, s2 = 0.0;
};

// The one state-variable step, for a plain double or a batch of channels.
template <typename T>
struct SvfStep
{
    T g, k, h;

    explicit SvfStep (const SvfSection::Coefficients& c) noexcept : g (c.g), k (c.k), h (c.h) {}

    struct Outputs
    {
        T bp, lp;
    };
    Outputs operator() (T x, T& s1, T& s2) const noexcept
    {
        const T bp = h * (s1 + g * (x - s2));
        const T lp = s2 + g * bp;
        s1 = T (2.0) * bp - s1;
        s2 = T (2.0) * lp - s2;
        return { bp, lp };
    }

    T highPass (T x, T& s1, T& s2) const noexcept
    {
        const auto out = (*this) (x, s1, s2);
        return x - k * out.bp - out.lp;
    }

    T lowPass (T x, T& s1, T& s2) const noexcept { return (*this) (x, s1, s2).lp; }
};

inline double SvfSection::processHighPass (double x) noexcept { return SvfStep<double> (c).highPass (x, s1, s2); }
inline double SvfSection::processLowPass (double x) noexcept { return SvfStep<double> (c).lowPass (x, s1, s2); }

} // namespace velmor
