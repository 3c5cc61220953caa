// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/DubDelayEngine.h"

#include "Engine/VectorTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr double delayRampSeconds = 0.03;
constexpr double loopControlRampSeconds = 0.02;
constexpr double fadeRampSeconds = 0.03;

// The largest |values[i]| * scale, and peak if larger. Four samples at a time,
// so that a run is not one chain of dependent comparisons; a maximum does not
// depend on the order.
KORVANE_INLINE_INTO_BOTH_BUILDS float largestMagnitude (const float* values, int numValues, float scale, float peak) noexcept
{
    using VectorTypes::Float4;
    using VectorTypes::Int32x4;

    Float4 peaks { peak, peak, peak, peak };
    int i = 0;
    for (; i + 4 <= numValues; i += 4)
    {
        Float4 v;
        std::memcpy (&v, values + i, sizeof (v));
        const auto scaled = (Float4) ((Int32x4) v & 0x7fffffff) * scale;
        peaks = peaks < scaled ? scaled : peaks;
    }
    for (; i < numValues; ++i)
        peaks[0] = std::max (peaks[0], std::abs (values[i]) * scale);
    return std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
}

// Runs shorter than this read their taps sample by sample and drive as they
// go: the setup of the plain loops over a run would cost more than they save.
constexpr int shortestPlainRun = 8;
} // namespace

void DubDelayEngine::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    useWideBuild = WideBuild::isAvailable();
    maxDelaySamples = (int) std::ceil (2.05 * newSampleRate);

    // Each line carries a single channel of the loop, so both are usable
    // whatever channel count the host announced.
    juce::ignoreUnused (numOutputChannels);
    for (auto& line : delayLines)
        line.setMaximumDelayInSamples (maxDelaySamples);

    loopTone.prepare (newSampleRate);
    wowFlutter.prepare (newSampleRate);
    reverseGrains.prepare (newSampleRate);

    smoothedDelaySamples.reset (newSampleRate, delayRampSeconds);
    smoothedFeedback.reset (newSampleRate, loopControlRampSeconds);
    smoothedToneMix.reset (newSampleRate, loopControlRampSeconds);
    smoothedToneMix.setCurrentAndTargetValue (1.0f);
    fadeFromSamples = fadeToSamples = smoothedDelaySamples.getTargetValue();
    smoothedFade.reset (newSampleRate, fadeRampSeconds);
    smoothedFade.setCurrentAndTargetValue (1.0f);

    for (auto& line : delayLines)
        line.reset();
    tapBlockPeaks = {};
    for (auto& meter : tapMeters)
        meter.reset();
}

float DubDelayEngine::delaySamplesFor (float delayMs) const noexcept
{
    const auto samples = (float) ((double) delayMs * 0.001 * sampleRate);
    return juce::jlimit (0.0f, (float) (maxDelaySamples - 1), samples);
}

