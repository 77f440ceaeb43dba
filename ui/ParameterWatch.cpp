/*
 * Polls the normalised value of every parameter on the message thread and hands each change, as a
 * plain value, to the followers of that slot. lastSeen holds the value last handed on for each
 * slot, so only values that differ from it reach followers.
 */
#include "ParameterWatch.h"

#include <algorithm>

ParameterWatch::ParameterWatch (const std::array<juce::RangedAudioParameter*, velmor::allParameters.size()>& params)
    : parameters (params)
{
    // Seeding at construction means the first poll reports only moves made after the watch exists.
    for (size_t slot = 0; slot < parameters.size(); ++slot)
        lastSeen[slot] = parameters[slot]->getValue();
}

void ParameterWatch::add (velmor::ParamHandle handle, Follower& follower)
{
    auto& list = followers[handle.slot()];
    // A newcomer shows the value now; the others already did.
    if (list.empty())
        lastSeen[handle.slot()] = parameters[handle.slot()]->getValue();
    list.push_back (&follower);
}

void ParameterWatch::remove (velmor::ParamHandle handle, Follower& follower)
{
    auto& list = followers[handle.slot()];
    list.erase (std::remove (list.begin(), list.end(), &follower), list.end());
}

void ParameterWatch::poll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (size_t slot = 0; slot < parameters.size(); ++slot)
    {
        const float value = parameters[slot]->getValue();
        // The comparison is exact, so any change in the normalised value is reported, however
        // small.
        if (value == lastSeen[slot])
            continue;
        lastSeen[slot] = value;
        const float plain = parameters[slot]->convertFrom0to1 (value);
        // From the back, so a follower that removes itself while being told skips no other.
        auto& list = followers[slot];
        // The i < size check also covers a follower that removes others besides itself.
        for (size_t i = list.size(); i-- > 0;)
            if (i < list.size())
                list[i]->parameterMoved (plain);
    }
}
