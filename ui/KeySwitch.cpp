/*
 * Implements the KEY switch. It binds to its parameter through ParameterAccess and tracks whether
 * the host has connected a key. When the switch is on but no key is connected, it paints a warning
 * look and adds the missing-key note to its tooltip and to its accessible value. A custom
 * accessibility handler reports it as a checkable button whose value is the parameter's text plus
 * that note.
 */
#include "KeySwitch.h"

#include "Palette.h"

namespace
{
// As the framework's own button handler, except for the value: the parameter's text, and why
// the detector does not hear the key while it waits for one.
class KeySwitchHandler final : public juce::AccessibilityHandler
{
public:
    // Press and toggle both trigger a click, so assistive tools act on the switch as a mouse click
    // would; the read-only value interface reads from the switch.
    explicit KeySwitchHandler (KeySwitch& s)
        : juce::AccessibilityHandler (s, juce::AccessibilityRole::button,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, [&s] { s.triggerClick(); })
                                          .addAction (juce::AccessibilityActionType::toggle, [&s] { s.triggerClick(); }),
                                      { std::make_unique<Value> (s) }),
          keySwitch (s)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Always checkable; checked follows the toggle state.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return keySwitch.getToggleState() ? state.withChecked() : state;
    }

    juce::String getTitle() const override
    {
        const auto title = juce::AccessibilityHandler::getTitle();
        // With no title set, the button text is read instead.
        return title.isEmpty() ? keySwitch.getButtonText() : title;
    }

    // Help comes from this switch's own getTooltip, so it includes the missing-key note while the
    // switch waits.
    juce::String getHelp() const override { return keySwitch.getTooltip(); }

private:
    struct Value final : juce::AccessibilityTextValueInterface
    {
        explicit Value (KeySwitch& s) : keySwitch (s) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return keySwitch.accessibleValue(); }
        // Read-only: the value changes only through press or toggle.
        void setValueAsString (const juce::String&) override {}

        KeySwitch& keySwitch;
    };

    KeySwitch& keySwitch;
};
} // namespace

KeySwitch::KeySwitch (ParameterAccess& parameterAccess, velmor::ParamHandle handle, juce::String note)
    : access (parameterAccess), parameter (handle), missingKeyNote (std::move (note))
{
    setComponentID (parameter.id);
    // The binding is owned here and released with the switch.
    binding = access.bind (*this, parameter);
}

void KeySwitch::setKeyConnected (bool connected)
{
    if (connected == keyConnected)
        return;
    // The repaint and the accessibility event happen only when the waiting state flips; connecting
    // or disconnecting a key while the switch is off changes nothing visible.
    const bool wasWaiting = isWaitingForKey();
    keyConnected = connected;
    if (wasWaiting != isWaitingForKey())
    {
        repaint();
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

juce::String KeySwitch::withNote (const juce::String& shown, const char* separator) const
{
    if (! isWaitingForKey())
        return shown;
    // Example: while waiting, a tooltip "X" with separator " " becomes "X " followed by the note
    // in the current language.
    return shown + separator + bilingual::pick (missingKeyNote, LanguageHolder::englishFor (*this));
}

juce::String KeySwitch::getTooltip()
{
    return withNote (BilingualTextButton::getTooltip(), " ");
}

juce::String KeySwitch::accessibleValue()
{
    // The parameter's text is a word without a full stop: a screen reader pauses after it.
    return withNote (access.text (parameter), ". ");
}

void KeySwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! isWaitingForKey())
    {
        BilingualTextButton::paintButton (g, highlighted, down);
        return;
    }

    // Chosen but not heard: the accent only faintly, edged and lettered in the alarm colour.
    auto fill = Palette::track.interpolatedWith (findColour (buttonOnColourId), 0.3f);
    if (down)
        fill = fill.brighter (0.15f);
    else if (highlighted)
        fill = fill.brighter (0.07f);
    const auto area = getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (Palette::alarm);
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
    // The text is drawn in the alarm colour set for the border just before.
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

std::unique_ptr<juce::AccessibilityHandler> KeySwitch::createAccessibilityHandler()
{
    // Replaces the framework's default button handler with the one above.
    return std::make_unique<KeySwitchHandler> (*this);
}
