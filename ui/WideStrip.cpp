/*
 * Builds the wide channel-strip editor and paints its panels. A table of controls is turned into
 * knobs, toggles and key switches, each placed at an offset from the corner of its panel in
 * `sections` and bound to a parameter through `ParameterAccess`. The HIT SHAPE and FOCUS selector
 * buttons are not bound to a parameter: their clicks write parameter values, and
 * `refreshSelectors` lights them from those values. `refreshSelectors` and `followKeyBus` run once
 * in the constructor and again each time the strip becomes visible, which also starts a timer that
 * hiding and destruction stop.
 */
#include "WideStrip.h"

#include "BilingualText.h"
#include "ControlDescription.h"
#include "VelmorLookAndFeel.h"

#include <cmath>

namespace
{
using bilingual::make;
namespace param = velmor::param;

// One FOCUS choice: the pair of detector cutoffs, in Hz, that its button writes and that
// `focusRowFor` recognises.
struct FocusRow
{
    // High-pass and low-pass cutoffs of the transient detector, in Hz.
    float detectHp, detectLp;
};

// Row i belongs to focus button i, in the order FULL, LOW, MID, HIGH. Rows 0 and 1 share the 20 Hz
// high-pass, so only the pair of cutoffs tells them apart.
constexpr std::array<FocusRow, 4> focusRows { { { 20.0f, 20000.0f }, { 20.0f, 200.0f },
                                                { 150.0f, 3000.0f }, { 2000.0f, 20000.0f } } };

// Relative match within 2 %. For a reference of 200, a value of 197 gives 0.015 and matches, while
// 196 gives exactly 0.02 and does not. Every reference in `focusRows` is nonzero, so the division
// is defined.
bool matches (float value, float reference) noexcept
{
    return std::abs (value / reference - 1.0f) < 0.02f;
}

// The strip's panels: paint draws them and the constructor places each control from its
// panel's corner, so a panel moves with everything on it.
enum Section
{
    // Each enumerator indexes `sections`, so this order must stay the same as that array's.
    console, gate, compressor, transients, visorBackdrop, filters, hf, hmf, equaliser, lmf, lf, master
};

// How one panel is painted, and the frame its controls are placed in.
struct SectionSpec
{
    // In strip coordinates. The left column sits at x 12 and the right one at x 286, and each
    // panel is 262 wide.
    juce::Rectangle<int> panel;
    juce::Colour fill;
    const char* title;             // nullptr: no title
    juce::Point<int> titleOffset;
    juce::Colour titleColour;
    bool accentStrip;              // the EQ bands' coloured left edge
};

// Listed in `Section` order. `paint` draws them in this order, so a later panel would cover an
// earlier one where they overlap. The untitled `visorBackdrop` entry is the only one filled with
// `Palette::panel`. `accentStrip` panels reuse `titleColour` for their edge.
const SectionSpec sections[] {
    { { 12, 0, 262, 34 }, Palette::shade, "CONSOLE", { 10, 10 }, Palette::copper, false },
    { { 12, 40, 262, 124 }, Palette::shade, "GATE", { 10, 9 }, Palette::ink, false },
    { { 12, 170, 262, 174 }, Palette::shade, "COMPRESSOR", { 10, 9 }, Palette::ink, false },
    { { 12, 350, 262, 88 }, Palette::shade, "TRANSIENTS", { 10, 9 }, Palette::ink, false },
    { { 12, 444, 262, 222 }, Palette::panel, nullptr, {}, {}, false },
    { { 286, 0, 262, 100 }, Palette::shade, "FILTERS", { 10, 9 }, Palette::sage, false },
    { { 286, 106, 262, 100 }, Palette::shade, "HF", { 12, 9 }, Palette::terracotta, true },
    { { 286, 212, 262, 100 }, Palette::shade, "HMF", { 12, 9 }, Palette::sage, true },
    { { 286, 318, 262, 30 }, Palette::shade, "EQUALIZER", { 12, 8 }, Palette::muted, false },
    { { 286, 354, 262, 100 }, Palette::shade, "LMF", { 12, 9 }, Palette::steel, true },
    { { 286, 460, 262, 100 }, Palette::shade, "LF", { 12, 9 }, Palette::sand, true },
    { { 286, 566, 262, 100 }, Palette::shade, "MASTER", { 10, 9 }, Palette::ink, false },
};

// Turns a panel-relative offset into strip coordinates. For example, `at (gate, 44, 72)` gives (12
// + 44, 40 + 72) = (56, 112).
juce::Point<int> at (Section s, int dx, int dy)
{
    return sections[s].panel.getPosition() + juce::Point<int> (dx, dy);
}

// A control of the strip and where it sits on its panel.
struct StripControl
{
    // What to show and which parameter to bind, as given by the first braced group of each table
    // entry.
    ControlDescription control;
    // The panel whose corner `offset` is measured from.
    Section section;
    juce::Point<int> offset;       // a dial's centre or a button's top left, from the panel's corner
    int size;                      // a dial's arc radius or a button's width
    bool scaled;                   // the large dial with its value text
    const char* minText = nullptr; // UTF-8, shown at the ends of the dial's arc
    const char* maxText = nullptr;
};

} // namespace

