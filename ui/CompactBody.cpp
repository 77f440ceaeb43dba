/*
 * Builds the compact view's quick controls from one table of descriptions, places them and the
 * panels at fixed coordinates, and keeps its displays current from the content timer. The
 * constructor walks the table, binding each knob or toggle to its parameter through
 * ParameterAccess; the COMP knob stays unbound and is handed to oneKnob instead. resized stores
 * the panel rectangles in fields that paint then uses for the section frames and the compressor
 * readout. tick, showCompressorReduction and feedMeters refresh the EQ curve, the readout, the
 * reduction figure, the meters and the shape captions, and repaint only the compressor panel, only
 * on a change and only while the body is visible.
 */
#include "CompactBody.h"

#include "BilingualText.h"
#include "VelmorLookAndFeel.h"
#include "SectionPanel.h"
#include "BilingualControl.h"
#include "ControlDescription.h"

#include <cmath>

namespace
{
namespace param = velmor::param;

// Caption for a LOW/HIGH shape toggle: on reads BELL, off reads SHELF.
const juce::String shapeText (bool bell) { return bell ? "BELL" : "SHELF"; }
} // namespace

CompactBody::CompactBody (ParameterAccess& parameterAccess)
    : access (parameterAccess), oneKnob (parameterAccess, comp.slider), eqView (parameterAccess)
{
    // The body spans the whole content, so it refuses clicks for itself and lets them reach the
    // header and footer beneath; its children still take theirs.
    setInterceptsMouseClicks (false, true);

    using Kind = ControlDescription::Kind;
    // Each row pairs a description with a pointer to the member it configures; only the pointer
    // matching control.kind is set, and the other is nullptr.
    struct QuickControl
    {
        ControlDescription control;
        LabelledKnob CompactBody::* knob;
        AttachedToggle CompactBody::* toggle;
    };
    // The table order is the order the children are added, with the COMP knob slipped in just
    // before CONSOLE by the loop below.
    const QuickControl quickControls[] {
        { { Kind::knob, param::hpf, "HPF", Palette::sage,
            u8"Filtro paso alto: quita graves por debajo de la frecuencia. A la izquierda del todo, OFF (fuera del camino de la señal).",
            "High-pass filter: removes lows below the frequency. Fully left is OFF (out of the signal path)." }, &CompactBody::hpf, nullptr },
        { { Kind::knob, param::lf_gain, "LOW", Palette::sand,
            u8"Graves: realza o recorta la banda LF (100 Hz por defecto; su frecuencia está en la tira grande). Doble clic: 0 dB.",
            "Lows: boosts or cuts the LF band (100 Hz by default; its frequency is in the large strip). Double-click: 0 dB." }, &CompactBody::low, nullptr },
        { { Kind::knob, param::hf_gain, "HIGH", Palette::terracotta,
            u8"Agudos: realza o recorta la banda HF (8 kHz por defecto; su frecuencia está en la tira grande). Doble clic: 0 dB.",
            "Highs: boosts or cuts the HF band (8 kHz by default; its frequency is in the large strip). Double-click: 0 dB." }, &CompactBody::high, nullptr },
        { { Kind::toggle, param::lf_bell, "", Palette::sand,
            u8"Forma de LOW: SHELF sube o baja todo lo que queda por debajo; BELL, solo una campana alrededor de la frecuencia.",
            "LOW shape: SHELF raises or lowers everything below; BELL, only a bell around the frequency." }, nullptr, &CompactBody::lowShape },
        { { Kind::toggle, param::hf_bell, "", Palette::terracotta,
            u8"Forma de HIGH: SHELF sube o baja todo lo que queda por encima; BELL, solo una campana alrededor de la frecuencia.",
            "HIGH shape: SHELF raises or lowers everything above; BELL, only a bell around the frequency." }, nullptr, &CompactBody::highShape },
        { { Kind::knob, param::tr_attack, "ATTACK", Palette::brass,
            u8"Ataque: positivo realza el golpe de cada nota; negativo lo suaviza y conserva el cuerpo. No depende del nivel.",
            "Attack: positive emphasises the hit of each note; negative softens it and keeps the body. Level-independent." }, &CompactBody::attack, nullptr },
        { { Kind::knob, param::tr_sustain, "SUSTAIN", Palette::brass,
            u8"Sustain: positivo alarga la cola de cada nota; negativo la acorta, más seco.",
            "Sustain: positive lengthens the tail of each note; negative shortens it, drier." }, &CompactBody::sustain, nullptr },
        { { Kind::toggle, param::console, "CONSOLE", Palette::copper,
            u8"Emulación de consola: satura como una consola después del EQ y la dinámica (armónicos impares) y suma un bus muy leve. Apagado, Velmor es transparente.",
            "Console emulation: saturates like a console after the EQ and dynamics (odd harmonics) and adds a very light bus. Off, Velmor is transparent." }, nullptr, &CompactBody::console },
        { { Kind::knob, param::drive, "DRIVE", Palette::copper,
            u8"Cuánto satura CONSOLE: 0 dB casi limpio, 12 dB sutil, 36 dB muy saturado. Compensa el nivel: cambia el color, no el volumen.",
            "How much CONSOLE saturates: 0 dB almost clean, 12 dB subtle, 36 dB heavily saturated. Level is compensated: changes the colour, not the volume." }, &CompactBody::drive, nullptr },
        { { Kind::knob, param::output, "OUTPUT", Palette::ink,
            u8"Ganancia de salida. Con LEVEL MATCH encendido, ajusta sobre el nivel ya compensado.",
            "Output gain. With LEVEL MATCH on, it trims the already matched level." }, &CompactBody::output, nullptr },
        { { Kind::toggle, param::polarity, u8"Ø", Palette::ink,
            u8"Invierte la polaridad (fase 180°). Útil con micros que se cancelan entre sí.",
            u8"Inverts polarity (180° phase). Useful with mics that cancel each other." }, nullptr, &CompactBody::polarity },
    };
    for (const auto& [control, knob, toggle] : quickControls)
    {
        // The one-knob compressor comes between the transients and the console, as it is drawn.
        if (control.parameter.index == param::console.index)
            setUpCompressorKnob();
        // A knob row passes the parameter's address because setUpKnob reads nullptr as "unbound";
        // a toggle row always has a parameter and passes it by value.
        if (control.kind == Kind::knob)
            setUpKnob (this->*knob, &control.parameter, control.caption(), control.accent, control.tooltip());
        else
            setUpToggle (this->*toggle, control.parameter, control.caption(), control.accent, control.tooltip());
    }
    // DRIVE shares the one-row console strip, so its value box sits to the right (62×15) instead
    // of below, and its label is right-aligned against the knob.
    drive.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 15);
    drive.label.setJustificationType (juce::Justification::centredRight);

    // Set after the toggles were attached, so the first caption matches the parameter's state;
    // tick keeps it in step afterwards.
    lowShape.button.setButtonText (shapeText (lowShape.button.getToggleState()));
    highShape.button.setButtonText (shapeText (highShape.button.getToggleState()));

    using bilingual::make;
    eqView.setComponentID ("eq_view");
    // Handle 0 drives lf_freq and lf_gain, handle 1 drives hf_freq and hf_gain: frequency moves
    // sideways and gain moves up and down.
    eqView.setHandle (0, param::lf_freq, param::lf_gain, Palette::sand, "LOW");
    eqView.setHandle (1, param::hf_freq, param::hf_gain, Palette::terracotta, "HIGH");
    eqView.setTooltip (make (u8"Lo que hace el EQ: la curva de los filtros y las cuatro bandas juntas (también las que solo se ven en la tira grande), de ±18 dB. Arrastra los círculos de LOW y HIGH: a los lados cambias la frecuencia y arriba o abajo la ganancia. Doble clic en un círculo: 0 dB.",
                             u8"What the EQ is doing: the curve of the filters and all four bands together (including those only shown in the large strip), ±18 dB. Drag the LOW and HIGH circles: sideways changes the frequency, up or down the gain. Double-click a circle: 0 dB."));
    addAndMakeVisible (eqView);

    meters.setComponentID ("meters");
    meters.setTooltip (make ("IN: pico de entrada. GR: lo que reduce el compresor. OUT: pico de salida. Un clic pone las lecturas a cero.",
                             "IN: input peak. GR: compressor gain reduction. OUT: output peak. Click to reset the readings."));
    addAndMakeVisible (meters);
}

