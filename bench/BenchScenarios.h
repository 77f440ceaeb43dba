#pragma once

// The engine settings the benches compare: every parameter at its default, and "all on" with
// every stage working.

#include "ChannelStripParams.h"

namespace velmor::bench
{

inline ChannelStripParams defaultSettings()
{
    return {};
}

inline ChannelStripParams allOnSettings()
{
    ChannelStripParams p;
    p.eq.hpf = 80.0;
    p.eq.lpf = 12000.0;
    p.eq.lf_gain = 6.0;
    p.eq.lmf_gain = -6.0;
    p.eq.hmf_gain = 6.0;
    p.eq.hf_gain = -6.0;
    p.gate.on = true;
    p.transient.attack = 0.5;
    p.comp.on = true;
    p.comp.feedForward = false;  // feedback
    p.comp.autoRelease = true;
    p.comp.thresholdDb = -20.0;
    p.console = true;
    p.drive = 24.0;
    p.level_match = true;
    p.guard = true;
    p.output = 6.0;  // pushes the matched signal into the limiter
    return p;
}

} // namespace velmor::bench
