/*
 * Builds the expanded scope: three toggle tabs pick which one of the gate, compressor and EQ
 * displays is visible, and IN and OUT peak meters are painted directly on either side. The tab
 * index lives in the ViewState. setTab writes it and brings the buttons and display visibility
 * into line with it. followStoredTab, run from followParameters, puts the buttons back in line
 * with the stored value. update feeds the meter levels and the gate and compressor displays from a
 * MeterReading, then runs followParameters, then repaints only the meter region; a click near
 * either meter clears the peak holds.
 */
#include "Visor.h"

#include "ui/BilingualText.h"
#include "ui/FontSpec.h"
#include "ui/Palette.h"
#include "ui/VelmorLookAndFeel.h"

#include <algorithm>

namespace
{
// One tab's caption (also the source of its component ID, e.g. "EQ" gives "tab_eq"), its lit
// colour, and its Spanish and English tooltip texts.
struct TabSpec
{
    const char* text;
    juce::Colour colour;
    const char* spanish;
    const char* english;
};

// The order must match the Tab enum, because the constructor and setTab use the same index k for
// this array and for the tabs array.
const TabSpec tabSpecs[] {
    { "GATE", Palette::lilac,
      "Puerta: el nivel que oye (la entrada, o la key con KEY) en los últimos 4 s (gris), el umbral (línea discontinua) y lo que deja pasar (lila).",
      "Gate: the level it hears (the input, or the key with KEY) over the last 4 s (grey), the threshold (dashed line) and what it lets through (lilac)." },
    { "COMP", Palette::brass,
      "Compresor: su curva (entrada abajo, salida a la izquierda, en dBFS), el umbral y el punto de la señal ahora.",
      "Compressor: its curve (input at the bottom, output on the left, in dBFS), the threshold and the signal right now." },
    { "EQ", Palette::sage,
      "EQ: la curva entera; arrastra los círculos de las cuatro bandas (frecuencia a los lados, ganancia arriba o abajo).",
      "EQ: the whole curve; drag the circles of the four bands (frequency sideways, gain up or down)." },
};

// Each meter area holds two bars 6 px wide whose left edges sit 9 px apart, so a stereo pair spans
// 15 px of the 16 px meter width set in resized.
constexpr float meterBarWidth = 6.0f;
constexpr float meterBarPitch = 9.0f;
constexpr float meterCorner = 1.5f;
// The bars start this far below the meter area's top, leaving a strip for the IN/OUT label.
constexpr float meterLabelHeight = 12.0f;
} // namespace

Visor::Visor (ParameterAccess& access, velmor::ViewState& viewState) : view (viewState), eqView (access)
{
    for (int k = 0; k < 3; ++k)
    {
        auto& button = tabs[(size_t) k];
        const auto& spec = tabSpecs[k];
        button.setButtonText (spec.text);
        button.setComponentID ("tab_" + juce::String (spec.text).toLowerCase());
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonOnColourId, spec.colour);
        button.setTooltip (bilingual::make (spec.spanish, spec.english));
        // A click on the lit tab turns it off for an instant; setting the same tab lights it again.
        button.onClick = [this, k] { setTab (k); };
        addAndMakeVisible (button);
    }

    namespace param = velmor::param;
    eqView.setHandle (0, param::lf_freq, param::lf_gain, Palette::sand, "LF");
    eqView.setHandle (1, param::lmf_freq, param::lmf_gain, Palette::steel, "LMF");
    eqView.setHandle (2, param::hmf_freq, param::hmf_gain, Palette::sage, "HMF");
    eqView.setHandle (3, param::hf_freq, param::hf_gain, Palette::terracotta, "HF");
    eqView.setHandleRangeSwitch (1, param::lmf_div3, 1.0 / 3.0);
    eqView.setHandleRangeSwitch (2, param::hmf_mul3, 3.0);

    // Added hidden; the setTab call below makes exactly one of them visible.
    addChildComponent (gateView);
    addChildComponent (compView);
    addChildComponent (eqView);

    setTab (getTab());
}

Visor::~Visor() = default;

int Visor::getTab() const
{
    return view.getScopeTab();
}

void Visor::setTab (int index)
{
    // Not an edit of the sound: no undo step.
    view.setScopeTab (index);

    // dontSendNotification updates the lit state without notifying the buttons' listeners.
    for (int k = 0; k < 3; ++k)
        tabs[(size_t) k].setToggleState (k == index, juce::dontSendNotification);

    gateView.setVisible (index == gateTab);
    compView.setVisible (index == compTab);
    eqView.setVisible (index == eqTab);
}

// With no button lit, this falls through to eqTab.
int Visor::litTab() const
{
    if (tabs[gateTab].getToggleState())
        return gateTab;

    return tabs[compTab].getToggleState() ? compTab : eqTab;
}

