#include "DemoSignal.h"

#include <cmath>

namespace velmor::render
{

juce::AudioBuffer<float> makeDemoSignal (double sr, double seconds)
{
    const int numSamples = (int) std::lround (seconds * sr);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = 60.0 / 112.0;  // 112 BPM
    const double sixteenth = beat / 4.0;
    juce::Random random (0x5eed);

    // Bass line in sixteenths (MIDI notes, 0 = rest) over one bar, repeated.
    const int bassNotes[16] = { 36, 0, 36, 48, 0, 36, 0, 39, 36, 0, 36, 46, 0, 43, 41, 39 };

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    double bassPhase = 0.0, bassLp = 0.0, hatHp = 0.0, hatPrev = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sr;
        const int step = (int) (t / sixteenth);
        const double tStep = t - step * sixteenth;
        const double tBeat = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);

        // Kick on every beat: a pitch-swept sine with a fast decay.
        const double kickFreq = 45.0 + 90.0 * std::exp (-tBeat * 30.0);
        const double kick = 0.9 * std::sin (twoPi * (45.0 * tBeat + 90.0 * (1.0 - std::exp (-tBeat * 30.0)) / 30.0))
                            * std::exp (-tBeat * 7.0) * (kickFreq > 0.0 ? 1.0 : 0.0);

        // Snare on beats 2 and 4: noise plus a body tone.
        double snare = 0.0;
        if (beatIndex % 2 == 1)
        {
            const double env = std::exp (-tBeat * 18.0);
            snare = (0.45 * (random.nextDouble() * 2.0 - 1.0) + 0.3 * std::sin (twoPi * 185.0 * tBeat)) * env;
        }

        // Closed hats on every sixteenth: high-passed noise, short decay.
        const double noise = random.nextDouble() * 2.0 - 1.0;
        hatHp = 0.6 * (hatHp + noise - hatPrev);
        hatPrev = noise;
        const double hat = 0.18 * hatHp * std::exp (-tStep * 60.0) * (step % 4 == 2 ? 1.4 : 1.0);

        // Bass: a low-passed saw per sixteenth note.
        double bass = 0.0;
        const int note = bassNotes[step % 16];
        if (note > 0)
        {
            const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            bassPhase = std::fmod (bassPhase + f / sr, 1.0);
            const double saw = 2.0 * bassPhase - 1.0;
            const double env = std::min (1.0, tStep * 400.0) * std::exp (-tStep * 3.0);
            bassLp += 0.02 * (saw * env - bassLp);
        }
        else
            bassLp *= 0.995;
        bass = 0.7 * bassLp;

        const double mid = kick + snare + bass;
        left[i] = (float) (0.5 * (mid + 0.8 * hat));
        right[i] = (float) (0.5 * (mid + 1.2 * hat));
    }
    return buffer;
}

} // namespace velmor::render
