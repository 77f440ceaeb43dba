#pragma once

#include "ParameterAccess.h"
#include "VelmorContent.h"
#include "state/StateTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in window: a thin shell that scales the content, which always works at its base
// size, to whatever size the host or the user gives.
class VelmorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double minScale = velmor::state::minUiScale, maxScale = velmor::state::maxUiScale;

    // The processor is only the framework's; the editor works through the session and reads
    // the processor's meters and spectrum.
    VelmorAudioProcessorEditor (juce::AudioProcessor&, velmor::PluginSession&, velmor::MeterFeed&, velmor::SpectrumSource&);
    ~VelmorAudioProcessorEditor() override;

    // Sizes the window from the stored scale for the view shown.
    void applyScale();

    void resized() override;

    VelmorContent& getContent() noexcept { return content; }

private:
    ParameterAccess access;
    velmor::ViewState& view;
    VelmorContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorAudioProcessorEditor)
};
