// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The main delay in samples and its glide. A glide is a straight line from
// where the read is to the new target: after n of its L steps the value is
// start + (target - start) * n / L, computed in double precision and rounded
// to float once, so that it moves at its intended speed and ends exactly on
// its target. (A float step added once per sample to values in the tens of
// thousands drifts by many samples over a long glide.)
class DelayGlide
{
public:
    // Sets the length of later glides to floor (seconds * rate) samples and
    // jumps to the target.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        setRampLength (sampleRate, rampSeconds);
        setCurrentAndTargetValue (target);
    }

    // Sets the length of later glides only; a glide in progress keeps going.
    void setRampLength (double sampleRate, double rampSeconds) noexcept
    {
        rampLength = (int) std::floor (rampSeconds * sampleRate);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        start = current = target = value;
        stepsDone = stepsInGlide = 0;
    }

    // Glides from the current value to a new target over the ramp length. A
    // target within float tolerance of the present one changes nothing; with
    // no ramp length the value jumps.
    void setTargetValue (float newTarget) noexcept
    {
        if (juce::approximatelyEqual (newTarget, target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        start = current;
        target = newTarget;
        stepsDone = 0;
        stepsInGlide = rampLength;
    }

    // Advances one sample and returns the new value.
    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;

        ++stepsDone;
        current = stepsDone == stepsInGlide
                      ? target
                      : (float) ((double) start + ((double) target - (double) start) * (double) stepsDone / (double) stepsInGlide);
        return current;
    }

    bool isSmoothing() const noexcept { return stepsDone < stepsInGlide; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

private:
    float start = 0.0f, current = 0.0f, target = 0.0f;
    int rampLength = 0;
    int stepsDone = 0, stepsInGlide = 0;
};
