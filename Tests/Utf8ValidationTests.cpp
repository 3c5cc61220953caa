// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/Utf8Validation.h"

#include <gtest/gtest.h>

#include <string>

// Each case passes its bytes together with their explicit size. The zero-byte case is a
// std::string built with length 3, so the embedded zero reaches the check instead of ending the
// string early.
TEST (Utf8Validation, AcceptsWellFormedTextOnly)
{
    struct Case { std::string bytes; bool wellFormed; const char* what; };
    const Case cases[] {
        { "", true, "empty" },
        { "<PARAM id=\"x\"/>", true, "ASCII" },
        { "caf\xc3\xa9", true, "two-byte character" },
        { "\xe2\x82\xac", true, "three-byte character" },
        { "\xf0\x9f\x8e\xb8", true, "four-byte character" },
        { "\xf4\x8f\xbf\xbf", true, "last code point" },
        { std::string ("a\0b", 3), false, "zero byte" },
        { "caf\xe9", false, "Latin-1 byte" },
        { "\xc3", false, "lead byte at the end" },
        { "\xe2\x82", false, "three-byte character cut short" },
        { "\xe9\"/", false, "lead byte followed by ASCII" },
        { "\x80", false, "lone continuation byte" },
        { "\xc0\xaf", false, "overlong two-byte form" },
        { "\xe0\x80\xaf", false, "overlong three-byte form" },
        { "\xf0\x80\x80\xaf", false, "overlong four-byte form" },
        { "\xed\xa0\x80", false, "surrogate" },
        { "\xf4\x90\x80\x80", false, "beyond U+10FFFF" },
        { "\xf8\x88\x80\x80\x80", false, "five-byte form" },
        { "\xff", false, "FF" },
    };

    // The label is streamed into the failure message, and EXPECT_EQ lets the loop carry on, so one
    // run reports every failing case by name.
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}

TEST (Utf8Validation, ReadsNoFurtherThanTheLengthGiven)
{
    // The text is two ASCII letters followed by one two-byte character. A length of 3 ends between
    // that character's two bytes, and a length of 2 ends just before it.
    const std::string text = "ab\xc3\xa9";
    EXPECT_TRUE (isWellFormedUtf8 (text.data(), 4));
    EXPECT_FALSE (isWellFormedUtf8 (text.data(), 3)) << "the character's second byte lies beyond the length";
    EXPECT_TRUE (isWellFormedUtf8 (text.data(), 2));
}