void DubDelayEngine::beginBlock (const DubDelayBlockSettings& settings)
{
    delayTimeMode = settings.delayTimeMode;
    glideMs = juce::jlimit (1.0f, 2000.0f, settings.glideMs);
    setDelayTarget (delaySamplesFor (settings.delayMs));

    smoothedFeedback.setTargetValue (settings.feedback);

    loopDrive.setAmount (settings.drive);
    pingPong = settings.pingPong;

    loopTone.setFrequencyAndType (settings.toneHz, settings.filterType);

    smoothedToneMix.setTargetValue (settings.toneOn ? 1.0f : 0.0f);

    // The section switch: only the wow depth is smoothed; reverse and freeze
    // switch at the block boundary.
    wowFlutter.setDepthTarget (settings.characterOn ? juce::jlimit (0.0f, 1.0f, settings.wowFlutterAmount) : 0.0f);
    reverseOn = settings.characterOn && settings.reverseEnabled;
    freezeOn = settings.characterOn && settings.freeze;

    // The taps' delays hold for the block, so each read is split once here.
    // A delay that is not a number reads where the read before it did, as a
    // read with a negative delay does: at the previous tap, or at the main read.
    numActiveTaps = 0;
    const DelayLine::ReadPoint* previousTap = nullptr;
    for (int i = 0; i < numTaps; ++i)
    {
        auto& voice = tapVoices[(size_t) i];
        voice.snapshot (settings.taps[(size_t) i], sampleRate, maxDelaySamples);
        if (! voice.enabled)
            continue;

        const auto k = (size_t) numActiveTaps++;
        activeTaps[k] = i;
        tapFollowsMainRead[k] = false;
        if (voice.delaySamples >= 0.0f)
        {
            tapReadPoints[k] = delayLines[0].readPointFor (std::max (voice.delaySamples, minTapReadDelaySamples));
            tapRequestedDelays[k] = voice.delaySamples;
        }
        else if (previousTap != nullptr)
        {
            tapReadPoints[k] = *previousTap;
            tapRequestedDelays[k] = tapRequestedDelays[(size_t) (previousTap - tapReadPoints.data())];
        }
        else
        {
            tapFollowsMainRead[k] = true;
        }

        if (! tapFollowsMainRead[k])
            previousTap = &tapReadPoints[k];
    }
    lastTapReadPoint = previousTap == nullptr ? -1 : (int) (previousTap - tapReadPoints.data());
}

void DubDelayEngine::setDelayTarget (float targetSamples)
{
    // Repitch takes its ramp length from seconds (floor (glide * 0.001 * rate)), Fade from
    // floor (rate * glide * 0.001); the two roundings can differ by a sample.
    switch (delayTimeMode)
    {
        case DelayTimeMode::jump: // the new delay is read from the first sample on
            smoothedDelaySamples.setCurrentAndTargetValue (targetSamples);
            fadeFromSamples = fadeToSamples = targetSamples;
            smoothedFade.setCurrentAndTargetValue (1.0f);
            break;

        case DelayTimeMode::fade: // crossfade from the blend heard now to the new delay
            smoothedDelaySamples.setCurrentAndTargetValue (targetSamples);
            if (std::abs (targetSamples - fadeToSamples) > 0.5f)
            {
                fadeFromSamples += (fadeToSamples - fadeFromSamples) * smoothedFade.getCurrentValue();
                fadeToSamples = targetSamples;
                smoothedFade.reset ((int) std::floor (sampleRate * glideMs * 0.001));
                smoothedFade.setCurrentAndTargetValue (0.0f);
                smoothedFade.setTargetValue (1.0f);
            }
            break;

        case DelayTimeMode::repitch: // glide the read position from where it is now
            if (std::abs (targetSamples - smoothedDelaySamples.getTargetValue()) > 0.5f)
                smoothedDelaySamples.setRampLength (sampleRate, glideMs * 0.001);
            smoothedDelaySamples.setTargetValue (targetSamples);
            fadeFromSamples = fadeToSamples = targetSamples;
            smoothedFade.setCurrentAndTargetValue (1.0f);
            break;
    }
}

float DubDelayEngine::lineInputSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    const auto magnitude = std::abs (x);
    if (magnitude <= lineKneeLevel)
        return x;
    constexpr auto range = lineCeiling - lineKneeLevel;
    return std::copysign (lineKneeLevel + range * std::tanh ((magnitude - lineKneeLevel) / range), x);
}

void DubDelayEngine::processFrozen (float* const* wet, int numChannels, int numSamples, float& wetPeak) noexcept
{
    // Each line replays itself at its current delay: the delay of the last
    // read made on it, which is the highest-numbered enabled tap when any is
    // on. Nothing else of the loop runs and no input enters.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = delayLines[(size_t) c];
        auto* out = wet[c];
        for (int s = 0; s < numSamples; ++s)
        {
            const auto v = line.popSample (-1.0f, true);
            line.pushSample (v);
            out[s] = v;
            wetPeak = std::max (wetPeak, std::abs (v));
        }
    }
}

