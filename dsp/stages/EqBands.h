#pragma once

#include "ChannelStripParams.h"
#include "filters/MatchedFilters.h"

#include <array>

namespace velmor
{

enum class EqBandType
{
    Bell,
    LowShelf,
    HighShelf,
    HighPass,
    LowPass
};

inline bool isFilterBand (EqBandType type) noexcept
{
    return type == EqBandType::HighPass || type == EqBandType::LowPass;
}

// One entry of the band list shared by the audio path and the EQ curve.
struct EqBandSpec
{
    bool active = false;
    EqBandType type = EqBandType::Bell;
    double frequency = 1000.0;  // Hz: centre, corner or cutoff
    double gainDb = 0.0;        // gain bands only
    double q = 1.0;             // gain bands only
    int slope = 24;             // dB/oct, filter bands only
};

constexpr int eqBandCapacity = 24;
using EqBandList = std::array<EqBandSpec, eqBandCapacity>;

// The strip fills entries 0…6: HPF, LPF, LF, LMF, HMF, HF and the HF shelf's companion dip.
EqBandList mapEqBands (const EqSettings& settings, double fs) noexcept;

// Mid-band width narrowing as the gain moves away from 0 dB.
double proportionalQ (double gainDb, double width) noexcept;

// q within the range the designs and the reference response accept for the type.
double limitQ (EqBandType type, double q) noexcept;

SectionCascade designBand (const EqBandSpec& spec, double fs) noexcept;

// Analog magnitude in dB at fq of the prototype the digital design matches.
double bandResponseDb (const EqBandSpec& spec, double fq) noexcept;

} // namespace velmor
