#pragma once

#include <algorithm>
#include <cmath>

// One extra echo tap as the store holds it, read once at block start.
struct TapSettings
{
    bool enabled = false;
    float timeMs = 0.0f;
    float level = 0.5f;
    float pan = 0.0f;
};

// The per-block snapshot of one tap: what the per-sample loop needs, with the
// time already in samples and the pan already turned into channel gains.
struct TapVoice
{
    bool enabled = false;
    float delaySamples = 0.0f;
    float level = 0.5f;
    float gainLeft = 0.707f;
    float gainRight = 0.707f;

    // A disabled tap keeps its last delay and pan gains; nothing reads them.
    void snapshot (const TapSettings& tap, double sampleRate, int maxDelaySamples) noexcept
    {
        enabled = tap.enabled;
        level = tap.level;

        if (! enabled)
            return;

        const auto samples = (float) ((double) tap.timeMs * 0.001 * sampleRate);
        delaySamples = std::clamp (samples, 0.0f, (float) (maxDelaySamples - 1));

        // Equal-power pan; the store does not clamp, so pans beyond +-1 act as +-1.
        constexpr float pi = 3.14159274f;
        const auto angle = tap.pan < -1.0f ? 0.0f : (std::min (tap.pan, 1.0f) + 1.0f) * pi * 0.25f;
        gainLeft = std::cos (angle);
        gainRight = std::sin (angle);
    }
};