// `isKeyConnected` may be empty; `followKeyBus` then treats the key as not connected.
WideStrip::WideStrip (ParameterAccess& parameterAccess, std::function<bool()> isKeyConnected)
    : access (parameterAccess), keyConnected (std::move (isKeyConnected))
{
    using namespace Palette;
    using Kind = ControlDescription::Kind;

    // Every control bound to a parameter, panel by panel, in the order they are added.
    const StripControl controls[] {
        // Console.
        { { Kind::toggle, param::console, "ON", copper, u8"Emulación de consola: satura como una consola después del EQ y la dinámica (armónicos impares) y suma un bus muy leve. Apagado, Velmor es transparente.",
            "Console emulation: saturates like a console after the EQ and dynamics (odd harmonics) and adds a very light bus. Off, Velmor is transparent." },
          console, { 86, 8 }, 40, false },
        { { Kind::knob, param::drive, "DRIVE", copper, u8"Cuánto satura CONSOLE: 0 dB casi limpio, 12 dB sutil, 36 dB muy saturado. Compensa el nivel: cambia el color, no el volumen.",
            "How much CONSOLE saturates: 0 dB almost clean, 12 dB subtle, 36 dB heavily saturated. Level is compensated: changes the colour, not the volume." },
          console, { 188, 17 }, 10, false },
        { { Kind::toggle, param::mono, "MONO", ink, "Procesa solo el canal izquierdo y lo saca por los dos.",
            "Processes only the left channel and sends it to both outputs." },
          console, { 210, 8 }, 46, false },
        // Gate.
        { { Kind::keySwitch, param::gate_key, "KEY", lilac, u8"Key: la puerta abre y cierra con la entrada Key del host (sidechain) en vez de con esta pista.",
            "Key: the gate opens and closes on the host's Key input (side-chain) instead of this track." },
          gate, { 104, 8 }, 42, false },
        { { Kind::toggle, param::gate_on, "ON", lilac, "Enciende la puerta / expansor.",
            "Turns the gate / expander on." },
          gate, { 150, 8 }, 40, false },
        { { Kind::toggle, param::gate_fast, "FAST", lilac, u8"Ataque rápido de la puerta (0,1 ms): abre al instante, para baterías.",
            "Fast gate attack (0.1 ms): opens instantly, for drums." },
          gate, { 196, 8 }, 48, false },
        { { Kind::knob, param::gate_thresh, "THRESHOLD", lilac, u8"Umbral de la puerta en dBFS: por debajo, la señal baja lo que diga RANGE.",
            "Gate threshold in dBFS: below it, the signal drops by RANGE." },
          gate, { 44, 72 }, 20, true },
        { { Kind::knob, param::gate_range, "RANGE", lilac, u8"Cuánto baja la señal con la puerta cerrada (dB reales).",
            "How much the signal drops with the gate closed (real dB)." },
          gate, { 116, 72 }, 20, true },
        { { Kind::knob, param::gate_release, "RELEASE", lilac, "Lo que tarda la puerta en cerrar.",
            "How long the gate takes to close." },
          gate, { 188, 72 }, 20, true },
        { { Kind::knob, param::gate_hyst, "HYST", lilac, u8"Histéresis: la puerta cierra estos dB por debajo del umbral, para que no tartamudee.",
            "Hysteresis: the gate closes this many dB below the threshold, so it does not chatter." },
          gate, { 242, 66 }, 10, false },
        // Compressor.
        { { Kind::knob, param::comp_ratio, "RATIO", brass, u8"Ratio de compresión.",
            "Compression ratio." },
          compressor, { 44, 60 }, 20, true, nullptr, u8"∞" },
        { { Kind::knob, param::comp_thresh, "THRESHOLD", brass, "Umbral del compresor en dBFS.",
            "Compressor threshold in dBFS." },
          compressor, { 116, 60 }, 20, true },
        { { Kind::knob, param::comp_release, "RELEASE", brass, u8"Liberación del compresor (con AUTO, depende del programa).",
            "Compressor release (with AUTO, program dependent)." },
          compressor, { 188, 60 }, 20, true },
        { { Kind::knob, param::comp_hpsc, "HPSC", brass, "Paso alto en el sidechain: los graves no hacen comprimir.",
            "High-pass in the sidechain: lows do not trigger compression." },
          compressor, { 26, 118 }, 9, false },
        { { Kind::knob, param::comp_link, "LINK", brass, u8"Enlace estéreo: 100 % los dos canales comprimen igual.",
            "Stereo link: at 100 % both channels compress the same." },
          compressor, { 70, 118 }, 9, false },
        { { Kind::knob, param::comp_mix, "MIX", brass, u8"Mezcla con la señal sin comprimir (compresión en paralelo).",
            "Blend with the uncompressed signal (parallel compression)." },
          compressor, { 114, 118 }, 9, false },
        { { Kind::toggle, param::comp_on, "ON", brass, "Enciende el compresor.",
            "Turns the compressor on." },
          compressor, { 6, 150 }, 30, false },
        { { Kind::toggle, param::comp_slow, "SLOW", brass, u8"Ataque lento: deja pasar más el golpe.",
            "Slow attack: lets more of the hit through." },
          compressor, { 40, 150 }, 36, false },
        { { Kind::toggle, param::comp_auto, "AUTO", brass, u8"Liberación automática, según el programa.",
            "Automatic, program-dependent release." },
          compressor, { 80, 150 }, 36, false },
        { { Kind::toggle, param::comp_channel, "CHANNEL", brass, "Compresor feed-forward (para grabar); apagado, feedback como la consola.",
            "Feed-forward compressor (for tracking); off, feedback like the console." },
          compressor, { 120, 150 }, 46, false },
        { { Kind::toggle, param::sc_int, "SC INT", brass, u8"El EQ pasa al sidechain del compresor: comprime según el EQ sin cambiar el sonido (de-esser).",
            "The EQ moves to the compressor sidechain: compresses by the EQ without changing the tone (de-esser)." },
          compressor, { 170, 150 }, 40, false },
        { { Kind::toggle, param::comp_makeup, "MAKEUP", brass, u8"Compensación de nivel automática.",
            "Automatic makeup gain." },
          compressor, { 214, 150 }, 44, false },
        // Last, so that it lies above the corner of RELEASE's bounds, which it overlaps.
        { { Kind::keySwitch, param::comp_key, "KEY", brass, u8"Key: el compresor escucha la entrada Key del host (sidechain), para agachar esta pista bajo otra; funciona en feed-forward, y HPSC y SC INT actúan sobre la key.",
            "Key: the compressor listens to the host's Key input (side-chain), to duck this track under another; it works feed-forward, and HPSC and SC INT act on the key." },
          compressor, { 214, 8 }, 44, false },
        // Transients.
        { { Kind::knob, param::tr_attack, "ATTACK", brass, "Transitorios: positivo realza el golpe, negativo lo suaviza.",
            "Transients: positive emphasises the hit, negative softens it." },
          transients, { 192, 46 }, 17, false },
        { { Kind::knob, param::tr_sustain, "SUSTAIN", brass, "Transitorios: positivo alarga la cola, negativo la acorta.",
            "Transients: positive lengthens the tail, negative shortens it." },
          transients, { 238, 46 }, 17, false },
        // Master.
        { { Kind::knob, param::input, "INPUT", ink, "Ganancia de entrada.",
            "Input gain." },
          master, { 70, 48 }, 20, true },
        { { Kind::knob, param::output, "OUTPUT", ink, "Ganancia de salida.",
            "Output gain." },
          master, { 192, 48 }, 20, true },
        { { Kind::toggle, param::polarity, u8"Ø", ink, u8"Invierte la polaridad (180°).",
            u8"Inverts polarity (180°)." },
          master, { 118, 34 }, 26, false },
        // Filters.
        { { Kind::knob, param::hpf, "HPF", sage, "Paso alto (18 dB/oct): a la izquierda del todo, OFF.",
            "High-pass (18 dB/oct): fully left is OFF." },
          filters, { 70, 50 }, 20, true, "OFF", "350" },
        { { Kind::knob, param::lpf, "LPF", sage, "Paso bajo (12 dB/oct): a la izquierda del todo, OFF.",
            "Low-pass (12 dB/oct): fully left is OFF." },
          filters, { 190, 50 }, 20, true, "OFF", "3k" },
        // HF.
        { { Kind::knob, param::hf_gain, "GAIN", terracotta, "Ganancia de HF (agudos).",
            "HF gain (highs)." },
          hf, { 50, 50 }, 20, true },
        { { Kind::knob, param::hf_freq, "FREQ", terracotta, "Frecuencia de HF.",
            "HF frequency." },
          hf, { 131, 50 }, 20, true },
        { { Kind::toggle, param::hf_bell, "BELL", terracotta, "HF en campana en vez de shelf.",
            "HF as a bell instead of a shelf." },
          hf, { 190, 41 }, 44, false },
        // HMF.
        { { Kind::knob, param::hmf_gain, "GAIN", sage, "Ganancia de HMF (medios altos).",
            "HMF gain (high mids)." },
          hmf, { 50, 50 }, 20, true },
        { { Kind::knob, param::hmf_freq, "FREQ", sage, "Frecuencia de HMF.",
            "HMF frequency." },
          hmf, { 131, 50 }, 20, true },
        { { Kind::knob, param::hmf_q, "Q", sage, "Anchura de HMF (Q proporcional: se estrecha al subir la ganancia).",
            "HMF width (proportional Q: narrows as gain rises)." },
          hmf, { 212, 50 }, 20, true },
        { { Kind::toggle, param::hmf_mul3, "x3", sage, "Multiplica por 3 la frecuencia de HMF (hasta ~21 kHz).",
            "Multiplies the HMF frequency by 3 (up to ~21 kHz)." },
          hmf, { 56, 8 }, 28, false },
        // EQ switches.
        { { Kind::toggle, param::eq_on, "EQ ON", sage, "Enciende el EQ y los filtros.",
            "Turns the EQ and filters on." },
          equaliser, { 146, 7 }, 50, false },
        { { Kind::toggle, param::dyn_before_eq, "C>EQ", sage, u8"Pone la dinámica antes del EQ.",
            "Puts the dynamics before the EQ." },
          equaliser, { 202, 7 }, 50, false },
        // LMF.
        { { Kind::knob, param::lmf_gain, "GAIN", steel, "Ganancia de LMF (medios graves).",
            "LMF gain (low mids)." },
          lmf, { 50, 50 }, 20, true },
        { { Kind::knob, param::lmf_freq, "FREQ", steel, "Frecuencia de LMF.",
            "LMF frequency." },
          lmf, { 131, 50 }, 20, true },
        { { Kind::knob, param::lmf_q, "Q", steel, "Anchura de LMF (Q proporcional).",
            "LMF width (proportional Q)." },
          lmf, { 212, 50 }, 20, true },
        { { Kind::toggle, param::lmf_div3, "/3", steel, "Divide por 3 la frecuencia de LMF (medios graves).",
            "Divides the LMF frequency by 3 (low mids)." },
          lmf, { 56, 8 }, 28, false },
        // LF.
        { { Kind::knob, param::lf_gain, "GAIN", sand, "Ganancia de LF (graves).",
            "LF gain (lows)." },
          lf, { 50, 50 }, 20, true },
        { { Kind::knob, param::lf_freq, "FREQ", sand, "Frecuencia de LF.",
            "LF frequency." },
          lf, { 131, 50 }, 20, true },
        { { Kind::toggle, param::lf_bell, "BELL", sand, "LF en campana en vez de shelf.",
            "LF as a bell instead of a shelf." },
          lf, { 190, 41 }, 44, false },
    };
    // The binding names follow the order of `StripControl`'s fields. Controls are added in table
    // order, and each is added in front of those before it.
    for (const auto& [control, section, offset, size, scaled, minText, maxText] : controls)
    {
        // The transients' selectors come before their dials.
        if (control.parameter.index == param::tr_attack.index)
            addSelectors();
        // Dials use this point as their centre, and buttons use it as their top left.
        const auto place = at (section, offset.x, offset.y);
        // Any kind other than `keySwitch` or `toggle` is built as a knob. A null end text becomes
        // an empty string, which `addKnob` does not store.
        if (control.kind == Kind::keySwitch)
            addKeySwitch (control, place, size);
        else if (control.kind == Kind::toggle)
            addToggle (control.parameter, control.caption(), control.accent, place, size, control.tooltip());
        else
            addKnob (control.parameter, control.caption(), control.accent, place, size, scaled, control.tooltip(),
                     minText != nullptr ? utf8 (minText) : juce::String(), maxText != nullptr ? utf8 (maxText) : juce::String());
    }

    // The small dial's name reads to its left.
    for (auto& knob : knobs)
        if (knob.slider.getComponentID() == param::drive.id)
        {
            // The DRIVE dial, centred at (200, 17) with 30-px bounds, starts at x 185. This 38-px
            // label box at (146, 11) ends at x 184, and right justification puts its text against
            // the dial.
            knob.label.setBounds (juce::Rectangle<int> (38, 12).withPosition (at (console, 134, 11)));
            knob.label.setJustificationType (juce::Justification::centredRight);
        }

    // Lights the selectors from the current parameter values, then gives the key switches the
    // current key state.
    refreshSelectors();
    followKeyBus();
}

