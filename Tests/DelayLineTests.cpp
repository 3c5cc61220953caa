// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/IntegerDelayLine.h"
#include "Engine/LagrangeDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

// The engine's lines stand in for the framework's juce::dsp::DelayLine. These
// run both through the same random sequence of writes and reads (advancing or
// not, at fractional, integer, zero and negative delays, near both ends of the
// line) and require the same samples and the same current delay throughout.
namespace
{
float anyDelay (juce::Random& random, int maxDelay)
{
    switch (random.nextInt (8))
    {
        case 0: return -1.0f; // the current delay
        case 1: return 0.0f;
        case 2: return (float) random.nextInt (4);
        case 3: return (float) (maxDelay - random.nextInt (3));
        case 4: return (float) maxDelay - random.nextFloat() * 3.0f;
        case 5: return random.nextFloat() * 3.0f;
        case 6: return (float) random.nextInt (maxDelay + 1);
        default: return random.nextFloat() * (float) maxDelay;
    }
}

float randomDelay (juce::Random& random, int maxDelay)
{
    // The engines limit every delay to the line before they read.
    return std::min ((float) maxDelay, anyDelay (random, maxDelay));
}
} // namespace

TEST (LagrangeDelayLine, MatchesTheFrameworkLineSampleForSample)
{
    for (int maxDelay : { 0, 1, 7, 500, 98400 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.setMaximumDelayInSamples (maxDelay);
        reference.prepare ({ 48000.0, 512, 1 });
        LagrangeDelayLine line;
        line.setMaximumDelayInSamples (maxDelay);
        ASSERT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        juce::Random random (maxDelay + 3);
        for (int step = 0; step < 300000; ++step)
        {
            const auto operation = random.nextInt (4);
            if (operation == 0)
            {
                const auto sample = random.nextFloat() * 2.0f - 1.0f;
                reference.pushSample (0, sample);
                line.pushSample (sample);
                continue;
            }

            const auto delay = randomDelay (random, maxDelay);
            const auto advance = random.nextBool();
            const auto expected = reference.popSample (0, delay, advance);
            float actual = 0.0f;
            if (operation == 1 || delay < 0.0f)
            {
                actual = line.popSample (delay, advance);
            }
            else
            {
                // A split read point: as a read, or as a pop that keeps it as the current delay.
                const auto point = line.readPointFor (delay);
                if (operation == 2 && ! advance)
                {
                    actual = line.read (point);
                    line.setDelay (point);
                }
                else
                {
                    actual = line.popSample (point, advance);
                }
            }
            ASSERT_EQ (actual, expected) << "max " << maxDelay << ", step " << step << ", delay " << delay;
            ASSERT_EQ (line.getDelay(), reference.getDelay()) << "max " << maxDelay << ", step " << step;
        }

        reference.reset();
        line.reset();
        reference.pushSample (0, 0.5f);
        line.pushSample (0.5f);
        EXPECT_EQ (line.popSample (1.0f, true), reference.popSample (0, 1.0f, true));
    }
}

TEST (IntegerDelayLine, MatchesTheFrameworkLineSampleForSample)
{
    for (int maxDelay : { 0, 5, 1444, 4324 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> reference;
        reference.setMaximumDelayInSamples (maxDelay);
        reference.prepare ({ 48000.0, 512, 2 });
        IntegerDelayLine line;
        line.setMaximumDelayInSamples (maxDelay);
        line.prepare (2);
        ASSERT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        juce::Random random (maxDelay + 11);
        for (int step = 0; step < 300000; ++step)
        {
            const auto channel = random.nextInt (2);
            if (random.nextInt (3) == 0)
            {
                const auto sample = random.nextFloat() * 2.0f - 1.0f;
                reference.pushSample (channel, sample);
                line.pushSample (channel, sample);
                continue;
            }

            const auto delay = randomDelay (random, maxDelay);
            const auto advance = random.nextBool();
            ASSERT_EQ (line.popSample (channel, delay, advance), reference.popSample (channel, delay, advance))
                << "max " << maxDelay << ", step " << step << ", delay " << delay;
            ASSERT_EQ (line.getDelay(), reference.getDelay());
        }
    }
}

// The run reads stand in for as many single reads with the position moving
// between them: over every delay class (the shortest, fractional, integer,
// the longest) and runs that cross the buffer's wrap, each value is the one a
// single read from that position gives.
TEST (LagrangeDelayLine, RunReadsMatchSingleReadsFromEachPosition)
{
    constexpr int maxDelay = 300;
    LagrangeDelayLine line;
    line.setMaximumDelayInSamples (maxDelay);
    juce::Random random (5);
    for (int i = 0; i < 2 * maxDelay; ++i)
    {
        line.pushSample (random.nextFloat() * 2.0f - 1.0f);
        line.popSample (-1.0f, true);
    }

    for (const auto delay : { 2.0f, 3.0f, 2.5f, 17.25f, 150.0f, 297.9f, (float) maxDelay })
    {
        const auto point = line.readPointFor (delay);
        for (int step = 0; step < 2 * maxDelay; step += 7)
        {
            for (int i = 0; i < 7; ++i)
            {
                line.pushSample (random.nextFloat() * 2.0f - 1.0f);
                line.popSample (-1.0f, true);
            }

            for (const auto length : { 1, 5, 128 })
            {
                const auto first = line.getReadPosition() - 1;
                std::vector<float> run ((size_t) length);
                line.readRun (point, first, run.data(), length);

                auto single = line;
                single.advanceReadPosition (1);
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ (run[(size_t) i], single.read (point)) << "delay " << delay << ", step " << step << ", read " << i;
                    ASSERT_EQ (line.readAt (point, first - i), single.read (point));
                    single.advanceReadPosition (1);
                }
            }
        }
    }
}

// A run of pops and then a run of pushes, no longer than the line allows,
// leaves the same samples read and the same line as the steps one by one.
TEST (IntegerDelayLine, RunsMatchStepsOneByOne)
{
    for (const auto delay : { 0.0f, 1.0f, 7.0f, 40.0f, 64.0f })
    {
        IntegerDelayLine runs, steps;
        for (auto* line : { &runs, &steps })
        {
            line->setMaximumDelayInSamples (64);
            line->prepare (2);
            line->setDelay (delay);
        }

        juce::Random random (3);
        for (int block = 0; block < 400; ++block)
        {
            const auto channel = random.nextInt (2);
            const auto length = 1 + random.nextInt (std::min (runs.longestRun(), 70));
            std::vector<float> input ((size_t) length), fromRuns ((size_t) length), fromSteps ((size_t) length);
            for (auto& x : input)
                x = random.nextFloat();

            runs.popRun (channel, fromRuns.data(), length);
            runs.pushRun (channel, input.data(), length);
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                fromSteps[i] = steps.popSample (channel, -1.0f, true);
                steps.pushSample (channel, input[i]);
            }
            ASSERT_EQ (fromRuns, fromSteps) << "delay " << delay << ", block " << block;
        }
    }
}

