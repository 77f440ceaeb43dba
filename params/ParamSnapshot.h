#pragma once

#include "ChannelStripParams.h"
#include "ParameterTable.h"

#include <algorithm>

namespace velmor
{

// How a raw value becomes its field of ChannelStripParams (the table's reading column).
namespace snapshotReading
{
constexpr double plain (float raw) noexcept { return static_cast<double> (raw); }
constexpr bool on (float raw) noexcept { return raw > 0.5f; }
constexpr double percent (float raw) noexcept { return static_cast<double> (raw) * 0.01; }
constexpr int hitShape (float raw) noexcept { return std::clamp (static_cast<int> (raw), 0, 2); }
} // namespace snapshotReading

// Fills every field from the raw (plain) values that rawValue (ParamIndex) returns. No locks
// or allocation of its own, so the audio thread may use it.
template <typename RawValue>
ChannelStripParams& fillParamSnapshot (ChannelStripParams& p, RawValue&& rawValue) noexcept
{
#define VELMOR_READ_PARAMETER(id, name, kind, field, reading, role) \
    p.field = snapshotReading::reading (rawValue (ParamIndex::id));
    VELMOR_PARAMETERS (VELMOR_READ_PARAMETER)
#undef VELMOR_READ_PARAMETER
    return p;
}

} // namespace velmor
