#include "VelmorContent.h"

#include "BilingualText.h"
#include "HiddenActivity.h"
#include "WideStrip.h"
#include "plugin/VelmorAudioProcessor.h"
#include "state/PresetFile.h"
#include "state/PresetMenuModel.h"
#include "state/SettingsFile.h"

#include <BinaryData.h>

namespace
{
// The current language's half of a pair of UTF-8 literals.
juce::String localText (const char* spanish, const char* english)
{
    return utf8 (velmor::isEnglish() ? english : spanish);
}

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
    return user.isDirectory() ? user : juce::File ("/usr/share/doc/velmor");
   #endif
}

const juce::String presetArrow = juce::String::fromUTF8 (u8"  ▾");
} // namespace

VelmorContent::VelmorContent (VelmorAudioProcessor& p)
    : processor (p), compact (p, *this), visor (p.getTree())
{
    using bilingual::make;
    setLookAndFeel (&lookAndFeel);

    setUpButton (title, "title", make ("Acerca de Velmor", "About Velmor"));
    title.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setUpSwitch (bypass, "bypass", "BYPASS", Palette::alarm,
                 make (u8"Deja pasar la señal sin procesar. La latencia se mantiene, así que puedes comparar sin saltos.",
                       "Passes the signal unprocessed. Latency is kept, so you can compare without jumps."));
    setUpSwitch (levelMatch, "level_match", "LEVEL MATCH", Palette::ink,
                 make (u8"Conserva el nivel percibido: compensa sola la sonoridad que añade o quita Velmor. Comparas el carácter, no el volumen.",
                       "Preserves perceived level: automatically compensates the loudness Velmor adds or removes. You compare character, not volume."));
    setUpSwitch (delta, "delta", "DELTA", Palette::alarm,
                 make (u8"Escucha solo lo que Velmor cambia (salida menos entrada). No lo dejes puesto al exportar.",
                       "Listen only to what Velmor changes (output minus input). Do not leave it on when exporting."));
    setUpSwitch (safety, "guard", "SAFETY", Palette::ink,
                 make (u8"Limitador de seguridad: un techo fijo a 0 dB al final de todo. Encendido no hace nada mientras no te pases.",
                       "Safety limiter: a fixed 0 dB ceiling at the very end. While on, it does nothing unless you go over."));

    setUpButton (presets, "presets", make ("Presets: los tuyos, guardar y volver a los valores de inicio.",
                                           "Presets: your own, save, and back to the default settings."));
    presets.setColour (juce::TextButton::textColourOffId, Palette::ink);
    presets.setColour (juce::TextButton::textColourOnId, Palette::ink);
    setUpButton (undo, "undo", make ("Deshacer (Ctrl+Z).", "Undo (Ctrl+Z)."));
    undo.setButtonText ("UNDO");
    setUpButton (redo, "redo", make ("Rehacer (Ctrl+Y).", "Redo (Ctrl+Y)."));
    redo.setButtonText ("REDO");
    const auto abTip = make ("Compara dos ajustes completos del plugin: A y B.", "Compare two complete plugin settings: A and B.");
    setUpButton (slotA, "slot_a", abTip);
    slotA.setButtonText ("A");
    setUpButton (slotB, "slot_b", abTip);
    slotB.setButtonText ("B");
    setUpButton (copy, "copy", make ("Copia el ajuste actual al otro.", "Copy the current setting to the other one."));
    setUpButton (language, "language", make (u8"Idioma: español / inglés.", "Language: Spanish / English."));
    setUpButton (tips, "tips", make ("Enciende o apaga estas ayudas.", "Turn these hints on or off."));
    tips.setButtonText ("?");
    tips.setClickingTogglesState (true);
    tips.setToggleState (velmor::tipsEnabled(), juce::dontSendNotification);
    setUpButton (expandIcon, "expand_icon", {});
    setUpButton (expandBar, "expand_bar", {});

    wideStrip = std::make_unique<WideStrip> (processor);
    wideStrip->setComponentID ("wide_strip");
    addChildComponent (*wideStrip);
    visor.setComponentID ("visor");
    addChildComponent (visor);
    ledColumn.setComponentID ("led_column");
    ledColumn.setTooltip (make (u8"Reducción de la puerta (G, lila) y del compresor (C, latón), en dB.",
                                "Gate (G, lilac) and compressor (C, brass) gain reduction, in dB."));
    addChildComponent (ledColumn);

    title.onClick = [this] { showAboutWindow(); };
    presets.onClick = [this] { showPresetMenu (presets); };
    undo.onClick = [this] { processor.undo(); };
    redo.onClick = [this] { processor.redo(); };
    slotA.onClick = [this] { processor.selectSlot (0); };
    slotB.onClick = [this] { processor.selectSlot (1); };
    copy.onClick = [this] { processor.copyToOtherSlot(); };
    language.onClick = [this] { switchLanguage(); };
    tips.onClick = [this] { switchTips(); };
    expandIcon.onClick = [this] { setExpanded (! expanded); };
    expandBar.onClick = [this] { setExpanded (! expanded); };

    emblem = loadEmblem();

    addMouseListener (this, true);
    setWantsKeyboardFocus (true);

    setTipsEnabled (velmor::tipsEnabled());

    expanded = processor.isExpandedView();
    showViewComponents();
    followVisorIfShown();
    updateHiddenActivity();
    refreshGlobalControls();
    setSize (baseBounds (expanded).getWidth(), baseBounds (expanded).getHeight());

    startTimer (timerIntervalMs);
}

