// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/BoundedXml.h"

#include <gtest/gtest.h>

namespace
{
juce::String levels (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); }
} // namespace

TEST (BoundedXml, DepthIsCountedUpToTheBound)
{
    const auto bound = BoundedXml::maxElementDepth;

    EXPECT_TRUE (BoundedXml::nestsWithin (levels (bound)));
    EXPECT_FALSE (BoundedXml::nestsWithin (levels (bound + 1)));
    EXPECT_NE (BoundedXml::parse (levels (bound)), nullptr);
    EXPECT_EQ (BoundedXml::parse (levels (bound + 1)), nullptr);

    // Siblings and self-closing elements do not add depth.
    const auto wide = "<r>" + juce::String::repeatedString ("<b x=\"1\"/><c></c>", 5000) + "</r>";
    EXPECT_TRUE (BoundedXml::nestsWithin (wide, 2));
    EXPECT_FALSE (BoundedXml::nestsWithin (wide, 1));
    EXPECT_EQ (BoundedXml::check ("<r><b><c/></b></r>", 1), BoundedXml::Verdict::tooDeep);
    EXPECT_EQ (BoundedXml::check ("no document here", 1), BoundedXml::Verdict::unreadable);
}

// The text that crashed the framework's parser: tens of thousands of levels
// in a preset's clothing. Refused without parsing (which would overflow the stack).
TEST (BoundedXml, DeeplyNestedPresetIsRefusedWithoutRecursion)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvanePreset name=\"Deep\">" + levels (30000) + "</KorvanePreset>";
    EXPECT_FALSE (BoundedXml::nestsWithin (text));
    EXPECT_EQ (BoundedXml::parse (text), nullptr);
}

// Text where a looser count would see closing tags the parser never sees, or
// miss opening ones it does: each must still be counted as the parser nests it.
TEST (BoundedXml, ClosingTagsHiddenFromTheParserDoNotLowerTheCount)
{
    struct Case
    {
        const char* name;
        juce::String inner; // between <r> and the 3 nested levels
        bool accepted;
    };

    const Case cases[] {
        { "in an attribute value", "<x v=\"</r></r></r>\">", true },
        { "in single quotes", "<x v='</r></r>'>", true },
        { "in a comment", "<x><!-- </x></r> -->", true },
        { "in CDATA", "<x><![CDATA[</x></r>]]>", true },
        { "in a processing instruction", "<x><?pi </x></r>?>", true },
        { "document type declaration", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><x>", false },
        { "unknown entity", "<x>&e;", false },
        { "entity hiding a closing tag", "<x>&e</x>;", false },
        { "predefined entities and references", "<x v=\"&lt;&amp;&#60;&#x3c;\">&gt;&quot;&apos;", true },
        { "name the parser cuts short", "<x! v=\"<a><a>\">", false },
        { "space before the name", "< x>", false },
        { "unterminated comment", "<x><!-- ", false },
        { "unterminated value", "<x v=\"", false },
    };

    constexpr int limit = 5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // <r>, the case's own element, then enough levels to pass the limit
        // unless something in between is taken for closing tags.
        const auto text = "<r>" + c.inner + levels (limit - 1) + "</x></r>";
        EXPECT_FALSE (BoundedXml::nestsWithin (text, limit));

        const auto shallow = "<r>" + c.inner + "<a></a></x></r>";
        EXPECT_EQ (BoundedXml::nestsWithin (shallow, limit), c.accepted);
    }
}

TEST (BoundedXml, DocumentsTheFrameworkWritesAreReadBackUnchanged)
{
    juce::XmlElement preset ("KorvanePreset");
    preset.setAttribute ("name", "Dub <\"&'> \xc3\xa9");
    for (int i = 0; i < 59; ++i)
    {
        auto* entry = preset.createNewChildElement ("PARAM");
        entry->setAttribute ("id", "id" + juce::String (i));
        entry->setAttribute ("value", 0.25 * i);
    }

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = preset.toString (format);
        EXPECT_TRUE (BoundedXml::nestsWithin (text, 2));
        const auto parsed = BoundedXml::parse (text);
        ASSERT_NE (parsed, nullptr);
        EXPECT_TRUE (parsed->isEquivalentTo (&preset, false));
    }

    // Whatever follows the document element is never read by the parser.
    EXPECT_TRUE (BoundedXml::nestsWithin ("<r/>" + levels (100), 1));
}
