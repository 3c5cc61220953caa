// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EngineRig.h"
#include "Engine/FastSin.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr auto repitch = DelayTimeMode::repitch, fade = DelayTimeMode::fade, jump = DelayTimeMode::jump;
} // namespace

TEST (Character, SectionSwitchGatesWowReverseAndFreeze)
{
    struct Case
    {
        bool characterOn;
        float wowAmount;
        bool reverse, freeze;
        float wowTarget;
        bool reverseOn, freezeOn;
    };
    const Case cases[] {
        { false, 1.0f, true, true, 0.0f, false, false },
        { true, 1.0f, true, false, 1.0f, true, false },
        { true, 0.4f, false, true, 0.4f, false, true },
        { true, 1.7f, false, false, 1.0f, false, false }, // amounts outside 0..1 are clamped
        { true, -0.3f, false, false, 0.0f, false, false },
    };

    for (const auto& c : cases)
    {
        DubDelayEngine engine;
        engine.prepare (48000.0, 2);
        DubDelayBlockSettings settings;
        settings.characterOn = c.characterOn;
        settings.wowFlutterAmount = c.wowAmount;
        settings.reverseEnabled = c.reverse;
        settings.freeze = c.freeze;
        engine.beginBlock (settings);

        EXPECT_FLOAT_EQ (engine.wowFlutter.smoothedDepth.getTargetValue(), c.wowTarget) << c.characterOn << " " << c.wowAmount;
        EXPECT_EQ (engine.reverseOn, c.reverseOn);
        EXPECT_EQ (engine.freezeOn, c.freezeOn);
    }
}

// Wow and flutter move the main read by up to 3.5 + 0.6 ms. A ramp through the
// Lagrange line comes out exactly, so each output sample tells the delay it
// was read at.
TEST (Character, WowAndFlutterModulateTheMainReadAndFadeOutWithTheSwitch)
{
    constexpr double rate = 1000.0; // one sample per millisecond
    constexpr float slope = 1.0f / 2048.0f; // below the lines' knee (2) throughout
    EngineRig rig (rate, 1);
    rig.settings.delayMs = 500.0f;
    rig.settings.wowFlutterAmount = 1.0f;

    int position = 0;
    auto runRamp = [&] (int length) {
        std::vector<std::vector<float>> input (1, std::vector<float> ((size_t) length));
        for (int i = 0; i < length; ++i)
            input[0][(size_t) i] = (float) (position + i) * slope;
        const auto wet = rig.run (input, 10);
        std::vector<double> delays ((size_t) length);
        for (int i = 0; i < length; ++i)
            delays[(size_t) i] = (double) (position + i) - (double) wet[0][(size_t) i] / slope;
        position += length;
        return delays;
    };

    // The oscillators run from the start, also while the section is off.
    rig.settings.characterOn = false;
    const auto off = runRamp (600);
    for (size_t i = 500; i < off.size(); ++i) // earlier reads reach back before the ramp
        ASSERT_NEAR (off[i], 500.0, 2.0e-3) << i;

    rig.settings.characterOn = true;
    const auto on = runRamp (3000);
    double largest = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        const auto n = 600 + i + 1; // phase steps taken, one per sample since prepare
        const auto depth = std::min (1.0, (i + 1) / 20.0); // 20 ms depth ramp
        const auto ms = (std::sin (n * 4.084070449666731 / rate) * 3.5 + std::sin (n * 47.12388980384689 / rate) * 0.6) * depth;
        ASSERT_NEAR (on[(size_t) i], 500.0 + ms, 3.0e-3) << i;
        largest = std::max (largest, std::abs (on[(size_t) i] - 500.0));
    }
    EXPECT_LE (largest, 4.1);
    EXPECT_GT (largest, 3.8);

    // Switched off, the depth falls to 0 over 20 ms.
    rig.settings.characterOn = false;
    const auto fading = runRamp (100);
    const auto n = 3600 + 10;
    const auto halfDepth = (std::sin (n * 4.084070449666731 / rate) * 3.5 + std::sin (n * 47.12388980384689 / rate) * 0.6) * 0.5;
    EXPECT_NEAR (fading[9], 500.0 + halfDepth, 3.0e-3);
    for (size_t i = 19; i < fading.size(); ++i)
        ASSERT_NEAR (fading[i], 500.0, 2.0e-3) << i;
}