float DubDelayEngine::process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
{
    const auto channels = juce::jlimit (1, maxChannels, numChannels);
    float wetPeak = 0.0f;
    tapBlockPeaks = {};

    if (numSamples <= 0)
        return wetPeak;

    if (freezeOn)
        processFrozen (wet, channels, numSamples, wetPeak);
    else if (channels == 2)
        wetPeak = useWideBuild ? runLoopWide<2> (input, wet, numSamples) : runLoop<2> (input, wet, numSamples);
    else
        wetPeak = useWideBuild ? runLoopWide<1> (input, wet, numSamples) : runLoop<1> (input, wet, numSamples);

    return wetPeak;
}

template <int channels>
float DubDelayEngine::runLoop (const float* const* input, float* const* wet, int numSamples) noexcept
{
    return loopBody<channels> (input, wet, numSamples);
}

template <int channels>
float DubDelayEngine::runLoopWide (const float* const* input, float* const* wet, int numSamples) noexcept
{
    return loopBody<channels> (input, wet, numSamples);
}

// The loop's steps, each a function whose arguments say what it reads and
// what it writes, and the small records they pass between them. Every step
// is forced inline into both builds of loopBody (see WideBuild.h).
struct DubDelayEngine::LoopSteps
{
    using ReadPoint = DelayLine::ReadPoint;
    using Lines = std::array<DelayLine, maxChannels>;

    // What the loop advances from sample to sample. It is copied into a local
    // for the block and stored back after it: the loop writes floats through
    // pointers, and float members the compiler cannot tell apart from those
    // writes would be reloaded and stored on every sample.
    struct LoopState
    {
        WowFlutter wow;
        juce::SmoothedValue<float> feedbackRamp, toneMixRamp, fadeRamp;
        DelayGlide glide;
        LoopTone::ToneFilters toneFilters;
        // The main delay as requested (before the read minimum) of the last sample.
        float requestedMainDelay = 0.0f;
    };

    // What holds for the whole block, decided at its start.
    struct BlockPlan
    {
        bool wowActive = false;
        bool fadeMode = false;
        bool reverse = false;
        int crossed = 0; // 1 when ping-pong crosses the writes over
        float fadeFrom = 0.0f, fadeTo = 0.0f;
        float longestDelay = 0.0f; // the longest delay the lines hold

        // Without wow the main reads only move while a glide runs; when they
        // hold for the block, each is split into its read point once. Both
        // lines read at the same delays, so a point serves both.
        bool fixedReads = false;
        ReadPoint fromPoint, mainPoint;

        // The enabled taps in number order: level, pan gains per channel (a
        // mono buffer ignores pan) and read point, or whether the tap reads
        // where the main read is, raised to the taps' minimum.
        int tapCount = 0;
        float tapLevels[numTaps];
        float tapGains[maxChannels][numTaps];
        ReadPoint tapPoints[numTaps];
        bool tapFollows[numTaps];
        bool anyTapFollows = false;
        ReadPoint minTapPoint;
        ReadPoint fixedFollowPoint; // a following tap's point while the reads are fixed

        // How the chunks split (see planBlock).
        bool tapsBySegment = false;
        int segmentLimit = 0;
        int fixedRunLimit = 0;
    };

    // A chunk's controls, per sample.
    struct ChunkControls
    {
        float feedbacks[loopChunkSamples], toneMixes[loopChunkSamples], fades[loopChunkSamples];
        float fromDelays[loopChunkSamples], mainDelays[loopChunkSamples];
    };

    // A chunk's signals, per channel and sample.
    template <int channels>
    struct ChunkSignals
    {
        float delayed[(size_t) channels][loopChunkSamples]; // the main read, blended in Fade
        float tapSums[(size_t) channels][loopChunkSamples]; // the taps' sum, in tap order
        float wet[(size_t) channels][loopChunkSamples];
        float toned[(size_t) channels][loopChunkSamples]; // after tone and reverse, then the feedback into the lines
    };

