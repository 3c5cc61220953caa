// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DubDelayEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

// What the delay loop computes, written plainly: one sample at a time, every
// step in the order the sound passes through it, with the engine's own
// records (lines, ramps, wow, tone, reverse grains, drive). The engine
// computes the same thing in runs and chunks to be fast; the tests hold its
// output to this one bit for bit.
//
// It runs one block on an engine that beginBlock has set up, in place of
// process (the loop only; freeze is not covered), and keeps its own tap meters.
struct LoopReference
{
    explicit LoopReference (DubDelayEngine& engineToRun) : engine (engineToRun) {}

    // Returns the block's wet peak; the taps' block peaks go to updateMeters.
    float process (const float* const* input, float* const* wet, int numChannels, int numSamples) noexcept
    {
        auto& e = engine;
        const auto channels = std::clamp (numChannels, 1, DubDelayEngine::maxChannels);
        const auto fadeMode = e.delayTimeMode == DelayTimeMode::fade;
        const auto crossed = channels == 2 && e.pingPong ? 1 : 0;
        // At a settled depth of 0 the modulation is 0 for the whole block.
        const auto wowActive = e.wowFlutter.isActive();
        const auto maxDelay = (float) (e.maxDelaySamples - 1);
        const auto clampToLine = [&] (float delay) { return std::clamp (delay, 0.0f, maxDelay); };
        const auto readable = [] (float delay) { return std::max (delay, DubDelayEngine::minMainReadDelaySamples); };

        float wetPeak = 0.0f;
        tapBlockPeaks = {};
        // The delay each line remembers for freeze: the last read's, as requested.
        float rememberedDelay = 0.0f;

        for (int s = 0; s < numSamples; ++s)
        {
            // Controls: wow and flutter, feedback, the tone's mix, the crossfade.
            float modulation = 0.0f;
            if (wowActive)
                modulation = e.wowFlutter.nextModulationSamples();
            else
                e.wowFlutter.advancePhases();
            const auto feedback = e.smoothedFeedback.getNextValue();
            const auto toneMix = e.smoothedToneMix.getNextValue();
            const auto fade = fadeMode ? e.smoothedFade.getNextValue() : 1.0f;

            // The main delay: Fade reads at two, the others at one that may glide.
            const auto requestedMain = clampToLine ((fadeMode ? e.fadeToSamples : e.smoothedDelaySamples.getNextValue()) + modulation);
            const auto fromDelay = readable (clampToLine (e.fadeFromSamples + modulation));
            const auto mainDelay = readable (requestedMain);

            std::array<float, 2> wetSample {}, toned {};
            for (int c = 0; c < channels; ++c)
            {
                auto& line = e.delayLines[(size_t) c];

                // The main read; it advances the read position.
                float x = 0.0f;
                if (fadeMode)
                {
                    const auto a = line.popSample (fromDelay, false);
                    const auto b = line.popSample (mainDelay, true);
                    x = a + (b - a) * fade;
                }
                else
                {
                    x = line.popSample (mainDelay, true);
                }

                // The taps in number order, after the main read. A tap whose
                // time is not a number reads where the read before it did.
                rememberedDelay = requestedMain;
                float readDelay = mainDelay;
                float tapSum = 0.0f;
                for (int t = 0; t < numTaps; ++t)
                {
                    const auto& voice = e.tapVoices[(size_t) t];
                    if (! voice.enabled)
                        continue;
                    if (voice.delaySamples >= 0.0f)
                    {
                        readDelay = voice.delaySamples;
                        rememberedDelay = voice.delaySamples;
                    }
                    readDelay = std::max (readDelay, DubDelayEngine::minTapReadDelaySamples);
                    const auto v = line.read (line.readPointFor (readDelay));
                    const auto gain = channels == 1 ? 1.0f : (c == 0 ? voice.gainLeft : voice.gainRight);
                    tapSum += v * voice.level * gain;
                    tapBlockPeaks[(size_t) t] = std::max (tapBlockPeaks[(size_t) t], std::abs (v) * voice.level);
                }
                wetSample[(size_t) c] = x + tapSum;

                // The tone, blended in by its mix; reverse after it, heard alone.
                const auto filtered = e.loopTone.processSample (c, x, e.loopTone.toneFilters);
                auto y = x + (filtered - x) * toneMix;
                if (e.reverseOn)
                {
                    y = e.reverseGrains.processSample (c, y);
                    wetSample[(size_t) c] = y;
                }
                toned[(size_t) c] = y;
            }

            // The drive inside the tone's mix, then the feedback gain.
            const auto driven = e.loopDrive.processPair (toned);
            std::array<float, 2> feedbackOut {};
            for (int c = 0; c < channels; ++c)
            {
                const auto y = toned[(size_t) c];
                feedbackOut[(size_t) c] = (y + (driven[(size_t) c] - y) * toneMix) * feedback;
            }

            // Input plus feedback into each line, crossed over in ping-pong.
            for (int c = 0; c < channels; ++c)
            {
                const auto source = c == 0 ? crossed : 1 - crossed;
                e.delayLines[(size_t) c].pushSample (DubDelayEngine::lineInputSample (feedbackOut[(size_t) source] + input[c][s]));
                wet[c][s] = wetSample[(size_t) c];
                wetPeak = std::max (wetPeak, std::abs (wetSample[(size_t) c]));
            }
        }

        for (int c = 0; c < channels; ++c)
            e.delayLines[(size_t) c].setDelay (rememberedDelay);
        return wetPeak;
    }

    void updateMeters (float wetPeak, int numSamples) noexcept
    {
        const auto ballistics = PeakMeter::Ballistics::forBlock (engine.sampleRate, numSamples);
        engine.wetMeter.update (wetPeak, ballistics);
        for (size_t i = 0; i < tapMeters.size(); ++i)
            tapMeters[i].update (tapBlockPeaks[i], ballistics);
    }

    DubDelayEngine& engine;
    std::array<float, numTaps> tapBlockPeaks {};
    std::array<PeakMeter, numTaps> tapMeters;
};
