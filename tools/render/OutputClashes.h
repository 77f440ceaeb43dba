#pragma once

#include "CommandLine.h"

#include <vector>

namespace velmor::render
{

// Inputs of one run whose output file another input already claims (a.wav and a.aiff both
// become a-velmor.wav; two folders hold a kick.wav; a file given twice). The first input keeps
// the name; each later one gets the one-line error its job reports instead of rendering, so
// that no render silently replaces another's output. One entry per input, empty where it is
// free to render; inputs that cannot be opened are left to their jobs to report.
std::vector<juce::String> findOutputClashes (const Options& options, const std::vector<juce::File>& inputs);

} // namespace velmor::render