VelmorContent::~VelmorContent()
{
    removeMouseListener (this);
    stopTimer();
    aboutWindow.reset();
    tooltipWindow.reset();
    setLookAndFeel (nullptr);
}

void VelmorContent::setUpButton (juce::Button& button, const juce::String& id, const juce::String& tooltip)
{
    button.setComponentID (id);
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

void VelmorContent::setUpSwitch (AttachedToggle& toggle, const juce::String& parameterId, const juce::String& text,
                                 juce::Colour onColour, const juce::String& tooltip)
{
    toggle.button.setButtonText (text);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, onColour);
    toggle.attach (processor.getTree(), parameterId);
    setUpButton (toggle.button, parameterId, tooltip);
}

//==============================================================================
void VelmorContent::setExpanded (bool shouldBeExpanded)
{
    processor.getTree().state.setProperty ("expanded", shouldBeExpanded, nullptr);
    if (shouldBeExpanded == expanded)
        return;

    expanded = shouldBeExpanded;
    showViewComponents();
    updateHiddenActivity();
    followVisorIfShown();
    setSize (baseBounds (expanded).getWidth(), baseBounds (expanded).getHeight());
    repaint();
    if (onViewChanged)
        onViewChanged();
}

void VelmorContent::showViewComponents()
{
    compact.setVisible (! expanded);
    wideStrip->setVisible (expanded);
    visor.setVisible (expanded);
    ledColumn.setVisible (expanded);
}

void VelmorContent::followVisorIfShown()
{
    // The Visor is not followed while hidden: bring it up to date before it is first drawn.
    if (! expanded)
        return;
    velmor::ChannelStripParams params;
    visor.followParameters (processor.makeParamSnapshot (params), processor.getSampleRate());
}

void VelmorContent::setTipsEnabled (bool on)
{
    if (! on)
    {
        tooltipWindow.reset();
        return;
    }
    if (tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<LangTooltipWindow>();
        tooltipWindow->setLookAndFeel (&lookAndFeel);
    }
}