// The oscillators' sine may differ from the standard one by at most 2 ulp
// over the phases it is fed (0 to just past 2 pi; checked to 8): a dense
// sweep, the doubles next to every multiple of pi / 2 (where the result is
// smallest and the reduction matters most), and tiny phases.
TEST (Character, OscillatorSineIsWithinTwoUlpOfTheStandardOne)
{
    const auto ulpDistance = [] (double a, double b)
    {
        std::int64_t bitsA, bitsB;
        std::memcpy (&bitsA, &a, sizeof (a));
        std::memcpy (&bitsB, &b, sizeof (b));
        if ((bitsA < 0) != (bitsB < 0))
            return a == b ? std::int64_t { 0 } : std::numeric_limits<std::int64_t>::max();
        return std::abs (bitsA - bitsB);
    };

    std::vector<double> phases;
    for (double x = 0.0; x <= 8.0; x += 1.0 / 1048576.0 + 1.0e-13)
        phases.push_back (x);
    for (int k = 1; k <= 5; ++k)
        for (const auto direction : { 0.0, 10.0 })
            for (auto x = k * juce::MathConstants<double>::halfPi, n = 0.0; n < 5000.0; ++n, x = std::nextafter (x, direction))
                phases.push_back (x);
    for (double x = 1.0e-300; x < 1.0; x *= 1.01)
        phases.push_back (x);

    std::int64_t worst = 0;
    double worstAt = 0.0;
    for (size_t i = 0; i + 1 < phases.size(); i += 2)
    {
        const auto sines = fastSin ({ phases[i], phases[i + 1] });
        for (size_t j = 0; j < 2; ++j)
        {
            const auto distance = ulpDistance (sines[j], std::sin (phases[i + j]));
            if (distance > worst)
            {
                worst = distance;
                worstAt = phases[i + j];
            }
        }
    }
    EXPECT_LE (worst, 2) << "at " << worstAt;
}

TEST (Reverse, GrainAndFadeLengths)
{
    struct Case
    {
        double rate;
        int grainLength, grainFade;
    };
    const Case cases[] {
        { 44100.0, 13230, 220 }, // 0.005 s in single precision is just below 220.5 samples
        { 48000.0, 14400, 240 },
        { 96000.0, 28800, 480 },
        { 100.0, 30, 1 },        // never below one sample
    };
    for (const auto& c : cases)
    {
        DubDelayEngine engine;
        engine.prepare (c.rate, 2);
        EXPECT_EQ (engine.reverseGrains.grainLength, c.grainLength) << c.rate;
        EXPECT_EQ (engine.reverseGrains.grainFade, c.grainFade) << c.rate;
        for (const auto& channel : engine.reverseGrains.buffers)
            for (const auto& grain : channel)
                EXPECT_EQ ((int) grain.size(), c.grainLength);
    }
}

