/*
 * Builds the shared global controls once and wires their clicks to the parameter access, the view
 * state and the callbacks the editor sets. refresh() then keeps their texts, colours and enabled
 * states in step with the session, changing only what differs. showHiddenActivity copies one
 * summary of unseen settings into both expand buttons. The ControlBar helpers and the free
 * functions at the end do the reparenting, the row cutting and the change-only updates for both
 * bars.
 */
#include "GlobalControls.h"

#include "BilingualText.h"
#include "HiddenActivity.h"
#include "Palette.h"

namespace
{
// Appended to the preset name in refresh(), so the button reads as a drop-down.
const juce::String presetArrow = juce::String::fromUTF8 (u8"  ▾");

// The component ID is the key that titleFor looks up for accessible titles; an empty tooltip
// leaves the button's tooltip untouched.
void identify (juce::Button& button, const juce::String& id, const juce::String& tooltip)
{
    button.setComponentID (id);
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
}
} // namespace

GlobalControls::GlobalControls (ParameterAccess& parameterAccess, velmor::ViewState& viewState)
    : access (parameterAccess), view (viewState)
{
    using bilingual::make;

    identify (title, "title", make ("Acerca de Velmor", "About Velmor"));
    title.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // setUpSwitch gives each switch its parameter's ID as component ID, so the accessible-title
    // table, which is keyed by parameter IDs, covers these switches too.
    setUpSwitch (bypass, velmor::param::bypass, "BYPASS", Palette::alarm,
                 make (u8"Deja pasar la señal sin procesar. La latencia se mantiene, así que puedes comparar sin saltos.",
                       "Passes the signal unprocessed. Latency is kept, so you can compare without jumps."));
    setUpSwitch (levelMatch, velmor::param::level_match, "LEVEL MATCH", Palette::ink,
                 make (u8"Conserva el nivel percibido: compensa sola la sonoridad que añade o quita Velmor. Comparas el carácter, no el volumen.",
                       "Preserves perceived level: automatically compensates the loudness Velmor adds or removes. You compare character, not volume."));
    setUpSwitch (delta, velmor::param::delta, "DELTA", Palette::alarm,
                 make (u8"Escucha solo lo que Velmor cambia (salida menos entrada). No lo dejes puesto al exportar.",
                       "Listen only to what Velmor changes (output minus input). Do not leave it on when exporting."));
    setUpSwitch (safety, velmor::param::guard, "SAFETY", Palette::ink,
                 make (u8"Limitador de seguridad: un techo fijo a 0 dB al final de todo. Encendido no hace nada mientras no te pases.",
                       "Safety limiter: a fixed 0 dB ceiling at the very end. While on, it does nothing unless you go over."));

    identify (presets, "presets", make ("Presets: los tuyos, guardar y volver a los valores de inicio.",
                                        "Presets: your own, save, and back to the default settings."));
    presets.setColour (juce::TextButton::textColourOffId, Palette::ink);
    presets.setColour (juce::TextButton::textColourOnId, Palette::ink);
    identify (undo, "undo", make ("Deshacer (Ctrl+Z).", "Undo (Ctrl+Z)."));
    undo.setButtonText ("UNDO");
    identify (redo, "redo", make ("Rehacer (Ctrl+Y).", "Redo (Ctrl+Y)."));
    redo.setButtonText ("REDO");
    const auto abTip = make ("Compara dos ajustes completos del plugin: A y B.", "Compare two complete plugin settings: A and B.");
    identify (slotA, "slot_a", abTip);
    slotA.setButtonText ("A");
    identify (slotB, "slot_b", abTip);
    slotB.setButtonText ("B");
    identify (copy, "copy", make ("Copia el ajuste actual al otro.", "Copy the current setting to the other one."));
    identify (language, "language", make (u8"Idioma: español / inglés.", "Language: Spanish / English."));
    identify (tips, "tips", make ("Enciende o apaga estas ayudas.", "Turn these hints on or off."));
    tips.setButtonText ("?");
    tips.setClickingTogglesState (true);
    // Starts from the stored view state without notification, so construction fires no click and
    // no onTipsChanged.
    tips.setToggleState (view.tipsEnabled(), juce::dontSendNotification);
    identify (expandIcon, "expand_icon", {});
    identify (expandBar, "expand_bar", {});

    undo.onClick = [this] { access.undo(); };
    redo.onClick = [this] { access.redo(); };
    // Slot 0 is A and slot 1 is B, matching the currentSlot() test in refresh().
    slotA.onClick = [this] { access.selectSlot (0); };
    slotB.onClick = [this] { access.selectSlot (1); };
    copy.onClick = [this] { access.getSession().copyToOtherSlot(); };
    language.onClick = [this]
    {
        // The view state flips first, so onLanguageChanged already sees the new language.
        view.setEnglish (! view.isEnglish());
        if (onLanguageChanged)
            onLanguageChanged();
    };
    tips.onClick = [this]
    {
        // With clicking-toggles-state on, the button has flipped its toggle before onClick runs,
        // so this is the new state.
        const bool on = tips.getToggleState();
        view.setTipsEnabled (on);
        if (onTipsChanged)
            onTipsChanged (on);
    };
    // Both expand buttons share one handler; which view comes next is left to onToggleView.
    for (auto* button : { &expandIcon, &expandBar })
        button->onClick = [this]
        {
            if (onToggleView)
                onToggleView();
        };
}

