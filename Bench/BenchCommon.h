// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What the in-process and the hosted benchmarks share: the format, the input
// material, the states measured and the counters reported.
#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <optional>
#include <utility>
#include <vector>

namespace Bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// Ten seconds of programme-like material: noise at a moderate level with a
// decaying hit every 250 ms, different on each channel. Every block is a fresh
// copy from it, so the plug-in never processes its own output.
struct Material
{
    static constexpr int lengthSamples = (int) sampleRate * 10;
    static constexpr int hitSpacingSamples = (int) sampleRate / 4;

    juce::AudioBuffer<float> samples { numChannels, lengthSamples };

    Material()
    {
        juce::Random random (7);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = samples.getWritePointer (c);
            float hit = 0.0f;
            for (int i = 0; i < lengthSamples; ++i)
            {
                if (i % hitSpacingSamples == 0)
                    hit = 0.5f + 0.4f * random.nextFloat();
                hit *= 0.9995f; // about 40 ms to fall by 60 dB
                const auto noise = random.nextFloat() * 2.0f - 1.0f;
                out[i] = noise * (0.1f + hit);
            }
        }
    }

    static const Material& get()
    {
        static const Material material;
        return material;
    }
};

// Copies the next block of material into block, wrapping at the end.
struct MaterialReader
{
    const Material& material = Material::get();
    int readPosition = 0;

    void fill (juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, material.samples, c, readPosition, blockSize);
        readPosition += blockSize;
        if (readPosition + blockSize > Material::lengthSamples)
            readPosition = 0;
    }
};

// A measured state: every tap switched on or off (or left as a new instance
// has them), then parameters by identifier with raw values.
struct State
{
    std::optional<bool> allTapsEnabled;
    std::vector<std::pair<juce::String, float>> parameters;
};

// A plain tone-shaped echo: what a simple delay plug-in does.
inline const State comparableState { false, { { "reverbOn", 0.0f }, { "characterOn", 0.0f }, { "toneOn", 1.0f } } };

// A new instance: taps 1 to 7 and the Normal reverb.
inline const State defaultState {};

// Everything that costs at once: eight taps, two main reads (Fade), reverse
// grains with full wow and flutter, three springs.
inline const State heaviestState { true,
                                   { { "delayTimeMode", 1.0f },
                                     { "characterOn", 1.0f },
                                     { "reverseEnabled", 1.0f },
                                     { "wowFlutterAmount", 1.0f },
                                     { "duckAmount", 0.5f },
                                     { "reverbOn", 1.0f },
                                     { "reverbMode", 1.0f },
                                     { "springCount", 2.0f } } };

// The default state frozen, set after one block has filled the lines: they
// replay themselves, the reverb runs on.
inline const State freezeState { {}, { { "characterOn", 1.0f }, { "freeze", 1.0f } } };

// Reports per-frame throughput, the real-time factor (audio seconds per CPU
// second) and the CPU milliseconds one second of audio costs.
inline void reportAudioRate (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blockSize;
    const auto audioSeconds = frames / sampleRate;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (audioSeconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block first, so that block-start work of the first block is not counted
// against the steady state.
template <typename Bench>
void runBlocks (benchmark::State& state, Bench& bench)
{
    bench.processOneBlock();
    for (auto _ : state)
        bench.processOneBlock();
    reportAudioRate (state);
}
} // namespace Bench