// Each grain is heard backwards one grain later, faded in and out over
// grainFade samples; the taps are read and metered but not heard.
TEST (Reverse, EachGrainPlaysBackwardsOneGrainLater)
{
    EngineRig rig (44100.0, 1);
    const auto delay = 441;
    rig.settings.delayMs = 10.0f;
    rig.setTap (2, true, 3.0f, 1.0f, 0.0f);
    rig.run (rig.silence (2048)); // Tone fades out of the loop; the grains stand still

    rig.settings.characterOn = true;
    rig.settings.wowFlutterAmount = 0.0f;
    rig.settings.reverseEnabled = true;
    const int grain = 13230, fadeLength = 220;
    const auto input = rig.noise (3 * grain, 11);
    const auto wet = rig.run (input, 512);

    // With Tone out of the loop the grain records the main read: the input delayed.
    auto loopSample = [&] (int n) { return n >= delay ? input[0][(size_t) (n - delay)] : 0.0f; };
    auto window = [&] (int i) {
        if (i < fadeLength)
            return (float) i / (float) fadeLength;
        if (i < grain - fadeLength)
            return 1.0f;
        return (float) (grain - 1 - i) / (float) fadeLength;
    };

    // The first grain plays the empty buffer left by prepare.
    for (int i = 0; i < grain; ++i)
        ASSERT_EQ (wet[0][(size_t) i], 0.0f) << i;

    for (int g = 1; g < 3; ++g)
        for (int i = 0; i < grain; ++i)
            ASSERT_NEAR (wet[0][(size_t) (g * grain + i)], loopSample (g * grain - 1 - i) * window (i), 1.0e-6f) << "grain " << g << ", sample " << i;

    EXPECT_EQ (wet[0][(size_t) grain], 0.0f);
    EXPECT_FLOAT_EQ (wet[0][(size_t) grain + 110], loopSample (grain - 111) * 0.5f);
    EXPECT_FLOAT_EQ (wet[0][(size_t) grain + 220], loopSample (grain - 221));
    EXPECT_GT (rig.engine.tapMeters[1].getLevel(), 0.1f);
}

TEST (Reverse, ReversedAudioRecirculatesThroughTheLoop)
{
    EngineRig rig (48000.0, 1);
    rig.settings.characterOn = true;
    rig.settings.wowFlutterAmount = 0.0f;
    rig.settings.reverseEnabled = true;
    rig.settings.feedback = 0.5f;
    rig.settings.delayMs = 100.0f; // 4800 samples
    rig.engine.smoothedFeedback.setCurrentAndTargetValue (0.5f);
    rig.engine.smoothedToneMix.setCurrentAndTargetValue (0.0f);

    // An impulse at 1000 reaches the grain at 5800 and is played reversed at
    // 2 x 14400 - 1 - 5800; the reversed copy fed back returns one delay
    // later and is played reversed once more a grain after that.
    const int grain = 14400;
    const auto wet = rig.run (rig.impulse (3 * grain, 1000), 512);
    const auto first = 2 * grain - 1 - 5800;
    EXPECT_FLOAT_EQ (wet[0][(size_t) first], 1.0f);
    const auto arrival = first + 4800;
    const auto arrivalGrainStart = arrival / grain * grain;
    const auto second = arrivalGrainStart + grain + (grain - 1 - (arrival - arrivalGrainStart));
    EXPECT_FLOAT_EQ (wet[0][(size_t) second], 0.5f);
    EXPECT_EQ (soundingSamples (wet[0]), (std::vector<int> { first, second }));
}

// Freeze loops the lines at their current delay: the main read's when no tap
// is on, else the highest enabled tap's. A line whose last read was at delay
// 0 (a tap at 0 ms) loops over its whole length, maxDelaySamples + 2.
TEST (Freeze, LoopsWithoutDecayAtTheLinesCurrentDelay)
{
    struct Case
    {
        const char* name;
        DelayTimeMode mode;
        std::vector<TapValues> taps; // taps 1, 2, ... in order
        int loopLength;
    };
    const std::vector<Case> cases {
        { "no taps, Jump", jump, {}, 24000 },
        { "no taps, Fade", fade, {}, 24000 },
        { "taps 1 to 7", jump,
          { { true, 150, 0.7f, -0.3f }, { true, 350, 0.6f, 0.3f }, { true, 550, 0.5f, -0.2f }, { true, 800, 0.4f, 0.2f },
            { true, 1050, 0.32f, -0.1f }, { true, 1300, 0.25f, 0.1f }, { true, 1500, 0.18f, 0.0f }, { false, 1200, 0.5f, 0.0f } },
          72000 },
        { "tap 3 at 0 ms", jump, { {}, {}, { true, 0.0f, 1.0f, 0.0f } }, 98402 },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 2);
        rig.settings.delayTimeMode = c.mode;
        rig.settings.delayMs = 500.0f;
        rig.settings.feedback = 0.5f;
        for (size_t i = 0; i < c.taps.size(); ++i)
            rig.settings.taps[i] = c.taps[i];

        // Prepare starts Fade from delay 0; let it reach 500 ms before the impulse.
        rig.run (rig.silence (c.mode == fade ? 2048 : 0), 512);
        rig.run (rig.impulse (512), 512);

        rig.settings.characterOn = true;
        rig.settings.freeze = true;
        const auto length = 2 * c.loopLength + 1000 - 512;
        auto input = rig.silence (length);
        input[0][30000] = input[1][30000] = 1.0f; // new input is not heard while frozen
        const auto wet = rig.run (input, 512);

        const std::vector<int> expected { c.loopLength - 512, 2 * c.loopLength - 512 };
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (soundingSamples (wet[(size_t) ch]), expected) << c.name;
            EXPECT_FLOAT_EQ (wet[(size_t) ch][(size_t) expected[0]], 1.0f) << c.name;
            EXPECT_FLOAT_EQ (wet[(size_t) ch][(size_t) expected[1]], 1.0f) << c.name; // no decay
        }
    }
}

