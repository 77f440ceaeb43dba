// A stage skips recomputing its settings when they are identical to the last ones, so a
// comparison that missed a field would leave a turned knob without effect.

#include "ChannelStripParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace velmor;

namespace
{
// Each entry sets one field of a default pair's second member. If identical still calls the pair
// equal, the comparison ignored that field, and the message gives the entry's position in the
// list. The second check makes sure a changed value still matches itself.
template <typename Settings>
void expectEveryFieldCounts (const std::vector<std::function<void (Settings&)>>& changes)
{
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Both are rebuilt for every entry, so each comparison differs from the defaults in
        // exactly one field.
        Settings a, b;
        changes[i] (b);
        EXPECT_FALSE (identical (a, b)) << "field " << i;
        EXPECT_TRUE (identical (b, b)) << "field " << i;
    }
}
} // namespace

TEST (SettingsIdentity, EveryFieldOfEveryGroupCounts)
{
    // Entries follow the field order, so "field i" in a failure maps to the i-th lambda below.
    expectEveryFieldCounts<EqSettings> ({
        [] (auto& s) { s.eq_on = false; }, [] (auto& s) { s.hpf = 80; }, [] (auto& s) { s.lpf = 9000; },
        [] (auto& s) { s.lf_gain = 1; }, [] (auto& s) { s.lf_freq = 90; }, [] (auto& s) { s.lf_bell = true; },
        [] (auto& s) { s.lmf_gain = 1; }, [] (auto& s) { s.lmf_freq = 900; }, [] (auto& s) { s.lmf_q = 1; },
        [] (auto& s) { s.lmf_div3 = true; }, [] (auto& s) { s.hmf_gain = 1; }, [] (auto& s) { s.hmf_freq = 2000; },
        [] (auto& s) { s.hmf_q = 1; }, [] (auto& s) { s.hmf_mul3 = true; }, [] (auto& s) { s.hf_gain = 1; },
        [] (auto& s) { s.hf_freq = 9000; }, [] (auto& s) { s.hf_bell = true; },
    });
    expectEveryFieldCounts<GateSettings> ({
        [] (auto& s) { s.on = true; }, [] (auto& s) { s.thresholdDb = -30; }, [] (auto& s) { s.rangeDb = 20; },
        [] (auto& s) { s.releaseMs = 500; }, [] (auto& s) { s.hysteresisDb = 3; }, [] (auto& s) { s.fast = true; },
    });
    expectEveryFieldCounts<TransientSettings> ({
        [] (auto& s) { s.attack = 0.5; }, [] (auto& s) { s.sustain = 0.5; }, [] (auto& s) { s.shape = 2; },
        [] (auto& s) { s.detectHpHz = 150; }, [] (auto& s) { s.detectLpHz = 3000; },
    });
    expectEveryFieldCounts<CompressorSettings> ({
        [] (auto& s) { s.on = true; }, [] (auto& s) { s.feedForward = true; }, [] (auto& s) { s.autoRelease = true; },
        [] (auto& s) { s.slowAttack = true; }, [] (auto& s) { s.autoMakeup = true; }, [] (auto& s) { s.scInt = true; },
        [] (auto& s) { s.ratio = 2; }, [] (auto& s) { s.thresholdDb = -10; }, [] (auto& s) { s.releaseMs = 300; },
        [] (auto& s) { s.mix = 0.5; }, [] (auto& s) { s.link = 0.5; }, [] (auto& s) { s.hpscHz = 100; },
    });
}

TEST (SettingsIdentity, ComparesBitsNotValues)
{
    GateSettings a, b;
    // 0.0 == -0.0 holds for doubles, so a result of false here shows identical compares
    // representations, not values.
    a.hysteresisDb = 0.0;
    b.hysteresisDb = -0.0;
    EXPECT_FALSE (identical (a, b)) << "-0 is another input";

    // NaN is unequal to itself under ==, yet two copies of the same quiet NaN carry the same bits
    // and must count as identical.
    a.hysteresisDb = b.hysteresisDb = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (identical (a, b)) << "the same NaN needs no recomputing";
}
