#pragma once

#include "ChannelStripParams.h"

#include <juce_core/juce_core.h>

#include <vector>

// Settings that only the expanded view shows but that still change the sound. The compact
// view lists them on its expand buttons so nothing works unseen.
struct HiddenActivityItem
{
    const char* key;
    const char* english;
    const char* spanish;  // UTF-8
};

// The active items in display order. Whether the enclosing section is on does not matter:
// a compressor MIX below 100 % is listed with the compressor off.
std::vector<const HiddenActivityItem*> findHiddenActivity (const velmor::ChannelStripParams& params);

// What the two expand buttons show for the view currently on screen.
struct ExpandSummary
{
    juce::String barText;   // in the current language
    juce::String tooltip;   // bilingual
    bool expandForm = true;
    bool activityMarker = false;
};

ExpandSummary summariseForView (bool expanded, const velmor::ChannelStripParams& params, bool english);
