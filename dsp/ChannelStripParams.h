#pragma once

// One converted snapshot of every parameter, handed to the engine once per host block.
// Top-level and EQ fields carry their parameter IDs (the EQ maps them to bands itself); the
// gate, transient and compressor groups use the names their stages work with, units in the
// name where a value has one.

#include <cstdint>
#include <cstring>
#include <tuple>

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
    bool on = false;
    double thresholdDb = -20.0;  // dBFS
    double rangeDb = 40.0;
    double releaseMs = 100.0;
    double hysteresisDb = 0.0;
    bool fast = false;
    bool externalKey = false;  // the detector hears the key input, when the host supplies one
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
    bool feedForward = false;  // else feedback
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
    bool externalKey = false;  // the detector hears the key input, when the host supplies one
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

inline bool same (bool a, bool b) noexcept { return a == b; }
inline bool same (int a, int b) noexcept { return a == b; }
inline bool same (double a, double b) noexcept { return sameBits (a, b); }

// Every field of a settings group, in order. The binding counts are the guard: a field added
// to a group without a binding here does not compile.
inline auto fieldsOf (const EqSettings& s) noexcept
{
    const auto& [f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] = s;
    return std::tie (f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17);
}

inline auto fieldsOf (const GateSettings& s) noexcept
{
    const auto& [f1, f2, f3, f4, f5, f6, f7] = s;
    return std::tie (f1, f2, f3, f4, f5, f6, f7);
}

inline auto fieldsOf (const TransientSettings& s) noexcept
{
    const auto& [f1, f2, f3, f4, f5] = s;
    return std::tie (f1, f2, f3, f4, f5);
}

inline auto fieldsOf (const CompressorSettings& s) noexcept
{
    const auto& [f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13] = s;
    return std::tie (f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13);
}

template <typename Settings>
bool identical (const Settings& a, const Settings& b) noexcept
{
    return std::apply ([&b] (const auto&... x)
                       { return std::apply ([&x...] (const auto&... y) { return (same (x, y) && ...); }, fieldsOf (b)); },
                       fieldsOf (a));
}

} // namespace velmor
