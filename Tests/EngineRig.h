// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DubDelayEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Drives the delay-loop record alone, block by block, the way the processor
// does: block start, the per-sample loop, then the meters.
struct EngineRig
{
    using Signal = std::vector<std::vector<float>>; // [channel][sample]

    explicit EngineRig (double sampleRate = 48000.0, int numChannels = 1)
        : rate (sampleRate), channels (numChannels)
    {
        // A plain loop: no feedback, the delay jumps, Tone out of the loop.
        settings.feedback = 0.0f;
        settings.delayTimeMode = DelayTimeMode::jump;
        settings.toneOn = false;
        engine.prepare (sampleRate, numChannels);
    }

    // Processes one block through the engine; returns the wet signal.
    Signal block (const Signal& input) { return blockWith (engine, input); }

    // Processes one block through a loop with the engine's process and
    // updateMeters (the engine, or a stand-in running on its state).
    template <typename Loop>
    Signal blockWith (Loop& loop, const Signal& input)
    {
        const auto length = (int) input[0].size();
        Signal wet ((size_t) channels, std::vector<float> ((size_t) length));
        const float* in[DubDelayEngine::maxChannels] {};
        float* out[DubDelayEngine::maxChannels] {};
        for (int c = 0; c < channels; ++c)
        {
            in[c] = input[(size_t) c].data();
            out[c] = wet[(size_t) c].data();
        }
        engine.beginBlock (settings);
        lastWetPeak = loop.process (in, out, channels, length);
        loop.updateMeters (lastWetPeak, length);
        return wet;
    }

    // Processes a whole signal in blocks of blockSize; returns the wet signal.
    Signal run (const Signal& input, int blockSize = 64) { return runWith (engine, input, blockSize); }

    template <typename Loop>
    Signal runWith (Loop& loop, const Signal& input, int blockSize)
    {
        const auto length = (int) input[0].size();
        Signal wet ((size_t) channels);
        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = std::min (blockSize, length - start);
            Signal part ((size_t) channels);
            for (int c = 0; c < channels; ++c)
                part[(size_t) c].assign (input[(size_t) c].begin() + start, input[(size_t) c].begin() + start + n);
            const auto out = blockWith (loop, part);
            for (int c = 0; c < channels; ++c)
                wet[(size_t) c].insert (wet[(size_t) c].end(), out[(size_t) c].begin(), out[(size_t) c].end());
        }
        return wet;
    }

    Signal silence (int length) const { return Signal ((size_t) channels, std::vector<float> ((size_t) length)); }

    Signal impulse (int length, int at = 0, float height = 1.0f) const
    {
        auto signal = silence (length);
        for (auto& channel : signal)
            channel[(size_t) at] = height;
        return signal;
    }

    Signal constant (int length, float value) const
    {
        return Signal ((size_t) channels, std::vector<float> ((size_t) length, value));
    }

    // Pseudo-random values in -1..1, the same for every channel.
    Signal noise (int length, int seed = 1) const
    {
        auto signal = silence (length);
        unsigned state = (unsigned) seed * 2654435761u + 1u;
        for (int i = 0; i < length; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const auto value = (float) (state >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
            for (auto& channel : signal)
                channel[(size_t) i] = value;
        }
        return signal;
    }

    int samplesFor (double ms) const { return (int) std::lround (ms * 0.001 * rate); }

    void setTap (int number, bool enabled, float timeMs, float level = 1.0f, float pan = 0.0f)
    {
        settings.taps[(size_t) number - 1] = { enabled, timeMs, level, pan };
    }

    double rate;
    int channels;
    DubDelayEngine engine;
    DubDelayBlockSettings settings;
    float lastWetPeak = 0.0f;
};

// Sample indices where a channel is not silent.
inline std::vector<int> soundingSamples (const std::vector<float>& channel, float threshold = 1.0e-6f)
{
    std::vector<int> found;
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::abs (channel[i]) > threshold)
            found.push_back ((int) i);
    return found;
}
