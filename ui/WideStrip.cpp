#include "WideStrip.h"

#include "BilingualText.h"
#include "VelmorLookAndFeel.h"
#include "plugin/VelmorAudioProcessor.h"

#include <cmath>

namespace
{
using bilingual::make;

struct FocusRow
{
    float detectHp, detectLp;
};

constexpr std::array<FocusRow, 4> focusRows { { { 20.0f, 20000.0f }, { 20.0f, 200.0f },
                                                { 150.0f, 3000.0f }, { 2000.0f, 20000.0f } } };

bool matches (float value, float reference) noexcept
{
    return std::abs (value / reference - 1.0f) < 0.02f;
}

void drawTitle (juce::Graphics& g, const char* text, int x, int y, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (FontSpec {}.withHeight (10.0f).withStyle ("Bold").withKerningFactor (0.12f).toFont());
    g.drawText (text, juce::Rectangle<int> (x, y, 200, 14), juce::Justification::centredLeft, false);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area.toFloat(), 5.0f);
}
} // namespace

WideStrip::WideStrip (VelmorAudioProcessor& p) : processor (p)
{
    using namespace Palette;

    // Console.
    addToggle ("console", "ON", copper, { 98, 8, 40, 17 },
               make (u8"Emulación de consola: satura como una consola después del EQ y la dinámica (armónicos impares) y suma un bus muy leve. Apagado, Velmor es transparente.",
                     "Console emulation: saturates like a console after the EQ and dynamics (odd harmonics) and adds a very light bus. Off, Velmor is transparent."));
    auto& drive = addKnob ("drive", "DRIVE", copper, 200, 17, 10, false,
                           make (u8"Cuánto satura CONSOLE: 0 dB casi limpio, 12 dB sutil, 36 dB muy saturado. Compensa el nivel: cambia el color, no el volumen.",
                                 "How much CONSOLE saturates: 0 dB almost clean, 12 dB subtle, 36 dB heavily saturated. Level is compensated: changes the colour, not the volume."));
    // The small dial's name reads to its left.
    drive.label.setBounds (146, 11, 38, 12);
    drive.label.setJustificationType (juce::Justification::centredRight);
    addToggle ("mono", "MONO", ink, { 222, 8, 46, 17 },
               make ("Procesa solo el canal izquierdo y lo saca por los dos.",
                     "Processes only the left channel and sends it to both outputs."));

    // Gate.
    addToggle ("gate_on", "ON", lilac, { 162, 48, 40, 17 }, make ("Enciende la puerta / expansor.", "Turns the gate / expander on."));
    addToggle ("gate_fast", "FAST", lilac, { 208, 48, 48, 17 },
               make (u8"Ataque rápido de la puerta (0,1 ms): abre al instante, para baterías.",
                     "Fast gate attack (0.1 ms): opens instantly, for drums."));
    addKnob ("gate_thresh", "THRESHOLD", lilac, 56, 112, 20, true,
             make (u8"Umbral de la puerta en dBFS: por debajo, la señal baja lo que diga RANGE.",
                   "Gate threshold in dBFS: below it, the signal drops by RANGE."));
    addKnob ("gate_range", "RANGE", lilac, 128, 112, 20, true,
             make (u8"Cuánto baja la señal con la puerta cerrada (dB reales).",
                   "How much the signal drops with the gate closed (real dB)."));
    addKnob ("gate_release", "RELEASE", lilac, 200, 112, 20, true,
             make ("Lo que tarda la puerta en cerrar.", "How long the gate takes to close."));
    addKnob ("gate_hyst", "HYST", lilac, 254, 106, 10, false,
             make (u8"Histéresis: la puerta cierra estos dB por debajo del umbral, para que no tartamudee.",
                   "Hysteresis: the gate closes this many dB below the threshold, so it does not chatter."));

    // Compressor.
    addKnob ("comp_ratio", "RATIO", brass, 56, 230, 20, true, make (u8"Ratio de compresión.", "Compression ratio."),
             {}, utf8 (u8"∞"));
    addKnob ("comp_thresh", "THRESHOLD", brass, 128, 230, 20, true,
             make ("Umbral del compresor en dBFS.", "Compressor threshold in dBFS."));
    addKnob ("comp_release", "RELEASE", brass, 200, 230, 20, true,
             make (u8"Liberación del compresor (con AUTO, depende del programa).",
                   "Compressor release (with AUTO, program dependent)."));
    addKnob ("comp_hpsc", "HPSC", brass, 38, 288, 9, false,
             make ("Paso alto en el sidechain: los graves no hacen comprimir.",
                   "High-pass in the sidechain: lows do not trigger compression."));
    addKnob ("comp_link", "LINK", brass, 82, 288, 9, false,
             make (u8"Enlace estéreo: 100 % los dos canales comprimen igual.",
                   "Stereo link: at 100 % both channels compress the same."));
    addKnob ("comp_mix", "MIX", brass, 126, 288, 9, false,
             make (u8"Mezcla con la señal sin comprimir (compresión en paralelo).",
                   "Blend with the uncompressed signal (parallel compression)."));
    addToggle ("comp_on", "ON", brass, { 18, 320, 30, 17 }, make ("Enciende el compresor.", "Turns the compressor on."));
    addToggle ("comp_slow", "SLOW", brass, { 52, 320, 36, 17 },
               make (u8"Ataque lento: deja pasar más el golpe.", "Slow attack: lets more of the hit through."));
    addToggle ("comp_auto", "AUTO", brass, { 92, 320, 36, 17 },
               make (u8"Liberación automática, según el programa.", "Automatic, program-dependent release."));
    addToggle ("comp_channel", "CHANNEL", brass, { 132, 320, 46, 17 },
               make ("Compresor feed-forward (para grabar); apagado, feedback como la consola.",
                     "Feed-forward compressor (for tracking); off, feedback like the console."));
    addToggle ("sc_int", "SC INT", brass, { 182, 320, 40, 17 },
               make (u8"El EQ pasa al sidechain del compresor: comprime según el EQ sin cambiar el sonido (de-esser).",
                     "The EQ moves to the compressor sidechain: compresses by the EQ without changing the tone (de-esser)."));
    addToggle ("comp_makeup", "MAKEUP", brass, { 226, 320, 44, 17 },
               make (u8"Compensación de nivel automática.", "Automatic makeup gain."));

    // Hit shape and focus selectors.
    const auto shapeTip = make ("Forma del golpe: SHARP inmediata, NATURAL rápida y limpia, ROUND más redonda.",
                                "Hit shape: SHARP instant, NATURAL fast and clean, ROUND rounder.");
    hitShapeButtons = { &addSelector ("shape_sharp", "SHARP", { 26, 384, 38, 17 }, shapeTip),
                        &addSelector ("shape_natural", "NATURAL", { 68, 384, 46, 17 }, shapeTip),
                        &addSelector ("shape_round", "ROUND", { 118, 384, 40, 17 }, shapeTip) };
    for (size_t i = 0; i < hitShapeButtons.size(); ++i)
        hitShapeButtons[i]->onClick = [this, i] { writeParameter ("tr_shape", (float) i); };

    const auto focusTip = make (u8"Qué escucha el detector de transitorios: todo, graves (bombo), medios (caja) o agudos (clic, charles).",
                                "What the transient detector listens to: everything, lows (kick), mids (snare) or highs (click, hi-hats).");
    focusButtons = { &addSelector ("focus_full", "FULL", { 26, 415, 30, 17 }, focusTip),
                     &addSelector ("focus_low", "LOW", { 59, 415, 30, 17 }, focusTip),
                     &addSelector ("focus_mid", "MID", { 92, 415, 30, 17 }, focusTip),
                     &addSelector ("focus_high", "HIGH", { 125, 415, 30, 17 }, focusTip) };
    for (size_t i = 0; i < focusButtons.size(); ++i)
        focusButtons[i]->onClick = [this, i]
        {
            writeParameter ("tr_det_hp", focusRows[i].detectHp);
            writeParameter ("tr_det_lp", focusRows[i].detectLp);
        };

    // Transients.
    addKnob ("tr_attack", "ATTACK", brass, 204, 396, 17, false,
             make ("Transitorios: positivo realza el golpe, negativo lo suaviza.",
                   "Transients: positive emphasises the hit, negative softens it."));
    addKnob ("tr_sustain", "SUSTAIN", brass, 250, 396, 17, false,
             make ("Transitorios: positivo alarga la cola, negativo la acorta.",
                   "Transients: positive lengthens the tail, negative shortens it."));

    // Master.
    addKnob ("input", "INPUT", ink, 356, 614, 20, true, make ("Ganancia de entrada.", "Input gain."));
    addKnob ("output", "OUTPUT", ink, 478, 614, 20, true, make ("Ganancia de salida.", "Output gain."));
    addToggle ("polarity", utf8 (u8"Ø"), ink, { 404, 600, 26, 17 },
               make (u8"Invierte la polaridad (180°).", u8"Inverts polarity (180°)."));

    // Filters.
    addKnob ("hpf", "HPF", sage, 356, 50, 20, true,
             make ("Paso alto (18 dB/oct): a la izquierda del todo, OFF.", "High-pass (18 dB/oct): fully left is OFF."),
             "OFF", "350");
    addKnob ("lpf", "LPF", sage, 476, 50, 20, true,
             make ("Paso bajo (12 dB/oct): a la izquierda del todo, OFF.", "Low-pass (12 dB/oct): fully left is OFF."),
             "OFF", "3k");

    // HF.
    addKnob ("hf_gain", "GAIN", terracotta, 336, 156, 20, true, make ("Ganancia de HF (agudos).", "HF gain (highs)."));
    addKnob ("hf_freq", "FREQ", terracotta, 417, 156, 20, true, make ("Frecuencia de HF.", "HF frequency."));
    addToggle ("hf_bell", "BELL", terracotta, { 476, 147, 44, 17 },
               make ("HF en campana en vez de shelf.", "HF as a bell instead of a shelf."));

    // HMF.
    addKnob ("hmf_gain", "GAIN", sage, 336, 262, 20, true, make ("Ganancia de HMF (medios altos).", "HMF gain (high mids)."));
    addKnob ("hmf_freq", "FREQ", sage, 417, 262, 20, true, make ("Frecuencia de HMF.", "HMF frequency."));
    addKnob ("hmf_q", "Q", sage, 498, 262, 20, true,
             make ("Anchura de HMF (Q proporcional: se estrecha al subir la ganancia).",
                   "HMF width (proportional Q: narrows as gain rises)."));
    addToggle ("hmf_mul3", "x3", sage, { 342, 220, 28, 17 },
               make ("Multiplica por 3 la frecuencia de HMF (hasta ~21 kHz).", "Multiplies the HMF frequency by 3 (up to ~21 kHz)."));

    // EQ switches.
    addToggle ("eq_on", "EQ ON", sage, { 432, 325, 50, 17 }, make ("Enciende el EQ y los filtros.", "Turns the EQ and filters on."));
    addToggle ("dyn_before_eq", "C>EQ", sage, { 488, 325, 50, 17 },
               make (u8"Pone la dinámica antes del EQ.", "Puts the dynamics before the EQ."));

    // LMF.
    addKnob ("lmf_gain", "GAIN", steel, 336, 404, 20, true, make ("Ganancia de LMF (medios graves).", "LMF gain (low mids)."));
    addKnob ("lmf_freq", "FREQ", steel, 417, 404, 20, true, make ("Frecuencia de LMF.", "LMF frequency."));
    addKnob ("lmf_q", "Q", steel, 498, 404, 20, true, make ("Anchura de LMF (Q proporcional).", "LMF width (proportional Q)."));
    addToggle ("lmf_div3", "/3", steel, { 342, 362, 28, 17 },
               make ("Divide por 3 la frecuencia de LMF (medios graves).", "Divides the LMF frequency by 3 (low mids)."));

    // LF.
    addKnob ("lf_gain", "GAIN", sand, 336, 510, 20, true, make ("Ganancia de LF (graves).", "LF gain (lows)."));
    addKnob ("lf_freq", "FREQ", sand, 417, 510, 20, true, make ("Frecuencia de LF.", "LF frequency."));
    addToggle ("lf_bell", "BELL", sand, { 476, 501, 44, 17 },
               make ("LF en campana en vez de shelf.", "LF as a bell instead of a shelf."));

    refreshSelectors();
}

