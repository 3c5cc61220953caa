// SPDX-License-Identifier: AGPL-3.0-or-later
#include "DemoSignal.h"

#include <cmath>

namespace RenderTool
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int beatsInDemo = 8;
constexpr float peakLevel = 0.7f; // headroom for the echoes on top

// Writes one sound into the buffer from a start time, with a fixed pan.
class Mixer
{
public:
    Mixer (juce::AudioBuffer<float>& target, double sampleRate) : buffer (target), rate (sampleRate) {}

    // voice (t) gives the mono sample at t seconds after the start.
    template <typename Voice>
    void add (double startSeconds, double lengthSeconds, float pan, Voice&& voice)
    {
        const auto left = std::cos ((pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f);
        const auto right = std::sin ((pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f);
        const auto first = (int) std::lround (startSeconds * rate);
        const auto count = (int) std::lround (lengthSeconds * rate);

        for (int i = 0; i < count && first + i < buffer.getNumSamples(); ++i)
        {
            const auto sample = (float) voice ((double) i / rate);
            buffer.addSample (0, first + i, sample * left);
            buffer.addSample (1, first + i, sample * right);
        }
    }

private:
    juce::AudioBuffer<float>& buffer;
    double rate;
};

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A falling sine: the pitch drops from about 120 Hz to 45 Hz.
auto kick()
{
    return [phase = 0.0, lastT = 0.0] (double t) mutable {
        const auto frequency = 45.0 + 75.0 * std::exp (-t / 0.03);
        phase += twoPi * frequency * (t - lastT);
        lastT = t;
        return 0.9 * std::sin (phase) * std::exp (-t / 0.18);
    };
}

auto snare (juce::Random& noise)
{
    return [&noise] (double t) {
        const auto body = 0.4 * std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.05);
        const auto rattle = 0.45 * (noise.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.09);
        return body + rattle;
    };
}

// Differenced noise: the hiss without the low end.
auto hat (juce::Random& noise, double level)
{
    return [&noise, level, previous = 0.0] (double t) mutable {
        const auto white = noise.nextDouble() * 2.0 - 1.0;
        const auto bright = 0.5 * (white - previous);
        previous = white;
        return level * bright * std::exp (-t / 0.025);
    };
}

// A few notes of a band-limited saw with a quick attack and a decay.
auto pluck (const std::vector<int>& notes, double decaySeconds, double level)
{
    std::vector<double> frequencies;
    for (auto note : notes)
        frequencies.push_back (midiToHz (note));

    return [frequencies, decaySeconds, level] (double t) {
        constexpr int harmonics = 8;
        double sum = 0.0;
        for (auto frequency : frequencies)
            for (int k = 1; k <= harmonics; ++k)
                sum += std::sin (twoPi * k * frequency * t) / k;
        const auto attack = juce::jmin (1.0, t / 0.003);
        return level * sum * attack * std::exp (-t / decaySeconds) / (double) frequencies.size();
    };
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double bpm)
{
    const auto beat = 60.0 / juce::jlimit (70.0, 160.0, bpm);
    const auto length = (int) std::ceil ((beatsInDemo + 0.5) * beat * sampleRate);

    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    Mixer mix (buffer, sampleRate);
    juce::Random noise (0x6b6f7276); // fixed seed: the same demo every time

    for (double b : { 0.0, 2.0, 4.0, 5.5, 6.0 })
        mix.add (b * beat, 0.6, 0.0f, kick());
    for (double b : { 1.0, 3.0, 5.0, 7.0 })
        mix.add (b * beat, 0.35, 0.05f, snare (noise));
    for (int eighth = 0; eighth < beatsInDemo * 2; ++eighth)
        mix.add (eighth * 0.5 * beat, 0.12, 0.3f, hat (noise, eighth % 2 == 0 ? 0.18 : 0.3));

    // Offbeat skank in the first bar: A minor, short.
    for (double b : { 0.5, 1.5, 2.5, 3.5 })
        mix.add (b * beat, 0.6, -0.35f, pluck ({ 57, 60, 64 }, 0.07, 0.5));

    // The stab the echoes should carry into the tail: E, G, A rising.
    const int figure[] { 76, 79, 81 };
    for (int i = 0; i < 3; ++i)
        mix.add ((6.5 + 0.25 * i) * beat, 1.2, 0.25f, pluck ({ figure[i] }, 0.22, 0.6));

    const auto peak = buffer.getMagnitude (0, length);
    if (peak > 0.0f)
        buffer.applyGain (peakLevel / peak);
    return buffer;
}
} // namespace RenderTool
