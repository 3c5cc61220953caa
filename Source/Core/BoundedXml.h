// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

#include <memory>

// XML that comes from outside (a host's state blob, a preset file, an imported
// file) is parsed only when its elements nest no deeper than a bound.
//
// The framework's parser recurses once per nesting level: a few hundred
// kilobytes of nested elements overflow the stack and take the host down.
// The check walks the text without recursion, reading it as that parser does;
// text it cannot read that way (a document type declaration, an entity other
// than the five predefined ones and character references, a tag it would
// misread) is refused as well, so what passes nests exactly as counted.
namespace BoundedXml
{
// Far above anything a preset (2 levels) or a state blob (3 levels) holds.
constexpr int maxElementDepth = 256;

enum class Verdict
{
    readable,
    tooDeep,   // nests deeper than the bound
    unreadable // not a document that can be counted as the parser reads it
};

Verdict check (const juce::String& text, int maxDepth = maxElementDepth);

// Whether the document element of the text nests no deeper than maxDepth
// levels and is read as counted.
inline bool nestsWithin (const juce::String& text, int maxDepth = maxElementDepth) { return check (text, maxDepth) == Verdict::readable; }

// The document element, or null when the text is refused or does not parse.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace BoundedXml
