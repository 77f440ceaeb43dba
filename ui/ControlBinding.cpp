/*
 * Keeps a slider or a button and a RangedAudioParameter in step. User moves go to the parameter in
 * plain units through setValueNotifyingHost, bracketed by change gestures. Parameter moves come
 * back through ParameterWatch as parameterMoved, which raises showing while show updates the
 * control, so the control's own synchronous callback does not send the value back. Registration
 * with the watch lasts exactly as long as the binding.
 */
#include "ControlBinding.h"

ControlBinding::ControlBinding (juce::RangedAudioParameter& p, velmor::ParamHandle h, ParameterWatch& w, juce::UndoManager* um)
    : parameter (p), handle (h), watch (w), undoManager (um)
{
    watch.add (handle, *this);
}

ControlBinding::~ControlBinding()
{
    watch.remove (handle, *this);
}

float ControlBinding::currentPlainValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

void ControlBinding::parameterMoved (float plainValue)
{
    // The setter restores the previous showing value when it leaves scope; show sends a
    // synchronous notification, and the listener callbacks check showing to drop that echo.
    const juce::ScopedValueSetter<bool> quiet (showing, true);
    show (plainValue);
}

void ControlBinding::beginGesture()
{
    // With an undo manager, each gesture opens its own transaction, so one drag or one click
    // becomes one undo step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void ControlBinding::setAsPartOfGesture (float plainValue)
{
    // An unchanged normalised value is not resent, so repeated slider callbacks at the same value
    // send the host nothing.
    if (const float normalised = parameter.convertTo0to1 (plainValue); parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ControlBinding::setAsCompleteGesture (float plainValue)
{
    if (const float normalised = parameter.convertTo0to1 (plainValue); parameter.getValue() != normalised)
    {
        // A button click has no drag, so it makes its own begin and end around a single write.
        beginGesture();
        parameter.setValueNotifyingHost (normalised);
        endGesture();
    }
}

void ControlBinding::endGesture()
{
    parameter.endChangeGesture();
}

//==============================================================================
SliderBinding::SliderBinding (juce::RangedAudioParameter& p, velmor::ParamHandle h, ParameterWatch& w, juce::UndoManager* um,
                              juce::Slider& s)
    : ControlBinding (p, h, w, um), slider (s)
{
    // Typed text and the displayed text both go through the parameter's own conversions, kept in
    // plain units so they match the slider's values.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider works in plain values through the parameter's own mapping, with the slider's
    // own start and end (which it may narrow) in place of the parameter's.
    auto range = p.getNormalisableRange();
    // withEnds copies the parameter's range and replaces only its ends, so its mapping functions
    // and skew still apply over whatever ends the slider asks for.
    auto withEnds = [range] (double start, double end) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double normalised) mutable { return (double) withEnds (start, end).convertFrom0to1 ((float) normalised); },
        [withEnds] (double start, double end, double mapped) mutable { return (double) withEnds (start, end).convertTo0to1 ((float) mapped); },
        [withEnds] (double start, double end, double mapped) mutable { return (double) withEnds (start, end).snapToLegalValue ((float) mapped); }
    };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The parameter's current value is shown before the listener is added, so this first setValue
    // is never written back.
    showCurrentValue();
    slider.valueChanged();
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
}

void SliderBinding::show (float plainValue)
{
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! showing)
        setAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ButtonBinding::ButtonBinding (juce::RangedAudioParameter& p, velmor::ParamHandle h, ParameterWatch& w, juce::UndoManager* um,
                              juce::Button& b)
    : ControlBinding (p, h, w, um), button (b)
{
    showCurrentValue();
    button.addListener (this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener (this);
}

void ButtonBinding::show (float plainValue)
{
    // A plain value of 0.5 or more shows as on.
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonBinding::buttonClicked (juce::Button*)
{
    // The new toggle state is written as a whole gesture: on writes 1, off writes 0.
    if (! showing)
        setAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
