// Paints the editor headless in both views, both languages and three scales, writes the
// pictures (for people to look at) and checks what only shows in pixels.
#include "UiTestSupport.h"

#include "state/SettingsFile.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{
juce::File snapshotFolder()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("VELMOR_SNAPSHOT_DIR", {});
    auto folder = env.isNotEmpty() ? juce::File (env)
                                   : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmor-editor-snapshots");
    folder.createDirectory();
    return folder;
}

juce::Image paintEditor (EditorFixture& f, const juce::String& name)
{
    f.tick();
    auto image = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    const auto file = snapshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (png.writeImageToStream (image, out));
    return image;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

TEST (EditorSnapshot, EveryViewLanguageAndScale)
{
    for (const bool english : { true, false })
        for (const bool expanded : { false, true })
            for (const double scale : { 0.75, 1.0, 2.0 })
            {
                velmor::setEnglish (english);
                EditorFixture f;
                f.processor.getSession().tree().state.setProperty ("uiScale", scale, nullptr);
                f.content().setExpanded (expanded);
                f.editor->applyScale();

                const auto name = juce::String (expanded ? "expanded" : "compact") + "-" + (english ? "en" : "es")
                                  + "-" + juce::String (scale, 2);
                const auto image = paintEditor (f, name);
                const auto base = VelmorContent::baseBounds (expanded);
                EXPECT_EQ (image.getWidth(), juce::roundToInt (base.getWidth() * scale)) << name;
                EXPECT_EQ (image.getHeight(), juce::roundToInt (base.getHeight() * scale)) << name;
                EXPECT_NEAR ((double) image.getWidth() / image.getHeight(), (double) base.getWidth() / base.getHeight(), 0.005);

                // The background is deep around the content area's corner.
                EXPECT_EQ (image.getPixelAt (juce::roundToInt (4 * scale), juce::roundToInt (base.getHeight() * scale) - 3),
                           Palette::deep) << name;
            }
    velmor::setEnglish (true);
}

TEST (EditorSnapshot, LitBypassAndSafetyOffShowInTheirColours)
{
    EditorFixture f;
    setPlain (f.processor, "bypass", 1.0f);
    setPlain (f.processor, "guard", 0.0f);
    const auto image = paintEditor (f, "compact-bypass-safety-off");

    // BYPASS (192, 13, 58, 22): lit, filled with alarm away from its text.
    EXPECT_EQ (image.getPixelAt (195, 17), Palette::alarm);
    // SAFETY OFF (10, 714, 92, 22): unlit track fill with text in alarm.
    EXPECT_EQ (image.getPixelAt (13, 717), Palette::track);
    EXPECT_GT (countPixels (image, { 10, 714, 92, 22 }, Palette::alarm), 10);

    // The emblem and the title are drawn in the header.
    EXPECT_GT (countPixels (image, { 10, 10, 26, 28 }, juce::Colour (0xffd7b579)), 20);
    EXPECT_GT (countPixels (image, { 42, 10, 72, 28 }, Palette::ink), 20);
}
} // namespace