WideStrip::~WideStrip()
{
    // Stops timer callbacks before the strip's members are destroyed.
    stopTimer();
}

// Adds the two selector groups on the TRANSIENTS panel. The buttons in each group share one
// tooltip.
void WideStrip::addSelectors()
{
    const auto shapeTip = make ("Forma del golpe: SHARP inmediata, NATURAL rápida y limpia, ROUND más redonda.",
                                "Hit shape: SHARP instant, NATURAL fast and clean, ROUND rounder.");
    // The array order gives each button's value index: SHARP 0, NATURAL 1, ROUND 2.
    hitShapeButtons = { &addSelector ("shape_sharp", "SHARP", at (transients, 14, 34), 38, shapeTip),
                        &addSelector ("shape_natural", "NATURAL", at (transients, 56, 34), 46, shapeTip),
                        &addSelector ("shape_round", "ROUND", at (transients, 106, 34), 40, shapeTip) };
    // The click writes only the parameter. The other buttons in the group keep their lit state
    // until `refreshSelectors` runs again.
    for (size_t i = 0; i < hitShapeButtons.size(); ++i)
        hitShapeButtons[i]->onClick = [this, i] { access.write (param::tr_shape, (float) i); };

    const auto focusTip = make (u8"Qué escucha el detector de transitorios: todo, graves (bombo), medios (caja) o agudos (clic, charles).",
                                "What the transient detector listens to: everything, lows (kick), mids (snare) or highs (click, hi-hats).");
    // Button i writes row i of `focusRows`.
    focusButtons = { &addSelector ("focus_full", "FULL", at (transients, 14, 65), 30, focusTip),
                     &addSelector ("focus_low", "LOW", at (transients, 47, 65), 30, focusTip),
                     &addSelector ("focus_mid", "MID", at (transients, 80, 65), 30, focusTip),
                     &addSelector ("focus_high", "HIGH", at (transients, 113, 65), 30, focusTip) };
    for (size_t i = 0; i < focusButtons.size(); ++i)
        focusButtons[i]->onClick = [this, i]
        {
            // Both cutoffs are written: MID, for instance, writes 150 and 3000. A single written
            // cutoff would leave a pair that `focusRowFor` may not match to any row.
            access.write (param::tr_det_hp, focusRows[i].detectHp);
            access.write (param::tr_det_lp, focusRows[i].detectLp);
        };
}

