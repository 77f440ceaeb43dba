/*
 * Runs the COMP knob in both directions. While the user drags, valueChanged turns k into
 * threshold, ratio, makeup and switch values. Otherwise follow() moves the knob to positionFor the
 * host values. The driving flag, true between dragStarted and dragEnded, keeps follow() from
 * fighting the drag, and gestures on all four parameters enclose the drag.
 */
#include "OneKnobCompressor.h"

#include "BilingualText.h"

#include <cmath>

namespace
{
namespace param = velmor::param;

// What the knob drives, in the order its gestures begin.
constexpr velmor::ParamHandle driven[] { param::comp_thresh, param::comp_ratio, param::comp_makeup, param::comp_on };
} // namespace

OneKnobCompressor::OneKnobCompressor (ParameterAccess& parameterAccess, juce::Slider& k)
    : access (parameterAccess), knob (k)
{
    knob.setRange (0.0, 1.0);
    knob.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (100.0 * v)) + " %"; };
    // Double-click returns the knob to 0, its off position.
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.onDragStart = [this] { dragStarted(); };
    knob.onDragEnd = [this] { dragEnded(); };
    knob.onValueChange = [this] { valueChanged(); };
}

double OneKnobCompressor::positionFor (float on, float thresholdDb) noexcept
{
    // With the switch on, -10 dB gives 0.5 and -30 dB clamps to 1; with the switch off, k is 0
    // whatever the threshold.
    return on > 0.5f ? juce::jlimit (0.0, 1.0, (double) thresholdDb / -20.0) : 0.0;
}

void OneKnobCompressor::follow()
{
    if (driving)
        return;
    const double target = positionFor (access.hostValue (param::comp_on), access.hostValue (param::comp_thresh));
    // The small tolerance skips the setValue when the knob already sits at the target, up to
    // rounding.
    if (std::abs (knob.getValue() - target) > 0.0001)
        knob.setValue (target, juce::dontSendNotification);
}

void OneKnobCompressor::dragStarted()
{
    driving = true;
    for (const auto& p : driven)
        access.beginGesture (p);
}

void OneKnobCompressor::dragEnded()
{
    for (const auto& p : driven)
        access.endGesture (p);
    driving = false;
}

void OneKnobCompressor::valueChanged()
{
    // Wheel and keyboard changes write nothing: the next follow() puts the knob back.
    if (! driving && ! knob.isMouseButtonDown())
        return;

    const double k = knob.getValue();
    access.set (param::comp_thresh, thresholdFor (k));
    access.set (param::comp_ratio, ratioFor (k));
    access.set (param::comp_makeup, 1.0f);
    // At k = 0.5 the knob writes -10 dB, ratio 2.75, makeup 1 and switch on; only k = 0 turns the
    // compressor off.
    access.set (param::comp_on, k > 0.0 ? 1.0f : 0.0f);
}

juce::String compressorReadout (float compOn, float ratio, float thresholdDb)
{
    if (compOn < 0.5f)
        return "OFF";
    // Ratios from 99.5 up show as the infinity sign; lower ones show one decimal, and a threshold
    // of -9.6 dB rounds to -10.
    const auto ratioText = ratio >= 99.5f ? utf8 (u8"∞") : juce::String (ratio, 1);
    return ratioText + utf8 (u8":1  ·  ") + juce::String ((int) std::nearbyint (thresholdDb)) + " dB";
}
