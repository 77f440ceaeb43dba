#include "KeyboardAccess.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace velmor::access
{

namespace
{
    struct Title
    {
        const char* english;
        const char* spanish;
    };

    const std::map<juce::String, Title>& titles()
    {
        static const std::map<juce::String, Title> table {
            { "input", { "Input gain", "Ganancia de entrada" } },
            { "output", { "Output gain", "Ganancia de salida" } },
            { "polarity", { "Polarity invert", "Inversión de polaridad" } },
            { "mono", { "Mono", "Mono" } },
            { "console", { "Console saturation", "Saturación de consola" } },
            { "drive", { "Console drive", "Saturación de la consola" } },
            { "hpf", { "High-pass filter", "Filtro paso alto" } },
            { "lpf", { "Low-pass filter", "Filtro paso bajo" } },
            { "lf_gain", { "LF gain", "Ganancia LF" } },
            { "lf_freq", { "LF frequency", "Frecuencia LF" } },
            { "lf_bell", { "LF bell", "Campana LF" } },
            { "lmf_gain", { "LMF gain", "Ganancia LMF" } },
            { "lmf_freq", { "LMF frequency", "Frecuencia LMF" } },
            { "lmf_q", { "LMF Q", "Q LMF" } },
            { "lmf_div3", { "LMF frequency divided by 3", "Frecuencia LMF dividida por 3" } },
            { "hmf_gain", { "HMF gain", "Ganancia HMF" } },
            { "hmf_freq", { "HMF frequency", "Frecuencia HMF" } },
            { "hmf_q", { "HMF Q", "Q HMF" } },
            { "hmf_mul3", { "HMF frequency times 3", "Frecuencia HMF por 3" } },
            { "hf_gain", { "HF gain", "Ganancia HF" } },
            { "hf_freq", { "HF frequency", "Frecuencia HF" } },
            { "hf_bell", { "HF bell", "Campana HF" } },
            { "eq_on", { "EQ on", "EQ encendido" } },
            { "dyn_before_eq", { "Dynamics before EQ", "Dinámica antes del EQ" } },
            { "sc_int", { "EQ in the compressor side-chain", "EQ en la cadena lateral del compresor" } },
            { "gate_on", { "Gate on", "Puerta encendida" } },
            { "gate_thresh", { "Gate threshold", "Umbral de la puerta" } },
            { "gate_range", { "Gate range", "Rango de la puerta" } },
            { "gate_release", { "Gate release", "Liberación de la puerta" } },
            { "gate_hyst", { "Gate hysteresis", "Histéresis de la puerta" } },
            { "gate_fast", { "Fast gate attack", "Ataque rápido de la puerta" } },
            { "tr_attack", { "Transient attack", "Ataque de los transitorios" } },
            { "tr_sustain", { "Transient sustain", "Sustain de los transitorios" } },
            { "shape_sharp", { "Hit shape sharp", "Forma del golpe aguda" } },
            { "shape_natural", { "Hit shape natural", "Forma del golpe natural" } },
            { "shape_round", { "Hit shape round", "Forma del golpe redonda" } },
            { "focus_full", { "Transient focus full", "Foco de transitorios completo" } },
            { "focus_low", { "Transient focus low", "Foco de transitorios graves" } },
            { "focus_mid", { "Transient focus mid", "Foco de transitorios medios" } },
            { "focus_high", { "Transient focus high", "Foco de transitorios agudos" } },
            { "comp", { "One-knob compressor", "Compresor de una perilla" } },
            { "comp_on", { "Compressor on", "Compresor encendido" } },
            { "comp_channel", { "Feed-forward compressor", "Compresor feed-forward" } },
            { "comp_ratio", { "Compressor ratio", "Ratio del compresor" } },
            { "comp_thresh", { "Compressor threshold", "Umbral del compresor" } },
            { "comp_release", { "Compressor release", "Liberación del compresor" } },
            { "comp_auto", { "Compressor auto release", "Liberación automática del compresor" } },
            { "comp_slow", { "Compressor slow attack", "Ataque lento del compresor" } },
            { "comp_mix", { "Compressor mix", "Mezcla del compresor" } },
            { "comp_link", { "Compressor stereo link", "Enlace estéreo del compresor" } },
            { "comp_hpsc", { "Compressor side-chain high-pass", "Paso alto de la cadena lateral" } },
            { "comp_makeup", { "Compressor auto makeup", "Compensación automática del compresor" } },
            { "bypass", { "Bypass", "Bypass" } },
            { "level_match", { "Level match", "Igualar nivel" } },
            { "delta", { "Delta, output minus input", "Delta, salida menos entrada" } },
            { "guard", { "Safety limiter", "Limitador de seguridad" } },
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
        return dynamic_cast<const juce::Slider*> (&c) != nullptr || dynamic_cast<const juce::Button*> (&c) != nullptr;
    }

    bool isShowing (const juce::Component& c, const juce::Component& root)
    {
        for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
            if (! p->isVisible() || ! p->isEnabled())
                return false;
        return true;
    }
} // namespace

juce::String titleFor (const juce::String& componentId, bool english)
{
    const auto found = titles().find (componentId);
    if (found == titles().end())
        return {};
    return juce::String::fromUTF8 (english ? found->second.english : found->second.spanish);
}

void applyTitles (juce::Component& root, bool english)
{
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
    control.setWantsKeyboardFocus (true);
    control.addKeyListener (this);
}

bool ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* control)
{
    if (control == nullptr || ! control->isEnabled() || key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (auto* slider = dynamic_cast<juce::Slider*> (control))
        return moveKnob (*slider, key);

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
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
    const auto step = std::abs (target - now);
    auto value = slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, target));
    while (step > 0.0 && value == slider.getValue() && target > 0.0 && target < 1.0)
    {
        target = juce::jlimit (0.0, 1.0, target + direction * step);
        value = slider.proportionOfLengthToValue (target);
    }
    if (value == slider.getValue())
        return true; // at the end already: the key is used up, nothing changes

    if (beforeEdit)
        beforeEdit();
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

    const auto areas = regions ? regions() : std::vector<juce::Rectangle<int>>();
    std::vector<Placed> placed;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible() || ! c->isEnabled())
                continue;
            if (c->getWantsKeyboardFocus() && isControl (*c))
            {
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
        return std::make_tuple (a.region, a.bounds.getY()) < std::make_tuple (b.region, b.bounds.getY());
    });
    std::vector<juce::Component*> ordered;
    for (size_t i = 0; i < placed.size();)
    {
        const auto& first = placed[i];
        size_t end = i + 1;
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
    const auto all = getAllComponents (parent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current)
{
    const auto all = getAllComponents (&root);
    if (all.empty())
        return nullptr;
    const auto it = std::find (all.begin(), all.end(), current);
    return it == all.end() || std::next (it) == all.end() ? all.front() : *std::next (it);
}

juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current)
{
    const auto all = getAllComponents (&root);
    if (all.empty())
        return nullptr;
    const auto it = std::find (all.begin(), all.end(), current);
    return it == all.end() || it == all.begin() ? all.back() : *std::prev (it);
}

juce::Component* focusedControlIn (juce::Component& root)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &root || ! root.isParentOf (focused) || ! isControl (*focused))
        return nullptr;
    return isShowing (*focused, root) ? focused : nullptr;
}

} // namespace velmor::access
