#include "EnvelopeFollower.h"

#include "Lanes.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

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
    holdCounter = 0.0;
}

template <typename T>
void EnvelopeFollower::step (T x, T& value, T& hold, T attack, T release, T holdSamples) noexcept
{
    const auto rising = x > value;
    const auto releasing = ! rising && hold < T (1.0);
    const T moved = x + (value - x) * selectLanes (rising, attack, release);
    value = selectLanes (rising || releasing, moved, value);
    hold = selectLanes (rising, holdSamples, selectLanes (releasing, hold, hold - T (1.0)));
}

double EnvelopeFollower::process (double x) noexcept
{
    step (x, value, holdCounter, attackCoeff, releaseCoeff, holdSamples);
    return value;
}

template <typename T>
void EnvelopeFollower::runFour (EnvelopeFollower* const (&f)[4], const double* x, int n) noexcept
{
    for (int first = 0; first < 4; first += laneCount<T>)
    {
        const auto fieldOf = [&f, first] (double EnvelopeFollower::*field) {
            const double* at[4];
            for (int k = 0; k < 4; ++k)
                at[k] = &(f[k]->*field);
            return gather<T> (at, first);
        };
        T value = fieldOf (&EnvelopeFollower::value), hold = fieldOf (&EnvelopeFollower::holdCounter);
        const T attack = fieldOf (&EnvelopeFollower::attackCoeff), release = fieldOf (&EnvelopeFollower::releaseCoeff);
        const T holdSamples = fieldOf (&EnvelopeFollower::holdSamples);
        for (int i = 0; i < n; ++i)
            step (T (x[i]), value, hold, attack, release, holdSamples);

        double* valueAt[4];
        double* holdAt[4];
        for (int k = 0; k < 4; ++k)
        {
            valueAt[k] = &f[k]->value;
            holdAt[k] = &f[k]->holdCounter;
        }
        scatterLanes (value, valueAt, first);
        scatterLanes (hold, holdAt, first);
    }
}

EnvelopeFollower::FourRunner EnvelopeFollower::fourRunner (ProcessingPath path) noexcept
{
    return pickForPath<FourRunner> (path, &runFour<double>, &runFour<StereoLanes>);
}

} // namespace velmor