    // The block's peaks: the wet signal and each active tap.
    struct LoopPeaks
    {
        float wet = 0.0f;
        float taps[numTaps] {};
    };

    KORVANE_INLINE_INTO_BOTH_BUILDS static float clampToLine (float delaySamples, float longestDelay) noexcept
    {
        return juce::jlimit (0.0f, longestDelay, delaySamples);
    }

    KORVANE_INLINE_INTO_BOTH_BUILDS static float readableMainDelay (float delaySamples) noexcept
    {
        return std::max (delaySamples, minMainReadDelaySamples);
    }

    // A tap that follows the main read reads where it is, raised to the taps' minimum.
    KORVANE_INLINE_INTO_BOTH_BUILDS static const ReadPoint& followPointFor (const BlockPlan& plan, const ReadPoint& main) noexcept
    {
        return main.delay < minTapReadDelaySamples ? plan.minTapPoint : main;
    }

    KORVANE_INLINE_INTO_BOTH_BUILDS static LoopState copyStateIn (const DubDelayEngine& engine) noexcept
    {
        return { engine.wowFlutter, engine.smoothedFeedback, engine.smoothedToneMix, engine.smoothedFade,
                 engine.smoothedDelaySamples, engine.loopTone.toneFilters, 0.0f };
    }

    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS static BlockPlan planBlock (const DubDelayEngine& engine, LoopState& state) noexcept
    {
        BlockPlan plan;
        const auto& line = engine.delayLines[0];
        plan.wowActive = state.wow.isActive();
        plan.fadeMode = engine.delayTimeMode == DelayTimeMode::fade;
        plan.reverse = engine.reverseOn;
        plan.crossed = (channels == 2 && engine.pingPong) ? 1 : 0;
        plan.fadeFrom = engine.fadeFromSamples;
        plan.fadeTo = engine.fadeToSamples;
        plan.longestDelay = (float) (engine.maxDelaySamples - 1);

        plan.fixedReads = ! plan.wowActive && (plan.fadeMode || ! state.glide.isSmoothing());
        state.requestedMainDelay = clampToLine (plan.fadeMode ? plan.fadeTo : state.glide.getCurrentValue(), plan.longestDelay);
        if (plan.fixedReads)
        {
            state.requestedMainDelay = clampToLine (plan.fadeMode ? plan.fadeTo : state.glide.getTargetValue(), plan.longestDelay);
            plan.fromPoint = line.readPointFor (readableMainDelay (clampToLine (plan.fadeFrom, plan.longestDelay)));
            plan.mainPoint = line.readPointFor (readableMainDelay (state.requestedMainDelay));
        }

        int shortestTapSplit = std::numeric_limits<int>::max();
        plan.tapCount = engine.numActiveTaps;
        for (int k = 0; k < plan.tapCount; ++k)
        {
            const auto& voice = engine.tapVoices[(size_t) engine.activeTaps[(size_t) k]];
            plan.tapLevels[k] = voice.level;
            plan.tapGains[0][k] = channels == 1 ? 1.0f : voice.gainLeft;
            plan.tapGains[1][k] = voice.gainRight;
            plan.tapPoints[k] = engine.tapReadPoints[(size_t) k];
            plan.tapFollows[k] = engine.tapFollowsMainRead[(size_t) k];
            plan.anyTapFollows = plan.anyTapFollows || plan.tapFollows[k];
            if (! plan.tapFollows[k])
                shortestTapSplit = std::min (shortestTapSplit, plan.tapPoints[k].delayInt);
        }
        plan.minTapPoint = line.readPointFor (minTapReadDelaySamples);

        // How far into a run a read may be and still reach only samples written
        // before the run. A read point's four samples start delayInt slots
        // behind the read position; after i samples of a run the newest i slots
        // are the run's own writes. The main read comes before the sample's
        // write, the taps after the main read has advanced: so the main read
        // needs delayInt > i and a tap delayInt > i + 1.
        //
        // Taps at points of their own do not move with the main read, so unless
        // one follows it they are read for a whole segment of the chunk before
        // its runs, as far as the shortest of them allows: where the main read
        // is near (Fade's faded-out read, wow) and the runs are a sample or two,
        // the taps still go over long stretches. A following tap keeps them all
        // in the runs, to sum them in tap order.
        plan.tapsBySegment = ! plan.anyTapFollows;
        const auto tapLimit = std::min (loopChunkSamples, shortestTapSplit - 1);
        plan.segmentLimit = plan.tapsBySegment ? tapLimit : loopChunkSamples;
        plan.fixedRunLimit = plan.tapsBySegment ? loopChunkSamples : tapLimit;

        if (plan.fixedReads)
        {
            plan.fixedFollowPoint = followPointFor (plan, plan.mainPoint);
            plan.fixedRunLimit = std::min (plan.fixedRunLimit, plan.mainPoint.delayInt);
            if (plan.fadeMode)
                plan.fixedRunLimit = std::min (plan.fixedRunLimit, plan.fromPoint.delayInt);
            if (plan.anyTapFollows)
                plan.fixedRunLimit = std::min (plan.fixedRunLimit, plan.fixedFollowPoint.delayInt - 1);
        }
        return plan;
    }

