#pragma once

#include <array>

namespace velmor
{

// The parameter IDs in creation order: the order hosts list them and the order of the
// processor's cached raw-value pointers.
inline constexpr std::array<const char*, 51> parameterIds {
    "input", "output", "polarity", "mono", "console", "drive", "hpf", "lpf",
    "lf_gain", "lf_freq", "lf_bell",
    "lmf_gain", "lmf_freq", "lmf_q", "lmf_div3",
    "hmf_gain", "hmf_freq", "hmf_q", "hmf_mul3",
    "hf_gain", "hf_freq", "hf_bell",
    "eq_on", "dyn_before_eq", "sc_int",
    "gate_on", "gate_thresh", "gate_range", "gate_release", "gate_hyst", "gate_fast",
    "tr_attack", "tr_sustain", "tr_shape", "tr_det_hp", "tr_det_lp",
    "comp_on", "comp_channel", "comp_ratio", "comp_thresh", "comp_release", "comp_auto",
    "comp_slow", "comp_mix", "comp_link", "comp_hpsc", "comp_makeup",
    "bypass", "level_match", "delta", "guard"
};

// Index of each ID in parameterIds, for reading the cached raw values by name.
enum class ParamIndex : int
{
    input, output, polarity, mono, console, drive, hpf, lpf,
    lf_gain, lf_freq, lf_bell,
    lmf_gain, lmf_freq, lmf_q, lmf_div3,
    hmf_gain, hmf_freq, hmf_q, hmf_mul3,
    hf_gain, hf_freq, hf_bell,
    eq_on, dyn_before_eq, sc_int,
    gate_on, gate_thresh, gate_range, gate_release, gate_hyst, gate_fast,
    tr_attack, tr_sustain, tr_shape, tr_det_hp, tr_det_lp,
    comp_on, comp_channel, comp_ratio, comp_thresh, comp_release, comp_auto,
    comp_slow, comp_mix, comp_link, comp_hpsc, comp_makeup,
    bypass, level_match, delta, guard,
    count
};

static_assert (static_cast<int> (ParamIndex::count) == static_cast<int> (parameterIds.size()));

} // namespace velmor
