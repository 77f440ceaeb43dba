#include "VelmorAudioProcessor.h"

#include "MessageThreadCall.h"
#include "ParameterLayout.h"
#include "state/ParameterEdits.h"
#include "state/PresetFile.h"
#include "state/PresetRecall.h"
#include "state/StateBlock.h"
#include "state/StateTree.h"
#include "ui/VelmorAudioProcessorEditor.h"

#include <algorithm>

using velmor::ParamIndex;

VelmorAudioProcessor::VelmorAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      tree (*this, &undoManager, "STATE", velmor::createParameterLayout())
{
    // View properties travel with the state but are not undoable edits.
    velmor::state::writeExpanded (tree.state, false);
    velmor::state::writeUiScale (tree.state, 1.0);

    for (size_t i = 0; i < rawParams.size(); ++i)
    {
        rawParams[i] = tree.getRawParameterValue (velmor::parameterIds[i]);
        jassert (rawParams[i] != nullptr);
    }
}

VelmorAudioProcessor::~VelmorAudioProcessor() = default;

bool VelmorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void VelmorAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int preparedSize = std::max (maximumExpectedSamplesPerBlock, 1);
    workLeft.assign ((size_t) preparedSize, 0.0);
    workRight.assign ((size_t) preparedSize, 0.0);

    engine.prepare (sampleRate, preparedSize);
    engine.reset();
    velmor::ChannelStripParams snapshot;
    engine.setParameters (makeParamSnapshot (snapshot));

    const int latency = engine.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void VelmorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numIn == 0)
        return;

    velmor::ChannelStripParams snapshot;
    engine.setParameters (makeParamSnapshot (snapshot));

    const int chunkSize = static_cast<int> (workLeft.size());
    if (chunkSize == 0)
        return; // not prepared: nothing safe to do

    float* inL = buffer.getWritePointer (0);
    float* inR = numIn >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (numSamples - start, chunkSize);
        const float* sourceR = inR != nullptr ? inR : inL;
        for (int i = 0; i < n; ++i)
        {
            workLeft[(size_t) i] = inL[start + i];
            workRight[(size_t) i] = sourceR[start + i];
        }

        for (int offset = 0; offset < n; offset += engine.getMaxBlockSize())
        {
            const int piece = std::min (n - offset, engine.getMaxBlockSize());
            engine.process (workLeft.data() + offset, workRight.data() + offset, piece);
        }

        for (int i = 0; i < n; ++i)
            inL[start + i] = static_cast<float> (workLeft[(size_t) i]);
        if (inR != nullptr)
            for (int i = 0; i < n; ++i)
                inR[start + i] = static_cast<float> (workRight[(size_t) i]);
    }
}

juce::AudioProcessorParameter* VelmorAudioProcessor::getBypassParameter() const
{
    return tree.getParameter ("bypass");
}

