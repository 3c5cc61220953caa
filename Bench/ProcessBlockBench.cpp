// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BenchCommon.h"
#include "Core/PluginProcessor.h"

#include <malloc.h>

namespace
{
using namespace Bench;

struct BenchProcessor
{
    // The processor is constructed first, and the constructor prepares it at the shared rate and
    // block size before any state is applied.
    KorvaneAudioProcessor processor;
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;
    MaterialReader reader;

    BenchProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // Converts the raw value through the parameter's own range to 0..1. The id must name an
    // existing parameter, because the pointer is used without a check.
    void set (const juce::String& id, float rawValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    void apply (const Bench::State& state)
    {
        // Taps are written straight into tapStore rather than through the state blob. Nothing
        // reads them back, unlike the hosted path.
        if (state.allTapsEnabled.has_value())
            for (auto& tap : processor.tapStore)
                tap.enabled = *state.allTapsEnabled;
        for (const auto& [id, rawValue] : state.parameters)
            set (id, rawValue);
    }

    void processOneBlock()
    {
        reader.fill (block);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
};

void BM_ComparableState (benchmark::State& state)
{
    BenchProcessor bench;
    bench.apply (comparableState);
    runBlocks (state, bench);
}
BENCHMARK (BM_ComparableState);

void BM_DefaultState (benchmark::State& state)
{
    BenchProcessor bench;
    bench.apply (defaultState);
    runBlocks (state, bench);
}
BENCHMARK (BM_DefaultState);

void BM_HeaviestState (benchmark::State& state)
{
    BenchProcessor bench;
    bench.apply (heaviestState);
    runBlocks (state, bench);
}
BENCHMARK (BM_HeaviestState);

void BM_FreezeState (benchmark::State& state)
{
    BenchProcessor bench;
    // One block of material goes in before freeze is set, so the frozen lines hold content.
    bench.processOneBlock(); // some content in the lines
    bench.apply (freezeState);
    runBlocks (state, bench);
}
BENCHMARK (BM_FreezeState);

// The memory one prepared instance holds at 48 kHz stereo: the heap bytes in
// use after construction and prepareToPlay, minus those in use before, as the
// allocator itself counts them (small and large, mapped blocks).
size_t heapBytesInUse()
{
    // uordblks counts bytes in allocated chunks and hblkhd counts bytes in mmap-backed blocks.
    // Their sum covers both small and large allocations.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_PreparedInstanceMemory (benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        // Each iteration samples its own baseline. The previous processor is destroyed at the end
        // of the loop body, so each figure is one instance, and bytes keeps the last one.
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
    // range(0) is 0, 1 or 2 from the Arg list, and ArgName labels it Repitch, Fade or Jump.
    bench.set ("delayTimeMode", (float) state.range (0));

    static constexpr float delayTimesMs[] { 180.0f, 420.0f, 260.0f, 700.0f, 333.0f };
    int blockIndex = 0;
    for (auto _ : state)
    {
        // The delay changes every fourth block: blocks 0, 4, 8, 12 and 16 set 180, 420, 260, 700
        // and 333 ms, and block 20 returns to 180 ms. Four blocks last 2048 / 48000 ≈ 42.7 ms,
        // less than the 50 ms glide, so a glide is always in progress.
        if (blockIndex % 4 == 0)
            bench.set ("delayTimeMs", delayTimesMs[(blockIndex / 4) % 5]);
        ++blockIndex;
        bench.processOneBlock();
    }
    reportAudioRate (state);
}
BENCHMARK (BM_MovingDelay)->Arg (0)->Arg (1)->Arg (2)->ArgName ("style_0repitch_1fade_2jump");
} // namespace
