/*
 * Checks the processor's parameter surface against expectations written out by hand: host order
 * and count, version hints, names, ranges, defaults, display texts, the OFF region at the bottom
 * of some ranges, log-scaled mappings and the handle table. Each test gets a fresh processor
 * through the Fixture. Its helpers look a parameter up in the session tree by ID, then map real
 * values through that parameter's own convertTo0to1 and convertFrom0to1, which is the same path a
 * host's values take. Because the tables are literals, any change to the layout fails here until
 * they are updated to match.
 */
#include "params/ParameterLayout.h"
#include "plugin/VelmorAudioProcessor.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
// One expected float parameter, in real units. defaultText is compared exactly with
// getCurrentValueAsText, sign and unit spacing included.
struct Row
{
    const char* id;
    const char* name;
    // min and max must equal range.start and range.end. def is checked within 0.1% of its
    // magnitude, and never with a tolerance below 1e-3.
    float min, max, def;
    const char* defaultText;
};

// Float parameters: ID, name, range and default in real units, text at the default.
const Row floatRows[] = {
    { "input", "Input", -24, 24, 0, "0.0 dB" },
    { "output", "Output", -24, 24, 0, "0.0 dB" },
    { "drive", "Drive", 0, 36, 12, "+12.0 dB" },
    { "hpf", "HPF", 0, 350, 0, "OFF" },
    { "lpf", "LPF", 0, 12000, 0, "OFF" },
    { "lf_gain", "LF Gain", -17, 17, 0, "0.0 dB" },
    { "lf_freq", "LF Freq", 30, 450, 100, "100 Hz" },
    { "lmf_gain", "LMF Gain", -17, 17, 0, "0.0 dB" },
    { "lmf_freq", "LMF Freq", 200, 2500, 1000, "1.00 kHz" },
    { "lmf_q", "LMF Q", 0.5f, 3, 1.5f, "1.50" },
    { "hmf_gain", "HMF Gain", -17, 17, 0, "0.0 dB" },
    { "hmf_freq", "HMF Freq", 600, 7000, 3000, "3.00 kHz" },
    { "hmf_q", "HMF Q", 0.5f, 3, 1.5f, "1.50" },
    { "hf_gain", "HF Gain", -17, 17, 0, "0.0 dB" },
    { "hf_freq", "HF Freq", 1500, 16000, 8000, "8.00 kHz" },
    { "gate_thresh", "Gate Threshold", -60, 0, -40, "-40.0 dB" },
    { "gate_range", "Gate Range", 0, 60, 40, "+40.0 dB" },
    { "gate_release", "Gate Release", 100, 4000, 100, "100 ms" },
    { "gate_hyst", "Gate Hysteresis", 0, 12, 3, "+3.0 dB" },
    { "tr_attack", "Attack", -100, 100, 0, "0 %" },
    { "tr_sustain", "Sustain", -100, 100, 0, "0 %" },
    { "tr_det_hp", "Detect HP", 20, 20000, 20, "20 Hz" },
    { "tr_det_lp", "Detect LP", 20, 20000, 20000, "20.0 kHz" },
    { "comp_ratio", "Comp Ratio", 1, 100, 4, "4.0:1" },
    { "comp_thresh", "Comp Threshold", -50, 0, 0, "0.0 dB" },
    { "comp_release", "Comp Release", 100, 4000, 100, "100 ms" },
    { "comp_mix", "Comp Mix", 0, 100, 100, "100 %" },
    { "comp_link", "Comp Link", 0, 100, 100, "100 %" },
    { "comp_hpsc", "Comp SC HPF", 0, 250, 0, "OFF" },
};

// gtest builds a new Fixture for each test, so parameter edits made in one test never carry into
// the next.
struct Fixture : ::testing::Test
{
    VelmorAudioProcessor processor;

    // This uses EXPECT_NE because gtest's ASSERT macros can only be used in functions that return
    // void. The id is streamed into the failure message so the failing parameter is named.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.getSession().tree().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Text shown for a real value, going through the parameter's own mapping.
    juce::String textFor (const char* id, float real)
    {
        auto& p = param (id);
        // getText takes a normalised value, so the real value is mapped to 0..1 first. 64 is the
        // maximum text length.
        return p.getText (p.convertTo0to1 (real), 64);
    }

