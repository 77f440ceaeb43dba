/*
 * Gives the editor's controls keyboard and screen-reader access. titleFor and applyTitles set
 * bilingual accessible titles by component ID. ControlKeys turns the arrow, page, Home and End
 * keys into knob moves and Space and Return into clicks, calling beforeEdit before each change it
 * makes. ReadingOrderTraverser orders focusable, visible, enabled sliders and buttons by region,
 * then by row, then from left to right. focusedControlIn reports the focused control only while it
 * and every parent below the root are visible and enabled.
 */
#include "KeyboardAccess.h"

#include "params/ParameterTable.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace velmor::access
{

namespace
{
    namespace param = velmor::param;

    struct Title
    {
        const char* english;
        const char* spanish;
    };

    // Built on the first call as a function-local static. Keys are component IDs: parameter IDs
    // for parameter controls and fixed strings for the rest. The texts are UTF-8 and are converted
    // in titleFor.
    const std::map<juce::String, Title>& titles()
    {
        static const std::map<juce::String, Title> table {
            { param::input.id, { "Input gain", "Ganancia de entrada" } },
            { param::output.id, { "Output gain", "Ganancia de salida" } },
            { param::polarity.id, { "Polarity invert", "Inversión de polaridad" } },
            { param::mono.id, { "Mono", "Mono" } },
            { param::console.id, { "Console saturation", "Saturación de consola" } },
            { param::drive.id, { "Console drive", "Saturación de la consola" } },
            { param::hpf.id, { "High-pass filter", "Filtro paso alto" } },
            { param::lpf.id, { "Low-pass filter", "Filtro paso bajo" } },
            { param::lf_gain.id, { "LF gain", "Ganancia LF" } },
            { param::lf_freq.id, { "LF frequency", "Frecuencia LF" } },
            { param::lf_bell.id, { "LF bell", "Campana LF" } },
            { param::lmf_gain.id, { "LMF gain", "Ganancia LMF" } },
            { param::lmf_freq.id, { "LMF frequency", "Frecuencia LMF" } },
            { param::lmf_q.id, { "LMF Q", "Q LMF" } },
            { param::lmf_div3.id, { "LMF frequency divided by 3", "Frecuencia LMF dividida por 3" } },
            { param::hmf_gain.id, { "HMF gain", "Ganancia HMF" } },
            { param::hmf_freq.id, { "HMF frequency", "Frecuencia HMF" } },
            { param::hmf_q.id, { "HMF Q", "Q HMF" } },
            { param::hmf_mul3.id, { "HMF frequency times 3", "Frecuencia HMF por 3" } },
            { param::hf_gain.id, { "HF gain", "Ganancia HF" } },
            { param::hf_freq.id, { "HF frequency", "Frecuencia HF" } },
            { param::hf_bell.id, { "HF bell", "Campana HF" } },
            { param::eq_on.id, { "EQ on", "EQ encendido" } },
            { param::dyn_before_eq.id, { "Dynamics before EQ", "Dinámica antes del EQ" } },
            { param::sc_int.id, { "EQ in the compressor side-chain", "EQ en la cadena lateral del compresor" } },
            { param::gate_on.id, { "Gate on", "Puerta encendida" } },
            { param::gate_thresh.id, { "Gate threshold", "Umbral de la puerta" } },
            { param::gate_range.id, { "Gate range", "Rango de la puerta" } },
            { param::gate_release.id, { "Gate release", "Liberación de la puerta" } },
            { param::gate_hyst.id, { "Gate hysteresis", "Histéresis de la puerta" } },
            { param::gate_fast.id, { "Fast gate attack", "Ataque rápido de la puerta" } },
            { param::gate_key.id, { "Gate Key", "Key de la puerta" } },
            { param::tr_attack.id, { "Transient attack", "Ataque de los transitorios" } },
            { param::tr_sustain.id, { "Transient sustain", "Sustain de los transitorios" } },
            { "shape_sharp", { "Hit shape sharp", "Forma del golpe aguda" } },
            { "shape_natural", { "Hit shape natural", "Forma del golpe natural" } },
            { "shape_round", { "Hit shape round", "Forma del golpe redonda" } },
            { "focus_full", { "Transient focus full", "Foco de transitorios completo" } },
            { "focus_low", { "Transient focus low", "Foco de transitorios graves" } },
            { "focus_mid", { "Transient focus mid", "Foco de transitorios medios" } },
            { "focus_high", { "Transient focus high", "Foco de transitorios agudos" } },
            { "comp", { "One-knob compressor", "Compresor de una perilla" } },
            { param::comp_on.id, { "Compressor on", "Compresor encendido" } },
            { param::comp_channel.id, { "Feed-forward compressor", "Compresor feed-forward" } },
            { param::comp_ratio.id, { "Compressor ratio", "Ratio del compresor" } },
            { param::comp_thresh.id, { "Compressor threshold", "Umbral del compresor" } },
            { param::comp_release.id, { "Compressor release", "Liberación del compresor" } },
            { param::comp_auto.id, { "Compressor auto release", "Liberación automática del compresor" } },
            { param::comp_slow.id, { "Compressor slow attack", "Ataque lento del compresor" } },
            { param::comp_mix.id, { "Compressor mix", "Mezcla del compresor" } },
            { param::comp_link.id, { "Compressor stereo link", "Enlace estéreo del compresor" } },
            { param::comp_hpsc.id, { "Compressor side-chain high-pass", "Paso alto de la cadena lateral" } },
            { param::comp_key.id, { "Comp Key", "Key del compresor" } },
            { param::comp_makeup.id, { "Compressor auto makeup", "Compensación automática del compresor" } },
            { param::bypass.id, { "Bypass", "Bypass" } },
            { param::level_match.id, { "Level match", "Igualar nivel" } },
            { param::delta.id, { "Delta, output minus input", "Delta, salida menos entrada" } },
            { param::guard.id, { "Safety limiter", "Limitador de seguridad" } },
            { "title", { "About Velmor", "Acerca de Velmor" } },
            { "presets", { "Presets", "Presets" } },
            { "undo", { "Undo", "Deshacer" } },
            { "redo", { "Redo", "Rehacer" } },
            { "slot_a", { "Setting A", "Ajuste A" } },
            { "slot_b", { "Setting B", "Ajuste B" } },
            { "copy", { "Copy to the other setting", "Copiar al otro ajuste" } },
            { "language", { "Language", "Idioma" } },
            { "tips", { "Tooltips", "Ayudas" } },
            { "tab_gate", { "Visor gate", "Visor puerta" } },
            { "tab_comp", { "Visor compressor", "Visor compresor" } },
            { "tab_eq", { "Visor EQ", "Visor EQ" } },
            { "eq_view", { "EQ curve", "Curva del EQ" } },
            { "meters", { "Meters", "Medidores" } },
            { "led_column", { "Gain reduction", "Reducción de ganancia" } },
            { "visor", { "Visor", "Visor" } },
        };
        return table;
    }

    bool isControl (const juce::Component& c)
    {
        // Only sliders and buttons count as controls, both for the focus order and for
        // focusedControlIn.
        return dynamic_cast<const juce::Slider*> (&c) != nullptr || dynamic_cast<const juce::Button*> (&c) != nullptr;
    }

    bool isShowing (const juce::Component& c, const juce::Component& root)
    {
        // Walks up to the root but not through it; a component outside the root has its whole
        // parent chain checked, and it passes only if every ancestor is visible and enabled.
        for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
            if (! p->isVisible() || ! p->isEnabled())
                return false;
        return true;
    }
} // namespace

juce::String titleFor (const juce::String& componentId, bool english)
{
    const auto found = titles().find (componentId);
    // Unknown IDs, including the empty ID, give an empty title, which applyTitles ignores.
    if (found == titles().end())
        return {};
    return juce::String::fromUTF8 (english ? found->second.english : found->second.spanish);
}

void applyTitles (juce::Component& root, bool english)
{
    // Recursive over the whole tree. Components with no table entry keep their titles, and a title
    // is set only when it differs, so calling this again after a language switch changes only what
    // differs.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (const auto title = titleFor (c.getComponentID(), english); title.isNotEmpty() && c.getTitle() != title)
            c.setTitle (title);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
}

ControlKeys::ControlKeys (std::function<void()> before) : beforeEdit (std::move (before))
{
}

void ControlKeys::attachTo (juce::Component& control)
{
    // Focus is needed for key events to reach the control; the listener is registered by pointer,
    // so this object must stay alive while attached.
    control.setWantsKeyboardFocus (true);
    control.addKeyListener (this);
}

bool ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* control)
{
    // Keys with any modifier return false and go on to other listeners, so shortcuts such as
    // Ctrl+Z are not taken here; disabled controls ignore every key.
    if (control == nullptr || ! control->isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (auto* slider = dynamic_cast<juce::Slider*> (control))
        return moveKnob (*slider, key);

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        // Buttons take only Space and Return; every other key is passed on.
        if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
            return false;
        if (beforeEdit)
            beforeEdit();
        button->triggerClick();
        return true;
    }
    return false;
}

