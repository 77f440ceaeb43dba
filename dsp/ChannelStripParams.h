#pragma once

// One converted snapshot of every parameter, handed to the engine once per host block.
// Top-level, EQ and gate fields carry their parameter IDs; the transient and compressor
// groups use the names their stages work with.

#include <cstdint>
#include <cstring>

namespace velmor
{

struct EqSettings
{
    bool eq_on = true;
    double hpf = 0.0;   // Hz, 0 = off
    double lpf = 0.0;   // Hz, 0 = off
    double lf_gain = 0.0;
    double lf_freq = 100.0;
    bool lf_bell = false;
    double lmf_gain = 0.0;
    double lmf_freq = 1000.0;
    double lmf_q = 1.5;
    bool lmf_div3 = false;
    double hmf_gain = 0.0;
    double hmf_freq = 3000.0;
    double hmf_q = 1.5;
    bool hmf_mul3 = false;
    double hf_gain = 0.0;
    double hf_freq = 8000.0;
    bool hf_bell = false;
};

struct GateSettings
{
    bool gate_on = false;
    double gate_thresh = -20.0;   // dBFS
    double gate_range = 40.0;     // dB
    double gate_release = 100.0;  // ms
    double gate_hyst = 0.0;       // dB
    bool gate_fast = false;
};

struct TransientSettings
{
    double attack = 0.0;   // -1 … +1
    double sustain = 0.0;  // -1 … +1
    int shape = 1;         // 0 Sharp, 1 Natural, 2 Round
    double detectHpHz = 20.0;
    double detectLpHz = 20000.0;
};

struct CompressorSettings
{
    bool on = false;
    bool channel = false;  // true: feed-forward, false: feedback
    bool autoRelease = false;
    bool slowAttack = false;
    bool autoMakeup = false;
    bool scInt = false;
    double ratio = 4.0;
    double thresholdDb = 0.0;
    double releaseMs = 100.0;
    double mix = 1.0;   // 0 … 1
    double link = 1.0;  // 0 … 1
    double hpscHz = 0.0;  // 0 = off
};

struct ChannelStripParams
{
    double input = 0.0;   // dB
    double output = 0.0;  // dB
    bool polarity = false;
    bool mono = false;
    bool console = false;
    double drive = 12.0;  // dB
    EqSettings eq;
    GateSettings gate;
    TransientSettings transient;
    CompressorSettings comp;
    bool dyn_before_eq = false;
    bool level_match = false;
    bool delta = false;
    bool guard = true;
    bool bypass = false;
};

// Bit-for-bit equality: a stage may skip recomputing its settings only when its inputs are
// exactly the ones it last derived from (so −0.0 differs from 0.0, and a NaN equals itself).
inline bool sameBits (double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

inline bool identical (const EqSettings& a, const EqSettings& b) noexcept
{
    return a.eq_on == b.eq_on && sameBits (a.hpf, b.hpf) && sameBits (a.lpf, b.lpf)
        && sameBits (a.lf_gain, b.lf_gain) && sameBits (a.lf_freq, b.lf_freq) && a.lf_bell == b.lf_bell
        && sameBits (a.lmf_gain, b.lmf_gain) && sameBits (a.lmf_freq, b.lmf_freq) && sameBits (a.lmf_q, b.lmf_q)
        && a.lmf_div3 == b.lmf_div3 && sameBits (a.hmf_gain, b.hmf_gain) && sameBits (a.hmf_freq, b.hmf_freq)
        && sameBits (a.hmf_q, b.hmf_q) && a.hmf_mul3 == b.hmf_mul3 && sameBits (a.hf_gain, b.hf_gain)
        && sameBits (a.hf_freq, b.hf_freq) && a.hf_bell == b.hf_bell;
}

inline bool identical (const GateSettings& a, const GateSettings& b) noexcept
{
    return a.gate_on == b.gate_on && sameBits (a.gate_thresh, b.gate_thresh) && sameBits (a.gate_range, b.gate_range)
        && sameBits (a.gate_release, b.gate_release) && sameBits (a.gate_hyst, b.gate_hyst) && a.gate_fast == b.gate_fast;
}

inline bool identical (const TransientSettings& a, const TransientSettings& b) noexcept
{
    return sameBits (a.attack, b.attack) && sameBits (a.sustain, b.sustain) && a.shape == b.shape
        && sameBits (a.detectHpHz, b.detectHpHz) && sameBits (a.detectLpHz, b.detectLpHz);
}

inline bool identical (const CompressorSettings& a, const CompressorSettings& b) noexcept
{
    return a.on == b.on && a.channel == b.channel && a.autoRelease == b.autoRelease && a.slowAttack == b.slowAttack
        && a.autoMakeup == b.autoMakeup && a.scInt == b.scInt && sameBits (a.ratio, b.ratio)
        && sameBits (a.thresholdDb, b.thresholdDb) && sameBits (a.releaseMs, b.releaseMs) && sameBits (a.mix, b.mix)
        && sameBits (a.link, b.link) && sameBits (a.hpscHz, b.hpscHz);
}

} // namespace velmor
