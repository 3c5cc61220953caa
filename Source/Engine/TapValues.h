// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// The extra echo taps: how many there are, the four values of one, and the
// pattern every new instance starts with. The engine takes the taps in this
// form once per block; the tap store, the preset manager, the factory bank,
// the timeline and the renderer, which build on the engine, use it too.
inline constexpr int numTaps = 8;

struct TapValues
{
    bool enabled = false;
    float timeMs = 0.0f;
    float level = 0.5f;
    float pan = 0.0f;
};

// The four fields, in the order their identifiers list them.
enum class TapField
{
    enabled,
    timeMs,
    level,
    pan
};

inline constexpr std::array<TapField, 4> tapFields { TapField::enabled, TapField::timeMs, TapField::level, TapField::pan };

// The range of each numeric field. Whatever sets a tap (the timeline, a
// preset, a restored state, the renderer) ends up within them: the timeline
// shows 0..1500 ms, the longest main delay is 2000 ms and the lines hold a
// little more, so every time in range is heard.
inline constexpr float minTapTimeMs = 0.0f, maxTapTimeMs = 2000.0f;
inline constexpr float minTapLevel = 0.0f, maxTapLevel = 1.0f;
inline constexpr float minTapPan = -1.0f, maxTapPan = 1.0f;

// A numeric field's value limited to its range; enabled passes unchanged (it
// is on above 0.5). NaN stays NaN: the setters keep the present value then.
inline float clampedFieldValue (TapField field, float value) noexcept
{
    switch (field)
    {
        case TapField::enabled: return value;
        case TapField::timeMs: return std::clamp (value, minTapTimeMs, maxTapTimeMs);
        case TapField::level: return std::clamp (value, minTapLevel, maxTapLevel);
        case TapField::pan: return std::clamp (value, minTapPan, maxTapPan);
    }
    return value;
}

// A field as a number: enabled reads as 1 or 0.
inline float fieldValue (const TapValues& tap, TapField field) noexcept
{
    switch (field)
    {
        case TapField::enabled: return tap.enabled ? 1.0f : 0.0f;
        case TapField::timeMs: return tap.timeMs;
        case TapField::level: return tap.level;
        case TapField::pan: return tap.pan;
    }
    return 0.0f;
}

// Sets a field from a number: enabled is on above 0.5 (NaN is off); the
// others are clamped to their range, and NaN leaves them as they are.
inline void setFieldValue (TapValues& tap, TapField field, float value) noexcept
{
    if (field != TapField::enabled && std::isnan (value))
        return;

    const auto clamped = clampedFieldValue (field, value);
    switch (field)
    {
        case TapField::enabled: tap.enabled = clamped > 0.5f; break;
        case TapField::timeMs: tap.timeMs = clamped; break;
        case TapField::level: tap.level = clamped; break;
        case TapField::pan: tap.pan = clamped; break;
    }
}

// Every new instance starts with this pattern; the "Default" preset holds it too.
inline constexpr std::array<TapValues, numTaps> defaultTapPattern { {
    { true, 150.0f, 0.7f, -0.3f },
    { true, 350.0f, 0.6f, 0.3f },
    { true, 550.0f, 0.5f, -0.2f },
    { true, 800.0f, 0.4f, 0.2f },
    { true, 1050.0f, 0.32f, -0.1f },
    { true, 1300.0f, 0.25f, 0.1f },
    { true, 1500.0f, 0.18f, 0.0f },
    { false, 1200.0f, 0.5f, 0.0f },
} };