// Adds a dial and its name label centred on `centre`, with arc radius `r`. The knob stays in
// `knobs`, which the constructor searches by component ID.
LabelledKnob& WideStrip::addKnob (velmor::ParamHandle parameter, const juce::String& text, juce::Colour accent, juce::Point<int> centre,
                                  int r, bool scaled, const juce::String& tooltip, const juce::String& minText,
                                  const juce::String& maxText)
{
    auto& knob = knobs.emplace_back();
    auto& slider = knob.slider;
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setRepaintsOnMouseActivity (true);
    // Shows the value popup both while dragging and on hover, attached to the strip, and hides it
    // 2000 ms after the mouse stops.
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    // Stored as slider properties, under the names "scale", "minText" and "maxText". An empty end
    // text is not stored, so that property stays absent.
    slider.getProperties().set ("scale", scaled);
    if (minText.isNotEmpty())
        slider.getProperties().set ("minText", minText);
    if (maxText.isNotEmpty())
        slider.getProperties().set ("maxText", maxText);
    slider.setTooltip (tooltip);
    // The parameter ID doubles as the component ID. The constructor uses it to find the DRIVE
    // knob.
    slider.setComponentID (parameter.id);
    knob.attach (access, parameter);

    // The dial's arc radius comes out at exactly r (the look and feel insets 3 + 15 or 3 + 2).
    const int size = scaled ? 2 * r + 36 : 2 * r + 10;
    const int cx = centre.x, cy = centre.y;
    // Centring the square bounds on the point: centre (56, 112) with size 76 gives bounds (18, 74,
    // 76, 76).
    slider.setBounds (cx - size / 2, cy - size / 2, size, size);

    knob.label.setText (text, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (boldFont (9.0f));
    knob.label.setColour (juce::Label::textColourId, Palette::muted);
    // A scaled label starts at cy + r + 12, which lies inside the slider's bounds (they reach cy +
    // r + 18). Since the label is added after the slider, it would sit on top and take those
    // clicks without this call.
    knob.label.setInterceptsMouseClicks (false, false);
    // An 80-px box centred under the dial: 12 px below the arc for scaled dials, 3 px for small
    // ones.
    knob.label.setBounds (cx - 40, cy + r + (scaled ? 12 : 3), 80, 12);

    addAndMakeVisible (slider);
    addAndMakeVisible (knob.label);
    return knob;
}

// Adds a two-state button whose lit colour is `accent`, bound to `parameter`.
void WideStrip::addToggle (velmor::ParamHandle parameter, const juce::String& text, juce::Colour accent,
                           juce::Point<int> topLeft, int width, const juce::String& tooltip)
{
    auto& toggle = toggles.emplace_back();
    toggle.button.setButtonText (text);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, accent);
    toggle.button.setTooltip (tooltip);
    toggle.button.setComponentID (parameter.id);
    toggle.attach (access, parameter);
    // Every toggle shares `buttonHeight`; only its width varies.
    toggle.button.setBounds (juce::Rectangle<int> (width, buttonHeight).withPosition (topLeft));
    addAndMakeVisible (toggle.button);
}