void Visor::followStoredTab()
{
    const int stored = getTab();

    // If EQ is stored and a click has just turned its button off, litTab still returns 2, so only
    // the second test catches it and relights it. If a restore stores 0 while EQ is lit, the first
    // test fires.
    if (litTab() != stored || ! tabs[(size_t) stored].getToggleState())
        setTab (stored);
}

void Visor::followParameters (const velmor::ChannelStripParams& params, double sampleRate)
{
    compView.setSettings (params.comp);
    gateView.setThreshold ((float) params.gate.thresholdDb);
    eqView.update (params.eq, sampleRate);
    followStoredTab();
}

void Visor::update (const MeterReading& r, const velmor::ChannelStripParams& params, double sampleRate)
{
    levels.update (r.inPeakL, r.inPeakR, r.outPeakL, r.outPeakR);
    gateView.pushReading (r, params);
    // The compressor dot gets the detector level that MeterReading derives from the key setting
    // and input parameters, plus the current compressor gain.
    compView.setState (params.comp, r.detectorLevelDb (velmor::MeterFeed::compHearsKey, params.input), r.compGainDb);
    followParameters (params, sampleRate);
    // Only the meter region is repainted here; the display changes are left to the child views.
    repaint (meterRegion());
}

juce::Rectangle<int> Visor::meterRegion() const noexcept
{
    // outMeter is empty when the height is 38 px or less, so its union is skipped. The 2 px and 14
    // px margins take in the label above the bars and the hold readout below them.
    const auto both = outMeter.isEmpty() ? inMeter : inMeter.getUnion (outMeter);
    return both.expanded (2, 14);
}

void Visor::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The meters are 38 px shorter than the component, leaving room below for the readouts and the
    // 18 px tabs at H - 24.
    const int meterHeight = std::max (0, H - 38);

    inMeter = { 6, 6, std::min (16, W - 12), meterHeight };
    outMeter = { W - 22, 6, 16, meterHeight };

    // The display sits between the meters, from x = 28 to W - 28.
    const juce::Rectangle<int> display (28, 6, std::max (0, W - 56), H - 36);
    gateView.setBounds (display);
    compView.setBounds (display);
    eqView.setBounds (display);

    // With W = 400 this gives tabWidth = 112, and the tabs sit at x = 28, 144 and 260, ending at
    // 372 = W - 28. That is three tabs plus two 4 px gaps.
    const int tabWidth = (W - 64) / 3;

    for (int k = 0; k < 3; ++k)
        tabs[(size_t) k].setBounds (28 + k * (tabWidth + 4), H - 24, tabWidth, 18);
}

void Visor::paintMeter (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                        float left, float right, float hold) const
{
    const float x = (float) area.getX(), y = (float) area.getY();
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    const float top = y + meterLabelHeight;
    // The bar height is clamped at 0 so a tiny area never yields a negative rectangle.
    const float b = std::max (0.0f, h - meterLabelHeight);
    const float bottom = top + b;

    for (int i = 0; i < 2; ++i)
    {
        const float bx = x + meterBarPitch * (float) i;
        g.setColour (Palette::track);
        g.fillRoundedRectangle (bx, top, meterBarWidth, b, meterCorner);

        const float L = meterLevelDb (i == 0 ? left : right);
        // The level is converted to dB and mapped to an offset within the bar height. The fill
        // then runs from that point to the bottom, in the colour of the level's zone.
        const float levelY = top + meterLevelY (L, b);
        g.setColour (meterZoneColour (L));
        g.fillRoundedRectangle (bx, levelY, meterBarWidth, std::max (0.0f, bottom - levelY), meterCorner);
    }

    g.setFont (boldFont (8.0f));
    g.setColour (Palette::muted);
    // The label box is widened 6 px on each side so a caption like "OUT" fits over a 16 px meter.
    g.drawText (label, juce::Rectangle<float> (x - 6.0f, y, std::max (0.0f, w + 12.0f), 11.0f),
                juce::Justification::centred);

    g.setFont (FontSpec().withHeight (9.0f).toFont());
    g.setColour (holdReadoutColour (hold));
    // The hold readout is drawn 3 px below the area, 8 px wider on each side; its text and colour
    // depend on the held value.
    g.drawText (holdReadoutText (hold), juce::Rectangle<float> (x - 8.0f, y + h + 3.0f, w + 16.0f, 12.0f),
                juce::Justification::centred);
}

void Visor::paint (juce::Graphics& g)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    paintMeter (g, inMeter, "IN", levels.inL, levels.inR, levels.inHold);
    paintMeter (g, outMeter, "OUT", levels.outL, levels.outR, levels.outHold);
}

void Visor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // These are the same margins as meterRegion, so the click target matches the area that holds
    // the labels and readouts.
    if (inMeter.expanded (2, 14).contains (p) || outMeter.expanded (2, 14).contains (p))
    {
        levels.clearHolds();
        repaint();
    }
}