TEST (Freeze, LoopControlsStandStillAndMetersFollow)
{
    EngineRig rig (48000.0, 2);
    rig.settings.delayTimeMode = repitch;
    rig.settings.delayMs = 100.0f;
    rig.settings.characterOn = true;
    rig.settings.wowFlutterAmount = 0.5f;
    rig.setTap (1, true, 20.0f, 1.0f, 0.0f);
    rig.run (rig.noise (9600, 2), 512);
    ASSERT_GT (rig.engine.tapMeters[0].getLevel(), 0.1f);

    // Freeze in the same block as new targets for every loop control.
    rig.settings.freeze = true;
    rig.settings.delayMs = 300.0f;
    rig.settings.feedback = 1.0f;
    rig.settings.toneOn = true;
    rig.settings.wowFlutterAmount = 1.0f;
    const auto delay = rig.engine.smoothedDelaySamples.getCurrentValue();
    const auto feedback = rig.engine.smoothedFeedback.getCurrentValue();
    const auto toneMix = rig.engine.smoothedToneMix.getCurrentValue();
    const auto depth = rig.engine.wowFlutter.smoothedDepth.getCurrentValue();
    const auto phases = rig.engine.wowFlutter.phases;

    auto tapMeter = rig.engine.tapMeters[0].getLevel();
    const auto release = std::pow ((float) std::exp (-1.0 / (0.25 * 48000.0)), 512.0f);
    for (int b = 0; b < 20; ++b)
    {
        rig.block (rig.noise (512, 100 + b));
        EXPECT_NEAR (rig.engine.tapMeters[0].getLevel(), tapMeter * release, 1.0e-6f) << b; // no tap is read
        tapMeter = rig.engine.tapMeters[0].getLevel();
        EXPECT_GT (rig.engine.wetMeter.getLevel(), 0.05f); // the loop keeps sounding
    }

    EXPECT_EQ (rig.engine.smoothedDelaySamples.getCurrentValue(), delay);
    EXPECT_EQ (rig.engine.smoothedFeedback.getCurrentValue(), feedback);
    EXPECT_EQ (rig.engine.smoothedToneMix.getCurrentValue(), toneMix);
    EXPECT_EQ (rig.engine.wowFlutter.smoothedDepth.getCurrentValue(), depth);
    EXPECT_EQ (rig.engine.wowFlutter.phases, phases);

    // Unfrozen, they move on from where they stood.
    rig.settings.freeze = false;
    rig.block (rig.silence (10));
    EXPECT_GT (rig.engine.smoothedFeedback.getCurrentValue(), feedback);
    EXPECT_NE (rig.engine.wowFlutter.phases, phases);
}

