#pragma once

// Shared by the display tests: headless rendering, PNG output for a look, pixel probes,
// synthetic mouse events and a repaint counter.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace displaytest
{

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Written to the temporary folder so a person can look at them: laid on the editor's dark
// background (the displays leave theirs transparent) and enlarged three times.
inline juce::File savePng (const juce::Image& snapshot, const juce::String& name, int zoom = 3)
{
    juce::Image image (juce::Image::ARGB, snapshot.getWidth() * zoom, snapshot.getHeight() * zoom, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff121614));
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (snapshot, juce::AffineTransform::scale ((float) zoom));
    }

    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmor-display-tests");
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
         + std::abs (a.getBlue() - b.getBlue());
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return colourDistance (a, b) <= tolerance;
}

// Rows of column x whose pixel is within tolerance of the colour, from the top; -1 when none.
inline int firstRowOf (const juce::Image& image, int x, juce::Colour colour, int tolerance = 12, int fromY = 0)
{
    for (int y = std::max (0, fromY); y < image.getHeight(); ++y)
        if (near (image.getPixelAt (x, y), colour, tolerance))
            return y;
    return -1;
}

inline int lastRowOf (const juce::Image& image, int x, juce::Colour colour, int tolerance = 12)
{
    for (int y = image.getHeight() - 1; y >= 0; --y)
        if (near (image.getPixelAt (x, y), colour, tolerance))
            return y;
    return -1;
}

// The row of column x whose colour is closest to the given one, and how close it is.
inline std::pair<int, int> closestRow (const juce::Image& image, int x, juce::Colour colour, int y0 = 0, int y1 = -1)
{
    if (y1 < 0)
        y1 = image.getHeight() - 1;
    std::pair<int, int> best { -1, 1 << 30 };
    for (int y = y0; y <= y1; ++y)
    {
        const int d = colourDistance (image.getPixelAt (x, y), colour);
        if (d < best.second)
            best = { y, d };
    }
    return best;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, int clicks = 1, bool dragged = false)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), p,
                             juce::Time::getCurrentTime(), clicks, dragged);
}

// Counts the repaints a component asks for: JUCE hands every repaint of a component with a
// cached image to that image first. While installed the component paints nothing, so count
// and render in separate steps.
class RepaintCounter
{
public:
    // makeVisible: a component that is not visible drops its repaints before they reach the
    // counter; a display tested on its own is made visible, one inside an editor keeps its state.
    explicit RepaintCounter (juce::Component& c, bool makeVisible = true) : component (c)
    {
        if (makeVisible)
            component.setVisible (true);
        component.setCachedComponentImage (new Probe (*this));
        count = 0;   // installing it repaints once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count = 0;
    juce::Rectangle<int> lastArea;

private:
    struct Probe : juce::CachedComponentImage
    {
        explicit Probe (RepaintCounter& o) : owner (o) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++owner.count; owner.lastArea = owner.component.getLocalBounds(); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { ++owner.count; owner.lastArea = area; return false; }
        void releaseResources() override {}
        RepaintCounter& owner;
    };

    juce::Component& component;
};

} // namespace displaytest