    // The controls of every sample of a chunk.
    KORVANE_INLINE_INTO_BOTH_BUILDS static void computeControls (LoopState& state, const BlockPlan& plan, ChunkControls& controls, int chunkLength) noexcept
    {
        for (int i = 0; i < chunkLength; ++i)
        {
            // At a settled depth of 0 the modulation is 0 whatever the sines
            // say; the phases then advance in the tone's loop (toneAndDrive).
            const auto modulation = plan.wowActive ? state.wow.nextModulationSamples() : 0.0f;
            controls.feedbacks[i] = state.feedbackRamp.getNextValue();
            controls.toneMixes[i] = state.toneMixRamp.getNextValue();
            if (plan.fadeMode)
            {
                controls.fades[i] = state.fadeRamp.getNextValue();
                if (! plan.fixedReads)
                {
                    controls.fromDelays[i] = readableMainDelay (clampToLine (plan.fadeFrom + modulation, plan.longestDelay));
                    state.requestedMainDelay = clampToLine (plan.fadeTo + modulation, plan.longestDelay);
                    controls.mainDelays[i] = readableMainDelay (state.requestedMainDelay);
                }
            }
            else if (! plan.fixedReads)
            {
                state.requestedMainDelay = clampToLine (state.glide.getNextValue() + modulation, plan.longestDelay);
                controls.mainDelays[i] = readableMainDelay (state.requestedMainDelay);
            }
        }
    }

    // Where the run starting at runStart ends: at the segment's end, or before
    // the first read that would reach the run's own output. Its first sample
    // always reads: that is the loop a sample at a time, whatever the delays.
    // Where the reads move, it splits them into points for the run.
    KORVANE_INLINE_INTO_BOTH_BUILDS static int findRunEnd (const DelayLine& line, const BlockPlan& plan, const ChunkControls& controls,
                                                           RunReadPoints& points, int runStart, int segmentEnd) noexcept
    {
        const auto limit = std::min (segmentEnd, runStart + std::max (1, plan.fixedRunLimit));
        if (plan.fixedReads)
            return limit;

        for (int n = runStart; n < limit; ++n)
        {
            const auto i = n - runStart;
            const auto main = line.readPointFor (controls.mainDelays[n]);
            const auto from = plan.fadeMode ? line.readPointFor (controls.fromDelays[n]) : main;
            if (i > 0 && (main.delayInt <= i || from.delayInt <= i))
                return n;
            if (plan.anyTapFollows)
            {
                const auto follow = followPointFor (plan, main);
                if (i > 0 && follow.delayInt <= i + 1)
                    return n;
                points.follow[(size_t) i] = follow;
            }
            points.main[(size_t) i] = main;
            if (plan.fadeMode)
                points.from[(size_t) i] = from;
        }
        return limit;
    }