GlobalControls::~GlobalControls() = default;

// attach ties the toggle to its parameter through the access; the on colour fills the button while
// the toggle is on.
void GlobalControls::setUpSwitch (AttachedToggle& toggle, velmor::ParamHandle parameter, const juce::String& text,
                                  juce::Colour onColour, const juce::String& tooltip)
{
    toggle.button.setButtonText (text);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, onColour);
    toggle.attach (access, parameter);
    identify (toggle.button, parameter.id, tooltip);
}

void GlobalControls::refresh()
{
    const auto name = access.getSession().presetName();
    // An empty preset name is shown as "Init".
    setTextIfChanged (presets, (name.isEmpty() ? juce::String ("Init") : name) + presetArrow);

    // Label and colour follow the toggle that the attachment keeps in step with the guard
    // parameter; off reads "SAFETY OFF" in the alarm colour.
    const bool guardOn = safety.button.getToggleState();
    setTextIfChanged (safety.button, guardOn ? "SAFETY" : "SAFETY OFF");
    setColourIfChanged (safety.button, juce::TextButton::textColourOffId, guardOn ? Palette::muted : Palette::alarm);

    // Any slot other than 0 counts as B; the copy label names the direction from the current slot
    // to the other.
    const bool aCurrent = access.getSession().currentSlot() == 0;
    setColourIfChanged (slotA, juce::TextButton::textColourOffId, aCurrent ? Palette::ink : Palette::muted);
    setColourIfChanged (slotB, juce::TextButton::textColourOffId, aCurrent ? Palette::muted : Palette::ink);
    setTextIfChanged (copy, aCurrent ? "A > B" : "B > A");

    // A parameter moved by the host reaches the tree (and the history) only when its edits are
    // flushed, which asking does.
    bool moved = history.takeMoved();
    // The counter is compared, not summed, so any difference, including a wrap of the 32-bit
    // count, counts as a move.
    if (const auto changes = access.getSession().changeCount(); changes != seenParameterChanges)
    {
        seenParameterChanges = changes;
        moved = true;
    }
    // Without a move the enabled states stay as they were, and the session is not asked.
    if (moved)
    {
        undo.setEnabled (access.getSession().canUndo());
        redo.setEnabled (access.getSession().canRedo());
    }

    setTextIfChanged (language, view.isEnglish() ? "EN" : "ES");
}

void GlobalControls::showHiddenActivity (bool expanded, const velmor::ChannelStripParams& params)
{
    const auto summary = summariseForView (expanded, params, view.isEnglish());

    setTextIfChanged (expandBar, summary.barText);
    // Both buttons get the same form and marker, so the compact icon and the bar never disagree.
    for (auto* button : { &expandIcon, &expandBar })
    {
        button->setExpandForm (summary.expandForm);
        button->setActivityMarker (summary.activityMarker);
    }
    // An unchanged tooltip sets nothing on either button.
    if (summary.tooltip != expandTooltip)
    {
        expandTooltip = summary.tooltip;
        expandIcon.setTooltip (expandTooltip);
        expandBar.setTooltip (expandTooltip);
    }
}

//==============================================================================
void ControlBar::adopt (std::initializer_list<juce::Component*> controls)
{
    // Controls already under this bar are skipped; adding one that has another parent removes it
    // from that parent first, which is how controls pass between header and footer.
    for (auto* c : controls)
        if (c->getParentComponent() != this)
            addAndMakeVisible (c);
}

// Example: a row from x 0, 100 wide, and takeFromRow (row, 30, 6, false) returns x 0 to 30 and
// leaves the row at x 36, 64 wide. A negative width becomes 0, and a width wider than the row is
// clamped to it.
juce::Rectangle<int> takeFromRow (juce::Rectangle<int>& row, int width, int gapAfter, bool fromRight)
{
    auto r = fromRight ? row.removeFromRight (std::max (0, width)) : row.removeFromLeft (std::max (0, width));
    if (fromRight)
        row.removeFromRight (gapAfter);
    else
        row.removeFromLeft (gapAfter);
    return r;
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void setColourIfChanged (juce::Component& c, int colourId, juce::Colour colour)
{
    // findColour also returns colours inherited from the look and feel, so a colour equal to the
    // inherited one is left unset; the repaint makes a new colour show.
    if (c.findColour (colourId) != colour)
    {
        c.setColour (colourId, colour);
        c.repaint();
    }
}