    float realAt (const char* id, float normalised) { return param (id).convertFrom0to1 (normalised); }
    // legal sends a real value to normalised and back, which shows how the range clamps or snaps
    // it. For example, hpf 12 comes back as 20.
    float legal (const char* id, float real) { return param (id).convertFrom0to1 (param (id).convertTo0to1 (real)); }
};
} // namespace

// Position i in getParameters must match order[i] and velmor::parameterIds[i]. Every parameter
// must also be automatable, not a meta parameter, and have an empty label.
TEST_F (Fixture, FiftyThreeParametersInCreationOrderTheKeySwitchesLastWithVersionHintTwo)
{
    // The order hosts see, written out here rather than taken from the table it checks.
    const char* const order[] {
        "input", "output", "polarity", "mono", "console", "drive", "hpf", "lpf",
        "lf_gain", "lf_freq", "lf_bell", "lmf_gain", "lmf_freq", "lmf_q", "lmf_div3",
        "hmf_gain", "hmf_freq", "hmf_q", "hmf_mul3", "hf_gain", "hf_freq", "hf_bell",
        "eq_on", "dyn_before_eq", "sc_int",
        "gate_on", "gate_thresh", "gate_range", "gate_release", "gate_hyst", "gate_fast",
        "tr_attack", "tr_sustain", "tr_shape", "tr_det_hp", "tr_det_lp",
        "comp_on", "comp_channel", "comp_ratio", "comp_thresh", "comp_release", "comp_auto",
        "comp_slow", "comp_mix", "comp_link", "comp_hpsc", "comp_makeup",
        "bypass", "level_match", "delta", "guard", "gate_key", "comp_key",
    };
    const auto& params = processor.getParameters();
    // Both sizes are asserted before the loop, because the loop indexes order and parameterIds by
    // the positions in params.
    ASSERT_EQ (params.size(), 53);
    ASSERT_EQ (velmor::parameterIds.size(), std::size (order));
    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (order[i])) << i;
        EXPECT_EQ (juce::String (velmor::parameterIds[(size_t) i]), order[i]) << "the processor caches raw values by this";
        // With 53 parameters, indices 51 and 52 are gate_key and comp_key, the only two expected
        // to carry hint 2.
        EXPECT_EQ (ranged->getVersionHint(), i < 51 ? 1 : 2) << "added after the first release";
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_TRUE (ranged->getLabel().isEmpty());
    }
    // The bypass parameter handed to the host must be the same object as the tree's "bypass"
    // parameter.
    EXPECT_EQ (processor.getBypassParameter(), processor.getSession().tree().getParameter ("bypass"));
}

TEST_F (Fixture, FloatParametersHaveTheirRangesDefaultsAndTexts)
{
    for (const auto& row : floatRows)
    {
        // SCOPED_TRACE labels any failure inside this iteration with the row's id.
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (row.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_FLOAT_EQ (p->range.start, row.min);
        EXPECT_FLOAT_EQ (p->range.end, row.max);
        // The tolerance scales with the default: drive at 12 allows 0.012, while input at 0 allows
        // 1e-3.
        EXPECT_NEAR (p->get(), row.def, 1e-3f * std::max (1.0f, std::abs (row.def)));
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
    }
}

// Every switch defaults to false except eq_on and guard, which default to true. tr_shape defaults
// to its middle choice, and both key choices default to Internal.
TEST_F (Fixture, SwitchesAndChoiceHaveTheirDefaults)
{
    for (const char* id : { "polarity", "mono", "console", "lf_bell", "lmf_div3", "hmf_mul3", "hf_bell",
                            "dyn_before_eq", "sc_int", "gate_on", "gate_fast", "comp_on", "comp_channel",
                            "comp_auto", "comp_slow", "comp_makeup", "bypass", "level_match", "delta" })
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&param (id));
        ASSERT_NE (p, nullptr) << id;
        EXPECT_FALSE (p->get()) << id;
    }
    for (const char* id : { "eq_on", "guard" })
        EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool&> (param (id)).get()) << id;
    EXPECT_EQ (param ("guard").getName (64), "Safety");

    auto& shape = dynamic_cast<juce::AudioParameterChoice&> (param ("tr_shape"));
    EXPECT_EQ (shape.choices, juce::StringArray ({ "Sharp", "Natural", "Round" }));
    EXPECT_EQ (shape.getIndex(), 1);
    EXPECT_EQ (shape.getCurrentValueAsText(), "Natural");

    for (const auto& [id, name] : { std::pair { "gate_key", "Gate Key" }, std::pair { "comp_key", "Comp Key" } })
    {
        auto& key = dynamic_cast<juce::AudioParameterChoice&> (param (id));
        EXPECT_EQ (key.getName (64), name);
        EXPECT_EQ (key.choices, juce::StringArray ({ "Internal", "External" }));
        EXPECT_EQ (key.getIndex(), 0) << id;
        // The call goes through the base class, where getText is public. Normalised 1.0 is the
        // last of the two choices.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (key).getText (1.0f, 64), "External");
    }

    // These are state properties, not parameters. "expanded" must be stored as a real bool, not a
    // number, and it starts false.
    EXPECT_TRUE (processor.getSession().tree().state.getProperty ("expanded").isBool());
    EXPECT_FALSE ((bool) processor.getSession().tree().state.getProperty ("expanded"));
    EXPECT_DOUBLE_EQ ((double) processor.getSession().tree().state.getProperty ("uiScale"), 1.0);
}

