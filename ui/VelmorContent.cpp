/*
 * Builds and runs the whole interface: the compact body, the expanded strip with Visor and LED
 * column, header, footer, preset actions and spectrum analyser, with one view shown at a time. A
 * 33 ms timer pulls in parameter changes, language and view switches made elsewhere, meter
 * readings and spectrum frames, and pushes them to the parts that show them. The view state holds
 * the expanded, language, tips and spectrum settings. The local copies expanded, titlesInEnglish
 * and spectrumMode only detect when those settings have changed. Keyboard access, focus rings and
 * undo steps for all children are handled here.
 */
#include "VelmorContent.h"

#include "BilingualText.h"
#include "WideStrip.h"
#include "state/StateTree.h"

#include <algorithm>

// presetActions takes lookAndFeel by reference; that member is declared earlier, so it is already
// constructed here. controlKeys begins an undo step for each key gesture.
VelmorContent::VelmorContent (velmor::PluginSession& session, ParameterAccess& parameterAccess,
                              velmor::MeterFeed& meterFeed, velmor::SpectrumSource& spectrum)
    : access (parameterAccess), meters (meterFeed), spectrumSource (spectrum), view (session.view()), controlKeys ([this] { access.beginUndoStep(); }),
      controls (parameterAccess, view), presetActions (parameterAccess, view, lookAndFeel), compact (parameterAccess), visor (parameterAccess, view),
      header (controls), footer (controls)
{
    compact.setComponentID ("compact_body");
    addChildComponent (compact);
    // Set once the body is a child: its knobs made their text boxes with the default look.
    setLookAndFeel (&lookAndFeel);

    // The lambda asks the session on every call, so the answer follows later changes.
    wideStrip = std::make_unique<WideStrip> (access, [&session] { return session.isKeyConnected(); });
    wideStrip->setComponentID ("wide_strip");
    addChildComponent (*wideStrip);
    visor.setComponentID ("visor");
    addChildComponent (visor);
    ledColumn.setComponentID ("led_column");
    ledColumn.setTooltip (bilingual::make (u8"Reducción de la puerta (G, lila) y del compresor (C, latón), en dB.",
                                           "Gate (G, lilac) and compressor (C, brass) gain reduction, in dB."));
    addChildComponent (ledColumn);
    header.setComponentID ("header");
    addAndMakeVisible (header);
    footer.setComponentID ("footer");
    addAndMakeVisible (footer);

    // The view toggle goes through setExpanded so the stored view state is written too.
    controls.presets.onClick = [this] { presetActions.showMenu (controls.presets); };
    controls.onToggleView = [this] { setExpanded (! expanded); };
    controls.onLanguageChanged = [this] { refreshAccessibleTitles(); repaint(); };
    controls.onTipsChanged = [this] (bool on) { setTipsEnabled (on); };

    // Listening to its own and all children's mouse events lets mouseDown see every press anywhere
    // in the interface.
    addMouseListener (this, true);
    setWantsKeyboardFocus (true);

    // Every knob and button: reachable with Tab, moved or pressed with keys, named for screen readers.
    std::function<void (juce::Component&)> attachKeys = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            // The recursion reaches controls nested at any depth; containers are walked but not
            // attached.
            if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::Button*> (c) != nullptr)
                controlKeys.attachTo (*c);
            attachKeys (*c);
        }
    };
    attachKeys (*this);
    // The header and the footer take the global buttons only when they lay out a view.
    for (auto* button : globalButtons())
        controlKeys.attachTo (*button);
    // Removed in the destructor. Each focus change repaints so the ring drawn in paintOverChildren
    // follows the focus.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    setTipsEnabled (view.tipsEnabled());

    // Scratch buffer for readSpectrumTap; each read is capped at its 4096 frames.
    tappedFrames.resize (4096);
    // Both EQ views share one spectrum setting, so either button changes it for both.
    for (auto* eq : { &compact.getEqView(), &visor.getEqView() })
    {
        auto& button = eq->getSpectrumButton();
        // A view property: stored with the state and as the user's choice, never an undo step.
        button.onClick = [this]
        {
            // Cycles through three modes, wrapping from 2 back to 0.
            view.setSpectrumMode ((view.getSpectrumMode() + 1) % 3);
            followSpectrumSetting();
        };
        button.onTiltChosen = [this] (double tilt)
        {
            view.setSpectrumTilt (tilt);
            followSpectrumSetting();
        };
        button.currentTilt = [this] { return view.getSpectrumTilt(); };
    }
    // spectrumMode starts at -1, so this first call always applies the stored mode.
    followSpectrumSetting();

    // The view is taken from the stored state before any layout. setSize comes last so resized
    // lays out the chosen view.
    expanded = view.isExpanded();
    showViewComponents();
    followVisorIfShown();
    refreshAccessibleTitles();
    updateHiddenActivity();
    controls.refresh();
    setSize (baseBounds (expanded).getWidth(), baseBounds (expanded).getHeight());

    startTimer (timerIntervalMs);
}

