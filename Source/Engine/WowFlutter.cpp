// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/WowFlutter.h"

#include <cmath>

namespace
{
// 2 pi times the wow (0.65 Hz) and flutter (7.5 Hz) rates.
constexpr double wowRadiansPerSecond = 4.084070449666731;
// Each rate is divided by the sample rate in prepare to give a phase step per sample.
constexpr double flutterRadiansPerSecond = 47.12388980384689;
// Both the ramp in prepare and each later target change take 20 ms, which is 960 samples at 48000
// Hz.
constexpr double depthRampSeconds = 0.02;
} // namespace

void WowFlutter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // At 48000 Hz the wow phase gains about 0.0000851 radians a sample and flutter about 0.000982.
    increments = { wowRadiansPerSecond / newSampleRate, flutterRadiansPerSecond / newSampleRate };
    phases = { 0.0, 0.0 };
    smoothedDepth.reset (newSampleRate, depthRampSeconds);
}

bool WowFlutter::isActive() const noexcept
{
    // A ramp heading to 0 still counts as active until it lands, so the last samples of a fade-out
    // are not skipped.
    return smoothedDepth.isSmoothing() || ! juce::exactlyEqual (smoothedDepth.getTargetValue(), 0.0f);
}

