/*
 * Finds the inputs whose output path an earlier input in the same list already claims. Each input
 * that opens has its output spec worked out as a render would, and the target path, lowercased
 * where the file system ignores case, is looked up in a map that keeps the first claimant. The
 * result lines up with inputs by index.
 */
#include "OutputClashes.h"

#include "AudioReading.h"

#include <map>

namespace velmor::render
{

std::vector<juce::String> findOutputClashes (const Options& options, const std::vector<juce::File>& inputs)
{
    std::vector<juce::String> clashes (inputs.size());
    std::map<juce::String, juce::String> claimedBy;  // output path (as the file system compares it) -> input
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs[i];
        // The empty file stands for the built-in demo and claims no name.
        if (input == juce::File())
            continue;
        juce::String error;
        const auto opened = openInput (input, error);
        // Inputs that fail to open or to get an output are skipped here and their error is
        // dropped; their own job reports it.
        if (! opened)
            continue;
        const auto spec = outputFor (options, input, opened->format, error);
        if (! spec)
            continue;

        auto key = spec->target.getFullPathName();
        // On a case-insensitive system "A-velmor.wav" and "a-velmor.wav" are the same key.
        if (! juce::File::areFileNamesCaseSensitive())
            key = key.toLowerCase();
        // emplace keeps the first input's claim; on a repeat, claim points at that earlier entry
        // for the message.
        const auto [claim, isNew] = claimedBy.emplace (key, input.getFullPathName());
        if (! isNew)
            clashes[i] = "its output " + spec->target.getFullPathName() + " is already the output of " + claim->second
                         + " (render it separately or to another folder)";
    }
    return clashes;
}

} // namespace velmor::render
