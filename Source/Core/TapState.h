#pragma once

#include <array>
#include <atomic>

// One extra echo tap. Each field is its own atomic so that any thread can read
// or write it without a lock; nothing here clamps, the consumers do.
struct TapState
{
    std::atomic<bool> enabled { false };
    std::atomic<float> timeMs { 0.0f };
    std::atomic<float> level { 0.5f };
    std::atomic<float> pan { 0.0f };
};

inline constexpr int numTaps = 8;

using TapStore = std::array<TapState, numTaps>;
