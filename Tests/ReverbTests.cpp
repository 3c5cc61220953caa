// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EngineRig.h"
#include "Engine/DcBlocker.h"
#include "Engine/SpringReverbEngine.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
std::vector<float> runSpring (SpringReverbEngine& spring, std::vector<float> signal, int blockSize = 512)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* channels[] { signal.data() + start };
        spring.process (channels, 1, (int) std::min ((size_t) blockSize, signal.size() - start));
    }
    return signal;
}

std::vector<float> click (int length)
{
    std::vector<float> signal ((size_t) length);
    signal[0] = 1.0f;
    return signal;
}

int firstSounding (const std::vector<float>& signal)
{
    for (size_t i = 0; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            return (int) i;
    return -1;
}

// A stereo or mono burst of noise that starts once the dry/wet smoother has
// reached wet only (so the output is the wet signal from the first sample), then silence.
constexpr int burstStart = 1000, burstEnd = 3000;

juce::AudioBuffer<float> burstThenSilence (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    juce::Random random (17);
    for (int c = 0; c < channels; ++c)
        for (int i = burstStart; i < burstEnd; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

// Renders a burst through a processor set up by `configure`, wet only, with a
// plain echo feeding the reverb. `betweenBlocks` may change settings at block starts.
juce::AudioBuffer<float> render (int channels, const std::function<void (ProcessorHarness&)>& configure,
                                 const std::function<void (ProcessorHarness&, int)>& betweenBlocks = {},
                                 int length = 48000)
{
    ProcessorHarness host (channels);
    host.configurePlainEcho (30.0f, DelayTimeMode::jump);
    host.set ("feedback", 0.4f);
    host.set ("reverbOn", 1.0f);
    configure (host);
    host.prepare();

    auto signal = burstThenSilence (channels, length);
    juce::MidiBuffer midi;
    for (int start = 0, blockIndex = 0; start < length; start += host.block, ++blockIndex)
    {
        if (betweenBlocks)
            betweenBlocks (host, blockIndex);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), channels, start, std::min (host.block, length - start));
        host.processor.processBlock (view, midi);
    }
    return signal;
}

// The wet signal that render() feeds the reverb stage, from the delay loop
// alone (the plain echo at 30 ms with feedback 0.4), before the DC blocker.
juce::AudioBuffer<float> loopWet (int channels, int length)
{
    EngineRig rig (48000.0, channels);
    rig.settings.delayMs = 30.0f;
    rig.settings.feedback = 0.4f;
    const auto burst = burstThenSilence (channels, length);
    EngineRig::Signal input ((size_t) channels);
    for (int c = 0; c < channels; ++c)
        input[(size_t) c].assign (burst.getReadPointer (c), burst.getReadPointer (c) + length);
    const auto wet = rig.run (input, 512);

    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        std::copy (wet[(size_t) c].begin(), wet[(size_t) c].end(), buffer.getWritePointer (c));
    return buffer;
}

// What reaches the output, wet only: the wet signal after the reverb stage, DC-blocked.
juce::AudioBuffer<float> dcBlocked (juce::AudioBuffer<float> buffer)
{
    DcBlocker blocker;
    blocker.prepare (48000.0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, blocker.processSample (c, buffer.getSample (c, i)));
    return buffer;
}

void expectClose (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int from, float tolerance, const char* what,
                  int to = -1)
{
    for (int c = 0; c < expected.getNumChannels(); ++c)
    {
        float worst = 0.0f;
        int worstAt = from;
        for (int i = from; i < (to < 0 ? expected.getNumSamples() : to); ++i)
            if (std::abs (actual.getSample (c, i) - expected.getSample (c, i)) > worst)
            {
                worst = std::abs (actual.getSample (c, i) - expected.getSample (c, i));
                worstAt = i;
            }
        EXPECT_LE (worst, tolerance) << what << ", channel " << c << ", sample " << worstAt << " of value " << expected.getSample (c, worstAt);
    }
}

constexpr int mixRamp = 960; // 20 ms at 48 kHz
} // namespace

