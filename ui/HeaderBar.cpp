/*
 * Draws and lays out the header bar. paint draws the emblem and the fitted product name inside the
 * title button's bounds. arrange places the header controls at fixed compact positions, or, in the
 * expanded view, in a row built from the right edge with the preset button taking what is left.
 * Clicking the title opens a modal About window that this bar owns and frees from the window's
 * callback. The emblem is parsed once from embedded SVG data when the bar is built.
 */
#include "HeaderBar.h"

#include "BilingualText.h"
#include "FontSpec.h"
#include "Palette.h"
#include "state/PresetsFolder.h"
#include "BilingualControl.h"

#include <BinaryData.h>

namespace
{
// Returns null when the embedded data does not parse as XML; paint then draws no emblem.
std::unique_ptr<juce::Drawable> loadEmblem()
{
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (BinaryData::VelmorEmblem_svg,
                                                           BinaryData::VelmorEmblem_svgSize)))
        return juce::Drawable::createFromSVG (*xml);
    return {};
}

// Where the installers put LICENSE and THIRD-PARTY: the Windows installer's program folder,
// this user's install (cmake --install) or the Debian package's documentation folder.
juce::File licenceFolder()
{
   #if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("Velmor");
   #else
    const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/doc/velmor");
    // Prefers the per-user folder when it exists; otherwise it returns the system folder, whether
    // or not that one exists.
    return user.isDirectory() ? user : juce::File ("/usr/share/doc/velmor");
   #endif
}
} // namespace

HeaderBar::HeaderBar (GlobalControls& c)
    : controls (c), emblem (loadEmblem())
{
    // The title button belongs to GlobalControls, so this bar hands it its click handler.
    controls.title.onClick = [this] { showAboutWindow(); };
}

HeaderBar::~HeaderBar()
{
    aboutWindow.reset();
}

void HeaderBar::arrange (bool expanded, juce::Rectangle<int> contentBounds)
{
    auto& c = controls;
    // The compact header holds only the title, the expand icon and bypass; the rest of the
    // controls sit in the footer.
    if (! expanded)
    {
        setBounds (10, 10, 240, 28);
        adopt ({ &c.title, &c.expandIcon, &c.bypass.button });
        place (c.title, { 10, 10, 104, 28 });
        place (c.expandIcon, { 114, 13, 40, 22 });
        place (c.bypass.button, { 192, 13, 58, 22 });
        return;
    }

    // A 10 px margin around the content; the bar is the top 28 px of that area.
    const auto area = contentBounds.reduced (10);
    setBounds (area.withHeight (28));
    adopt ({ &c.title, &c.presets, &c.levelMatch.button, &c.delta.button, &c.bypass.button, &c.language, &c.expandIcon });

    // Right to left from the content edge; the preset button takes what is left.
    auto row = juce::Rectangle<int> (area.getX(), 13, area.getWidth(), 22);
    place (c.expandIcon, takeFromRow (row, 30, 6, true));
    place (c.language, takeFromRow (row, 34, 6, true));
    place (c.bypass.button, takeFromRow (row, 62, 6, true));
    place (c.delta.button, takeFromRow (row, 54, 4, true));
    // 8 px between the preset box and LEVEL MATCH, as the row is built (the fixed table of
    // rectangles ran the two together).
    place (c.levelMatch.button, takeFromRow (row, 92, 8, true));
    // The title is placed at the area's left edge rather than cut from the row. Removing 128 px
    // leaves the presets the rest: with an area 980 wide, the right-hand cuts take 302 px (36 + 40
    // + 68 + 58 + 100), so presets get 980 − 302 − 128 = 550 px.
    place (c.title, { area.getX(), area.getY(), 120, 28 });
    row.removeFromLeft (120 + 8);
    place (c.presets, row);
}

juce::String HeaderBar::aboutMessage() const
{
    // The language is read each time the message is built, so the text follows a language switch.
    const bool english = LanguageHolder::englishFor (*this);
    juce::String message;
    // The message has four paragraphs: name and version, the description, the licence folder path,
    // and the user presets folder path.
    message << "Velmor " << JucePlugin_VersionString << utf8 (u8"  ·  Sandovirelle\n\n")
            << (english ? utf8 ("Channel strip: filters, console EQ, gate, transients and compressor.")
                        : utf8 ("Tira de canal: filtros, EQ de consola, puerta, transitorios y compresor."))
            << "\n\n"
            << (english ? utf8 ("Free software under the GNU GPL, version 3 or later. Licence and third-party notices (LICENSE, THIRD-PARTY) in:")
                        : utf8 (u8"Software libre bajo la GNU GPL, versión 3 o posterior. Licencia y avisos de terceros (LICENSE, THIRD-PARTY) en:"))
            << "\n" << licenceFolder().getFullPathName()
            << "\n\n" << (english ? "User presets in:" : "Presets de usuario en:") << "\n"
            << velmor::getPresetsFolder().getFullPathName();
    return message;
}

void HeaderBar::showAboutWindow()
{
    const bool english = LanguageHolder::englishFor (*this);
    // Centred on the whole content, not on this bar.
    aboutWindow = std::make_unique<juce::AlertWindow> ("Velmor", aboutMessage(), juce::MessageBoxIconType::NoIcon,
                                                       getParentComponent());
    aboutWindow->setLookAndFeel (&getLookAndFeel());
    // The single button returns 0, and Escape presses it.
    aboutWindow->addButton (english ? "Close" : "Cerrar", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback can run after this bar is gone; the safe pointer is null then, and the reset is
    // skipped.
    juce::Component::SafePointer<HeaderBar> safeThis (this);
    // The window takes focus, and it is not deleted when dismissed, because the unique_ptr owns
    // it; the callback frees it.
    aboutWindow->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->aboutWindow.reset();
                                  }),
                                  false);
}

void HeaderBar::paint (juce::Graphics& g)
{
    // The title is a child of this bar after arrange, so its bounds are already in this bar's
    // coordinates.
    const auto titleArea = controls.title.getBounds();
    if (emblem != nullptr)
        emblem->drawWithin (g, juce::Rectangle<int> (titleArea.getX(), titleArea.getY(), 26, titleArea.getHeight()).toFloat(),
                            juce::RectanglePlacement::centred, 1.0f);

    g.setColour (Palette::ink);
    // The name starts 32 px in, past the 26 px emblem box and a 6 px gap; the width is clamped at
    // 0 for a very narrow title.
    titleGlyphs (juce::Rectangle<int> (titleArea.getX() + 32, titleArea.getY(),
                                       std::max (0, titleArea.getWidth() - 32), titleArea.getHeight()).toFloat())
        .draw (g);
}

juce::GlyphArrangement HeaderBar::titleGlyphs (juce::Rectangle<float> box)
{
    // The compact header leaves the name 72 px, which bold 15 with this tracking overruns in
    // the usual default faces (DejaVu Sans, Verdana): narrowed to fit rather than cut short.
    constexpr float narrowestScale = 0.7f;
    juce::GlyphArrangement glyphs;
    // One line only, and at most a 0.7 horizontal squeeze; text still too wide after that is
    // truncated by addFittedText.
    glyphs.addFittedText (FontSpec {}.withHeight (15.0f).withStyle ("Bold").withKerningFactor (0.18f).toFont(),
                          "VELMOR", box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centredLeft, 1, narrowestScale);
    return glyphs;
}
