// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/WideBuild.h"

#include <algorithm>

// The delay lines' read and write positions step down through a circular
// buffer. For a run of numSlots such steps starting at slot first, this visits
// the stretches that do not wrap, highest slot first:
// visit (topSlot, offset, length) covers slots topSlot down to
// topSlot - length + 1, which are steps offset to offset + length - 1 of the
// run. Returns the slot the step after the run lands on.
template <typename Visit>
KORVANE_INLINE_INTO_BOTH_BUILDS int forEachDescendingStretch (int first, int numSlots, int totalSize, Visit&& visit)
{
    auto slot = first;
    for (int offset = 0; offset < numSlots;)
    {
        const auto length = std::min (numSlots - offset, slot + 1);
        visit (slot, offset, length);
        offset += length;
        slot -= length;
        if (slot < 0)
            slot += totalSize;
    }
    return slot;
}