CompactBody::~CompactBody() = default;

void CompactBody::setUpCompressorKnob()
{
    // No attachment: OneKnobCompressor writes the four compressor parameters.
    setUpKnob (comp, nullptr, "COMP", Palette::brass,
               bilingual::make (u8"Compresor en una perilla: baja el umbral (0 a −20 dB) y sube el ratio (1,5:1 a 4:1) a la vez, con compensación de nivel automática. En la tira grande se ajusta cada mando.",
                                u8"One-knob compressor: lowers the threshold (0 to −20 dB) and raises the ratio (1.5:1 to 4:1) together, with automatic makeup gain. The large strip has every control."));
    // The COMP knob's box is read-only; updateText redraws its text once the setup above is in
    // place.
    comp.slider.setTextBoxIsEditable (false);
    comp.slider.updateText();
}

void CompactBody::setUpKnob (LabelledKnob& knob, const velmor::ParamHandle* parameter, const juce::String& text,
                             juce::Colour accent, const juce::String& tooltip)
{
    knob.label.setText (text, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (boldFont (10.5f));
    knob.label.setColour (juce::Label::textColourId, Palette::muted);

    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 15);
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    knob.slider.setRepaintsOnMouseActivity (true);
    knob.slider.setTooltip (tooltip);
    // A bound knob takes its parameter's id as the component ID; the unbound COMP knob falls back
    // to its lowered label, "comp".
    knob.slider.setComponentID (parameter != nullptr ? juce::String (parameter->id) : text.toLowerCase());
    if (parameter != nullptr)
        knob.attach (access, *parameter);

    addAndMakeVisible (knob.label);
    addAndMakeVisible (knob.slider);
}