// Pushes in runs of any length, across the wrap and the copies after the
// buffer's end, leave the same line as pushes one by one: every read agrees.
TEST (LagrangeDelayLine, RunPushesMatchSinglePushes)
{
    constexpr int maxDelay = 50;
    LagrangeDelayLine runs, singles;
    runs.setMaximumDelayInSamples (maxDelay);
    singles.setMaximumDelayInSamples (maxDelay);

    juce::Random random (9);
    for (int block = 0; block < 300; ++block)
    {
        const auto length = 1 + random.nextInt (2 * maxDelay);
        std::vector<float> samples ((size_t) length);
        for (auto& x : samples)
            x = random.nextFloat() * 2.0f - 1.0f;

        runs.pushRun (samples.data(), length);
        for (const auto x : samples)
            singles.pushSample (x);
        runs.advanceReadPosition (length);
        singles.advanceReadPosition (length);

        for (const auto delay : { 0.0f, 1.0f, 2.5f, 3.0f, 24.75f, (float) maxDelay })
        {
            const auto point = runs.readPointFor (delay);
            for (int position = -1; position < maxDelay + 2; ++position)
                ASSERT_EQ (runs.readAt (point, position), singles.readAt (point, position)) << "block " << block << ", delay " << delay << ", position " << position;
        }
    }
}
