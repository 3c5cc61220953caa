// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Whether bytes are well-formed UTF-8 text without any zero byte.
//
// The framework decodes XML text without checking it: given a stray lead byte
// its parser can step over the terminating zero and read past the end of the
// text. Text from a host's state blob or from a file is therefore checked with
// this before it is parsed; text that fails holds no readable document.
inline bool isWellFormedUtf8 (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t i = 0;

    auto isContinuation = [&] (size_t index, uint8_t low = 0x80, uint8_t high = 0xbf)
    { return index < numBytes && bytes[index] >= low && bytes[index] <= high; };

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead >= 0x01 && lead <= 0x7f)
        {
            i += 1;
        }
        else if (lead >= 0xc2 && lead <= 0xdf)
        {
            if (! isContinuation (i + 1))
                return false;
            i += 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
            const auto low = lead == 0xe0 ? uint8_t (0xa0) : uint8_t (0x80);
            const auto high = lead == 0xed ? uint8_t (0x9f) : uint8_t (0xbf);
            if (! (isContinuation (i + 1, low, high) && isContinuation (i + 2)))
                return false;
            i += 3;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            // No overlong forms (F0 80..8F) and nothing beyond U+10FFFF.
            const auto low = lead == 0xf0 ? uint8_t (0x90) : uint8_t (0x80);
            const auto high = lead == 0xf4 ? uint8_t (0x8f) : uint8_t (0xbf);
            if (! (isContinuation (i + 1, low, high) && isContinuation (i + 2) && isContinuation (i + 3)))
                return false;
            i += 4;
        }
        else
        {
            return false; // zero, a lone continuation byte, C0, C1 or F5..FF
        }
    }

    return true;
}