TEST (SpringReverb, LinesAreSizedForTheLongestSpringAtTheSampleRate)
{
    struct Case
    {
        double rate;
        int allpass, comb;
    };
    for (const auto& c : { Case { 44100.0, 1327, 3973 }, Case { 48000.0, 1444, 4324 } })
    {
        SpringReverbEngine spring;
        spring.prepare (c.rate, 2);
        EXPECT_EQ (SpringReverbEngine::allpassCapacity (c.rate), c.allpass);
        EXPECT_EQ (SpringReverbEngine::combCapacity (c.rate), c.comb);
        for (const auto& s : spring.springs)
        {
            EXPECT_EQ (s.comb.getMaximumDelayInSamples(), c.comb);
            for (const auto& stage : s.allpasses)
                EXPECT_EQ (stage.line.getMaximumDelayInSamples(), c.allpass);
        }
        EXPECT_FLOAT_EQ (spring.springs[0].timeScale, 1.0f);
        EXPECT_FLOAT_EQ (spring.springs[1].timeScale, 1.21f);
        EXPECT_FLOAT_EQ (spring.springs[2].timeScale, 1.47f);
    }
}

TEST (SpringReverb, ControlsAreClamped)
{
    struct Case
    {
        float count, tension;
        int activeSprings;
        float clampedTension;
    };
    const Case cases[] {
        { 0.0f, 0.5f, 1, 0.5f }, { 1.9f, 0.0f, 2, 0.0f }, { 2.0f, 1.0f, 3, 1.0f },
        { 7.0f, 1.5f, 3, 1.0f }, { -1.0f, -0.2f, 1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SpringReverbEngine spring;
        spring.setControls (c.count, c.tension);
        EXPECT_EQ (spring.activeSprings, c.activeSprings) << c.count;
        EXPECT_FLOAT_EQ (spring.tension, c.clampedTension) << c.tension;
    }
}

// One spring at tension 1: the three allpass stages pass the click straight
// through at (-0.6)^3, and the comb delays it by 16.1 ms and repeats it, 0.93
// times weaker on each pass.
TEST (SpringReverb, ClickThroughOneSpringAtFullTension)
{
    struct Case
    {
        double rate;
        int combDelay; // 16.1 ms, integer part
    };
    for (const auto& c : { Case { 44100.0, 710 }, Case { 48000.0, 772 }, Case { 96000.0, 1545 } })
    {
        SpringReverbEngine spring;
        spring.prepare (c.rate, 1);
        spring.setControls (0.0f, 1.0f);
        const auto out = runSpring (spring, click (3 * c.combDelay));

        EXPECT_EQ (firstSounding (out), c.combDelay) << c.rate;
        EXPECT_NEAR (out[(size_t) c.combDelay], -0.216f, 1.0e-6f) << c.rate;
    }

    // At 48 kHz no allpass echo lands on the comb's first pass, so the second pass is clean.
    SpringReverbEngine spring;
    spring.prepare (48000.0, 1);
    spring.setControls (0.0f, 1.0f);
    const auto out = runSpring (spring, click (2000));
    EXPECT_NEAR (out[2 * 772], -0.216f * 0.93f, 1.0e-6f);
}

TEST (SpringReverb, MoreSpringsAverageInsteadOfAdding)
{
    SpringReverbEngine spring;
    spring.prepare (48000.0, 1);
    spring.setControls (2.0f, 1.0f);
    const auto out = runSpring (spring, click (2000));

    // Each spring's click arrives after its own comb delay, at a third of -0.216.
    for (int combDelay : { 772, (int) (23.0f * 1.21f * 0.7f * 0.001 * 48000.0), (int) (23.0f * 1.47f * 0.7f * 0.001 * 48000.0) })
        EXPECT_NEAR (out[(size_t) combDelay], -0.072f, 1.0e-6f) << combDelay;
    EXPECT_EQ (firstSounding (out), 772);
}

// Springs that fall out of use keep their content and carry on with it when
// they are used again.
TEST (SpringReverb, SpringsResumeAfterTheCountWasLowered)
{
    auto renderWithFirstCount = [] (float firstCount) {
        SpringReverbEngine spring;
        spring.prepare (48000.0, 1);
        spring.setControls (firstCount, 0.5f);
        auto out = runSpring (spring, click (500), 500);  // the click enters every active spring
        spring.setControls (0.0f, 0.5f);
        const auto single = runSpring (spring, std::vector<float> (10000), 500);
        spring.setControls (2.0f, 0.5f);
        const auto resumed = runSpring (spring, std::vector<float> (3000), 500);
        out.insert (out.end(), single.begin(), single.end());
        out.insert (out.end(), resumed.begin(), resumed.end());
        return out;
    };

    // The first spring runs the same in both; only the other two differ.
    const auto withContent = renderWithFirstCount (2.0f); // three springs took the click
    const auto empty = renderWithFirstCount (0.0f);       // only the first took it

    // Spring 2's comb (29.22 ms at tension 0.5, 1402 samples) has had 500 of
    // them before the count went to one: its click arrives 902 samples after
    // it resumes, at a third of -0.216.
    const size_t resumeAt = 10500;
    for (size_t i = resumeAt; i < resumeAt + 902; ++i)
        ASSERT_NEAR (withContent[i] - empty[i], 0.0f, 1.0e-6f) << i;
    EXPECT_NEAR (withContent[resumeAt + 902] - empty[resumeAt + 902], -0.072f, 1.0e-6f);
}

TEST (ReverbStage, ReverbOffIgnoresEveryReverbControl)
{
    const auto reference = render (2, [] (ProcessorHarness& host) { host.set ("reverbOn", 0.0f); });

    const std::vector<std::pair<const char*, float>> changes {
        { "reverbSize", 1.0f }, { "reverbDamp", 0.0f }, { "reverbMix", 1.0f }, { "reverbMode", 1.0f },
        { "springCount", 0.0f }, { "springTension", 1.0f }, { "springMix", 1.0f },
    };
    for (const auto& [id, value] : changes)
    {
        const auto other = render (2, [&] (ProcessorHarness& host) {
            host.set ("reverbOn", 0.0f);
            host.set ("reverbMode", 1.0f);
            host.set (id, value);
        });
        expectClose (other, reference, 0, 0.0f, id);
    }
}

TEST (ReverbStage, MixZeroLeavesTheWetSignalUntouched)
{
    const auto reference = render (2, [] (ProcessorHarness& host) { host.set ("reverbOn", 0.0f); });

    const auto normal = render (2, [] (ProcessorHarness& host) { host.set ("reverbMix", 0.0f); });
    expectClose (normal, reference, mixRamp, 0.0f, "normal, mix 0"); // the mix falls from 0.25 over 20 ms

    const auto spring = render (2, [] (ProcessorHarness& host) {
        host.set ("reverbMode", 1.0f);
        host.set ("springMix", 0.0f);
        host.set ("springCount", 2.0f);
        host.set ("springTension", 0.1f);
    });
    expectClose (spring, reference, 0, 0.0f, "spring, mix 0");
}

// Normal mode at mix 1: the wet part is the framework reverb's output alone
// (wet level 1, dry level 0, width 1), in stereo or in mono.
TEST (ReverbStage, NormalModeAtMixOneIsTheReverbAlone)
{
    for (int channels : { 2, 1 })
    {
        const auto wet = render (channels, [] (ProcessorHarness& host) { host.set ("reverbOn", 0.0f); });
        const auto output = render (channels, [] (ProcessorHarness& host) {
            host.set ("reverbMix", 1.0f);
            host.set ("reverbSize", 0.8f);
            host.set ("reverbDamp", 0.3f);
        });

        juce::dsp::Reverb reference;
        reference.prepare ({ 48000.0, 512, (juce::uint32) channels });
        reference.reset();
        juce::dsp::Reverb::Parameters parameters;
        parameters.roomSize = 0.8f;
        parameters.damping = 0.3f;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;
        reference.setParameters (parameters);
        auto expected = wet;
        juce::dsp::AudioBlock<float> block (expected);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));

        expectClose (output, expected, 0, 1.0e-5f, channels == 2 ? "stereo" : "mono");
        EXPECT_GT (expected.getMagnitude (0, burstEnd, 20000), 0.01f);
    }
}

