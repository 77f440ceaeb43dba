#pragma once

#include "ui/BilingualControl.h"

#include <functional>

// The small switch in the EQ curve's corner: a click (or Space) cycles the spectrum behind the
// curve through Off, Post and Pre + Post; a right-click chooses its tilt. While the spectrum is
// off it draws only when the pointer is over the curve or it has the keyboard focus, so the
// curve looks as it always did. Over a handle it lets the click through to the handle.
class SpectrumButton : public BilingualControl<juce::Button>
{
public:
    SpectrumButton();

    // Shows the mode and names it for screen readers in the language given.
    void setMode (int mode, bool english);
    int getMode() const noexcept { return mode; }

    // Whether it draws anything now.
    bool isDrawn();

    std::function<void (double)> onTiltChosen;
    std::function<double()> currentTilt;

    static juce::String titleFor (int mode, bool english);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    void showTiltMenu();

    int mode = 0;
    bool english = true;
};
