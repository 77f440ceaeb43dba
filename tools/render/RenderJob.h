#pragma once

#include "CommandLine.h"
#include "Reporting.h"

#include <atomic>

namespace velmor::render
{

// Renders one input (a file, or the built-in demo when input is empty) in its own plug-in
// instance, as a job on a JobQueue worker: read, render, write safely, measure before and after.
// Failures are reported, never thrown. progress, when given, receives the fraction done.
FileReport renderFile (const Options& options, const juce::File& input, const std::atomic<bool>& cancelled,
                       std::atomic<double>* progress);

} // namespace velmor::render