// Adds a switch that routes a section to the host's Key input. The note passed to it explains, for
// that section, that no key is connected.
void WideStrip::addKeySwitch (const ControlDescription& control, juce::Point<int> topLeft, int width)
{
    // Only `gate_key` gets the gate note; every other key switch gets the compressor note.
    const bool gate = control.parameter.index == param::gate_key.index;
    const auto note = gate ? make (u8"No hay key conectada: el host no ha activado la entrada Key de Velmor, así que la puerta escucha esta pista.",
                                   "No key is connected: the host has not enabled Velmor's Key input, so the gate listens to this track.")
                           : make (u8"No hay key conectada: el host no ha activado la entrada Key de Velmor, así que el compresor escucha esta pista.",
                                   "No key is connected: the host has not enabled Velmor's Key input, so the compressor listens to this track.");
    // The switch is built with `access`, its parameter and the note.
    auto& keySwitch = keySwitches.emplace_back (access, control.parameter, note);
    keySwitch.setButtonText (control.caption());
    keySwitch.setColour (juce::TextButton::buttonOnColourId, control.accent);
    keySwitch.setTooltip (control.tooltip());
    keySwitch.setBounds (juce::Rectangle<int> (width, buttonHeight).withPosition (topLeft));
    addAndMakeVisible (keySwitch);
}

