/*
 * Builds the host parameter layout through a small builder that checks each ID against the ID
 * table in turn, so creation order matches the processor's cached pointers. Frequency, Q, ratio
 * and time controls use logarithmic ranges. The filters that can be switched off use a range whose
 * bottom part means off. Each float parameter shows its value through one of the format functions
 * and reads typed text back through the shared parser.
 */
#include "ParameterLayout.h"

#include "ParameterIds.h"
#include "ValueFormats.h"

#include <cmath>

namespace velmor
{

juce::NormalisableRange<float> logRange (float min, float max)
{
    return { min, max,
             [] (float lo, float hi, float p) { return static_cast<float> (lo * std::pow ((double) hi / lo, (double) p)); },
             [] (float lo, float hi, float x) { return static_cast<float> (std::log ((double) x / lo) / std::log ((double) hi / lo)); },
             [] (float lo, float hi, float x) { return x < lo ? lo : std::min (x, hi); } };
}

// A range from 0 to the larger end. Its lowest 5% of travel is 0 (off), and the rest runs
// logarithmically from first to second. The ends may come in either order: with 12000 and 3000,
// the knob starts at 12000 just above off and falls to 3000 at full travel.
juce::NormalisableRange<float> offLogRange (float first, float second)
{
    const float lo = std::min (first, second);
    const float hi = std::max (first, second);
    return { 0.0f, hi,
             [first, second] (float, float, float p)
             {
                 if (p < 0.05f)
                     return 0.0f;
                 return static_cast<float> (first * std::pow ((double) second / first, ((double) p - 0.05) / 0.95));
             },
             [first, second] (float, float, float x)
             {
                 if (x <= 0.0f)
                     return 0.0f;
                 return static_cast<float> (0.05 + 0.95 * std::log ((double) x / first) / std::log ((double) second / first));
             },
             [lo, hi] (float, float, float x)
             {
                 // Values below half the lower end snap to off, and values between that and the
                 // lower end snap to the lower end: for 20 to 350, 9 becomes 0 and 15 becomes 20.
                 if (x < 0.5f * lo)
                     return 0.0f;
                 if (x < lo)
                     return lo;
                 return std::min (x, hi);
             } };
}

bool isMonitoringParameter (const juce::String& parameterId)
{
    return parameterId == "bypass" || parameterId == "delta" || parameterId == "guard";
}

namespace
{
    using Format = juce::String (*) (float);

    struct Builder
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        int next = 0;

        juce::ParameterID nextId (const char* id)
        {
            // Creation order must follow the ID table the processor caches its pointers by.
            jassert (juce::String (parameterIds[(size_t) next]) == id);
            ++next;
            // Every parameter gets version hint 1.
            return { id, 1 };
        }

        void addFloat (const char* id, const char* name, juce::NormalisableRange<float> range, float def, Format format)
        {
            // The formatter is a plain function pointer captured by value, and the maximum-length
            // argument the host passes is ignored. Every float parameter shares parseValue for
            // typed text.
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction ([format] (float value, int) { return format (value); })
                                  .withValueFromStringFunction ([] (const juce::String& text) { return formats::parseValue (text); });
            layout.add (std::make_unique<juce::AudioParameterFloat> (nextId (id), name, range, def, attributes));
        }

        void addLinear (const char* id, const char* name, float min, float max, float def, Format format)
        {
            addFloat (id, name, { min, max }, def, format);
        }