void VelmorContent::updateHiddenActivity()
{
    velmor::ChannelStripParams params;
    processor.makeParamSnapshot (params);
    const auto summary = summariseForView (expanded, params, velmor::isEnglish());

    // Only changes repaint: an idle editor should not redraw anything.
    setTextIfChanged (expandBar, summary.barText);
    for (auto* button : { &expandIcon, &expandBar })
    {
        button->setExpandForm (summary.expandForm);
        button->setActivityMarker (summary.activityMarker);
    }
    if (summary.tooltip != expandTooltip)
    {
        expandTooltip = summary.tooltip;
        expandIcon.setTooltip (expandTooltip);
        expandBar.setTooltip (expandTooltip);
    }
}

//==============================================================================
void VelmorContent::switchLanguage()
{
    velmor::setEnglish (! velmor::isEnglish());
    repaint();
}

void VelmorContent::switchTips()
{
    const bool on = tips.getToggleState();
    velmor::setTipsSetting (on);
    setTipsEnabled (on);
}

void VelmorContent::showPresetMenu (juce::Component& anchor)
{
    const velmor::PresetMenuModel model (processor.getPresetsFolder());

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (const auto& entry : model.entries (velmor::isEnglish()))
    {
        using Kind = velmor::PresetMenuModel::Entry::Kind;
        if (entry.kind == Kind::separator)
            menu.addSeparator();
        else if (entry.kind == Kind::sectionHeader)
            menu.addSectionHeader (entry.text);
        else
            menu.addItem (entry.id, entry.text, entry.enabled);
    }

    juce::Component::SafePointer<VelmorContent> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [safeThis, model] (int result)
                        {
                            if (safeThis == nullptr)
                                return;
                            const auto choice = model.choiceFor (result);
                            using Action = velmor::PresetMenuModel::Action;
                            auto& proc = safeThis->processor;
                            switch (choice.action)
                            {
                                case Action::init:       proc.resetToInit(); break;
                                case Action::load:       proc.loadPresetFile (choice.file); break;
                                case Action::save:       safeThis->showSaveDialog(); break;
                                case Action::openFolder: velmor::openPresetsFolder (proc.getPresetsFolder()); break;
                                case Action::nothing:    break;
                            }
                        });
}

void VelmorContent::showSaveDialog()
{
    const auto folder = processor.getPresetsFolder();
    folder.createDirectory();
    const auto name = processor.getPresetName();
    const auto suggested = velmor::presetFileForName (folder, name.isEmpty() ? juce::String ("Preset") : name);

    saveChooser = std::make_unique<juce::FileChooser> (localText ("Guardar preset", "Save preset"), suggested,
                                                       juce::String ("*") + velmor::presetExtension, true);
    juce::Component::SafePointer<VelmorContent> safeThis (this);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  if (safeThis == nullptr || chosen == juce::File())
                                      return;
                                  safeThis->processor.savePresetFile (velmor::withPresetExtension (chosen));
                              });
}

juce::String VelmorContent::aboutMessage() const
{
    const bool english = velmor::isEnglish();
    juce::String message;
    message << "Velmor " << JucePlugin_VersionString << utf8 (u8"  ·  Sandovirelle\n\n")
            << (english ? utf8 ("Channel strip: filters, console EQ, gate, transients and compressor.")
                        : utf8 ("Tira de canal: filtros, EQ de consola, puerta, transitorios y compresor."))
            << "\n\n"
            << (english ? utf8 ("Free software under the GNU GPL, version 3 or later. Licence and third-party notices (LICENSE, THIRD-PARTY) in:")
                        : utf8 (u8"Software libre bajo la GNU GPL, versión 3 o posterior. Licencia y avisos de terceros (LICENSE, THIRD-PARTY) en:"))
            << "\n" << licenceFolder().getFullPathName()
            << "\n\n" << (english ? "User presets in:" : "Presets de usuario en:") << "\n"
            << processor.getPresetsFolder().getFullPathName();
    return message;
}