void CompactBody::setUpToggle (AttachedToggle& toggle, velmor::ParamHandle parameter, const juce::String& text,
                               juce::Colour accent, const juce::String& tooltip)
{
    toggle.button.setButtonText (text);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, accent);
    toggle.button.setTooltip (tooltip);
    toggle.button.setComponentID (parameter.id);
    toggle.attach (access, parameter);
    addAndMakeVisible (toggle.button);
}

void CompactBody::resized()
{
    // The body is cut from the content area top to bottom; the columns split the rows evenly.
    auto area = juce::Rectangle<int> (10, 10, 240, 744);
    // The polarity switch goes at absolute coordinates in the header row, which the body shares
    // with the header.
    polarity.button.setBounds (159, 13, 28, 22);
    area.removeFromTop (36);

    consolePanel = area.removeFromTop (36);
    // With consolePanel at (10, 46, 240, 36), the drive slider spans x 154 to 242, inside the
    // panel's right edge at 250.
    console.button.setBounds (consolePanel.getX() + 8, consolePanel.getY() + 7, 78, 22);
    drive.label.setBounds (consolePanel.getX() + 94, consolePanel.getY() + 3, 46, 30);
    drive.slider.setBounds (consolePanel.getX() + 144, consolePanel.getY() + 3, 88, 30);
    area.removeFromTop (8);

    eqPanel = area.removeFromTop (228);
    {
        auto inner = eqPanel.reduced (8, 0);
        inner.removeFromTop (22);
        eqView.setBounds (inner.removeFromTop (74));
        inner.removeFromTop (6);
        // The knob columns ignore the 8-pixel inset: they start at x 16 and span 228 pixels, which
        // holds exactly three 76-pixel columns.
        auto columns = inner.withX (eqPanel.getX() + 6).withWidth (228);
        for (auto* knob : { &hpf, &low, &high })
        {
            auto column = columns.removeFromLeft (76);
            knob->label.setBounds (column.removeFromTop (14));
            column.removeFromTop (2);
            knob->slider.setBounds (column.removeFromTop (84));
        }
        // A 60-pixel shape button inset 8 pixels sits centred under its 76-pixel knob column (8 +
        // 60 + 8).
        lowShape.button.setBounds (low.slider.getX() + 8, low.slider.getBottom(), 60, 20);
        highShape.button.setBounds (high.slider.getX() + 8, high.slider.getBottom(), 60, 20);
    }
    area.removeFromTop (8);

    auto dynamicsRow = area.removeFromTop (126);
    // The dynamics row splits 132 + 6 + 102 across the 240-pixel width; the transient panel's
    // 120-pixel inner width holds two 60-pixel knob columns.
    transientPanel = dynamicsRow.removeFromLeft (132);
    dynamicsRow.removeFromLeft (6);
    compPanel = dynamicsRow;
    {
        auto inner = transientPanel.reduced (6, 0);
        inner.removeFromTop (28);
        for (auto* knob : { &attack, &sustain })
        {
            auto column = inner.removeFromLeft (60);
            knob->label.setBounds (column.removeFromTop (14));
            column.removeFromTop (2);
            knob->slider.setBounds (column.removeFromTop (70));
        }
        auto c = compPanel.reduced (6, 0);
        c.removeFromTop (20);
        comp.label.setBounds (c.removeFromTop (14));
        c.removeFromTop (2);
        comp.slider.setBounds (c.removeFromTop (72));
        // The readout line sits 108 pixels into the compressor panel (20 + 14 + 2 + 72) and is 12
        // tall, so it ends 6 pixels above the panel's 126-pixel bottom.
        readoutLine = c.removeFromTop (12);
    }
    area.removeFromTop (8);

    outputPanel = area.removeFromTop (122);
    {
        auto inner = outputPanel.reduced (8, 0);
        inner.removeFromTop (24);
        meters.setBounds (inner.getX(), inner.getY(), 146, 92);
        // The output knob is pinned 80 pixels from the panel's right edge, at x 170; the 146-pixel
        // meters run from x 18 to 164, so the two do not overlap.
        output.label.setBounds (outputPanel.getRight() - 80, outputPanel.getY() + 26, 72, 14);
        output.slider.setBounds (outputPanel.getRight() - 80, outputPanel.getY() + 42, 72, 72);
    }
}