        void addBool (const char* id, const char* name, bool def)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (nextId (id), name, def));
        }

        void addChoice (const char* id, const char* name, juce::StringArray choices, int def)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (nextId (id), name, choices, def));
        }
    };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace formats;
    Builder b;

    b.addLinear ("input", "Input", -24.0f, 24.0f, 0.0f, formatDecibels);
    b.addLinear ("output", "Output", -24.0f, 24.0f, 0.0f, formatDecibels);
    b.addBool ("polarity", "Polarity", false);
    b.addBool ("mono", "Mono", false);
    b.addBool ("console", "Console", false);
    b.addLinear ("drive", "Drive", 0.0f, 36.0f, 12.0f, formatDecibels);
    // Both filters default to 0, which the range and formatFrequencyOrOff show as OFF. The
    // low-pass passes its ends reversed, so turning it up lowers the cutoff.
    b.addFloat ("hpf", "HPF", offLogRange (20.0f, 350.0f), 0.0f, formatFrequencyOrOff);
    b.addFloat ("lpf", "LPF", offLogRange (12000.0f, 3000.0f), 0.0f, formatFrequencyOrOff);

    b.addLinear ("lf_gain", "LF Gain", -17.0f, 17.0f, 0.0f, formatDecibels);
    b.addFloat ("lf_freq", "LF Freq", logRange (30.0f, 450.0f), 100.0f, formatFrequency);
    b.addBool ("lf_bell", "LF Bell", false);

    b.addLinear ("lmf_gain", "LMF Gain", -17.0f, 17.0f, 0.0f, formatDecibels);
    b.addFloat ("lmf_freq", "LMF Freq", logRange (200.0f, 2500.0f), 1000.0f, formatFrequency);
    b.addFloat ("lmf_q", "LMF Q", logRange (0.5f, 3.0f), 1.5f, formatQ);
    b.addBool ("lmf_div3", "LMF /3", false);

    b.addLinear ("hmf_gain", "HMF Gain", -17.0f, 17.0f, 0.0f, formatDecibels);
    b.addFloat ("hmf_freq", "HMF Freq", logRange (600.0f, 7000.0f), 3000.0f, formatFrequency);
    b.addFloat ("hmf_q", "HMF Q", logRange (0.5f, 3.0f), 1.5f, formatQ);
    b.addBool ("hmf_mul3", "HMF x3", false);

    b.addLinear ("hf_gain", "HF Gain", -17.0f, 17.0f, 0.0f, formatDecibels);
    b.addFloat ("hf_freq", "HF Freq", logRange (1500.0f, 16000.0f), 8000.0f, formatFrequency);
    b.addBool ("hf_bell", "HF Bell", false);

    b.addBool ("eq_on", "EQ On", true);
    b.addBool ("dyn_before_eq", "Dynamics Before EQ", false);
    b.addBool ("sc_int", "SC Int", false);

    b.addBool ("gate_on", "Gate On", false);
    b.addLinear ("gate_thresh", "Gate Threshold", -60.0f, 0.0f, -40.0f, formatDecibels);
    b.addLinear ("gate_range", "Gate Range", 0.0f, 60.0f, 40.0f, formatDecibels);
    b.addFloat ("gate_release", "Gate Release", logRange (100.0f, 4000.0f), 100.0f, formatTime);
    b.addLinear ("gate_hyst", "Gate Hysteresis", 0.0f, 12.0f, 3.0f, formatDecibels);
    b.addBool ("gate_fast", "Gate Fast", false);

    b.addLinear ("tr_attack", "Attack", -100.0f, 100.0f, 0.0f, formatSignedPercent);
    b.addLinear ("tr_sustain", "Sustain", -100.0f, 100.0f, 0.0f, formatSignedPercent);
    // Default index 1 selects "Natural".
    b.addChoice ("tr_shape", "Hit Shape", { "Sharp", "Natural", "Round" }, 1);
    b.addFloat ("tr_det_hp", "Detect HP", logRange (20.0f, 20000.0f), 20.0f, formatFrequency);
    b.addFloat ("tr_det_lp", "Detect LP", logRange (20.0f, 20000.0f), 20000.0f, formatFrequency);

    b.addBool ("comp_on", "Comp On", false);
    b.addBool ("comp_channel", "Comp Channel", false);
    // Values of 99.5 and above show the ratio's marker text rather than a number. Parsing that
    // text returns the largest float, which the range clamps to 100.
    b.addFloat ("comp_ratio", "Comp Ratio", logRange (1.0f, 100.0f), 4.0f, formatRatio);
    b.addLinear ("comp_thresh", "Comp Threshold", -50.0f, 0.0f, 0.0f, formatDecibels);
    b.addFloat ("comp_release", "Comp Release", logRange (100.0f, 4000.0f), 100.0f, formatTime);
    b.addBool ("comp_auto", "Comp Auto Release", false);
    b.addBool ("comp_slow", "Comp Slow Attack", false);
    b.addLinear ("comp_mix", "Comp Mix", 0.0f, 100.0f, 100.0f, formatPercent);
    b.addLinear ("comp_link", "Comp Link", 0.0f, 100.0f, 100.0f, formatPercent);
    b.addFloat ("comp_hpsc", "Comp SC HPF", offLogRange (20.0f, 250.0f), 0.0f, formatFrequencyOrOff);
    b.addBool ("comp_makeup", "Comp Auto Makeup", false);

    b.addBool ("bypass", "Bypass", false);
    b.addBool ("level_match", "Level Match", false);
    b.addBool ("delta", "Delta", false);
    b.addBool ("guard", "Safety", true);

    // Checks that every ID in the table was created and none is missing at the end.
    jassert (b.next == (int) parameterIds.size());
    return std::move (b.layout);
}

} // namespace velmor
