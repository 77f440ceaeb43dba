// The linear ramp every switch and crossfade of the engine runs on: it lands exactly on its
// target, turns at once when the target moves mid-ramp, and a block advanced at once is the same
// values, bit for bit, as the samples stepped one by one.

#include "maths/Smoothing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmor;

namespace
{
std::vector<double> steps (Ramp& ramp, int n)
{
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
        values.push_back (ramp.next());
    return values;
}
} // namespace

TEST (Ramp, LandsExactlyOnItsTargetAndStaysThere)
{
    struct Case
    {
        double from, to, step;
        int samplesToLand;
    };
    // Steps that divide the distance, and ones that overshoot it (the last step is short).
    for (const Case& c : { Case { 0.0, 1.0, 0.25, 4 }, Case { 1.0, 0.0, 0.3, 4 }, Case { -1.0, 1.0, 0.7, 3 },
                           Case { 0.5, 0.5, 0.1, 0 } })
    {
        Ramp ramp { c.from, c.to };
        ramp.setRate (c.step);
        EXPECT_EQ (ramp.isSettled(), c.samplesToLand == 0);
        for (int i = 1; i <= c.samplesToLand; ++i)
        {
            const double v = ramp.next();
            if (i < c.samplesToLand)
            {
                EXPECT_NE (v, c.to) << c.from << " → " << c.to << " sample " << i;
                EXPECT_NEAR (v, c.from + (c.to > c.from ? i : -i) * c.step, 1.0e-12);
            }
        }
        EXPECT_EQ (ramp.getValue(), c.to) << c.from << " → " << c.to;
        EXPECT_TRUE (ramp.isSettled());
        for (double v : steps (ramp, 10))
            ASSERT_EQ (v, c.to);
    }
}

TEST (Ramp, ARetargetMidRampTurnsFromWhereItIs)
{
    // Steps of 1/8, so every value is exact.
    Ramp ramp { 0.0, 1.0 };
    ramp.setRate (0.125);
    steps (ramp, 3);
    EXPECT_EQ (ramp.getValue(), 0.375);

    // Back down: the first step after the retarget already goes the new way.
    ramp.setTarget (0.0);
    EXPECT_FALSE (ramp.isSettled());
    EXPECT_EQ (steps (ramp, 5), (std::vector<double> { 0.25, 0.125, 0.0, 0.0, 0.0 }));
    EXPECT_TRUE (ramp.isSettled());

    // A target between two steps is landed on, not stepped past.
    ramp.setTarget (0.3);
    EXPECT_EQ (steps (ramp, 4), (std::vector<double> { 0.125, 0.25, 0.3, 0.3 }));
}

TEST (Ramp, ABlockAdvancedAtOnceIsTheSamplesSteppedOneByOne)
{
    Ramp block { 0.0, 1.0 }, sampled { 0.0, 1.0 };
    for (auto* ramp : { &block, &sampled })
        ramp->setRate (1.0 / 240.0);  // 5 ms at 48 kHz

    // Blocks that end mid-ramp, on the target and past it, with retargets between them.
    const int sizes[] = { 64, 1, 100, 75, 512, 33, 7 };
    const double targets[] = { 1.0, 1.0, 0.0, 0.4, 0.4, -1.0, 1.0 };
    std::vector<double> got, want;
    for (int b = 0; b < 7; ++b)
    {
        block.setTarget (targets[b]);
        sampled.setTarget (targets[b]);
        std::vector<double> values ((size_t) sizes[b]);
        block.advance (values.data(), sizes[b]);
        got.insert (got.end(), values.begin(), values.end());
        for (double v : steps (sampled, sizes[b]))
            want.push_back (v);
    }
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], want[i]) << i;
    EXPECT_EQ (block.getValue(), sampled.getValue());
    EXPECT_NE (got.front(), got.back());
}
