#include "Core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// Ten seconds of programme-like material: noise at a moderate level with a
// decaying hit every 250 ms, different on each channel. Every block is a fresh
// copy from it, so the plug-in never processes its own output.
struct BenchMaterial
{
    static constexpr int lengthSamples = (int) sampleRate * 10;
    static constexpr int hitSpacingSamples = (int) sampleRate / 4;

    juce::AudioBuffer<float> samples { numChannels, lengthSamples };

    BenchMaterial()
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

    static const BenchMaterial& get()
    {
        static const BenchMaterial material;
        return material;
    }
};

struct BenchProcessor
{
    KorvaneAudioProcessor processor;
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;
    const BenchMaterial& material = BenchMaterial::get();
    int readPosition = 0;

    BenchProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float rawValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    void processOneBlock()
    {
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, material.samples, c, readPosition, blockSize);
        readPosition += blockSize;
        if (readPosition + blockSize > BenchMaterial::lengthSamples)
            readPosition = 0;

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
};

// Reports per-frame throughput, the real-time factor (audio seconds per CPU
// second) and the CPU milliseconds one second of audio costs.
void reportAudioRate (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blockSize;
    const auto audioSeconds = frames / sampleRate;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (audioSeconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runBlocks (benchmark::State& state, BenchProcessor& bench)
{
    // One block first, so that block-start work of the first block is not
    // counted against the steady state.
    bench.processOneBlock();
    for (auto _ : state)
        bench.processOneBlock();
    reportAudioRate (state);
}

// A plain tone-shaped echo: what a simple delay plug-in does.
void BM_ComparableState (benchmark::State& state)
{
    BenchProcessor bench;
    for (auto& tap : bench.processor.tapStore)
        tap.enabled = false;
    bench.set ("reverbOn", 0.0f);
    bench.set ("characterOn", 0.0f);
    bench.set ("toneOn", 1.0f);
    runBlocks (state, bench);
}
BENCHMARK (BM_ComparableState);

// A new instance: taps 1 to 7 and the Normal reverb.
void BM_DefaultState (benchmark::State& state)
{
    BenchProcessor bench;
    runBlocks (state, bench);
}
BENCHMARK (BM_DefaultState);

// Everything that costs at once: eight taps, two main reads (Fade), reverse
// grains with full wow and flutter, three springs.
void BM_HeaviestState (benchmark::State& state)
{
    BenchProcessor bench;
    for (auto& tap : bench.processor.tapStore)
        tap.enabled = true;
    bench.set ("delayTimeMode", 1.0f);
    bench.set ("characterOn", 1.0f);
    bench.set ("reverseEnabled", 1.0f);
    bench.set ("wowFlutterAmount", 1.0f);
    bench.set ("duckAmount", 0.5f);
    bench.set ("reverbOn", 1.0f);
    bench.set ("reverbMode", 1.0f);
    bench.set ("springCount", 2.0f);
    runBlocks (state, bench);
}
BENCHMARK (BM_HeaviestState);

// The default state frozen: the lines replay themselves, the reverb runs on.
void BM_FreezeState (benchmark::State& state)
{
    BenchProcessor bench;
    bench.processOneBlock(); // some content in the lines
    bench.set ("characterOn", 1.0f);
    bench.set ("freeze", 1.0f);
    runBlocks (state, bench);
}
BENCHMARK (BM_FreezeState);

// The memory one prepared instance holds at 48 kHz stereo: the heap bytes in
// use after construction and prepareToPlay, minus those in use before, as the
// allocator itself counts them (small and large, mapped blocks).
size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_PreparedInstanceMemory (benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto before = heapBytesInUse();
        auto processor = std::make_unique<KorvaneAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        bytes = heapBytesInUse() - before;
        benchmark::DoNotOptimize (processor.get());
    }
    state.counters["bytes"] = (double) bytes;
    state.counters["MB"] = (double) bytes / 1.0e6;
}
BENCHMARK (BM_PreparedInstanceMemory)->Iterations (3)->Unit (benchmark::kMillisecond);

// The delay time moves every few blocks, so each change style keeps gliding,
// crossfading or jumping while it is measured.
void BM_MovingDelay (benchmark::State& state)
{
    BenchProcessor bench;
    bench.set ("syncEnabled", 0.0f);
    bench.set ("delayGlideMs", 50.0f);
    bench.set ("delayTimeMode", (float) state.range (0));

    static constexpr float delayTimesMs[] { 180.0f, 420.0f, 260.0f, 700.0f, 333.0f };
    int blockIndex = 0;
    for (auto _ : state)
    {
        if (blockIndex % 4 == 0)
            bench.set ("delayTimeMs", delayTimesMs[(blockIndex / 4) % 5]);
        ++blockIndex;
        bench.processOneBlock();
    }
    reportAudioRate (state);
}
BENCHMARK (BM_MovingDelay)->Arg (0)->Arg (1)->Arg (2)->ArgName ("style_0repitch_1fade_2jump");
} // namespace
