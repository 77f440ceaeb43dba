/*
 * Hosts the fixed-size content in a resizable window and maps between window size and the stored
 * UI scale. applyScale pushes the stored scale out to the window. resized pulls the window size
 * back into a transform, and into the stored scale when the width matches.
 */
#include "VelmorAudioProcessorEditor.h"

#include <cmath>

VelmorAudioProcessorEditor::VelmorAudioProcessorEditor (juce::AudioProcessor& p, velmor::PluginSession& session,
                                                        velmor::MeterFeed& meters, velmor::SpectrumSource& spectrum)
    : juce::AudioProcessorEditor (p), access (session), view (session.view()), content (session, access, meters, spectrum)
{
    addAndMakeVisible (content);
    setResizable (true, true);
    // Switching view changes the base size, so the ratio and limits must be rebuilt.
    content.onViewChanged = [this] { applyScale(); };
    applyScale();
}

VelmorAudioProcessorEditor::~VelmorAudioProcessorEditor() = default;

void VelmorAudioProcessorEditor::applyScale()
{
    const double scale = view.getScale();
    const auto base = VelmorContent::baseBounds (content.isExpanded());
    const int w = base.getWidth(), h = base.getHeight();

    // Example: compact 260x764 at scale 1.5 gives a 390x1146 window.
    getConstrainer()->setFixedAspectRatio ((double) w / (double) h);
    setResizeLimits (juce::roundToInt (w * minScale), juce::roundToInt (h * minScale),
                     juce::roundToInt (w * maxScale), juce::roundToInt (h * maxScale));
    setSize (juce::roundToInt (w * scale), juce::roundToInt (h * scale));
    // Restores the exact scale, since setSize can run resized, which stores a scale derived from
    // the rounded window size.
    view.setScale (scale);
    // Called directly so the transform is applied even when setSize left the size unchanged.
    resized();
}

void VelmorAudioProcessorEditor::resized()
{
    const auto base = VelmorContent::baseBounds (content.isExpanded());
    // The smaller ratio keeps the whole base area inside the window if its aspect drifts.
    const double s = std::min ((double) getHeight() / base.getHeight(), (double) getWidth() / base.getWidth());
    // A zero-sized window would give a degenerate transform.
    if (s <= 0.0)
        return;

    content.setTransform (juce::AffineTransform::scale ((float) s));
    content.setBounds (base);

    // A size the host or the user chose is remembered for the next time the editor opens.
    if (std::abs (getWidth() - base.getWidth() * s) < 2.0)
        view.setScale (s);
}