    // The taps' sums (in tap order) over length samples of channel c's line,
    // the first read at a position (the one after that sample's main read),
    // and their peaks.
    KORVANE_INLINE_INTO_BOTH_BUILDS static void readTaps (const DelayLine& line, const BlockPlan& plan, const RunReadPoints& points, int c,
                                                          int firstPosition, int length, float* sums, float* tapPeaks) noexcept
    {
        std::fill_n (sums, length, 0.0f);
        for (int k = 0; k < plan.tapCount; ++k)
        {
            const auto level = plan.tapLevels[k], gain = plan.tapGains[c][k];
            const auto follows = plan.tapFollows[k];
            if (follows || length < shortestPlainRun)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto& point = follows ? (plan.fixedReads ? plan.fixedFollowPoint : points.follow[(size_t) i]) : plan.tapPoints[k];
                    const auto v = line.readAt (point, firstPosition - i);
                    sums[i] += v * level * gain;
                    tapPeaks[k] = std::max (tapPeaks[k], std::abs (v) * level);
                }
                continue;
            }

            float values[loopChunkSamples];
            line.readRun (plan.tapPoints[k], firstPosition, values, length);
            for (int i = 0; i < length; ++i)
                sums[i] += values[i] * level * gain;
            tapPeaks[k] = largestMagnitude (values, length, level, tapPeaks[k]);
        }
    }

    // A run's reads on channel c's line: main (blended in Fade), then the
    // taps (unless read for the segment), which read after the main read has
    // advanced the position, so they do not move it; the wet signal is their
    // sum. Both lines read from the same positions.
    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS static void readLine (DelayLine& line, const BlockPlan& plan, const ChunkControls& controls, const RunReadPoints& points,
                                                          ChunkSignals<channels>& signals, float* tapPeaks, int c, int runStart, int runLength) noexcept
    {
        const auto firstPosition = line.getReadPosition();
        auto* x = signals.delayed[c] + runStart;
        if (plan.fixedReads)
        {
            line.readRun (plan.mainPoint, firstPosition, x, runLength);
            if (plan.fadeMode)
            {
                float from[loopChunkSamples];
                line.readRun (plan.fromPoint, firstPosition, from, runLength);
                for (int i = 0; i < runLength; ++i)
                    x[i] = from[i] + (x[i] - from[i]) * controls.fades[runStart + i];
            }
        }
        else
        {
            for (int i = 0; i < runLength; ++i)
            {
                const auto b = line.readAt (points.main[(size_t) i], firstPosition - i);
                if (plan.fadeMode)
                {
                    const auto a = line.readAt (points.from[(size_t) i], firstPosition - i);
                    x[i] = a + (b - a) * controls.fades[runStart + i];
                }
                else
                {
                    x[i] = b;
                }
            }
        }

        if (! plan.tapsBySegment)
            readTaps (line, plan, points, c, firstPosition - 1, runLength, signals.tapSums[c] + runStart, tapPeaks);
        for (int i = 0; i < runLength; ++i)
            signals.wet[c][runStart + i] = x[i] + signals.tapSums[c][runStart + i];

        line.advanceReadPosition (runLength);
    }

    // The feedback of a sample: the drive inside the tone's mix, then the feedback gain.
    KORVANE_INLINE_INTO_BOTH_BUILDS static float feedbackOf (const ChunkControls& controls, float y, float driven, int n) noexcept
    {
        return (y + (driven - y) * controls.toneMixes[n]) * controls.feedbacks[n];
    }

    // A run's tone, reverse after it, and the drive inside the tone's mix with
    // the feedback gain. With reverse on, the reversed grain alone is heard:
    // the taps are read and metered but silent. The filters are a recursion
    // from sample to sample. A long run drives afterwards, as a plain loop
    // over the run; a short one (delays of a few samples, where each sample
    // waits for the one before) drives both channels as a pair on the way.
    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS static void toneAndDrive (LoopState& state, LoopTone& tone, ReverseGrains& reverseGrains, const LoopDrive& drive,
                                                              const BlockPlan& plan, const ChunkControls& controls, ChunkSignals<channels>& signals,
                                                              int runStart, int runEnd) noexcept
    {
        const auto runLength = runEnd - runStart;
        const auto driveAfterwards = runLength >= shortestPlainRun;
        for (int n = runStart; n < runEnd; ++n)
        {
            // Each sample passes here once. The loop waits on the filters'
            // recursion, and the phases' own runs beside it.
            if (! plan.wowActive)
                state.wow.advancePhases();

            std::array<float, 2> y {};
            for (int c = 0; c < channels; ++c)
            {
                const auto x = signals.delayed[c][n];
                const auto filtered = tone.processSample (c, x, state.toneFilters);
                y[(size_t) c] = x + (filtered - x) * controls.toneMixes[n];
                if (plan.reverse)
                {
                    y[(size_t) c] = reverseGrains.processSample (c, y[(size_t) c]);
                    signals.wet[c][n] = y[(size_t) c];
                }
                signals.toned[c][n] = y[(size_t) c];
            }

            if (! driveAfterwards)
            {
                const auto driven = drive.processPair (y);
                for (int c = 0; c < channels; ++c)
                    signals.toned[c][n] = feedbackOf (controls, y[(size_t) c], driven[(size_t) c], n);
            }
        }

        if (driveAfterwards)
            for (int c = 0; c < channels; ++c)
            {
                float driven[loopChunkSamples];
                drive.processSamples (signals.toned[c] + runStart, driven + runStart, runLength);
                for (int n = runStart; n < runEnd; ++n)
                    signals.toned[c][n] = feedbackOf (controls, signals.toned[c][n], driven[n], n);
            }
    }

    // A run's writes of input plus feedback, crossed over in ping-pong, and
    // its wet signal out. Returns the wet peak so far.
    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS static float writeRun (Lines& lines, const BlockPlan& plan, const ChunkSignals<channels>& signals,
                                                           const float* const* input, float* const* wet, int chunkStart, int runStart, int runLength,
                                                           float wetPeak) noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* feedback = signals.toned[c == 0 ? plan.crossed : 1 - plan.crossed] + runStart;
            const auto* dry = input[c] + chunkStart + runStart;
            float lineInput[loopChunkSamples];
            for (int i = 0; i < runLength; ++i)
                lineInput[i] = feedback[i] + dry[i];
            // Mostly every sample is within the knee and goes in as it is.
            int beyondKnee = 0; // also for NaN, which compares false
            for (int i = 0; i < runLength; ++i)
                beyondKnee |= ! (std::abs (lineInput[i]) <= lineKneeLevel);
            if (beyondKnee != 0)
                for (int i = 0; i < runLength; ++i)
                    lineInput[i] = lineInputSample (lineInput[i]);
            lines[(size_t) c].pushRun (lineInput, runLength);

            std::copy_n (signals.wet[c] + runStart, runLength, wet[c] + chunkStart + runStart);
            wetPeak = largestMagnitude (signals.wet[c] + runStart, runLength, 1.0f, wetPeak);
        }
        return wetPeak;
    }

    template <int channels>
    KORVANE_INLINE_INTO_BOTH_BUILDS static void storeStateBack (DubDelayEngine& engine, const LoopState& state, const BlockPlan& plan,
                                                                const LoopPeaks& peaks) noexcept
    {
        engine.wowFlutter = state.wow;
        engine.smoothedFeedback = state.feedbackRamp;
        engine.smoothedToneMix = state.toneMixRamp;
        engine.smoothedFade = state.fadeRamp;
        engine.smoothedDelaySamples = state.glide;
        engine.loopTone.toneFilters = state.toneFilters;

        for (int k = 0; k < plan.tapCount; ++k)
            engine.tapBlockPeaks[(size_t) engine.activeTaps[(size_t) k]] = peaks.taps[k];

        // Every sample's reads end with the taps, which leaves each line's current
        // delay at the highest-numbered enabled tap, else at the main read (freeze
        // loops at it), as requested rather than raised to the read minimum.
        const auto rememberedDelay = engine.lastTapReadPoint >= 0 ? engine.tapRequestedDelays[(size_t) engine.lastTapReadPoint] : state.requestedMainDelay;
        for (int c = 0; c < channels; ++c)
            engine.delayLines[(size_t) c].setDelay (rememberedDelay);
    }
};