void VelmorContent::showAboutWindow()
{
    const bool english = velmor::isEnglish();
    aboutWindow = std::make_unique<juce::AlertWindow> ("Velmor", aboutMessage(), juce::MessageBoxIconType::NoIcon, this);
    aboutWindow->setLookAndFeel (&lookAndFeel);
    aboutWindow->addButton (english ? "Close" : "Cerrar", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<VelmorContent> safeThis (this);
    aboutWindow->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int)
                                  {
                                      if (safeThis != nullptr)
                                          safeThis->aboutWindow.reset();
                                  }),
                                  false);
}

//==============================================================================
void VelmorContent::setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void VelmorContent::setColourIfChanged (juce::Component& c, int colourId, juce::Colour colour)
{
    if (c.findColour (colourId) != colour)
    {
        c.setColour (colourId, colour);
        c.repaint();
    }
}

void VelmorContent::refreshGlobalControls()
{
    const auto name = processor.getPresetName();
    setTextIfChanged (presets, (name.isEmpty() ? juce::String ("Init") : name) + presetArrow);

    const bool guardOn = safety.button.getToggleState();
    setTextIfChanged (safety.button, guardOn ? "SAFETY" : "SAFETY OFF");
    setColourIfChanged (safety.button, juce::TextButton::textColourOffId, guardOn ? Palette::muted : Palette::alarm);

    const bool aCurrent = processor.currentSlot() == 0;
    setColourIfChanged (slotA, juce::TextButton::textColourOffId, aCurrent ? Palette::ink : Palette::muted);
    setColourIfChanged (slotB, juce::TextButton::textColourOffId, aCurrent ? Palette::muted : Palette::ink);
    setTextIfChanged (copy, aCurrent ? "A > B" : "B > A");

    undo.setEnabled (processor.canUndo());
    redo.setEnabled (processor.canRedo());

    setTextIfChanged (language, velmor::isEnglish() ? "EN" : "ES");

    if (processor.isExpandedView() != expanded)
        setExpanded (processor.isExpandedView());
}

void VelmorContent::readMeterFeed (const velmor::ChannelStripParams& params, double sampleRate)
{
    // Meters move only while the audio callback runs; what is drawn from parameters follows
    // them on every tick, so a stopped transport still shows the curves the knobs set.
    const auto reading = MeterReading::take (processor.getMeterFeed(), lastBlockCounter);
    if (! reading)
    {
        if (expanded)
            visor.followParameters (params, sampleRate);
        return;
    }

    if (expanded)
    {
        ledColumn.update (reading->gateGainDb, reading->compGainDb);
        visor.update (*reading, params, sampleRate);
    }
    else
    {
        compact.feedMeters (reading->inPeakL, reading->inPeakR, reading->outPeakL, reading->outPeakR, reading->compGainDb);
    }
    compact.showCompressorReduction (reading->compGainDb);
}

void VelmorContent::timerCallback()
{
    refreshGlobalControls();

    velmor::ChannelStripParams params;
    processor.makeParamSnapshot (params);
    const double sampleRate = processor.getSampleRate();
    readMeterFeed (params, sampleRate);
    compact.tick (params, sampleRate);
    updateHiddenActivity();
}

//==============================================================================
void VelmorContent::mouseDown (const juce::MouseEvent&)
{
    // Every press starts a new undo step, so one press-drag-release gesture is one step.
    processor.beginUndoTransaction();
}

bool VelmorContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCtrlDown())
        return false;

    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'Z' && ! mods.isShiftDown())
    {
        processor.undo();
        return true;
    }
    if (code == 'Y' || code == 'Z')
    {
        processor.redo();
        return true;
    }
    return false;
}

void VelmorContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::deep);

    const auto titleArea = title.getBounds();
    if (emblem != nullptr)
        emblem->drawWithin (g, juce::Rectangle<int> (titleArea.getX(), titleArea.getY(), 26, titleArea.getHeight()).toFloat(),
                            juce::RectanglePlacement::centred, 1.0f);

    g.setColour (Palette::ink);
    titleGlyphs (juce::Rectangle<int> (titleArea.getX() + 32, titleArea.getY(),
                                       std::max (0, titleArea.getWidth() - 32), titleArea.getHeight()).toFloat())
        .draw (g);

    if (! expanded)
        compact.paint (g, velmor::isEnglish());
}

