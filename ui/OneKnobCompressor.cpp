#include "OneKnobCompressor.h"

#include "BilingualText.h"

#include <cmath>

namespace
{
juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = tree.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

void write (juce::RangedAudioParameter& p, float plainValue)
{
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}
} // namespace

OneKnobCompressor::OneKnobCompressor (juce::AudioProcessorValueTreeState& tree, juce::Slider& k)
    : knob (k),
      threshold (parameter (tree, "comp_thresh")),
      ratio (parameter (tree, "comp_ratio")),
      makeup (parameter (tree, "comp_makeup")),
      compOn (parameter (tree, "comp_on"))
{
    knob.setRange (0.0, 1.0);
    knob.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (100.0 * v)) + " %"; };
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.onDragStart = [this] { dragStarted(); };
    knob.onDragEnd = [this] { dragEnded(); };
    knob.onValueChange = [this] { valueChanged(); };
}

double OneKnobCompressor::positionFor (float on, float thresholdDb) noexcept
{
    return on > 0.5f ? juce::jlimit (0.0, 1.0, (double) thresholdDb / -20.0) : 0.0;
}

void OneKnobCompressor::follow()
{
    if (driving)
        return;
    const double target = positionFor (compOn.convertFrom0to1 (compOn.getValue()),
                                       threshold.convertFrom0to1 (threshold.getValue()));
    if (std::abs (knob.getValue() - target) > 0.0001)
        knob.setValue (target, juce::dontSendNotification);
}

void OneKnobCompressor::dragStarted()
{
    driving = true;
    for (auto* p : { &threshold, &ratio, &makeup, &compOn })
        p->beginChangeGesture();
}

void OneKnobCompressor::dragEnded()
{
    for (auto* p : { &threshold, &ratio, &makeup, &compOn })
        p->endChangeGesture();
    driving = false;
}

void OneKnobCompressor::valueChanged()
{
    // Wheel and keyboard changes write nothing: the next follow() puts the knob back.
    if (! driving && ! knob.isMouseButtonDown())
        return;

    const double k = knob.getValue();
    write (threshold, thresholdFor (k));
    write (ratio, ratioFor (k));
    write (makeup, 1.0f);
    write (compOn, k > 0.0 ? 1.0f : 0.0f);
}

juce::String compressorReadout (float compOn, float ratio, float thresholdDb)
{
    if (compOn < 0.5f)
        return "OFF";
    const auto ratioText = ratio >= 99.5f ? utf8 (u8"∞") : juce::String (ratio, 1);
    return ratioText + utf8 (u8":1  ·  ") + juce::String ((int) std::nearbyint (thresholdDb)) + " dB";
}
