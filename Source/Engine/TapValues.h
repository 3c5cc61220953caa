#pragma once

#include <array>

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

// Sets a field from a number: enabled is on above 0.5. Nothing is clamped.
inline void setFieldValue (TapValues& tap, TapField field, float value) noexcept
{
    switch (field)
    {
        case TapField::enabled: tap.enabled = value > 0.5f; break;
        case TapField::timeMs: tap.timeMs = value; break;
        case TapField::level: tap.level = value; break;
        case TapField::pan: tap.pan = value; break;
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