void WideStrip::followKeyBus()
{
    // An empty callback counts as not connected.
    const bool connected = keyConnected != nullptr && keyConnected();
    // Every key switch gets the same state, because both the gate and the compressor read the one
    // Key input.
    for (auto& keySwitch : keySwitches)
        keySwitch.setKeyConnected (connected);
}

// Adds a selector button that flips its own lit state when clicked. Its caller gives it an
// `onClick`; it is bound to no parameter.
juce::TextButton& WideStrip::addSelector (const char* id, const char* text, juce::Point<int> topLeft, int width,
                                          const juce::String& tooltip)
{
    auto& button = selectors.emplace_back (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::brass);
    button.setTooltip (tooltip);
    button.setComponentID (id);
    button.setBounds (juce::Rectangle<int> (width, buttonHeight).withPosition (topLeft));
    addAndMakeVisible (button);
    return button;
}

// Returns the index of the first row whose two cutoffs both match within 2 %, or -1. For example,
// (20, 200) gives 1 (LOW), while (20, 5000) gives -1.
int WideStrip::focusRowFor (float detectHpHz, float detectLpHz) noexcept
{
    for (size_t i = 0; i < focusRows.size(); ++i)
        if (matches (detectHpHz, focusRows[i].detectHp) && matches (detectLpHz, focusRows[i].detectLp))
            return (int) i;
    return -1;
}

