// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/TapValues.h"

#include <array>
#include <atomic>

// One extra echo tap in the store. Each field is its own atomic so that any
// thread can read or write it without a lock. A field set by number is
// clamped to its range, as the parameters are, and NaN never gets in.
struct TapState
{
    std::atomic<bool> enabled { false };
    std::atomic<float> timeMs { 0.0f };
    std::atomic<float> level { 0.5f };
    std::atomic<float> pan { 0.0f };

    // Field by field: a tap edited meanwhile may mix old and new fields.
    TapValues load() const noexcept { return { enabled.load(), timeMs.load(), level.load(), pan.load() }; }

    void store (const TapValues& tap) noexcept
    {
        enabled = tap.enabled;
        timeMs = tap.timeMs;
        level = tap.level;
        pan = tap.pan;
    }

    float loadField (TapField field) const noexcept
    {
        switch (field)
        {
            case TapField::enabled: return enabled ? 1.0f : 0.0f;
            case TapField::timeMs: return timeMs;
            case TapField::level: return level;
            case TapField::pan: return pan;
        }
        return 0.0f;
    }

    void storeField (TapField field, float value) noexcept
    {
        auto tap = load();
        setFieldValue (tap, field, value);

        switch (field)
        {
            case TapField::enabled: enabled = tap.enabled; break;
            case TapField::timeMs: timeMs = tap.timeMs; break;
            case TapField::level: level = tap.level; break;
            case TapField::pan: pan = tap.pan; break;
        }
    }
};

using TapStore = std::array<TapState, numTaps>;
