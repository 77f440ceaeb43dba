// A fixed amount of engine work for callgrind to count: one scenario, one block size, a given
// number of seconds. Only measuredRun() is counted (callgrind --toggle-collect, see
// scripts/bench.sh), so the signal, the set-up and the settling second are left out.
//
//     velmor-engine-run defaults|allon|silence|hot BLOCK SECONDS [output|drive|lmf_freq|comp_thresh]
//
// "hot" is the defaults on pink noise peaking at −1 dBFS, where the limiter's detectors never rest.
// A parameter named last is automated: swept around its value in the scenario, a new value before
// every block, as the host bench plays it.

#include "BenchScenarios.h"
#include "BenchSignal.h"
#include "ChannelStripEngine.h"
#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velmor::bench
{
using Automation = std::function<void (int block, ChannelStripParams&)>;

double runBlocks (ChannelStripEngine& engine, ChannelStripParams params, const StereoSignal* signal, int blockSize,
                  int totalSamples, std::vector<double>& left, std::vector<double>& right, const Automation& automate)
{
    double sum = 0.0;
    int pos = 0;
    for (int done = 0, block = 0; done < totalSamples; done += blockSize, ++block)
    {
        if (automate)
            automate (block, params);
        if (signal != nullptr)
        {
            if (pos + blockSize > signal->size())
                pos = 0;
            std::copy_n (signal->left.begin() + pos, blockSize, left.begin());
            std::copy_n (signal->right.begin() + pos, blockSize, right.begin());
            pos += blockSize;
        }
        else
        {
            std::fill (left.begin(), left.end(), 0.0);
            std::fill (right.begin(), right.end(), 0.0);
        }
        engine.setParameters (params);
        engine.process (left.data(), right.data(), blockSize);
        sum += left[0] + right[(size_t) blockSize - 1];
    }
    return sum;
}

// The only counted call. Not inlined, so callgrind's --toggle-collect finds it.
__attribute__ ((noinline)) double measuredRun (ChannelStripEngine& engine, const ChannelStripParams& params,
                                                const StereoSignal* signal, int blockSize, int totalSamples,
                                                std::vector<double>& left, std::vector<double>& right,
                                                const Automation& automate)
{
    return runBlocks (engine, params, signal, blockSize, totalSamples, left, right, automate);
}

// A sweep a tenth of the parameter's range wide each way over 100 blocks.
Automation automationFor (const std::string& id, const ChannelStripParams& base)
{
    const auto sweep = [] (int block) { return std::sin (6.283185307179586 * block / 100.0); };
    if (id == "output")
        return [base, sweep] (int block, ChannelStripParams& p) { p.output = base.output + 4.8 * sweep (block); };
    if (id == "drive")
        return [base, sweep] (int block, ChannelStripParams& p) { p.drive = base.drive + 3.6 * sweep (block); };
    if (id == "lmf_freq")
        return [base, sweep] (int block, ChannelStripParams& p) { p.eq.lmf_freq = base.eq.lmf_freq * std::pow (2.0, 0.5 * sweep (block)); };
    if (id == "comp_thresh")
        return [base, sweep] (int block, ChannelStripParams& p) { p.comp.thresholdDb = base.comp.thresholdDb - 5.0 + 5.0 * sweep (block); };
    return {};
}
} // namespace velmor::bench

int main (int argc, char** argv)
{
    using namespace velmor;
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: %s defaults|allon|silence|hot BLOCK SECONDS [output|drive|lmf_freq|comp_thresh]\n", argv[0]);
        return 2;
    }

    const std::string scenario = argv[1];
    const int blockSize = std::atoi (argv[2]);
    const double seconds = std::atof (argv[3]);
    if ((scenario != "defaults" && scenario != "allon" && scenario != "silence" && scenario != "hot") || blockSize < 1 || blockSize > 8192 || seconds <= 0.0)
    {
        std::fprintf (stderr, "bad arguments\n");
        return 2;
    }

    bench::flushDenormals();
    constexpr double sampleRate = 48000.0;
    const auto params = scenario == "allon" ? bench::allOnSettings() : bench::defaultSettings();
    const auto automate = argc == 5 ? bench::automationFor (argv[4], params) : bench::Automation {};
    if (argc == 5 && ! automate)
    {
        std::fprintf (stderr, "bad arguments\n");
        return 2;
    }
    const auto signal = scenario == "hot" ? bench::makePinkNoise (sampleRate, 4.0, bench::hotPeak)
                                          : bench::makeProgramme (sampleRate, 4.0);

    ChannelStripEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.setParameters (params);
    engine.reset();
    std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);

    // Settling second (and, for silence, the sleep second after some sound).
    bench::runBlocks (engine, params, &signal, blockSize, (int) sampleRate, left, right, automate);
    if (scenario == "silence")
        bench::runBlocks (engine, params, nullptr, blockSize, 2 * (int) sampleRate, left, right, automate);

    // Rounded to whole blocks.
    const int total = std::max (1, (int) (seconds * sampleRate) / blockSize) * blockSize;
    const double checksum = bench::measuredRun (engine, params, scenario == "silence" ? nullptr : &signal,
                                                blockSize, total, left, right, automate);
    std::printf ("%s block %d samples %d checksum %.17g asleep %d\n", scenario.c_str(), blockSize, total,
                 checksum, engine.isAsleep() ? 1 : 0);
    return 0;
}
