#pragma once

#include "CompView.h"
#include "ui/BilingualControl.h"
#include "EqCurveView.h"
#include "GateView.h"
#include "MeterLevels.h"
#include "MeterReading.h"
#include "state/ViewState.h"
#include "ui/ParameterAccess.h"

#include <array>

// The expanded view's tabbed scope: IN and OUT meters around one of three displays (gate
// history, compressor curve, EQ curve), chosen by the tabs underneath. The chosen tab lives
// in the view state, so it survives the window and travels with the host state.
class Visor : public juce::Component
{
public:
    enum Tab
    {
        gateTab = 0,
        compTab = 1,
        eqTab = 2
    };

    // The EQ curve's handles write through access; everything drawn comes from snapshots.
    Visor (ParameterAccess& access, velmor::ViewState& view);
    ~Visor() override;

    // The stored tab, 2 when absent, clamped to 0 … 2.
    int getTab() const;
    // Stores the tab (no undo), lights its button alone and shows its display alone.
    void setTab (int index);

    // Every content-timer tick in the expanded view, audio running or not: what is drawn from
    // parameters (compressor curve and legend, gate threshold, EQ curve) and the stored tab.
    // Repaints only what changed, so an idle Visor draws nothing.
    void followParameters (const velmor::ChannelStripParams& params, double sampleRate);

    // A tick on which the meter feed moved: meters, one gate-history point, the compressor
    // dot, then followParameters.
    void update (const MeterReading& reading, const velmor::ChannelStripParams& params, double sampleRate);

    // Re-lights a tab that a click turned off and follows a scope tab brought in by a state
    // restore or an A/B switch: the stored property wins. Part of followParameters.
    void followStoredTab();

    const MeterLevels& getLevels() const noexcept { return levels; }
    GateView& getGateView() noexcept { return gateView; }
    CompView& getCompView() noexcept { return compView; }
    EqCurveView& getEqView() noexcept { return eqView; }
    juce::TextButton& getTabButton (int index) { return tabs[(size_t) index]; }

    juce::Rectangle<int> getInMeterBounds() const noexcept { return inMeter; }
    juce::Rectangle<int> getOutMeterBounds() const noexcept { return outMeter; }
    // Both meters with their labels and readouts: what a click clears and a tick repaints.
    juce::Rectangle<int> meterRegion() const noexcept;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    int litTab() const;
    void paintMeter (juce::Graphics&, juce::Rectangle<int> area, const juce::String& label,
                     float left, float right, float hold) const;

    velmor::ViewState& view;
    std::array<BilingualTextButton, 3> tabs;
    GateView gateView;
    CompView compView;
    EqCurveView eqView;
    MeterLevels levels;
    juce::Rectangle<int> inMeter, outMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Visor)
};
