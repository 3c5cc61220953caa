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

float DubDelayEngine::clampToLine (float delaySamples) const noexcept
{
    return juce::jlimit (0.0f, (float) (maxDelaySamples - 1), delaySamples);
}

float DubDelayEngine::readableMainDelay (float delaySamples) noexcept
{
    return std::max (delaySamples, minMainReadDelaySamples);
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

template <int channels>
float DubDelayEngine::loopBody (const float* const* input, float* const* wet, int numSamples) noexcept
{
    // The loop writes floats through pointers, and float members the compiler
    // cannot tell apart from those writes would be reloaded and stored on
    // every sample. So what the loop advances lives in locals for the block
    // and is stored back after it.
    auto wow = wowFlutter;
    auto feedbackRamp = smoothedFeedback;
    auto toneMixRamp = smoothedToneMix;
    auto fadeRamp = smoothedFade;
    auto glide = smoothedDelaySamples;
    auto toneFilters = loopTone.toneFilters;
    const auto drive = loopDrive;
    const auto reverse = reverseOn;
    const auto fadeFrom = fadeFromSamples, fadeTo = fadeToSamples;
    auto& lines = delayLines;

    // Per-block constants.
    const auto wowActive = wow.isActive();
    const auto fadeMode = delayTimeMode == DelayTimeMode::fade;
    const auto crossed = (channels == 2 && pingPong) ? 1 : 0;

    // Without wow the main read positions only move while a glide runs; when
    // they hold for the block, each is split into its read point once. Both
    // lines read at the same delays, so a point serves both.
    const auto fixedReads = ! wowActive && (fadeMode || ! glide.isSmoothing());
    DelayLine::ReadPoint fromPoint, mainPoint;
    // The main delay as requested (before the read minimum) of the last sample.
    float requestedMainDelay = clampToLine (fadeMode ? fadeTo : glide.getCurrentValue());
    if (fixedReads)
    {
        requestedMainDelay = clampToLine (fadeMode ? fadeTo : glide.getTargetValue());
        fromPoint = lines[0].readPointFor (readableMainDelay (clampToLine (fadeFrom)));
        mainPoint = lines[0].readPointFor (readableMainDelay (requestedMainDelay));
    }

    // Pan gains per channel of each active tap (a mono buffer ignores pan).
    float tapGains[maxChannels][numTaps];
    float tapLevels[numTaps];
    DelayLine::ReadPoint tapPoints[numTaps];
    bool anyTapFollows = false;
    int shortestTapSplit = std::numeric_limits<int>::max();
    const auto tapCount = numActiveTaps;
    for (int k = 0; k < tapCount; ++k)
    {
        const auto& voice = tapVoices[(size_t) activeTaps[(size_t) k]];
        tapLevels[k] = voice.level;
        tapGains[0][k] = channels == 1 ? 1.0f : voice.gainLeft;
        tapGains[1][k] = voice.gainRight;
        tapPoints[k] = tapReadPoints[(size_t) k];
        anyTapFollows = anyTapFollows || tapFollowsMainRead[(size_t) k];
        if (! tapFollowsMainRead[(size_t) k])
            shortestTapSplit = std::min (shortestTapSplit, tapPoints[k].delayInt);
    }
    float tapPeaks[numTaps] {};

    // A tap that follows the main read reads where it is, raised to the taps' minimum.
    const auto minTapPoint = lines[0].readPointFor (minTapReadDelaySamples);
    const auto followPointFor = [&] (const DelayLine::ReadPoint& main) { return main.delay < minTapReadDelaySamples ? minTapPoint : main; };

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
    const auto tapsBySegment = ! anyTapFollows;
    const auto tapLimit = std::min (loopChunkSamples, shortestTapSplit - 1);
    const auto segmentLimit = tapsBySegment ? tapLimit : loopChunkSamples;
    int fixedRunLimit = tapsBySegment ? loopChunkSamples : tapLimit;

    // A chunk's controls per sample, and its signals per channel and sample.
    float feedbacks[loopChunkSamples], toneMixes[loopChunkSamples], fades[loopChunkSamples];
    float fromDelays[loopChunkSamples], mainDelays[loopChunkSamples];
    float delayed[(size_t) channels][loopChunkSamples], toned[(size_t) channels][loopChunkSamples], wetSamples[(size_t) channels][loopChunkSamples];
    // A run's read points when the main read moves per sample (a following
    // tap's point: the first holds for the block when the reads are fixed).
    auto* mainPoints = runReadPoints.main.data();
    auto* fromPoints = runReadPoints.from.data();
    auto* followPoints = runReadPoints.follow.data();

    if (fixedReads)
    {
        followPoints[0] = followPointFor (mainPoint);
        fixedRunLimit = std::min (fixedRunLimit, mainPoint.delayInt);
        if (fadeMode)
            fixedRunLimit = std::min (fixedRunLimit, fromPoint.delayInt);
        if (anyTapFollows)
            fixedRunLimit = std::min (fixedRunLimit, followPoints[0].delayInt - 1);
    }

    // Where the run starting at runStart ends: at the segment's end, or before
    // the first read that would reach the run's own output. Its first sample
    // always reads: that is the loop a sample at a time, whatever the delays.
    const auto findRunEnd = [&] (int runStart, int segmentEnd) KORVANE_LOOP_STAGE
    {
        const auto limit = std::min (segmentEnd, runStart + std::max (1, fixedRunLimit));
        if (fixedReads)
            return limit;

        for (int n = runStart; n < limit; ++n)
        {
            const auto i = n - runStart;
            const auto main = lines[0].readPointFor (mainDelays[n]);
            const auto from = fadeMode ? lines[0].readPointFor (fromDelays[n]) : main;
            if (i > 0 && (main.delayInt <= i || from.delayInt <= i))
                return n;
            if (anyTapFollows)
            {
                const auto follow = followPointFor (main);
                if (i > 0 && follow.delayInt <= i + 1)
                    return n;
                followPoints[i] = follow;
            }
            mainPoints[i] = main;
            if (fadeMode)
                fromPoints[i] = from;
        }
        return limit;
    };

    // The taps' sums (in tap order) and peaks over length samples of a line,
    // the first read at a position (the one after that sample's main read).
    float tapSums[(size_t) channels][loopChunkSamples];
    const auto readTaps = [&] (int c, int firstPosition, int length, float* sums) KORVANE_LOOP_STAGE
    {
        const auto& line = lines[(size_t) c];
        std::fill_n (sums, length, 0.0f);
        for (int k = 0; k < tapCount; ++k)
        {
            const auto level = tapLevels[k], gain = tapGains[c][k];
            const auto follows = tapFollowsMainRead[(size_t) k];
            if (follows || length < shortestPlainRun)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto& point = follows ? followPoints[fixedReads ? 0 : i] : tapPoints[k];
                    const auto v = line.readAt (point, firstPosition - i);
                    sums[i] += v * level * gain;
                    tapPeaks[k] = std::max (tapPeaks[k], std::abs (v) * level);
                }
                continue;
            }

            float values[loopChunkSamples];
            line.readRun (tapPoints[k], firstPosition, values, length);
            for (int i = 0; i < length; ++i)
                sums[i] += values[i] * level * gain;
            tapPeaks[k] = largestMagnitude (values, length, level, tapPeaks[k]);
        }
    };

    // The controls of every sample of a chunk.
    const auto computeControls = [&] (int chunkLength) KORVANE_LOOP_STAGE
    {
        for (int i = 0; i < chunkLength; ++i)
        {
            // At a settled depth of 0 the modulation is 0 whatever the sines
            // say; the phases then advance in the tone's loop (toneAndDrive).
            const auto modulation = wowActive ? wow.nextModulationSamples() : 0.0f;
            feedbacks[i] = feedbackRamp.getNextValue();
            toneMixes[i] = toneMixRamp.getNextValue();
            if (fadeMode)
            {
                fades[i] = fadeRamp.getNextValue();
                if (! fixedReads)
                {
                    fromDelays[i] = readableMainDelay (clampToLine (fadeFrom + modulation));
                    requestedMainDelay = clampToLine (fadeTo + modulation);
                    mainDelays[i] = readableMainDelay (requestedMainDelay);
                }
            }
            else if (! fixedReads)
            {
                requestedMainDelay = clampToLine (glide.getNextValue() + modulation);
                mainDelays[i] = readableMainDelay (requestedMainDelay);
            }
        }
    };

    // A run's reads on one line: main (blended in Fade), then the taps (unless
    // read for the segment), which read after the main read has advanced the
    // position, so they do not move it. Both lines read from the same positions.
    const auto readLine = [&] (int c, int runStart, int runLength) KORVANE_LOOP_STAGE
    {
        auto& line = lines[(size_t) c];
        const auto firstPosition = line.getReadPosition();
        auto* x = delayed[c] + runStart;
        if (fixedReads)
        {
            line.readRun (mainPoint, firstPosition, x, runLength);
            if (fadeMode)
            {
                float from[loopChunkSamples];
                line.readRun (fromPoint, firstPosition, from, runLength);
                for (int i = 0; i < runLength; ++i)
                    x[i] = from[i] + (x[i] - from[i]) * fades[runStart + i];
            }
        }
        else
        {
            for (int i = 0; i < runLength; ++i)
            {
                const auto b = line.readAt (mainPoints[i], firstPosition - i);
                if (fadeMode)
                {
                    const auto a = line.readAt (fromPoints[i], firstPosition - i);
                    x[i] = a + (b - a) * fades[runStart + i];
                }
                else
                {
                    x[i] = b;
                }
            }
        }

        if (! tapsBySegment)
            readTaps (c, firstPosition - 1, runLength, tapSums[c] + runStart);
        for (int i = 0; i < runLength; ++i)
            wetSamples[c][runStart + i] = x[i] + tapSums[c][runStart + i];

        line.advanceReadPosition (runLength);
    };

    // A run's tone, reverse after it, and the drive inside the tone's mix with
    // the feedback gain. With reverse on, the reversed grain alone is heard:
    // the taps are read and metered but silent. The filters are a recursion
    // from sample to sample. A long run drives afterwards, as a plain loop
    // over the run; a short one (delays of a few samples, where each sample
    // waits for the one before) drives both channels as a pair on the way.
    const auto feedbackOf = [&] (float y, float driven, int n) { return (y + (driven - y) * toneMixes[n]) * feedbacks[n]; };
    const auto toneAndDrive = [&] (int runStart, int runEnd) KORVANE_LOOP_STAGE
    {
        const auto runLength = runEnd - runStart;
        const auto driveAfterwards = runLength >= shortestPlainRun;
        for (int n = runStart; n < runEnd; ++n)
        {
            // Each sample passes here once. The loop waits on the filters'
            // recursion, and the phases' own runs beside it.
            if (! wowActive)
                wow.advancePhases();

            std::array<float, 2> y {};
            for (int c = 0; c < channels; ++c)
            {
                const auto x = delayed[c][n];
                const auto filtered = loopTone.processSample (c, x, toneFilters);
                y[(size_t) c] = x + (filtered - x) * toneMixes[n];
                if (reverse)
                {
                    y[(size_t) c] = reverseGrains.processSample (c, y[(size_t) c]);
                    wetSamples[c][n] = y[(size_t) c];
                }
                toned[c][n] = y[(size_t) c];
            }

            if (! driveAfterwards)
            {
                const auto driven = drive.processPair (y);
                for (int c = 0; c < channels; ++c)
                    toned[c][n] = feedbackOf (y[(size_t) c], driven[(size_t) c], n);
            }
        }

        if (driveAfterwards)
            for (int c = 0; c < channels; ++c)
            {
                float driven[loopChunkSamples];
                drive.processSamples (toned[c] + runStart, driven + runStart, runLength);
                for (int n = runStart; n < runEnd; ++n)
                    toned[c][n] = feedbackOf (toned[c][n], driven[n], n);
            }
    };

    // A run's writes, crossed over in ping-pong, and its wet signal.
    float wetPeak = 0.0f;
    const auto writeRun = [&] (int chunkStart, int runStart, int runLength) KORVANE_LOOP_STAGE
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* feedback = toned[c == 0 ? crossed : 1 - crossed] + runStart;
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

            std::copy_n (wetSamples[c] + runStart, runLength, wet[c] + chunkStart + runStart);
            wetPeak = largestMagnitude (wetSamples[c] + runStart, runLength, 1.0f, wetPeak);
        }
    };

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
        computeControls (chunkLength);

        for (int segmentStart = 0, segmentEnd = 0; segmentStart < chunkLength; segmentStart = segmentEnd)
        {
            segmentEnd = std::min (chunkLength, segmentStart + std::max (1, segmentLimit));
            if (tapsBySegment)
                for (int c = 0; c < channels; ++c)
                    readTaps (c, lines[(size_t) c].getReadPosition() - 1, segmentEnd - segmentStart, tapSums[c] + segmentStart);

            for (int runStart = segmentStart; runStart < segmentEnd;)
            {
                const auto runEnd = findRunEnd (runStart, segmentEnd);
                for (int c = 0; c < channels; ++c)
                    readLine (c, runStart, runEnd - runStart);
                toneAndDrive (runStart, runEnd);
                writeRun (chunkStart, runStart, runEnd - runStart);
                runStart = runEnd;
            }
        }
    }

    wowFlutter = wow;
    smoothedFeedback = feedbackRamp;
    smoothedToneMix = toneMixRamp;
    smoothedFade = fadeRamp;
    smoothedDelaySamples = glide;
    loopTone.toneFilters = toneFilters;

    for (int k = 0; k < tapCount; ++k)
        tapBlockPeaks[(size_t) activeTaps[(size_t) k]] = tapPeaks[k];

    // Every sample's reads end with the taps, which leaves each line's current
    // delay at the highest-numbered enabled tap, else at the main read (freeze
    // loops at it), as requested rather than raised to the read minimum.
    const auto rememberedDelay = lastTapReadPoint >= 0 ? tapRequestedDelays[(size_t) lastTapReadPoint] : requestedMainDelay;
    for (int c = 0; c < channels; ++c)
        lines[(size_t) c].setDelay (rememberedDelay);

    return wetPeak;
}


void DubDelayEngine::updateMeters (float wetPeak, int numSamples) noexcept
{
    // A disabled or frozen tap has a block peak of 0.
    const auto ballistics = PeakMeter::Ballistics::forBlock (sampleRate, numSamples);
    wetMeter.update (wetPeak, ballistics);
    for (size_t i = 0; i < (size_t) numTaps; ++i)
        tapMeters[i].update (tapBlockPeaks[i], ballistics);
}