template <int channels>
float DubDelayEngine::loopBody (const float* const* input, float* const* wet, int numSamples) noexcept
{
    using Steps = LoopSteps;
    auto state = Steps::copyStateIn (*this);
    const auto plan = Steps::planBlock<channels> (*this, state);
    const auto drive = loopDrive;
    auto& lines = delayLines;

    Steps::ChunkControls controls;
    Steps::ChunkSignals<channels> signals;
    Steps::LoopPeaks peaks;

    // The block in chunks, each in segments (the taps read at their start),
    // each segment in runs. Within a run every read reaches only samples
    // written before it began, so each stage runs over the whole run: the
    // reads, the tone (a recursion per channel), the drive (independent per
    // sample, and the costliest) and the writes. A read that would reach the
    // run's own output ends the run before it; at the shortest delays a run
    // is one sample, the loop a sample at a time.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += loopChunkSamples)
    {
        const auto chunkLength = std::min (loopChunkSamples, numSamples - chunkStart);
        Steps::computeControls (state, plan, controls, chunkLength);

        for (int segmentStart = 0, segmentEnd = 0; segmentStart < chunkLength; segmentStart = segmentEnd)
        {
            segmentEnd = std::min (chunkLength, segmentStart + std::max (1, plan.segmentLimit));
            if (plan.tapsBySegment)
                for (int c = 0; c < channels; ++c)
                    Steps::readTaps (lines[(size_t) c], plan, runReadPoints, c, lines[(size_t) c].getReadPosition() - 1, segmentEnd - segmentStart,
                                     signals.tapSums[c] + segmentStart, peaks.taps);

            for (int runStart = segmentStart; runStart < segmentEnd;)
            {
                const auto runEnd = Steps::findRunEnd (lines[0], plan, controls, runReadPoints, runStart, segmentEnd);
                for (int c = 0; c < channels; ++c)
                    Steps::readLine (lines[(size_t) c], plan, controls, runReadPoints, signals, peaks.taps, c, runStart, runEnd - runStart);
                Steps::toneAndDrive (state, loopTone, reverseGrains, drive, plan, controls, signals, runStart, runEnd);
                peaks.wet = Steps::writeRun (lines, plan, signals, input, wet, chunkStart, runStart, runEnd - runStart, peaks.wet);
                runStart = runEnd;
            }
        }
    }

    Steps::storeStateBack<channels> (*this, state, plan, peaks);
    return peaks.wet;
}

void DubDelayEngine::updateMeters (float wetPeak, int numSamples) noexcept
{
    // A disabled or frozen tap has a block peak of 0.
    const auto ballistics = PeakMeter::Ballistics::forBlock (sampleRate, numSamples);
    wetMeter.update (wetPeak, ballistics);
    for (size_t i = 0; i < (size_t) numTaps; ++i)
        tapMeters[i].update (tapBlockPeaks[i], ballistics);
}