void CompactBody::paint (juce::Graphics& g)
{
    // The language is read at paint time, so panel titles follow the holder's current language
    // whenever the body is repainted.
    const bool english = LanguageHolder::englishFor (*this);
    drawSectionPanel (g, eqPanel, utf8 (u8"HPF · EQ"));
    drawSectionPanel (g, transientPanel, english ? "TRANSIENTS" : "TRANSITORIOS");
    drawSectionPanel (g, compPanel, english ? "COMP" : "COMPRESOR",
                      shownReduction < -0.05f ? juce::String (shownReduction, 1) : juce::String());

    g.setFont (FontSpec {}.withHeight (9.5f).toFont());
    g.setColour (Palette::muted);
    g.drawText (readout, readoutLine, juce::Justification::centred, true);

    g.setColour (Palette::shade);
    g.fillRoundedRectangle (consolePanel.toFloat(), 4.0f);

    drawSectionPanel (g, outputPanel, utf8 (u8"IN · GR · OUT"));
}

void CompactBody::feedMeters (float inL, float inR, float outL, float outR, float compGainDb)
{
    meters.update (inL, inR, outL, outR, compGainDb);
}

void CompactBody::showCompressorReduction (float compGainDb)
{
    // Kept in either view, so the panel is current when the compact view comes back; drawn
    // only while it shows (the expanded strip covers its place).
    if (std::abs (compGainDb - shownReduction) > 0.05f)
    {
        // Steps of 0.05 dB or less are ignored, so a steady reduction does not repaint every tick:
        // from −3.00, a new −3.04 keeps −3.00 and a new −3.06 replaces it.
        shownReduction = compGainDb;
        if (isVisible())
            repaint (compPanel);
    }
}

void CompactBody::tick (const velmor::ChannelStripParams& params, double sampleRate)
{
    // The curve is rebuilt on every tick from the parameter snapshot and the sample rate.
    eqView.update (params.eq, sampleRate);

    // The readout is built from the live comp_on, comp_ratio and comp_thresh values and repaints
    // the panel only when its text differs from the last one.
    const auto text = compressorReadout (access.value (param::comp_on), access.value (param::comp_ratio),
                                         access.value (param::comp_thresh));
    if (text != readout)
    {
        readout = text;
        if (isVisible())
            repaint (compPanel);
    }

    oneKnob.follow();

    // Captions are re-derived on every tick, so a toggle state that changed without a click still
    // shows the right word; text is set only when it differs.
    for (auto* shape : { &lowShape, &highShape })
    {
        const auto wanted = shapeText (shape->button.getToggleState());
        if (shape->button.getButtonText() != wanted)
            shape->button.setButtonText (wanted);
    }
}