velmor::ChannelStripParams& VelmorAudioProcessor::makeParamSnapshot (velmor::ChannelStripParams& p) const noexcept
{
    const auto on = [this] (ParamIndex i) { return raw (i) > 0.5f; };
    const auto value = [this] (ParamIndex i) { return static_cast<double> (raw (i)); };

    p.input = value (ParamIndex::input);
    p.output = value (ParamIndex::output);
    p.polarity = on (ParamIndex::polarity);
    p.mono = on (ParamIndex::mono);
    p.console = on (ParamIndex::console);
    p.drive = value (ParamIndex::drive);

    auto& eq = p.eq;
    eq.eq_on = on (ParamIndex::eq_on);
    eq.hpf = value (ParamIndex::hpf);
    eq.lpf = value (ParamIndex::lpf);
    eq.lf_gain = value (ParamIndex::lf_gain);
    eq.lf_freq = value (ParamIndex::lf_freq);
    eq.lf_bell = on (ParamIndex::lf_bell);
    eq.lmf_gain = value (ParamIndex::lmf_gain);
    eq.lmf_freq = value (ParamIndex::lmf_freq);
    eq.lmf_q = value (ParamIndex::lmf_q);
    eq.lmf_div3 = on (ParamIndex::lmf_div3);
    eq.hmf_gain = value (ParamIndex::hmf_gain);
    eq.hmf_freq = value (ParamIndex::hmf_freq);
    eq.hmf_q = value (ParamIndex::hmf_q);
    eq.hmf_mul3 = on (ParamIndex::hmf_mul3);
    eq.hf_gain = value (ParamIndex::hf_gain);
    eq.hf_freq = value (ParamIndex::hf_freq);
    eq.hf_bell = on (ParamIndex::hf_bell);

    auto& gate = p.gate;
    gate.gate_on = on (ParamIndex::gate_on);
    gate.gate_thresh = value (ParamIndex::gate_thresh);
    gate.gate_range = value (ParamIndex::gate_range);
    gate.gate_release = value (ParamIndex::gate_release);
    gate.gate_hyst = value (ParamIndex::gate_hyst);
    gate.gate_fast = on (ParamIndex::gate_fast);

    auto& tr = p.transient;
    tr.attack = value (ParamIndex::tr_attack) * 0.01;
    tr.sustain = value (ParamIndex::tr_sustain) * 0.01;
    tr.shape = std::clamp (static_cast<int> (raw (ParamIndex::tr_shape)), 0, 2);
    tr.detectHpHz = value (ParamIndex::tr_det_hp);
    tr.detectLpHz = value (ParamIndex::tr_det_lp);

    auto& comp = p.comp;
    comp.on = on (ParamIndex::comp_on);
    comp.channel = on (ParamIndex::comp_channel);
    comp.autoRelease = on (ParamIndex::comp_auto);
    comp.slowAttack = on (ParamIndex::comp_slow);
    comp.autoMakeup = on (ParamIndex::comp_makeup);
    comp.scInt = on (ParamIndex::sc_int);
    comp.ratio = value (ParamIndex::comp_ratio);
    comp.thresholdDb = value (ParamIndex::comp_thresh);
    comp.releaseMs = value (ParamIndex::comp_release);
    comp.mix = value (ParamIndex::comp_mix) * 0.01;
    comp.link = value (ParamIndex::comp_link) * 0.01;
    comp.hpscHz = value (ParamIndex::comp_hpsc);

    p.dyn_before_eq = on (ParamIndex::dyn_before_eq);
    p.level_match = on (ParamIndex::level_match);
    p.delta = on (ParamIndex::delta);
    p.guard = on (ParamIndex::guard);
    p.bypass = on (ParamIndex::bypass);
    return p;
}

juce::AudioProcessorEditor* VelmorAudioProcessor::createEditor()
{
    return new VelmorAudioProcessorEditor (*this);
}

// Hosts may save and restore from their own threads; the tree is the editor's too, so the
// work is done on the message thread whenever it can be.
void VelmorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    velmor::runOnMessageThreadAndWait ([&] { copy = tree.copyState(); });
    velmor::state::writeStateBlock (copy, destData);
}

void VelmorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = velmor::state::readStateBlock (data, sizeInBytes);
    if (! restored.isValid())
        return;

    velmor::runOnMessageThreadAndWait ([&]
    {
        tree.replaceState (restored);
        // Values the parameters had to bring into range are written back now, so that writing
        // them does not become the first step of the fresh undo history.
        velmor::flushParameterEdits (tree);
        undoManager.clearUndoHistory();
    });
}

void VelmorAudioProcessor::resetToInit()
{
    velmor::resetToInit (tree);
}

bool VelmorAudioProcessor::loadPresetFile (const juce::File& file)
{
    return velmor::loadPresetFile (tree, file);
}

bool VelmorAudioProcessor::savePresetFile (const juce::File& file)
{
    return velmor::savePresetFile (tree, file);
}

juce::File VelmorAudioProcessor::getPresetsFolder() const
{
    return velmor::getPresetsFolder();
}

juce::String VelmorAudioProcessor::getPresetName() const
{
    return velmor::state::readPresetName (tree.state);
}

bool VelmorAudioProcessor::isExpandedView() const
{
    return velmor::state::readExpanded (tree.state);
}

double VelmorAudioProcessor::getUiScale() const
{
    return velmor::state::readUiScale (tree.state);
}

int VelmorAudioProcessor::getScopeTab() const
{
    return velmor::state::readScopeTab (tree.state);
}

void VelmorAudioProcessor::selectSlot (int index)
{
    abSlots.selectSlot (tree, index);
}

void VelmorAudioProcessor::copyToOtherSlot()
{
    abSlots.copyToOtherSlot (tree);
}

void VelmorAudioProcessor::beginUndoTransaction()
{
    velmor::beginEditTransaction (tree);
}

bool VelmorAudioProcessor::undo()
{
    velmor::flushParameterEdits (tree);
    return undoManager.undo();
}

bool VelmorAudioProcessor::redo()
{
    velmor::flushParameterEdits (tree);
    return undoManager.redo();
}

bool VelmorAudioProcessor::canUndo()
{
    velmor::flushParameterEdits (tree);
    return undoManager.canUndo();
}

bool VelmorAudioProcessor::canRedo()
{
    velmor::flushParameterEdits (tree);
    return undoManager.canRedo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmorAudioProcessor();
}