void WideStrip::refreshSelectors()
{
    // The cast truncates the parameter value. Any value other than 0, 1 or 2 lights no HIT SHAPE
    // button.
    const int shape = (int) access.value (param::tr_shape);
    for (size_t i = 0; i < hitShapeButtons.size(); ++i)
        hitShapeButtons[i]->setToggleState ((int) i == shape, juce::dontSendNotification);

    // A row of -1 leaves every FOCUS button unlit. This happens when the cutoffs were set to a
    // pair that is not in `focusRows`.
    const int row = focusRowFor (access.value (param::tr_det_hp), access.value (param::tr_det_lp));
    for (size_t i = 0; i < focusButtons.size(); ++i)
        focusButtons[i]->setToggleState ((int) i == row, juce::dontSendNotification);
}

// Each time the strip is shown, it resyncs with state that may have changed while hidden, then
// starts the timer. Hiding stops the timer.
void WideStrip::visibilityChanged()
{
    if (isVisible())
    {
        refreshSelectors();
        followKeyBus();
        startTimer (timerIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

// Paints every panel in `sections` order, then the two selector captions.
void WideStrip::paint (juce::Graphics& g)
{
    // Built once per paint and shared by every panel title.
    const auto titleFont = FontSpec {}.withHeight (10.0f).withStyle ("Bold").withKerningFactor (0.12f).toFont();
    for (const auto& section : sections)
    {
        const auto& area = section.panel;
        g.setColour (section.fill);
        // The panel itself, drawn with a 5-px corner radius.
        g.fillRoundedRectangle (area.toFloat(), 5.0f);
        if (section.accentStrip)
        {
            g.setColour (section.titleColour);
            // A 4-px strip on the panel's left edge, inset 6 px at the top and bottom. On a 100-px
            // band panel it is 88 px tall.
            g.fillRoundedRectangle (juce::Rectangle<float> ((float) area.getX(), (float) area.getY() + 6.0f, 4.0f,
                                                            (float) area.getHeight() - 12.0f), 2.0f);
        }
        if (section.title != nullptr)
        {
            g.setColour (section.titleColour);
            g.setFont (titleFont);
            // The title goes in a 200 × 14 box at `titleOffset` from the panel's corner,
            // left-aligned and vertically centred.
            g.drawText (section.title, juce::Rectangle<int> (200, 14).withPosition (area.getPosition() + section.titleOffset),
                        juce::Justification::centredLeft, false);
        }
    }

    g.setColour (Palette::muted);
    g.setFont (FontSpec {}.withHeight (8.0f).toFont());
    // Drawn at y 22, just above the HIT SHAPE buttons, which start at y 34 on the panel.
    g.drawText ("HIT SHAPE", juce::Rectangle<int> (80, 10).withPosition (at (transients, 14, 22)),
                juce::Justification::centredLeft, false);
    // Drawn at y 53, just above the FOCUS buttons, which start at y 65.
    g.drawText ("FOCUS", juce::Rectangle<int> (80, 10).withPosition (at (transients, 14, 53)),
                juce::Justification::centredLeft, false);
}