// Spring mode at mix 1 is the spring engine's output. The tail the springs
// hold while the stage is off, or while the other mode is chosen, sounds again
// when they come back.
TEST (ReverbStage, SpringTailResumesAfterTheStageWasAway)
{
    struct Case
    {
        const char* name;
        int channels;
        const char* awayId;
        float awayValue, backValue;
        int unsettled; // samples after leaving in which the other mode's mix still ramps
    };
    const Case cases[] {
        { "reverb off and on", 2, "reverbOn", 0.0f, 1.0f, 0 },
        // Normal's mix smoother stood at 0.25 while Spring was chosen: it falls to 0 in 20 ms,
        // and the DC blocker forgets that stretch over the next 200 ms.
        { "normal mode and back", 2, "reverbMode", 0.0f, 1.0f, mixRamp + 9600 },
        { "mono", 1, "reverbOn", 0.0f, 1.0f, 0 },
    };
    constexpr int awayFrom = 8, awayUntil = 20; // blocks of 512

    for (const auto& c : cases)
    {
        auto configure = [&] (ProcessorHarness& host) {
            host.set ("reverbMode", 1.0f);
            host.set ("springMix", 1.0f);
            host.set ("reverbMix", 0.0f);
            host.set ("springCount", 1.0f);
            host.set ("springTension", 0.3f);
        };
        auto away = [&] (ProcessorHarness& host, int blockIndex) {
            if (blockIndex == awayFrom)
                host.set (c.awayId, c.awayValue);
            if (blockIndex == awayUntil)
                host.set (c.awayId, c.backValue);
        };

        const auto wet = loopWet (c.channels, 30 * 512);
        const auto output = render (c.channels, configure, away, 30 * 512);

        // The springs process only the blocks where the stage is on and in Spring mode.
        SpringReverbEngine spring;
        spring.prepare (48000.0, c.channels);
        spring.setControls (1.0f, 0.3f);
        auto expected = wet;
        for (int b = 0; b < 30; ++b)
        {
            if (b >= awayFrom && b < awayUntil)
                continue;
            float* channels[2] {};
            for (int ch = 0; ch < c.channels; ++ch)
                channels[ch] = expected.getWritePointer (ch, b * 512);
            spring.process (channels, c.channels, 512);
        }

        const auto heard = dcBlocked (expected);
        expectClose (output, heard, 0, 1.0e-5f, c.name, awayFrom * 512);
        expectClose (output, heard, awayFrom * 512 + c.unsettled, 1.0e-5f, c.name);

        // Just after coming back, the stored tail is what sounds.
        const auto backAt = awayUntil * 512;
        EXPECT_GT (expected.getMagnitude (0, backAt, 64), 1.0e-3f) << c.name;
        EXPECT_GT (std::abs (expected.getSample (0, backAt + 10) - wet.getSample (0, backAt + 10)), 1.0e-4f) << c.name;
    }
}