TEST (Freeze, DryAndTheFinalMixKeepMovingWhileFrozen)
{
    ProcessorHarness host;
    host.configurePlainEcho (500.0f, jump);
    host.set ("characterOn", 1.0f);
    host.prepare();
    auto start = host.impulse (host.samplesFor (100));
    host.process (start);

    host.set ("freeze", 1.0f);
    host.set ("dryWet", 0.0f); // the dry/wet smoother keeps its 20 ms ramp while frozen
    auto frozen = host.silence (host.samplesFor (500));
    fillChannels (frozen, 0, frozen.getNumSamples(), 0.25f);
    host.process (frozen);
    const auto last = frozen.getNumSamples() - 1;
    EXPECT_FLOAT_EQ (frozen.getSample (0, last), 0.25f); // dry only by now
    EXPECT_FLOAT_EQ (frozen.getSample (1, last), 0.25f);
}

namespace
{
// A plain echo (delayMs later) is the wet signal, heard wet only once the
// dry/wet smoother has settled. The input alternates between +level and
// -level, so the ducker sees a steady level while the wet signal has no DC
// for the output's DC blocker to take away. The duck gain k of each sample
// shows as the output divided by that of a rig that does not duck.
struct DuckRig
{
    explicit DuckRig (float delayMs, float duckAmount, bool characterOn = true)
    {
        host.configurePlainEcho (delayMs, jump);
        host.set ("characterOn", characterOn ? 1.0f : 0.0f);
        host.set ("wowFlutterAmount", 0.0f);
        host.set ("duckAmount", duckAmount);
        host.prepare();
        auto settle = host.silence (host.samplesFor (50));
        host.process (settle);
    }

    juce::AudioBuffer<float> alternating (int length, int until = -1, float level = 1.0f) const
    {
        auto signal = host.silence (length);
        for (int i = 0; i < (until < 0 ? length : until); ++i)
            fillChannels (signal, i, i + 1, i % 2 == 0 ? level : -level);
        return signal;
    }

    ProcessorHarness host;
    // The coefficients are kept as floats; over thousands of steps that shows.
    const double attack = (float) std::exp (-1.0 / (0.005 * 48000.0));
    const double release = (float) std::exp (-1.0 / (0.2 * 48000.0));
};

// Processes the same input through a ducking rig and one that does not duck;
// returns both outputs.
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> duckedAndPlain (DuckRig& ducked, DuckRig& plain, const juce::AudioBuffer<float>& input)
{
    auto a = input, b = input;
    ducked.host.process (a);
    plain.host.process (b);
    return { a, b };
}
} // namespace

TEST (Duck, WetFallsTowardsTheFloorWithA5MillisecondTimeConstant)
{
    DuckRig rig (1.0f, 1.0f), plain (1.0f, 0.0f);
    const auto [signal, reference] = duckedAndPlain (rig, plain, rig.alternating (rig.host.samplesFor (40)));

    for (int j = 48; j < signal.getNumSamples(); ++j)
    {
        const auto expected = std::max (std::pow (rig.attack, j + 1), 0.05);
        ASSERT_NEAR (signal.getSample (0, j), expected * reference.getSample (0, j), 1.0e-4) << j;
        ASSERT_NEAR (signal.getSample (1, j), expected * reference.getSample (1, j), 1.0e-4) << j;
    }
    EXPECT_NEAR (signal.getSample (0, 240 - 1) / reference.getSample (0, 240 - 1), std::exp (-1.0), 1.0e-4); // one time constant
    const auto last = signal.getNumSamples() - 1;
    EXPECT_NEAR (signal.getSample (0, last) / reference.getSample (0, last), 0.05f, 1.0e-5f);
    EXPECT_GT (std::abs (reference.getSample (0, last)), 0.9f);
}

