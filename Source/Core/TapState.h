#pragma once

#include "Engine/TapValues.h"

#include <array>
#include <atomic>

// One extra echo tap in the store. Each field is its own atomic so that any
// thread can read or write it without a lock; nothing here clamps, the
// consumers do.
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
        switch (field)
        {
            case TapField::enabled: enabled = value > 0.5f; break;
            case TapField::timeMs: timeMs = value; break;
            case TapField::level: level = value; break;
            case TapField::pan: pan = value; break;
        }
    }
};

using TapStore = std::array<TapState, numTaps>;
