#pragma once

namespace velmor
{

// Which code the engine runs. Each kernel is written once over its sample type (Lanes.h) and each
// path has its table of instantiations (Kernels.h): `scalar` with plain doubles and floats, the
// reference the others are measured against; `sse2` with the stereo pair in one register on the
// x86-64 baseline; `avx2` with four doubles per register for the block kernels and the true-peak
// FIR kernels in 256-bit vectors with fused multiply-adds. The choice is made at prepare time
// (no ifunc: MinGW has none), each stage then holding the table, so tests and benches can force
// any path the CPU runs.
enum class ProcessingPath
{
    scalar,
    sse2,
    avx2
};

// The fastest path this CPU runs.
ProcessingPath bestProcessingPath() noexcept;
bool cpuRuns (ProcessingPath path) noexcept;
const char* processingPathName (ProcessingPath path) noexcept;

// The path to use: the environment's VELMOR_PROCESSING_PATH ("scalar", "sse2" or "avx2") when it
// names one this CPU runs, else the fastest. Read at prepare time, never on the audio thread.
ProcessingPath processingPathFromEnvironment() noexcept;

} // namespace velmor
