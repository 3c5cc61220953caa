// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/DescendingStretches.h"

#include <algorithm>
#include <cmath>
#include <vector>

// One channel of a fractional delay line with third-order Lagrange
// interpolation that behaves exactly like the framework's
// juce::dsp::DelayLine<float, Lagrange3rd> used on one channel: the same
// storage of maximum delay + 2 samples, read and write positions that both
// step backwards through it, the same interpolation arithmetic, and the same
// remembered delay that a read with a negative delay reuses.
//
// It exists for speed: the framework's reads are calls into a compiled
// module that recompute the delay split and wrap with divisions on every
// read. Here everything inlines, a read whose delay is fixed for a block
// (a tap) is split once per block into a ReadPoint, and positions wrap by
// comparison. The buffer carries a copy of its first three slots after its
// end, so the four samples of a read are always side by side. Tests hold it
// to the framework's results sample for sample.
class LagrangeDelayLine
{
public:
    // A delay split into the part the buffer is indexed with and the
    // interpolation weights, as a read at that delay computes them.
    struct ReadPoint
    {
        float delay = 0.0f;
        int delayInt = 0;
        float delayFrac = 0.0f;
        float c1 = 1.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = std::max (4, maxDelayInSamples + 2);
        buffer.assign ((size_t) (totalSize + guardSlots), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 2; }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        readPos = writePos = 0;
    }

    ReadPoint readPointFor (float delayInSamples) const noexcept
    {
        ReadPoint point;
        point.delay = std::clamp (delayInSamples, 0.0f, (float) getMaximumDelayInSamples());
        point.delayInt = static_cast<int> (std::floor (point.delay));
        point.delayFrac = point.delay - (float) point.delayInt;

        if (point.delayFrac < 2.0f && point.delayInt >= 1)
        {
            point.delayFrac++;
            point.delayInt--;
        }

        const auto d1 = point.delayFrac - 1.f;
        const auto d2 = point.delayFrac - 2.f;
        const auto d3 = point.delayFrac - 3.f;
        point.c1 = -d1 * d2 * d3 / 6.f;
        point.c2 = d2 * d3 * 0.5f;
        point.c3 = -d1 * d3 * 0.5f;
        point.c4 = d1 * d2 / 6.f;
        return point;
    }

    // The delay a read with a negative delay reads at.
    void setDelay (float delayInSamples) noexcept { current = readPointFor (delayInSamples); }
    void setDelay (const ReadPoint& point) noexcept { current = point; }
    float getDelay() const noexcept { return current.delay; }
    const ReadPoint& getCurrentReadPoint() const noexcept { return current; }

    // The framework's popSample: a delay of 0 or more becomes the current delay.
    float popSample (float delayInSamples, bool updateReadPointer) noexcept
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);

        const auto result = read (current);
        if (updateReadPointer)
            readPos = readPos == 0 ? totalSize - 1 : readPos - 1;
        return result;
    }

    // The same with a delay already split: the point becomes the current delay.
    float popSample (const ReadPoint& point, bool updateReadPointer) noexcept
    {
        current = point;
        const auto result = read (current);
        if (updateReadPointer)
            readPos = readPos == 0 ? totalSize - 1 : readPos - 1;
        return result;
    }

    // A read that neither moves the read position nor changes the current delay.
    float read (const ReadPoint& point) const noexcept { return readAt (point, readPos); }

    // The read position, which steps down by one slot per advance.
    int getReadPosition() const noexcept { return readPos; }

    void advanceReadPosition (int numSlots) noexcept { readPos = wrapPosition (readPos - numSlots); }

    // Reads at one point from numReads successive read positions, the first
    // at firstPosition and each next one slot lower, as the read position
    // moves: out[i] is what read (point) gives at position firstPosition - i.
    // Runs whose four samples do not wrap are read in one plain loop.
    void readRun (const ReadPoint& point, int firstPosition, float* out, int numReads) const noexcept
    {
        auto first = wrapPosition (firstPosition) + point.delayInt;
        if (first >= totalSize)
            first -= totalSize;

        const auto* samples = buffer.data();
        const auto c1 = point.c1, c2 = point.c2, c3 = point.c3, c4 = point.c4, frac = point.delayFrac;
        forEachDescendingStretch (first, numReads, totalSize, [&] (int top, int offset, int length)
        {
            const auto* p = samples + top;
            auto* o = out + offset;
            for (int j = 0; j < length; ++j)
                o[j] = p[-j] * c1 + frac * (p[1 - j] * c2 + p[2 - j] * c3 + p[3 - j] * c4);
        });
    }

    // A read at a point from a given read position (within one length either
    // side of the buffer: positions a run names).
    float readAt (const ReadPoint& point, int position) const noexcept
    {
        auto index1 = wrapPosition (position) + point.delayInt;
        if (index1 >= totalSize)
            index1 -= totalSize;

        const auto* samples = buffer.data() + index1;
        const auto value1 = samples[0];
        const auto value2 = samples[1];
        const auto value3 = samples[2];
        const auto value4 = samples[3];
        return value1 * point.c1 + point.delayFrac * (value2 * point.c2 + value3 * point.c3 + value4 * point.c4);
    }

    void pushSample (float sample) noexcept
    {
        buffer[(size_t) writePos] = sample;
        if (writePos < guardSlots)
            buffer[(size_t) (totalSize + writePos)] = sample;
        writePos = writePos == 0 ? totalSize - 1 : writePos - 1;
    }

    // numSamples pushes in order, as one plain copy per stretch of slots.
    void pushRun (const float* samples, int numSamples) noexcept
    {
        auto* slots = buffer.data();
        writePos = forEachDescendingStretch (writePos, numSamples, totalSize, [&] (int top, int offset, int length)
        {
            for (int j = 0; j < length; ++j)
                slots[top - j] = samples[offset + j];
            // The copies after the end follow the first slots.
            for (int slot = std::max (0, top - length + 1); slot < std::min (guardSlots, top + 1); ++slot)
                slots[totalSize + slot] = slots[slot];
        });
    }

private:
    int wrap (int index) const noexcept { return index >= totalSize ? index - totalSize : index; }

    // Any position a run can name (within one length either side) into 0 .. totalSize - 1.
    int wrapPosition (int position) const noexcept
    {
        if (position < 0)
            return position + totalSize;
        return wrap (position);
    }

    // The slots after the end that repeat the first ones.
    static constexpr int guardSlots = 3;

    std::vector<float> buffer;
    int totalSize = 4;
    int readPos = 0, writePos = 0;
    ReadPoint current;
};