// These are texts at format boundaries. tr_attack 0.4 shows "0 %" and 0.6 shows "+1 %", and input
// ±0.04 shows an unsigned "0.0 dB", so the sign follows the rounded value. hf_freq 9999 shows
// "10.00 kHz" while 10000 shows "10.0 kHz", and lmf_freq 999.6 stays in Hz, so the unit and
// precision follow the unrounded value. comp_ratio from 99.5 upward shows the same special text as
// at 100.
TEST_F (Fixture, ValueTextsAtTheirEdges)
{
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "comp_ratio", 99.5f, "\xe2\x88\x9e:1" }, { "comp_ratio", 100.0f, "\xe2\x88\x9e:1" },
        { "comp_ratio", 9.96f, "10.0:1" }, { "comp_ratio", 10.0f, "10:1" }, { "comp_ratio", 20.0f, "20:1" },
        { "lmf_freq", 999.6f, "1000 Hz" }, { "hf_freq", 9999.0f, "10.00 kHz" }, { "hf_freq", 10000.0f, "10.0 kHz" },
        { "hmf_freq", 2500.0f, "2.50 kHz" }, { "lf_freq", 100.0f, "100 Hz" },
        { "gate_release", 1000.0f, "1.00 s" }, { "gate_release", 999.0f, "999 ms" }, { "gate_release", 1500.0f, "1.50 s" },
        { "tr_attack", 0.4f, "0 %" }, { "tr_attack", 0.6f, "+1 %" }, { "tr_attack", 25.0f, "+25 %" },
        { "tr_sustain", -40.0f, "-40 %" }, { "tr_attack", -0.4f, "0 %" },
        { "input", 0.04f, "0.0 dB" }, { "input", 0.06f, "+0.1 dB" }, { "input", -12.5f, "-12.5 dB" },
        { "input", -0.04f, "0.0 dB" }, { "input", 3.0f, "+3.0 dB" },
        { "lpf", 12000.0f, "12.0 kHz" }, { "lpf", 3000.0f, "3.00 kHz" }, { "hpf", 100.0f, "100 Hz" },
        { "comp_mix", 50.0f, "50 %" }, { "lmf_q", 0.5f, "0.50" },
    };
    // fromUTF8 is used because some expected texts hold multi-byte UTF-8 sequences.
    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), juce::String::fromUTF8 (c.text)) << c.id << " " << c.value;
}

