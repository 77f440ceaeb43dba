#pragma once

#include "kernels/Kernels.h"

namespace velmor
{

// What every stage is prepared with. Each stage has the same three calls:
//   prepare (spec)       derives what depends on the rate or the path and sizes its buffers (may
//                        allocate);
//   configure (settings) takes the next block's settings, where the stage has settings of its own
//                        (the others take what they need with each block); cheap, derives only
//                        what changed;
//   reset()              clears the signal state and lands smoothed values on the settings
//                        configured last.
// A stage is usable once prepared and reset; configure() may come at any time after that.
struct PrepareSpec
{
    double sampleRate = 48000.0;
    int maxBlock = 512;
    ProcessingPath path = ProcessingPath::scalar;
    // The path's kernels, taken once here; stages keep the pointer.
    const Kernels* kernels = &kernelsFor (path);
};

} // namespace velmor