juce::GlyphArrangement VelmorContent::titleGlyphs (juce::Rectangle<float> box)
{
    // The compact header leaves the name 72 px, which bold 15 with this tracking overruns in
    // the usual default faces (DejaVu Sans, Verdana): narrowed to fit rather than cut short.
    constexpr float narrowestScale = 0.7f;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (FontSpec {}.withHeight (15.0f).withStyle ("Bold").withKerningFactor (0.18f).toFont(),
                          "VELMOR", box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centredLeft, 1, narrowestScale);
    return glyphs;
}

void VelmorContent::resized()
{
    if (expanded)
        layOutExpanded();
    else
        layOutCompact();
}

void VelmorContent::layOutCompact()
{
    title.setBounds (10, 10, 104, 28);
    expandIcon.setBounds (114, 13, 40, 22);
    bypass.button.setBounds (192, 13, 58, 22);
    levelMatch.button.setBounds (10, 590, 144, 26);
    delta.button.setBounds (160, 590, 90, 26);
    presets.setBounds (10, 622, 240, 24);
    expandBar.setBounds (10, 652, 240, 26);
    undo.setBounds (10, 686, 48, 22);
    redo.setBounds (62, 686, 48, 22);
    slotA.setBounds (136, 686, 28, 22);
    slotB.setBounds (168, 686, 28, 22);
    copy.setBounds (200, 686, 50, 22);
    safety.button.setBounds (10, 714, 92, 22);
    language.setBounds (182, 714, 36, 22);
    tips.setBounds (222, 714, 28, 22);
    compact.layout();
}

void VelmorContent::layOutExpanded()
{
    const auto area = getLocalBounds().reduced (10);

    // Header: right to left from the content edge; the preset button takes what is left.
    auto header = juce::Rectangle<int> (area.getX(), 13, area.getWidth(), 22);
    const auto take = [] (juce::Rectangle<int>& row, int width, int gapAfter, bool fromRight)
    {
        auto r = fromRight ? row.removeFromRight (std::max (0, width)) : row.removeFromLeft (std::max (0, width));
        if (fromRight)
            row.removeFromRight (gapAfter);
        else
            row.removeFromLeft (gapAfter);
        return r;
    };
    expandIcon.setBounds (take (header, 30, 6, true));
    language.setBounds (take (header, 34, 6, true));
    bypass.button.setBounds (take (header, 62, 6, true));
    delta.button.setBounds (take (header, 54, 4, true));
    // 8 px between the preset box and LEVEL MATCH, as the row is built (the fixed table of
    // rectangles ran the two together).
    levelMatch.button.setBounds (take (header, 92, 8, true));
    title.setBounds (area.getX(), area.getY(), 120, 28);
    header.removeFromLeft (120 + 8);
    presets.setBounds (header);

    // Footer: left to right, then from the right edge; the bar fills the gap between.
    auto footer = juce::Rectangle<int> (area.getX(), area.getBottom() - 22, area.getWidth(), 22);
    undo.setBounds (take (footer, 48, 4, false));
    redo.setBounds (take (footer, 48, 12, false));
    slotA.setBounds (take (footer, 28, 4, false));
    slotB.setBounds (take (footer, 28, 4, false));
    copy.setBounds (take (footer, 50, 8, false));
    tips.setBounds (take (footer, 28, 64, true));
    safety.button.setBounds (take (footer, 92, 6, true));
    expandBar.setBounds (footer);

    wideStrip->setBounds (0, 44, 560, 668);
    visor.setBounds (12, 488, 262, 222);
    ledColumn.setBounds (148, 318, 116, 40);
}