TEST_F (Fixture, OffRangesMapTheirBottomFivePercentToOff)
{
    EXPECT_EQ (realAt ("hpf", 0.049f), 0.0f);
    EXPECT_EQ (param ("hpf").getText (0.049f, 64), "OFF");
    EXPECT_NEAR (realAt ("hpf", 0.05f), 20.0f, 1e-3f);
    EXPECT_NEAR (realAt ("hpf", 1.0f), 350.0f, 1e-2f);
    EXPECT_NEAR (realAt ("lpf", 0.05f), 12000.0f, 0.1f);
    EXPECT_EQ (param ("lpf").getText (0.05f, 64), "12.0 kHz");
    EXPECT_NEAR (realAt ("lpf", 1.0f), 3000.0f, 0.1f);
    EXPECT_EQ (param ("lpf").getText (1.0f, 64), "3.00 kHz");
    EXPECT_EQ (realAt ("lpf", 0.04f), 0.0f);
    EXPECT_NEAR (realAt ("comp_hpsc", 0.05f), 20.0f, 1e-3f);

    // Legal values: snapped up to the lowest frequency, or OFF below half of it.
    EXPECT_NEAR (legal ("hpf", 12.0f), 20.0f, 1e-3f);
    // Worked through: hpf's lowest frequency is 20, so 12 is above 10 and snaps up to 20, while 9
    // turns OFF. lpf's lowest is 3000, so 2000 snaps up to 3000 and 1400 (below 1500) turns OFF.
    // 20000 is above lpf's top and clamps to 12000.
    EXPECT_EQ (legal ("hpf", 9.0f), 0.0f);
    EXPECT_NEAR (legal ("lpf", 2000.0f), 3000.0f, 0.1f);
    EXPECT_EQ (legal ("lpf", 1400.0f), 0.0f);
    EXPECT_NEAR (legal ("lpf", 20000.0f), 12000.0f, 0.1f);
    // OFF maps to exactly 0 normalised, not to some point inside the bottom 5%.
    EXPECT_EQ (param ("hpf").convertTo0to1 (0.0f), 0.0f);
}

TEST_F (Fixture, LogRangesMapGeometrically)
{
    // The centre of a log range is the geometric mean of its ends.
    EXPECT_NEAR (realAt ("tr_det_hp", 0.5f), 632.456f, 0.01f);
    EXPECT_NEAR (realAt ("comp_ratio", 0.5f), 10.0f, 1e-4f);
    EXPECT_NEAR (param ("gate_release").convertTo0to1 (632.456f), 0.5f, 1e-5f);
    EXPECT_NEAR (legal ("comp_ratio", 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (legal ("comp_ratio", 300.0f), 100.0f, 1e-3f);
}

// Exactly three IDs in parameterIds count as monitoring. level_match does not, and an unknown id
// gives false rather than failing.
TEST (MonitoringParameters, AreExactlyBypassDeltaAndSafety)
{
    int count = 0;
    for (const char* id : velmor::parameterIds)
        count += velmor::isMonitoringParameter (id) ? 1 : 0;
    EXPECT_EQ (count, 3);
    EXPECT_TRUE (velmor::isMonitoringParameter ("bypass"));
    EXPECT_TRUE (velmor::isMonitoringParameter ("delta"));
    EXPECT_TRUE (velmor::isMonitoringParameter ("guard"));
    EXPECT_FALSE (velmor::isMonitoringParameter ("level_match"));
    EXPECT_FALSE (velmor::isMonitoringParameter ("no_such_parameter"));
}

// allParameters runs parallel to parameterIds. Each handle's slot is its position, and
// findParameter returns that same handle by address. The lookup needs an exact match, so the
// prefix "comp_thres" and "" both give nullptr.
TEST (ParameterHandles, NameTheirOwnRowAndAreFoundByTheirId)
{
    ASSERT_EQ (velmor::allParameters.size(), velmor::parameterIds.size());
    for (size_t i = 0; i < velmor::allParameters.size(); ++i)
    {
        const auto& handle = velmor::allParameters[i];
        EXPECT_EQ (handle.slot(), i);
        EXPECT_STREQ (handle.id, velmor::parameterIds[i]);
        EXPECT_EQ (velmor::findParameter (handle.id), &handle);
        EXPECT_EQ (handle.isMonitoring(), velmor::isMonitoringParameter (handle.id)) << handle.id;
    }
    ASSERT_NE (velmor::findParameter ("comp_thresh"), nullptr);
    // The named constant velmor::param::comp_thresh must carry the same index as the handle found
    // by its ID.
    EXPECT_EQ (velmor::findParameter ("comp_thresh")->index, velmor::param::comp_thresh.index);
    EXPECT_EQ (velmor::findParameter ("comp_thres"), nullptr);
    EXPECT_EQ (velmor::findParameter (""), nullptr);
}
