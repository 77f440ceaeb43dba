#pragma once

#include "ChannelStripParams.h"
#include "EqBands.h"
#include "filters/MatchedFilters.h"
#include "PrepareSpec.h"
#include "maths/Smoothing.h"

#include <array>

namespace velmor
{

// A cascade's memory with left and right side by side (channel c in lane c), so a stereo pair
// loads and stores it whole.
struct StereoCascadeState
{
    alignas (16) double s1[SectionCascade::maxSections][2] {};
    alignas (16) double s2[SectionCascade::maxSections][2] {};
};

// One running filter: coefficients plus the state of both channels.
struct EqSlotFilter
{
    bool valid = false;
    SectionCascade cascade;
    StereoCascadeState state {};

    void clearState() noexcept { state = {}; }
};

// Slot i always runs entry i of the band list.
struct EqBandSlot
{
    // Topology: a change of any of these crossfades instead of switching under the running state.
    EqBandType type = EqBandType::Bell;
    int order = 0;       // slope for a filter band, 0 for a gain band
    bool inPath = true;  // a filter band's active flag; gain bands are always in the path

    double targetLogFreq = 0.0, targetLogQ = 0.0, targetGainDb = 0.0;
    double logFreq = 0.0, logQ = 0.0, gainDb = 0.0;

    double designedLogFreq = 0.0, designedLogQ = 0.0, designedGainDb = 0.0;
    bool designed = false;

    EqSlotFilter newFilter;
    EqSlotFilter oldFilter;  // only used while the crossfade runs
    Ramp xfade;              // the old filter's share: 1 → 0
};

// Runs the filters and EQ bands on a stereo block in place.
class EqBandBank
{
public:
    EqBandBank() noexcept;

    void prepare (const PrepareSpec& spec) noexcept;
    void configure (const EqSettings& settings) noexcept;
    // Also lands every band on its configured values, without smoothing or crossfade.
    void reset() noexcept;
    void process (double* left, double* right, int numSamples) noexcept;

    // Inspection for tests and diagnostics: the slots that process() currently runs.
    int getActiveCount() const noexcept { return activeCount; }
    const EqBandSlot& getSlot (int i) const noexcept { return slots[(std::size_t) i]; }

private:
    static constexpr int controlPeriod = 16;

    double fs = 48000.0;
    double k = 0.0;          // per-period smoothing factor, 20 ms time constant
    double xfadeStep = 0.0;  // 10 ms crossfade
    int controlCounter = 0;
    bool firstUpdate = true;
    std::array<EqBandSlot, eqBandCapacity> slots {};
    std::array<int, eqBandCapacity> activeList {};
    int activeCount = 0;
    bool settled = false;  // every slot at its target and designed: the control step has nothing to do
    bool changeWaiting = false;  // a topology change held back until a crossfade ends
    EqSettings lastParams;

    // The band list and its logs for lastParams at listFs: configure() runs every block, and
    // mostly with the settings it saw last time.
    EqBandList cachedList {};
    std::array<double, eqBandCapacity> cachedLogFreq {}, cachedLogQ {};
    double listFs = 0.0;

    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);

    void computeConstants() noexcept;
    void clearAllStates() noexcept;
    void designSlot (EqBandSlot& slot) noexcept;
    void smoothAndDesign() noexcept;
    void rebuildActiveList() noexcept;
    bool allSlotsSettled() const noexcept;
    void processChunk (double* left, double* right, int n) noexcept;
    // Non-finite samples become 0 and clear every filter state.
    void sanitize (double* left, double* right, int n) noexcept;
};

} // namespace velmor
