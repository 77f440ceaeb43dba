/*
 * Implements the spectrum-mode switch drawn over the EQ curve. setMode stores the mode and the
 * language and retitles the button. paintButton draws a small spectrum glyph whenever isDrawn
 * allows it. hitTest yields to the EQ view's handles. A right-click opens a tilt menu whose choice
 * is reported through onTiltChosen, while a left click goes to juce::Button's own handling.
 */
#include "SpectrumButton.h"

#include "EqCurveView.h"
#include "state/StateTree.h"
#include "ui/Palette.h"

SpectrumButton::SpectrumButton() : BilingualControl<juce::Button> ({})
{
    setComponentID ("spectrum");
    setTooltip (bilingual::make (
        u8"Espectro detrás de la curva: un clic pasa de apagado a la salida (Post) y a la entrada tenue con la salida marcada (Pre + Post). Clic derecho: la inclinación (con 3 dB/oct el ruido rosa se ve plano).",
        "Spectrum behind the curve: a click goes from off to the output (Post) and to the input faint with the output strong (Pre + Post). Right-click: the tilt (at 3 dB/oct pink noise draws flat)."));
    // The title is still empty here, so setMode's early return is skipped and the first title gets
    // set even though mode and language may already match the field defaults.
    setMode (velmor::state::spectrumOff, true);
}

juce::String SpectrumButton::titleFor (int m, bool inEnglish)
{
    using namespace velmor::state;
    // Any value other than Post or Pre + Post reads as off.
    if (m == spectrumPost)
        return inEnglish ? "Spectrum of the output" : "Espectro de la salida";
    if (m == spectrumPrePost)
        return inEnglish ? "Spectrum of the input and the output" : "Espectro de la entrada y la salida";
    return inEnglish ? "Spectrum off" : "Espectro apagado";
}

void SpectrumButton::setMode (int newMode, bool inEnglish)
{
    if (newMode == mode && inEnglish == english && getTitle().isNotEmpty())
        return;
    mode = newMode;
    english = inEnglish;
    setTitle (titleFor (mode, english));
    repaint();
}

bool SpectrumButton::isDrawn()
{
    const auto* parent = getParentComponent();
    // While off, the button is still drawn when hovered, when focused, or when the pointer is
    // anywhere over the parent or its children, since isMouseOver(true) includes children.
    return mode != velmor::state::spectrumOff || isMouseOver() || hasKeyboardFocus (false)
        || (parent != nullptr && parent->isMouseOver (true));
}

void SpectrumButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Only the painting is skipped; hitTest still accepts the click, so an undrawn button can
    // still be pressed.
    if (! isDrawn())
        return;

    const auto bounds = getLocalBounds().toFloat();
    auto background = Palette::deep.withAlpha (0.75f);
    if (down)
        background = background.brighter (0.2f);
    else if (highlighted)
        background = background.brighter (0.1f);
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 2.5f);
    // The border is brighter track grey when off and half-transparent steel when on.
    g.setColour (mode == velmor::state::spectrumOff ? Palette::track.brighter (0.3f) : Palette::steel.withAlpha (0.6f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.5f, 1.0f);

    // A little spectrum: two of them for Pre + Post, the input lower and fainter.
    const auto glyph = bounds.reduced (3.0f, 2.5f);
    // Builds a polyline through eight fixed heights spread across the glyph. lift moves every
    // height down when positive and up when negative, clamped to the glyph, so a lift of 0.15 on
    // the 0.85 point gives 1.0, the glyph's bottom.
    const auto trace = [&glyph] (float lift)
    {
        static constexpr float shape[] { 0.55f, 0.2f, 0.45f, 0.1f, 0.35f, 0.6f, 0.5f, 0.85f };
        juce::Path p;
        const int n = (int) std::size (shape);
        for (int i = 0; i < n; ++i)
        {
            const float x = glyph.getX() + glyph.getWidth() * (float) i / (float) (n - 1);
            const float y = glyph.getY() + glyph.getHeight() * juce::jlimit (0.0f, 1.0f, shape[i] + lift);
            if (i == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }
        return p;
    };
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (mode == velmor::state::spectrumPrePost)
    {
        g.setColour (Palette::muted);
        g.strokePath (trace (0.15f), stroke);
    }
    g.setColour (mode == velmor::state::spectrumOff ? Palette::muted : Palette::steel);
    // In Pre + Post the output trace is raised by 0.15 while the input trace is lowered by 0.15,
    // leaving them 0.3 of the glyph height apart.
    g.strokePath (trace (mode == velmor::state::spectrumPrePost ? -0.15f : 0.0f), stroke);
}

bool SpectrumButton::hitTest (int x, int y)
{
    // The local point is moved into the parent's coordinates by adding the button's position. If
    // the EQ view finds a handle there, the click falls through to the handle.
    if (auto* view = dynamic_cast<EqCurveView*> (getParentComponent()))
        if (view->handleAt (getBounds().getPosition().toFloat() + juce::Point<float> ((float) x, (float) y)) >= 0)
            return false;
    return true;
}

void SpectrumButton::mouseDown (const juce::MouseEvent& e)
{
    // The popup-menu modifier opens the tilt menu instead of pressing the button.
    if (e.mods.isPopupMenu())
    {
        showTiltMenu();
        return;
    }
    juce::Button::mouseDown (e);
}

void SpectrumButton::showTiltMenu()
{
    struct Choice
    {
        double tilt;
        const char* english;
        const char* spanish;
    };
    static constexpr Choice choices[] {
        { 0.0, "Tilt 0 dB/oct (white noise flat)", u8"Inclinación 0 dB/oct (ruido blanco plano)" },
        { 3.0, "Tilt 3 dB/oct (pink noise flat)", u8"Inclinación 3 dB/oct (ruido rosa plano)" },
        { 4.5, "Tilt 4.5 dB/oct", u8"Inclinación 4,5 dB/oct" },
    };
    // Without a currentTilt callback, the state's default tilt decides which item gets ticked. The
    // comparison is exact, so only a tilt equal to a listed value ticks anything.
    const double now = currentTilt ? currentTilt() : velmor::state::defaultSpectrumTilt;
    juce::PopupMenu menu;
    // Item ids are the index plus one because PopupMenu reports 0 when the menu is dismissed.
    for (size_t i = 0; i < std::size (choices); ++i)
        menu.addItem ((int) i + 1, juce::String::fromUTF8 (english ? choices[i].english : choices[i].spanish), true,
                      choices[i].tilt == now);
    // The menu outlives this call. The SafePointer becomes null if the button is deleted first,
    // and the callback then does nothing.
    juce::Component::SafePointer<SpectrumButton> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int chosen)
    {
        // choices is static, so it is still readable when this callback runs after showTiltMenu
        // has returned.
        if (safe != nullptr && chosen > 0 && safe->onTiltChosen)
            safe->onTiltChosen (choices[(size_t) chosen - 1].tilt);
    });
}
