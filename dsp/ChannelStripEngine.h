#pragma once

#include "ChannelStripParams.h"
#include "stages/Compressor.h"
#include "stages/ConsoleStage.h"
#include "stages/EqBandBank.h"
#include "stages/Gate.h"
#include "stages/LevelMatcher.h"
#include "MeterFeed.h"
#include "kernels/ProcessingPath.h"
#include "stages/SafetyLimiter.h"
#include "maths/Smoothing.h"
#include "stages/TransientShaper.h"

#include <cstdint>
#include <vector>

namespace velmor
{

// The whole double-precision stereo signal chain. prepare() sizes every buffer; after that
// setParameters() and process() neither allocate nor lock.
//
// Every stage has the same lifecycle (PrepareSpec.h), always driven in this order:
//   prepare()        every stage prepare (spec), then every stage reset();
//   setParameters()  every stage with settings configure (them); the first snapshot after prepare or
//                    reset also resets the EQ and sets every glide and ramp to its target;
//   reset()          those stages configure (the stored snapshot), every stage reset(), then the
//                    glides and ramps to their targets.
class ChannelStripEngine
{
public:
    MeterFeed meters;

    void prepare (double sampleRate, int maxBlockSize);
    // Forces a processing path for the next prepare() (tests, benches); a path this CPU cannot
    // run falls back to the fastest one. Without it prepare() reads the environment.
    void setProcessingPath (ProcessingPath p) noexcept { forcedPath = p; pathForced = true; }
    ProcessingPath getProcessingPath() const noexcept { return path; }
    void reset() noexcept;
    void setParameters (const ChannelStripParams& p) noexcept;
    // numSamples must not exceed the prepared maximum block size.
    void process (double* left, double* right, int numSamples) noexcept
    {
        process (left, right, nullptr, nullptr, numSamples);
    }
    // The same with the host's key input beside it: null when the host supplies none, and
    // keyRight null or equal to keyLeft for a mono key. The gate and the compressor hear it when
    // their externalKey setting asks for it; without a key they hear their own input.
    void process (double* left, double* right, const double* keyLeft, const double* keyRight, int numSamples) noexcept;

    int getLatencySamples() const noexcept { return SafetyLimiter::latencySamples (sampleRate); }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isAsleep() const noexcept { return asleep; }

private:
    struct BlockLevels
    {
        double inPeakL = 0.0, inPeakR = 0.0, outPeakL = 0.0, outPeakR = 0.0;
        double gateGainDb = 0.0, compGainDb = 0.0, limiterGainDb = 0.0;
        double keyPeak = 0.0;
    };

    // What each detector hears in a block; null: the signal it works on.
    struct Detectors
    {
        const double* gateL = nullptr;
        const double* gateR = nullptr;
        const double* compL = nullptr;
        const double* compR = nullptr;
    };

    // Copies the key for the block, non-finite samples as silence; returns whether it is silent.
    bool takeKey (const double* keyLeft, const double* keyRight, int n, BlockLevels& levels) noexcept;
    void runDynamics (double* left, double* right, const Detectors& detectors, int numSamples,
                      BlockLevels& levels) noexcept;
    void runOutputStage (double* left, double* right, int numSamples, BlockLevels& levels) noexcept;
    void runPreLimiter (double* left, double* right, int numSamples) noexcept;
    void runDryMixes (double* left, double* right, int numSamples, BlockLevels& levels) noexcept;
    void publish (const BlockLevels& levels) noexcept;
    void configureStages (const ChannelStripParams& p) noexcept;
    void resetStages() noexcept;
    void jumpToTargets() noexcept;
    // Steps the drive glide n samples along the chunk grid, updating the held drive.
    void advanceDrive (int n) noexcept;
    bool routingPending() const noexcept
    {
        return params.dyn_before_eq != dynBeforeEqActive || params.comp.scInt != scIntActive;
    }

    // A gliding drive is held over chunks of this many samples (about 0.7 ms at 48 kHz) on a
    // grid that runs on across blocks, so the console's curve changes once a chunk and how the
    // host splits its blocks changes nothing.
    static constexpr int driveChunk = 32;
    int drivePhase = 0;     // where the next sample falls in its chunk
    double heldDrive = 0.0; // the drive of the current chunk

    ProcessingPath path = ProcessingPath::scalar;
    ProcessingPath forcedPath = ProcessingPath::scalar;
    bool pathForced = false;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    bool initialised = false;
    bool dynBeforeEqActive = false;
    bool scIntActive = false;
    bool asleep = false;
    std::int64_t silentSamples = 0;

    double inputTargetDb = 0.0, outputTargetDb = 0.0;  // what the two gain targets were computed from
    // Every smoothed control of the chain; targets follow the parameters in configureStages().
    Glide inputGain { 1.0, 1.0 }, outputGain { 1.0, 1.0 };
    Glide driveDb { 0.0, ChannelStripParams {}.drive };
    Ramp polarityGain { 1.0, 1.0 };
    Ramp monoMix, gateMix, compMix, bypassMix, deltaMix, consoleMix;
    Ramp routingFade { 1.0, 1.0 };  // to 0 and back around a change of routing

    EqBandBank eqBank;
    Gate gate;
    TransientShaper transientShaper;
    Compressor compressor;
    ConsoleStage consoleDrive { ConsoleStage::driveBaseK };
    ConsoleStage consoleBus { ConsoleStage::busBaseK };
    SafetyLimiter limiter;
    LevelMatcher levelMatcher;

    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);

    std::vector<double> keyL, keyR;                 // the equalised side-chain
    std::vector<double> outsideKeyL, outsideKeyR;   // the host's key input, made safe
    std::int32_t keyListeners = 0;                  // MeterFeed::KeyListener bits of this block
    // The dry input, latency samples of history first and the block after them: the dry sample
    // delayed by the latency is dryBuf[i] for block sample i.
    std::vector<double> dryBufL, dryBufR;
    double* dryL = nullptr;
    double* dryR = nullptr;
    std::vector<double> detected;  // the transient detector's block, when run ahead
    std::vector<double> matchGains, outputGains, gateGains;

    ChannelStripParams params;
};

} // namespace velmor
