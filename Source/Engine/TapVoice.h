// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/TapValues.h"

#include <algorithm>
#include <cmath>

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
    void snapshot (const TapValues& tap, double sampleRate, int maxDelaySamples) noexcept
    {
        enabled = tap.enabled;
        // The store keeps whatever a preset or saved state held; a level or pan
        // that is not a number would poison the wet signal and the reverb for
        // good, so such a tap falls silent or sits in the centre instead.
        level = std::isfinite (tap.level) ? tap.level : 0.0f;
        const auto pan = std::isfinite (tap.pan) ? tap.pan : 0.0f;

        if (! enabled)
            return;

        const auto samples = (float) ((double) tap.timeMs * 0.001 * sampleRate);
        delaySamples = std::clamp (samples, 0.0f, (float) (maxDelaySamples - 1));

        // Equal-power pan; the store does not clamp, so pans beyond +-1 act as +-1.
        constexpr float pi = 3.14159274f;
        const auto angle = pan < -1.0f ? 0.0f : (std::min (pan, 1.0f) + 1.0f) * pi * 0.25f;
        gainLeft = std::cos (angle);
        gainRight = std::sin (angle);
    }
};
