// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/PluginProcessor.h"
#include "DelayTimeModeName.h"

#include <gtest/gtest.h>

#include <optional>

// A play head that reports a fixed tempo, or no tempo at all.
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    // Leaving this empty reports a position without a tempo, for testing behaviour when the host
    // gives no bpm.
    std::optional<double> bpm;

    // A position is always returned. Only its bpm field is ever set.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// Drives a processor the way a host would: layout, prepare, then blocks.
struct ProcessorHarness
{
    // The play head is attached, the layout set and the rate and block size recorded, but
    // prepareToPlay is not called here. Tests set parameters first and then call prepare().
    explicit ProcessorHarness (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512)
        : channels (numChannels), rate (sampleRate), block (blockSize)
    {
        processor.setPlayHead (&playHead);
        // Any channel count other than 1 gives stereo.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    }

    void set (const juce::String& id, float rawValue)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The raw value is converted to the parameter's 0..1 range before it is set, so callers
        // pass values in their natural units, such as milliseconds.
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    // A plain echo: wet only, no reverb, no feedback, free time, Tone off, no taps.
    void configurePlainEcho (float delayMs, DelayTimeMode mode)
    {
        // Taps are switched off first so that only the main delay line is heard in the output.
        disableAllTaps();
        set ("syncEnabled", 0.0f);
        set ("delayTimeMs", delayMs);
        set ("delayTimeMode", choiceValue (mode));
        set ("feedback", 0.0f);
        set ("dryWet", 1.0f);
        set ("reverbOn", 0.0f);
        set ("toneOn", 0.0f);
    }

    void disableAllTaps()
    {
        // This writes the tap store's atomics directly, bypassing the parameter tree.
        for (auto& tap : processor.tapStore)
            tap.enabled = false;
    }

    void setTap (int number, bool enabled, float timeMs, float level, float pan)
    {
        // Tap numbers are 1-based (1 to 8), so 1 is subtracted to index the store.
        auto& tap = processor.tapStore[(size_t) number - 1];
        tap.enabled = enabled;
        tap.timeMs = timeMs;
        tap.level = level;
        tap.pan = pan;
    }

    void prepare() { processor.prepareToPlay (rate, block); }

    // Processes the signal in place, block by block.
    void process (juce::AudioBuffer<float>& signal)
    {
        juce::MidiBuffer midi;
        // The signal is split into chunks of the announced block size, and the last chunk may be
        // shorter. For example, 1200 samples with a block of 512 gives chunks of 512, 512 and 176.
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            const auto length = std::min (block, signal.getNumSamples() - start);
            // The view refers to the signal's own memory at an offset, so processing writes its
            // result back into the signal.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
            processor.processBlock (view, midi);
        }
    }

    juce::AudioBuffer<float> silence (int numSamples) const
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        buffer.clear();
        return buffer;
    }

    juce::AudioBuffer<float> impulse (int numSamples, int at = 0, float height = 1.0f) const
    {
        auto buffer = silence (numSamples);
        // The at index must lie within numSamples. Every channel gets the same spike.
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, at, height);
        return buffer;
    }

    // Rounds to the nearest sample. For example, 250 ms at 48000 Hz gives 12000.
    int samplesFor (double ms) const { return (int) std::lround (ms * 0.001 * rate); }

    int channels;
    double rate;
    int block;
    FixedTempoPlayHead playHead;
    KorvaneAudioProcessor processor;
};

// Sets samples from..to - 1 of every channel to a value.
inline void fillChannels (juce::AudioBuffer<float>& buffer, int from, int to, float value)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            buffer.setSample (c, i, value);
}

// Index of the largest absolute sample of a channel.
inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int from = 0)
{
    // Ties keep the earliest index. If from is not below the sample count, from itself is
    // returned.
    int best = from;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

// Returns false on the first NaN or infinite sample in any channel.
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Test names for cases parameterised by delay-time change style.
inline std::string styleName (const testing::TestParamInfo<DelayTimeMode>& info)
{
    // Makes the parameterised test names end in the mode's name rather than an index.
    return delayTimeModeName (info.param);
}