TEST (Duck, WetRecoversWithA200MillisecondTimeConstant)
{
    DuckRig rig (500.0f, 1.0f), plain (500.0f, 0.0f);
    const auto stop = rig.host.samplesFor (300);
    const auto [signal, reference] = duckedAndPlain (rig, plain, rig.alternating (rig.host.samplesFor (800), stop));

    // The echo of the steady part plays after the input has stopped.
    for (int j = rig.host.samplesFor (500); j < rig.host.samplesFor (800); ++j)
    {
        const auto expected = 1.0 - std::pow (rig.release, j - stop + 1);
        ASSERT_NEAR (signal.getSample (0, j), expected * reference.getSample (0, j), 1.0e-4) << j;
    }
    const auto at = stop + 9600; // 200 ms after the input stopped
    EXPECT_NEAR (signal.getSample (0, at) / reference.getSample (0, at), 1.0 - std::exp (-9601.0 / 9600.0), 5.0e-4);
}

TEST (Duck, EnvelopeRunsWhateverTheAmountAndTheSwitchActsAtOnce)
{
    struct Case
    {
        float amount;
        bool characterOn;
        float expected; // wet gain once the envelope has settled
    };
    const Case cases[] {
        { 0.0f, true, 1.0f },
        { 1.0f, false, 1.0f },
        { 0.5f, true, 0.5f },
        { 1.0f, true, 0.05f },
    };

    for (const auto& c : cases)
    {
        DuckRig rig (1.0f, c.amount, c.characterOn), plain (1.0f, 0.0f, c.characterOn);
        const auto [signal, reference] = duckedAndPlain (rig, plain, rig.alternating (rig.host.samplesFor (100)));
        const auto last = signal.getNumSamples() - 1;
        EXPECT_NEAR (signal.getSample (0, last), c.expected * reference.getSample (0, last), 1.0e-5f) << c.amount << " " << c.characterOn;
    }

    // The envelope has followed the input while the section was off: switched
    // on, the full duck applies from the block's first sample.
    DuckRig rig (1.0f, 1.0f, false), plain (1.0f, 0.0f, false);
    duckedAndPlain (rig, plain, rig.alternating (rig.host.samplesFor (100)));
    rig.host.set ("characterOn", 1.0f);
    plain.host.set ("characterOn", 1.0f);
    const auto [after, reference] = duckedAndPlain (rig, plain, rig.alternating (rig.host.block));
    EXPECT_NEAR (after.getSample (0, 0), 0.05f * reference.getSample (0, 0), 1.0e-6f);
    EXPECT_GT (std::abs (reference.getSample (0, 0)), 0.9f);
}

TEST (Duck, FollowsTheLoudestChannel)
{
    DuckRig rig (1.0f, 1.0f), plain (1.0f, 0.0f);
    auto input = rig.host.silence (rig.host.samplesFor (40));
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        input.setSample (0, i, i % 2 == 0 ? 0.2f : -0.2f);
        input.setSample (1, i, i % 2 == 0 ? -0.8f : 0.8f);
    }
    const auto [signal, reference] = duckedAndPlain (rig, plain, input);
    const auto last = signal.getNumSamples() - 1;
    for (int c = 0; c < 2; ++c) // 1 - 0.8: the right channel decides for both
        EXPECT_NEAR (signal.getSample (c, last) / reference.getSample (c, last), 0.2f, 1.0e-3f) << c;
}

// A non-finite input sample is not measured by the ducker: taken in, it would
// leave the envelope not a number, and the wet signal with it, for good.
TEST (Duck, NonFiniteInputDoesNotPoisonTheEnvelope)
{
    DuckRig rig (1.0f, 1.0f), plain (1.0f, 0.0f);
    auto poisoned = rig.host.silence (rig.host.block);
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
    poisoned.setSample (0, 30, -std::numeric_limits<float>::infinity());
    rig.host.process (poisoned);
    auto plainPoisoned = poisoned;
    plain.host.process (plainPoisoned);

    const auto [later, reference] = duckedAndPlain (rig, plain, rig.alternating (rig.host.samplesFor (100)));
    EXPECT_TRUE (allFinite (later));
    const auto last = later.getNumSamples() - 1;
    EXPECT_NEAR (later.getSample (0, last), 0.05f * reference.getSample (0, last), 1.0e-6f); // and it still ducks
    EXPECT_GT (std::abs (reference.getSample (0, last)), 0.9f);
}