// The mix smoother of the mode not chosen does not move: a Spring mix set
// while Normal is chosen ramps in only once Spring is chosen.
TEST (ReverbStage, OnlyTheChosenModesMixAdvances)
{
    constexpr int switchBlock = 20, length = 30 * 512;
    auto run = [&] (float laterSpringMix) {
        return render (
            2, [&] (ProcessorHarness& host) { host.set ("reverbMix", 0.0f); },
            [&] (ProcessorHarness& host, int blockIndex) {
                if (blockIndex == 10)
                    host.set ("springMix", laterSpringMix);
                if (blockIndex == switchBlock)
                    host.set ("reverbMode", 1.0f);
            },
            length);
    };

    const auto wet = loopWet (2, length);
    const auto output = run (1.0f);

    // The springs start at the switch, on the wet signal.
    SpringReverbEngine spring;
    spring.prepare (48000.0, 2);
    spring.setControls (1.0f, 0.5f);
    auto reverberated = wet;
    float* channels[] { reverberated.getWritePointer (0, switchBlock * 512), reverberated.getWritePointer (1, switchBlock * 512) };
    spring.process (channels, 2, length - switchBlock * 512);

    const auto at = switchBlock * 512;
    auto mixed = wet;
    for (int s = 0; s < length - at; ++s)
    {
        const auto mix = std::min (1.0f, (float) (s + 1) / (float) mixRamp); // 20 ms from the switch
        for (int c = 0; c < 2; ++c)
            mixed.setSample (c, at + s, wet.getSample (c, at + s) + (reverberated.getSample (c, at + s) - wet.getSample (c, at + s)) * mix);
    }
    expectClose (output, dcBlocked (mixed), 0, 1.0e-5f, "spring mix ramping in at the switch");
    EXPECT_GT (std::abs (reverberated.getSample (0, at + 100) - wet.getSample (0, at + 100)), 1.0e-3f);
}