// Listeners and the timer stop first so no callback runs during teardown, and the spectrum tap is
// switched off. The tooltip window, styled by lookAndFeel, goes before the content's look-and-feel
// is detached.
VelmorContent::~VelmorContent()
{
    removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
    spectrumSource.setActive (false);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void VelmorContent::setExpanded (bool shouldBeExpanded)
{
    // The view state is written even when nothing changes here. The early return only skips
    // redundant layout.
    view.setExpanded (shouldBeExpanded);
    if (shouldBeExpanded == expanded)
        return;

    expanded = shouldBeExpanded;
    showViewComponents();
    refreshAccessibleTitles();
    updateHiddenActivity();
    followVisorIfShown();
    // The new base size triggers resized for the chosen view; onViewChanged then lets the editor
    // rescale the window.
    setSize (baseBounds (expanded).getWidth(), baseBounds (expanded).getHeight());
    repaint();
    if (onViewChanged)
        onViewChanged();
}

void VelmorContent::showViewComponents()
{
    // Exactly one view is visible: the compact body, or the strip with the Visor and LED column.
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
    visor.followParameters (access.snapshot (params), access.sampleRate());
}

void VelmorContent::setTipsEnabled (bool on)
{
    // Turning tips off destroys the window; turning them on again keeps an existing one.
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
    controls.showHiddenActivity (expanded, access.snapshot (params));
}

//==============================================================================
void VelmorContent::readMeterFeed (const velmor::ChannelStripParams& params, double sampleRate)
{
    // Meters move only while the audio callback runs; what is drawn from parameters follows
    // them on every tick, so a stopped transport still shows the curves the knobs set.
    const auto reading = MeterReading::take (meters, lastBlockCounter);
    // No reading means no new audio block since lastBlockCounter.
    if (! reading)
    {
        if (expanded)
            visor.followParameters (params, sampleRate);
        return;
    }

    // Peak and gain-reduction meters go only to the visible view.
    if (expanded)
    {
        ledColumn.update (reading->gateGainDb, reading->compGainDb);
        visor.update (*reading, params, sampleRate);
    }
    else
    {
        compact.feedMeters (reading->inPeakL, reading->inPeakR, reading->outPeakL, reading->outPeakR, reading->compGainDb);
    }
    // Fed in both views, unlike the meters above.
    compact.showCompressorReduction (reading->compGainDb);
}

void VelmorContent::timerCallback()
{
    // One snapshot per tick is shared by the meters, the compact body and the controls, so all of
    // them draw the same values.
    access.followParameters();
    controls.refresh();
    if (titlesInEnglish != view.isEnglish()) // switched in another window
        refreshAccessibleTitles();
    // Picks up a view switch made through the shared view state.
    if (view.isExpanded() != expanded)
        setExpanded (view.isExpanded());

    velmor::ChannelStripParams params;
    access.snapshot (params);
    const double sampleRate = access.sampleRate();
    readMeterFeed (params, sampleRate);
    compact.tick (params, sampleRate);
    controls.showHiddenActivity (expanded, params);
    // Called on every tick so mode, tilt or language changes made elsewhere are picked up.
    followSpectrumSetting();
    readSpectrumTap();
}

void VelmorContent::followSpectrumSetting()
{
    const int mode = view.getSpectrumMode();
    const bool english = view.isEnglish();
    // Tilt is applied on every call; the rest only when the mode or the language changed.
    spectrumAnalyser.setTilt (view.getSpectrumTilt());
    if (mode == spectrumMode && english == spectrumTitlesInEnglish)
        return;

    auto& tap = spectrumSource;
    const bool on = mode != velmor::state::spectrumOff;
    // The analyser is cleared when the tap goes from inactive to active, so old data does not
    // show.
    if (on && ! tap.isActive())
        spectrumAnalyser.reset();
    tap.setActive (on);
    spectrumMode = mode;
    spectrumTitlesInEnglish = english;
    for (auto* eq : { &compact.getEqView(), &visor.getEqView() })
    {
        eq->showSpectrum (&spectrumAnalyser, mode);
        eq->getSpectrumButton().setMode (mode, english);
    }
}

EqCurveView* VelmorContent::shownEqView()
{
    if (! expanded)
        return &compact.getEqView();
    // In the expanded view the EQ is visible only on the Visor's EQ tab. Null means nothing needs
    // a repaint.
    return visor.getTab() == Visor::eqTab ? &visor.getEqView() : nullptr;
}

void VelmorContent::readSpectrumTap()
{
    // When the spectrum is off, the tap is inactive and nothing is read.
    if (spectrumMode == velmor::state::spectrumOff)
        return;

    auto& tap = spectrumSource;
    // The analyser is prepared again only when the tap reports a positive rate that differs from
    // its own.
    if (const double rate = tap.getSampleRate(); rate > 0.0 && rate != spectrumAnalyser.getSampleRate())
        spectrumAnalyser.prepare (rate);

    // Example: capacity 10000 with a full ring reads 4096, 4096, then 1808 frames, and then stops
    // even if more frames have arrived.
    bool moved = false;
    // Only the pre/post mode asks the analyser to use the input as well.
    const bool withInput = spectrumMode == velmor::state::spectrumPrePost;
    // At most one ring's worth a tick: an audio thread that refills as fast as this drains (an
    // offline render) must not keep the message thread here.
    for (int budget = tap.getCapacity(), n; budget > 0
                                           && (n = tap.read (tappedFrames.data(), std::min (budget, (int) tappedFrames.size()))) > 0;
         budget -= n)
        moved = spectrumAnalyser.consume (tappedFrames.data(), n, withInput) || moved;

    // Repaints only the EQ view now visible, and only when the analyser reports that something
    // changed.
    if (moved)
        if (auto* eq = shownEqView())
            eq->repaint();
}

//==============================================================================
void VelmorContent::mouseDown (const juce::MouseEvent&)
{
    // Every press starts a new undo step, so one press-drag-release gesture is one step.
    access.beginUndoStep();
}

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. Any other key returns false and is passed on.
bool VelmorContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCtrlDown())
        return false;

    // Upper-casing makes the letter comparison independent of the case the key code arrives in.
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'Z' && ! mods.isShiftDown())
    {
        access.undo();
        return true;
    }
    if (code == 'Y' || code == 'Z')
    {
        access.redo();
        return true;
    }
    return false;
}

void VelmorContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::deep);
}

void VelmorContent::paintOverChildren (juce::Graphics& g)
{
    // Drawn over all children in this component's coordinates, so the focused control's parent
    // cannot clip the ring.
    if (auto* focused = velmor::access::focusedControlIn (*this))
        lookAndFeel.drawFocusRing (g, getLocalArea (focused->getParentComponent(), focused->getBounds()).toFloat());
}

void VelmorContent::globalFocusChanged (juce::Component*)
{
    // A full repaint redraws both the old and the new ring position.
    repaint();
}

void VelmorContent::refreshAccessibleTitles()
{
    titlesInEnglish = view.isEnglish();
    velmor::access::applyTitles (*this, titlesInEnglish);
    for (auto* button : globalButtons())
        velmor::access::applyTitles (*button, titlesInEnglish);
    // The expand buttons' title names the action they perform, so it flips with the view as well
    // as the language.
    const auto expandTitle = juce::String (titlesInEnglish ? (expanded ? "Minimize" : "Expand")
                                                           : (expanded ? "Minimizar" : "Expandir"));
    controls.expandIcon.setTitle (expandTitle);
    controls.expandBar.setTitle (expandTitle);
    // Reapplies each button's current mode with the new language.
    for (auto* eq : { &compact.getEqView(), &visor.getEqView() })
        eq->getSpectrumButton().setMode (eq->getSpectrumButton().getMode(), titlesInEnglish);
}

std::vector<juce::Button*> VelmorContent::globalButtons()
{
    // Listed explicitly because these buttons are not always in the child tree that attachKeys and
    // applyTitles walk.
    return { &controls.title, &controls.expandIcon, &controls.expandBar, &controls.bypass.button,
             &controls.levelMatch.button, &controls.delta.button, &controls.safety.button, &controls.presets,
             &controls.undo, &controls.redo, &controls.slotA, &controls.slotB, &controls.copy, &controls.language,
             &controls.tips };
}

std::vector<juce::Rectangle<int>> VelmorContent::readingRegions() const
{
    // The header, then the view's columns top to bottom, then the footer.
    const auto bounds = getLocalBounds();
    // The 4 px margins put the region edges between the bars and the body.
    const int headerBottom = header.getBottom() + 4;
    const int footerTop = footer.getY() - 4;
    const auto body = bounds.withTop (headerBottom).withBottom (footerTop);
    // Compact gives three regions. Expanded splits the body into two columns, so the left column
    // is read before the right one.
    if (! expanded)
        return { bounds.withBottom (headerBottom), body, bounds.withTop (footerTop) };

    // Example: the Visor spans x 12 to 274, so the columns split at x 280.
    const int split = visor.getRight() + 6;
    return { bounds.withBottom (headerBottom), body.withRight (split), body.withLeft (split), bounds.withTop (footerTop) };
}

std::unique_ptr<juce::ComponentTraverser> VelmorContent::createKeyboardFocusTraverser()
{
    // The traverser asks for the regions on each use, so they follow the current view and layout.
    return std::make_unique<velmor::access::ReadingOrderTraverser> (*this, [this] { return readingRegions(); });
}

void VelmorContent::resized()
{
    // Header and footer lay themselves out over the full area for the view. The body parts then
    // take fixed positions in the 560x752 logical frame, which the editor scales rather than
    // resizes.
    header.arrange (expanded, getLocalBounds());
    footer.arrange (expanded, getLocalBounds());
    if (! expanded)
    {
        compact.setBounds (getLocalBounds());
        return;
    }
    wideStrip->setBounds (0, 44, 560, 668);
    visor.setBounds (12, 488, 262, 222);
    ledColumn.setBounds (148, 318, 116, 40);
}