WideStrip::~WideStrip()
{
    stopTimer();
}

LabelledKnob& WideStrip::addKnob (const char* parameterId, const char* text, juce::Colour accent, int cx, int cy, int r,
                                  bool scaled, const juce::String& tooltip, const juce::String& minText,
                                  const juce::String& maxText)
{
    auto& knob = knobs.emplace_back();
    auto& slider = knob.slider;
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setRepaintsOnMouseActivity (true);
    slider.setPopupDisplayEnabled (true, true, this, 2000);
    slider.getProperties().set ("scale", scaled);
    if (minText.isNotEmpty())
        slider.getProperties().set ("minText", minText);
    if (maxText.isNotEmpty())
        slider.getProperties().set ("maxText", maxText);
    slider.setTooltip (tooltip);
    slider.setComponentID (parameterId);
    knob.attach (processor.getTree(), parameterId);

    // The dial's arc radius comes out at exactly r (the look and feel insets 3 + 15 or 3 + 2).
    const int size = scaled ? 2 * r + 36 : 2 * r + 10;
    slider.setBounds (cx - size / 2, cy - size / 2, size, size);

    knob.label.setText (text, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (boldFont (9.0f));
    knob.label.setColour (juce::Label::textColourId, Palette::muted);
    knob.label.setInterceptsMouseClicks (false, false);
    knob.label.setBounds (cx - 40, cy + r + (scaled ? 12 : 3), 80, 12);

    addAndMakeVisible (slider);
    addAndMakeVisible (knob.label);
    return knob;
}

void WideStrip::addToggle (const char* parameterId, const juce::String& text, juce::Colour accent,
                           juce::Rectangle<int> bounds, const juce::String& tooltip)
{
    auto& toggle = toggles.emplace_back();
    toggle.button.setButtonText (text);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, accent);
    toggle.button.setTooltip (tooltip);
    toggle.button.setComponentID (parameterId);
    toggle.attach (processor.getTree(), parameterId);
    toggle.button.setBounds (bounds.withHeight (17));
    addAndMakeVisible (toggle.button);
}

