#include "Core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

struct BenchProcessor
{
    KorvaneAudioProcessor processor;
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;

    BenchProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::Random random (7);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
    }

    void set (const juce::String& id, float rawValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    void processOneBlock()
    {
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

void BM_DefaultState (benchmark::State& state)
{
    BenchProcessor bench;
    for (auto _ : state)
        bench.processOneBlock();
    reportAudioRate (state);
}
BENCHMARK (BM_DefaultState);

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
