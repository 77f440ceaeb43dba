/*
 * Lays out the footer for either view. The compact view puts every footer control at fixed content
 * coordinates. The expanded view builds one 22 px row along the bottom of the content, fills it
 * from both ends, and gives the expand bar whatever lies between. Each call first adopts the
 * controls, so any that the header held in the other view move under this bar.
 */
#include "FooterBar.h"

void FooterBar::arrange (bool expanded, juce::Rectangle<int> contentBounds)
{
    auto& c = controls;
    // These controls sit in the footer in both views; level match, delta, presets and language
    // belong to the header in the expanded view, so only the compact branch adopts them.
    adopt ({ &c.undo, &c.redo, &c.slotA, &c.slotB, &c.copy, &c.expandBar, &c.safety.button, &c.tips });
    if (! expanded)
    {
        setBounds (10, 590, 240, 146);
        adopt ({ &c.levelMatch.button, &c.delta.button, &c.presets, &c.language });
        place (c.levelMatch.button, { 10, 590, 144, 26 });
        place (c.delta.button, { 160, 590, 90, 26 });
        place (c.presets, { 10, 622, 240, 24 });
        place (c.expandBar, { 10, 652, 240, 26 });
        place (c.undo, { 10, 686, 48, 22 });
        place (c.redo, { 62, 686, 48, 22 });
        place (c.slotA, { 136, 686, 28, 22 });
        place (c.slotB, { 168, 686, 28, 22 });
        place (c.copy, { 200, 686, 50, 22 });
        place (c.safety.button, { 10, 714, 92, 22 });
        place (c.language, { 182, 714, 36, 22 });
        place (c.tips, { 222, 714, 28, 22 });
        return;
    }

    // Left to right, then from the right edge; the bar fills the gap between.
    const auto area = contentBounds.reduced (10);
    // Example: content at x 0, 1000 wide, gives an area from x 10, 980 wide; the row is the area's
    // last 22 px and shrinks with every takeFromRow call.
    auto row = juce::Rectangle<int> (area.getX(), area.getBottom() - 22, area.getWidth(), 22);
    setBounds (row);
    place (c.undo, takeFromRow (row, 48, 4, false));
    place (c.redo, takeFromRow (row, 48, 12, false));
    place (c.slotA, takeFromRow (row, 28, 4, false));
    place (c.slotB, takeFromRow (row, 28, 4, false));
    place (c.copy, takeFromRow (row, 50, 8, false));
    // The right side is cut from the right edge inward: tips, a 64 px gap, then safety.
    place (c.tips, takeFromRow (row, 28, 64, true));
    place (c.safety.button, takeFromRow (row, 92, 6, true));
    place (c.expandBar, row);
}