juce::TextButton& WideStrip::addSelector (const char* id, const char* text, juce::Rectangle<int> bounds,
                                          const juce::String& tooltip)
{
    auto& button = selectors.emplace_back (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::brass);
    button.setTooltip (tooltip);
    button.setComponentID (id);
    button.setBounds (bounds);
    addAndMakeVisible (button);
    return button;
}

void WideStrip::writeParameter (const juce::String& parameterId, float plainValue)
{
    auto* p = processor.getTree().getParameter (parameterId);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    p->endChangeGesture();
}

int WideStrip::focusRowFor (float detectHpHz, float detectLpHz) noexcept
{
    for (size_t i = 0; i < focusRows.size(); ++i)
        if (matches (detectHpHz, focusRows[i].detectHp) && matches (detectLpHz, focusRows[i].detectLp))
            return (int) i;
    return -1;
}

void WideStrip::refreshSelectors()
{
    const auto& tree = processor.getTree();
    const int shape = (int) tree.getRawParameterValue ("tr_shape")->load();
    for (size_t i = 0; i < hitShapeButtons.size(); ++i)
        hitShapeButtons[i]->setToggleState ((int) i == shape, juce::dontSendNotification);

    const int row = focusRowFor (tree.getRawParameterValue ("tr_det_hp")->load(),
                                 tree.getRawParameterValue ("tr_det_lp")->load());
    for (size_t i = 0; i < focusButtons.size(); ++i)
        focusButtons[i]->setToggleState ((int) i == row, juce::dontSendNotification);
}

