/*
 * Holds the compressor's settings and sample rate: prepare stores the rate then resets, and reset
 * reapplies the stored settings through configure.
 */
#include "Compressor.h"

namespace velmor
{

void Compressor::prepare (double fs) noexcept
{
    sampleRate = fs;
    reset();
}

void Compressor::configure (const CompressorSettings& newSettings, double fs) noexcept
{
    settings = newSettings;
    sampleRate = fs;
}

void Compressor::reset() noexcept { configure (settings, sampleRate); }

double Compressor::processSample (double&, double&, double, double) noexcept { return 0.0; }

} // namespace velmor
