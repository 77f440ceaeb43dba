// Every text a parameter shows reads back as the value that shows it, so a value typed back
// into a host lands where it was.
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// The same number in the same unit: at 10 kHz a format switches from two decimals to one, so
// "10.00 kHz" and "10.0 kHz" are one value.
bool sameValueText (const juce::String& a, const juce::String& b)
{
    const auto unit = [] (const juce::String& t) { return t.trimCharactersAtStart ("+-0123456789.").trim(); };
    return a == b || (unit (a) == unit (b) && a.getDoubleValue() == b.getDoubleValue());
}
} // namespace

TEST (ParameterText, EveryShownTextReadsBackToItself)
{
    VelmorAudioProcessor p;
    for (auto* parameter : p.getParameters())
        for (int i = 0; i <= 200; ++i)
        {
            const auto text = parameter->getText ((float) i / 200.0f, 64);
            const auto again = parameter->getText (parameter->getValueForText (text), 64);
            EXPECT_TRUE (sameValueText (again, text)) << parameter->getName (32) << " at " << i / 200.0 << ": \""
                                                      << text << "\" reads back as \"" << again << "\"";
        }
}

TEST (ParameterText, UnitsAndSpecialTexts)
{
    VelmorAudioProcessor p;
    const struct
    {
        const char* id;
        const char* text;
        float real;
    } cases[] = {
        { "lpf", "12.0 kHz", 12000.0f },  { "lpf", "OFF", 0.0f },          { "lpf", "8000", 8000.0f },
        { "hf_freq", "2.50 kHz", 2500.0f }, { "lmf_freq", "999 Hz", 999.0f }, { "gate_release", "1.20 s", 1200.0f },
        { "gate_release", "250 ms", 250.0f }, { "comp_ratio", "\xe2\x88\x9e:1", 100.0f }, { "comp_ratio", "4.0:1", 4.0f },
        { "input", "+3.5 dB", 3.5f },     { "input", "-12 dB", -12.0f },    { "tr_attack", "+40 %", 40.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = p.getSession().tree().getParameter (c.id);
        const float real = parameter->convertFrom0to1 (parameter->getValueForText (juce::CharPointer_UTF8 (c.text)));
        EXPECT_NEAR (real, c.real, std::abs (c.real) * 1e-4f + 1e-4f) << c.id << " \"" << c.text << "\"";
    }
}