void WideStrip::visibilityChanged()
{
    if (isVisible())
    {
        refreshSelectors();
        startTimer (timerIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void WideStrip::paint (juce::Graphics& g)
{
    using namespace Palette;

    drawPanel (g, { 12, 0, 262, 34 }, shade);
    drawTitle (g, "CONSOLE", 22, 10, copper);
    drawPanel (g, { 12, 40, 262, 124 }, shade);
    drawTitle (g, "GATE", 22, 49, ink);
    drawPanel (g, { 12, 170, 262, 174 }, shade);
    drawTitle (g, "COMPRESSOR", 22, 179, ink);
    drawPanel (g, { 12, 350, 262, 88 }, shade);
    drawTitle (g, "TRANSIENTS", 22, 359, ink);

    g.setColour (muted);
    g.setFont (FontSpec {}.withHeight (8.0f).toFont());
    g.drawText ("HIT SHAPE", juce::Rectangle<int> (26, 372, 80, 10), juce::Justification::centredLeft, false);
    g.drawText ("FOCUS", juce::Rectangle<int> (26, 403, 80, 10), juce::Justification::centredLeft, false);

    drawPanel (g, { 12, 444, 262, 222 }, panel);

    drawPanel (g, { 286, 0, 262, 100 }, shade);
    drawTitle (g, "FILTERS", 296, 9, sage);

    struct Band
    {
        const char* name;
        int y;
        juce::Colour accent;
    };
    for (const auto& band : { Band { "HF", 106, terracotta }, Band { "HMF", 212, sage },
                              Band { "LMF", 354, steel }, Band { "LF", 460, sand } })
    {
        drawPanel (g, { 286, band.y, 262, 100 }, shade);
        g.setColour (band.accent);
        g.fillRoundedRectangle (juce::Rectangle<float> (286.0f, (float) band.y + 6.0f, 4.0f, 88.0f), 2.0f);
        drawTitle (g, band.name, 298, band.y + 9, band.accent);
    }

    drawPanel (g, { 286, 318, 262, 30 }, shade);
    drawTitle (g, "EQUALIZER", 298, 326, muted);
    drawPanel (g, { 286, 566, 262, 100 }, shade);
    drawTitle (g, "MASTER", 296, 575, ink);
}
