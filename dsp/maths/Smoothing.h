#pragma once

#include <cmath>

namespace velmor
{

// A smoothed value: where it is, where it goes, and how it gets there (Rule::next). Settled
// means value == target: next() then leaves it exactly where it is, so a block can skip it.
template <typename Rule>
class Smoothed
{
public:
    Smoothed() noexcept = default;
    Smoothed (double initialValue, double initialTarget) noexcept : value (initialValue), target (initialTarget) {}

    // The step (Ramp) or the one-pole coefficient (Glide), per sample.
    void setRate (double r) noexcept { rate = r; }
    void setTarget (double t) noexcept { target = t; }
    void jumpToTarget() noexcept { value = target; }
    void jumpTo (double t) noexcept { value = target = t; }

    double getValue() const noexcept { return value; }
    double getTarget() const noexcept { return target; }
    bool isSettled() const noexcept { return value == target; }

    double next() noexcept
    {
        value = Rule::next (value, target, rate);
        return value;
    }

    // The next n values, as n calls of next() would give them.
    void advance (double* values, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            values[i] = next();
    }

private:
    double value = 0.0, target = 0.0, rate = 0.0;
};

// Linear, with a fixed step; lands exactly on the target.
struct LinearRule
{
    static double next (double value, double target, double step) noexcept
    {
        if (target > value)
            return value + step < target ? value + step : target;
        return value - step > target ? value - step : target;
    }
};

// One-pole, snapping once within 1e-9 so values never creep toward denormals.
struct OnePoleRule
{
    static double next (double value, double target, double coeff) noexcept
    {
        if (std::abs (target - value) < 1.0e-9)
            return target;
        return value + (target - value) * coeff;
    }
};

using Ramp = Smoothed<LinearRule>;
using Glide = Smoothed<OnePoleRule>;

} // namespace velmor