bool ControlKeys::moveKnob (juce::Slider& slider, const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Works in proportions 0 to 1 of the slider's travel, so a skewed knob moves evenly along its
    // travel rather than in its value units.
    const auto now = slider.valueToProportionOfLength (slider.getValue());

    double target = now;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = now + fineStep;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = now - fineStep;
    else if (code == juce::KeyPress::pageUpKey)
        target = now + coarseStep;
    else if (code == juce::KeyPress::pageDownKey)
        target = now - coarseStep;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    else
        return false;

    // A step that lands on the same value (the OFF stretch at the bottom of a filter knob)
    // keeps going in its direction, so every press changes something while it can.
    const double direction = target > now ? 1.0 : -1.0;
    // The step is the size of the first move; for Home and End it is the distance to the end.
    const auto step = std::abs (target - now);
    auto value = slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, target));
    // The loop stops at either end because the target is clamped and the loop needs it strictly
    // inside 0 to 1. Example: with a step of 0.01, if 0.02, 0.03 and 0.04 all map to one value, an
    // up press from 0.02 goes on to 0.05, the first new value.
    while (step > 0.0 && value == slider.getValue() && target > 0.0 && target < 1.0)
    {
        target = juce::jlimit (0.0, 1.0, target + direction * step);
        value = slider.proportionOfLengthToValue (target);
    }
    if (value == slider.getValue())
        return true; // at the end already: the key is used up, nothing changes

    if (beforeEdit)
        beforeEdit();
    // The change is wrapped in a drag start and end, so listeners see one gesture per key press;
    // the value is sent synchronously inside it.
    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (value, juce::sendNotificationSync);
    return true;
}

