#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// Tells the editor's controls of parameter changes by polling on the message thread, never by
// listening: a listener on a parameter runs on whichever thread sets it, and a host sets them
// on the audio thread, where nothing may post, lock or allocate on the editor's behalf.
class ParameterWatch
{
public:
    struct Follower
    {
        virtual ~Follower() = default;
        // The parameter's plain value moved since the last poll.
        virtual void parameterMoved (float plainValue) = 0;
    };

    explicit ParameterWatch (const std::array<juce::RangedAudioParameter*, velmor::allParameters.size()>&);

    void add (velmor::ParamHandle, Follower&);
    void remove (velmor::ParamHandle, Follower&);

    // Message thread: compares every followed parameter with the value last handed on.
    void poll();

private:
    const std::array<juce::RangedAudioParameter*, velmor::allParameters.size()>& parameters;
    std::array<std::vector<Follower*>, velmor::allParameters.size()> followers;
    std::array<float, velmor::allParameters.size()> lastSeen {};

    JUCE_DECLARE_NON_COPYABLE (ParameterWatch)
};
