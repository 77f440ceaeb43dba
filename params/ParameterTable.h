/*
 * One X-macro list of every host parameter, expanded here into the ID strings, an index enum,
 * typed handles and a lookup, and elsewhere into the layout and the snapshot. Each expansion walks
 * the same rows in the same order, so position i in parameterIds, ParamIndex value i and
 * allParameters[i] always name the same parameter, and count is the number of rows, 53. Expansions
 * here use only the id and role columns; the kind, field and reading columns are plain tokens that
 * compile only where the expanding file has the builders, ChannelStripParams and snapshotReading
 * in scope.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Every host parameter, once, in creation order (the order hosts list them and the order of
// the processor's cached raw values). Each row is
//     X (id, name, kind, snapshot field, snapshot reading, role)
// The kind is one of the builders in ParameterLayout.cpp (range, default, text format); the
// reading converts the raw value for its field of ChannelStripParams (ParamSnapshot.h). A
// monitoring parameter is one that presets and Init leave alone. New parameters go at the end,
// so every existing index, and what hosts and saved sessions know by it, stays.
// The IDs, their index enum, the typed handles, the layout and the snapshot are all expanded
// from this list; nothing else spells a parameter ID.
#define VELMOR_PARAMETERS(X) \
    X (input,         "Input",              linear (-24.0f, 24.0f, 0.0f, formatDecibels),                input,                plain,    sound     ) \
    X (output,        "Output",             linear (-24.0f, 24.0f, 0.0f, formatDecibels),                output,               plain,    sound     ) \
    X (polarity,      "Polarity",           toggle (false),                                              polarity,             on,       sound     ) \
    X (mono,          "Mono",               toggle (false),                                              mono,                 on,       sound     ) \
    X (console,       "Console",            toggle (false),                                              console,              on,       sound     ) \
    X (drive,         "Drive",              linear (0.0f, 36.0f, 12.0f, formatDecibels),                 drive,                plain,    sound     ) \
    X (hpf,           "HPF",                offLog (20.0f, 350.0f, formatFrequencyOrOff),                eq.hpf,               plain,    sound     ) \
    X (lpf,           "LPF",                offLog (12000.0f, 3000.0f, formatFrequencyOrOff),            eq.lpf,               plain,    sound     ) \
                                                                                                                                                     \
    X (lf_gain,       "LF Gain",            linear (-17.0f, 17.0f, 0.0f, formatDecibels),                eq.lf_gain,           plain,    sound     ) \
    X (lf_freq,       "LF Freq",            logarithmic (30.0f, 450.0f, 100.0f, formatFrequency),        eq.lf_freq,           plain,    sound     ) \
    X (lf_bell,       "LF Bell",            toggle (false),                                              eq.lf_bell,           on,       sound     ) \
                                                                                                                                                     \
    X (lmf_gain,      "LMF Gain",           linear (-17.0f, 17.0f, 0.0f, formatDecibels),                eq.lmf_gain,          plain,    sound     ) \
    X (lmf_freq,      "LMF Freq",           logarithmic (200.0f, 2500.0f, 1000.0f, formatFrequency),     eq.lmf_freq,          plain,    sound     ) \
    X (lmf_q,         "LMF Q",              logarithmic (0.5f, 3.0f, 1.5f, formatQ),                     eq.lmf_q,             plain,    sound     ) \
    X (lmf_div3,      "LMF /3",             toggle (false),                                              eq.lmf_div3,          on,       sound     ) \
                                                                                                                                                     \
    X (hmf_gain,      "HMF Gain",           linear (-17.0f, 17.0f, 0.0f, formatDecibels),                eq.hmf_gain,          plain,    sound     ) \
    X (hmf_freq,      "HMF Freq",           logarithmic (600.0f, 7000.0f, 3000.0f, formatFrequency),     eq.hmf_freq,          plain,    sound     ) \
    X (hmf_q,         "HMF Q",              logarithmic (0.5f, 3.0f, 1.5f, formatQ),                     eq.hmf_q,             plain,    sound     ) \
    X (hmf_mul3,      "HMF x3",             toggle (false),                                              eq.hmf_mul3,          on,       sound     ) \
                                                                                                                                                     \
    X (hf_gain,       "HF Gain",            linear (-17.0f, 17.0f, 0.0f, formatDecibels),                eq.hf_gain,           plain,    sound     ) \
    X (hf_freq,       "HF Freq",            logarithmic (1500.0f, 16000.0f, 8000.0f, formatFrequency),   eq.hf_freq,           plain,    sound     ) \
    X (hf_bell,       "HF Bell",            toggle (false),                                              eq.hf_bell,           on,       sound     ) \
                                                                                                                                                     \
    X (eq_on,         "EQ On",              toggle (true),                                               eq.eq_on,             on,       sound     ) \
    X (dyn_before_eq, "Dynamics Before EQ", toggle (false),                                              dyn_before_eq,        on,       sound     ) \
    X (sc_int,        "SC Int",             toggle (false),                                              comp.scInt,           on,       sound     ) \
                                                                                                                                                     \
    X (gate_on,       "Gate On",            toggle (false),                                              gate.on,              on,       sound     ) \
    X (gate_thresh,   "Gate Threshold",     linear (-60.0f, 0.0f, -40.0f, formatDecibels),               gate.thresholdDb,     plain,    sound     ) \
    X (gate_range,    "Gate Range",         linear (0.0f, 60.0f, 40.0f, formatDecibels),                 gate.rangeDb,         plain,    sound     ) \
    X (gate_release,  "Gate Release",       logarithmic (100.0f, 4000.0f, 100.0f, formatTime),           gate.releaseMs,       plain,    sound     ) \
    X (gate_hyst,     "Gate Hysteresis",    linear (0.0f, 12.0f, 3.0f, formatDecibels),                  gate.hysteresisDb,    plain,    sound     ) \
    X (gate_fast,     "Gate Fast",          toggle (false),                                              gate.fast,            on,       sound     ) \
                                                                                                                                                     \
    X (tr_attack,     "Attack",             linear (-100.0f, 100.0f, 0.0f, formatSignedPercent),         transient.attack,     percent,  sound     ) \
    X (tr_sustain,    "Sustain",            linear (-100.0f, 100.0f, 0.0f, formatSignedPercent),         transient.sustain,    percent,  sound     ) \
    X (tr_shape,      "Hit Shape",          choice (hitShapeChoices, 1),                                 transient.shape,      hitShape, sound     ) \
    X (tr_det_hp,     "Detect HP",          logarithmic (20.0f, 20000.0f, 20.0f, formatFrequency),       transient.detectHpHz, plain,    sound     ) \
    X (tr_det_lp,     "Detect LP",          logarithmic (20.0f, 20000.0f, 20000.0f, formatFrequency),    transient.detectLpHz, plain,    sound     ) \
                                                                                                                                                     \
    X (comp_on,       "Comp On",            toggle (false),                                              comp.on,              on,       sound     ) \
    X (comp_channel,  "Comp Channel",       toggle (false),                                              comp.feedForward,     on,       sound     ) \
    X (comp_ratio,    "Comp Ratio",         logarithmic (1.0f, 100.0f, 4.0f, formatRatio),               comp.ratio,           plain,    sound     ) \
    X (comp_thresh,   "Comp Threshold",     linear (-50.0f, 0.0f, 0.0f, formatDecibels),                 comp.thresholdDb,     plain,    sound     ) \
    X (comp_release,  "Comp Release",       logarithmic (100.0f, 4000.0f, 100.0f, formatTime),           comp.releaseMs,       plain,    sound     ) \
    X (comp_auto,     "Comp Auto Release",  toggle (false),                                              comp.autoRelease,     on,       sound     ) \
    X (comp_slow,     "Comp Slow Attack",   toggle (false),                                              comp.slowAttack,      on,       sound     ) \
    X (comp_mix,      "Comp Mix",           linear (0.0f, 100.0f, 100.0f, formatPercent),                comp.mix,             percent,  sound     ) \
    X (comp_link,     "Comp Link",          linear (0.0f, 100.0f, 100.0f, formatPercent),                comp.link,            percent,  sound     ) \
    X (comp_hpsc,     "Comp SC HPF",        offLog (20.0f, 250.0f, formatFrequencyOrOff),                comp.hpscHz,          plain,    sound     ) \
    X (comp_makeup,   "Comp Auto Makeup",   toggle (false),                                              comp.autoMakeup,      on,       sound     ) \
                                                                                                                                                     \
    X (bypass,        "Bypass",             toggle (false),                                              bypass,               on,       monitoring) \
    X (level_match,   "Level Match",        toggle (false),                                              level_match,          on,       sound     ) \
    X (delta,         "Delta",              toggle (false),                                              delta,                on,       monitoring) \
    X (guard,         "Safety",             toggle (true),                                               guard,                on,       monitoring) \
    X (gate_key,      "Gate Key",           choice (keySourceChoices, 0, 2),                             gate.externalKey,     on,       sound     ) \
    X (comp_key,      "Comp Key",           choice (keySourceChoices, 0, 2),                             comp.externalKey,     on,       sound     )

namespace velmor
{

// #id turns the row's bare token into its string, so parameterIds holds "input", "output" and so
// on, and the array's type and size are deduced from the 53 entries.
#define VELMOR_PARAMETER_ID(id, name, kind, field, reading, role) #id,
// The elements are const char*, so == between two entries compares addresses; compare as text
// through std::string_view or juce::String, as findParameter and matches do.
inline constexpr std::array parameterIds { VELMOR_PARAMETERS (VELMOR_PARAMETER_ID) };
#undef VELMOR_PARAMETER_ID

// Index of each ID in parameterIds, for reading the cached raw values by name.
#define VELMOR_PARAMETER_INDEX(id, name, kind, field, reading, role) id,
// Enumerators count from 0 in row order: input is 0, drive is 5, comp_key is 52 and count is 53.
// Appending a row leaves every earlier value where it was; inserting one shifts all that follow.
// fillParamSnapshot reads each field through rawValue (ParamIndex::id), so any cache of raw values
// it reads must be laid out in row order.
enum class ParamIndex : int
{
    // Each expansion emits "id,", so count follows the last row's enumerator.
    VELMOR_PARAMETERS (VELMOR_PARAMETER_INDEX)
    count
};
#undef VELMOR_PARAMETER_INDEX

// The role column names one of these directly; in the table only bypass, delta and guard are
// monitoring.
enum class ParamRole { sound, monitoring };

// One parameter, named in code: a misspelt handle fails to compile, a misspelt ID string
// would only fail at run time.
struct ParamHandle
{
    // Always ParamIndex::id for the same row, so index and id cannot disagree for a handle made by
    // the macro.
    ParamIndex index;
    // Points at a string literal, valid for the whole program.
    const char* id;
    ParamRole role;

    // isMonitoringParameter reaches this through findParameter.
    constexpr bool isMonitoring() const noexcept { return role == ParamRole::monitoring; }
    // The parameter's position in parameterIds and allParameters; for param::drive it is 5.
    constexpr std::size_t slot() const noexcept { return static_cast<std::size_t> (index); }
};

namespace param
{
// Each handle is a constexpr variable named after its ID, param::drive for instance; a handle and
// its ParamIndex enumerator share a name without clashing because the enum is scoped and the
// handles live in param.
#define VELMOR_PARAMETER_HANDLE(id, name, kind, field, reading, role) \
    inline constexpr ParamHandle id { ParamIndex::id, #id, ParamRole::role };
    VELMOR_PARAMETERS (VELMOR_PARAMETER_HANDLE)
#undef VELMOR_PARAMETER_HANDLE
} // namespace param

// Every handle in creation order.
#define VELMOR_PARAMETER_HANDLE_ENTRY(id, name, kind, field, reading, role) param::id,
// allParameters[i].slot() equals i for every i, since the handles are listed in row order.
inline constexpr std::array allParameters { VELMOR_PARAMETERS (VELMOR_PARAMETER_HANDLE_ENTRY) };
#undef VELMOR_PARAMETER_HANDLE_ENTRY

// The handle with this ID; nullptr for an ID that is not a parameter.
constexpr const ParamHandle* findParameter (std::string_view id) noexcept
{
    // A linear scan in row order, usable at compile time; the comparison is exact and
    // case-sensitive, so "Drive" or " drive" finds nothing, and since each ID is listed once the
    // first match is the only one.
    for (const auto& handle : allParameters)
        if (id == handle.id)
            return &handle;
    // The returned pointer points into allParameters, whose storage lasts the whole program.
    return nullptr;
}

} // namespace velmor