ReadingOrderTraverser::ReadingOrderTraverser (juce::Component& r, std::function<std::vector<juce::Rectangle<int>>()> g)
    : root (r), regions (std::move (g))
{
}

std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component*)
{
    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        size_t region;
    };

    // A control's region is the index of the first area containing its centre; a control in no
    // area gets the number of areas, so it sorts after every region.
    const auto areas = regions ? regions() : std::vector<juce::Rectangle<int>>();
    std::vector<Placed> placed;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            // Hidden or disabled components are skipped together with all their children.
            if (! c->isVisible() || ! c->isEnabled())
                continue;
            // Matching controls are added, and their children are searched too.
            if (c->getWantsKeyboardFocus() && isControl (*c))
            {
                // Converted to root coordinates, so controls under different parents compare.
                const auto bounds = root.getLocalArea (c->getParentComponent(), c->getBounds());
                const auto region = (size_t) std::distance (areas.begin(),
                    std::find_if (areas.begin(), areas.end(), [&] (auto a) { return a.contains (bounds.getCentre()); }));
                placed.push_back ({ c, bounds, region });
            }
            collect (*c);
        }
    };
    collect (root);

    // Rows: a control whose centre lies within the first one's height shares its row.
    std::stable_sort (placed.begin(), placed.end(), [] (const Placed& a, const Placed& b)
    {
        // Stable, so controls with the same region and top edge keep their child order.
        return std::make_tuple (a.region, a.bounds.getY()) < std::make_tuple (b.region, b.bounds.getY());
    });
    std::vector<juce::Component*> ordered;
    for (size_t i = 0; i < placed.size();)
    {
        const auto& first = placed[i];
        size_t end = i + 1;
        // A row ends at the first control in another region, or whose centre is at or below the
        // first control's bottom. Example: a first control at y 10, 22 high (bottom 32); one at y
        // 15, 22 high (centre 26) joins the row, and one at y 30 (centre 41) starts the next.
        while (end < placed.size() && placed[end].region == first.region
               && placed[end].bounds.getCentreY() < first.bounds.getBottom())
            ++end;
        std::stable_sort (placed.begin() + (long) i, placed.begin() + (long) end,
                          [] (const Placed& a, const Placed& b) { return a.bounds.getX() < b.bounds.getX(); });
        for (auto k = i; k < end; ++k)
            ordered.push_back (placed[k].component);
        i = end;
    }
    return ordered;
}

juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parent)
{
    // getAllComponents ignores its argument and always searches the root, so the default is the
    // first control in reading order.
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current)
{
    // The order is rebuilt on every move, so layout or visibility changes between presses are
    // followed.
    const auto all = getAllComponents (&root);
    if (all.empty())
        return nullptr;
    const auto it = std::find (all.begin(), all.end(), current);
    // Wraps around: after the last control, or from a component not in the order, focus goes to
    // the first.
    return it == all.end() || std::next (it) == all.end() ? all.front() : *std::next (it);
}

juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current)
{
    const auto all = getAllComponents (&root);
    if (all.empty())
        return nullptr;
    const auto it = std::find (all.begin(), all.end(), current);
    // Before the first control, or from a component not in the order, focus goes to the last.
    return it == all.end() || it == all.begin() ? all.back() : *std::prev (it);
}

juce::Component* focusedControlIn (juce::Component& root)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The root itself, components outside the root and non-controls all give null.
    if (focused == nullptr || focused == &root || ! root.isParentOf (focused) || ! isControl (*focused))
        return nullptr;
    return isShowing (*focused, root) ? focused : nullptr;
}

} // namespace velmor::access
