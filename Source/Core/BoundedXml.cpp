// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/BoundedXml.h"

namespace BoundedXml
{
namespace
{
using Text = juce::String::CharPointerType;

bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters the framework's parser takes into a tag or attribute name,
// ASCII only: a name holding anything else is refused rather than guessed at.
bool isNameChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (Text text, const char* prefix)
{
    return juce::CharacterFunctions::compareUpTo (text, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

bool startsWithIgnoringCase (Text text, const char* prefix)
{
    return juce::CharacterFunctions::compareIgnoreCaseUpTo (text, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

// Moves past the next occurrence of the terminator; false when there is none.
bool skipPast (Text& text, const char* terminator)
{
    const auto index = text.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    text += index + (int) std::strlen (terminator);
    return true;
}

void skipSpace (Text& text)
{
    while (isSpace (*text))
        ++text;
}

bool skipName (Text& text)
{
    if (! isNameChar (*text))
        return false;

    while (isNameChar (*text))
        ++text;

    return true;
}

template <typename Predicate>
bool skipRun (Text& text, int minLength, int maxLength, Predicate accepts)
{
    int length = 0;

    while (length < maxLength && accepts (*text))
    {
        ++text;
        ++length;
    }

    return length >= minLength;
}

// The five predefined entities and character references, which the parser
// reads up to their semicolon and no further; any other entity is refused.
bool skipReference (Text& text)
{
    ++text; // '&'

    for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWithIgnoringCase (text, name))
        {
            text += (int) std::strlen (name);
            return true;
        }
    }

    if (*text != '#')
        return false;

    ++text;
    auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    auto isHexDigit = [] (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; };

    if (*text == 'x' || *text == 'X')
    {
        ++text;
        if (! skipRun (text, 1, 8, isHexDigit))
            return false;
    }
    else if (! skipRun (text, 1, 12, isDigit))
    {
        return false;
    }

    if (*text != ';')
        return false;

    ++text;
    return true;
}

bool skipQuotedValue (Text& text)
{
    const auto quote = *text;

    if (quote != '"' && quote != '\'')
        return false;

    ++text;

    while (*text != quote)
    {
        if (text.isEmpty())
            return false;

        if (*text == '&')
        {
            if (! skipReference (text))
                return false;
        }
        else
        {
            ++text;
        }
    }

    ++text;
    return true;
}

enum class StartTag
{
    opens,
    closesItself,
    unreadable
};

// A start tag from its '<': the name right after it, then name="value" pairs,
// then ">" or "/>".
StartTag readStartTag (Text& text)
{
    ++text; // '<'

    if (! skipName (text))
        return StartTag::unreadable;

    for (;;)
    {
        const auto hadSpace = isSpace (*text);
        skipSpace (text);

        if (*text == '>')
        {
            ++text;
            return StartTag::opens;
        }

        if (*text == '/' && text[1] == '>')
        {
            text += 2;
            return StartTag::closesItself;
        }

        if (! hadSpace || ! skipName (text))
            return StartTag::unreadable;

        skipSpace (text);

        if (*text != '=')
            return StartTag::unreadable;

        ++text;
        skipSpace (text);

        if (! skipQuotedValue (text))
            return StartTag::unreadable;
    }
}

// Comments and processing instructions, which the parser steps over between
// elements and in text alike.
enum class Skipped
{
    nothing,
    skipped,
    unterminated
};

Skipped skipCommentOrInstruction (Text& text)
{
    if (startsWith (text, "<!--"))
    {
        text += 4;
        return skipPast (text, "-->") ? Skipped::skipped : Skipped::unterminated;
    }

    if (startsWith (text, "<?"))
    {
        text += 2;
        return skipPast (text, "?>") ? Skipped::skipped : Skipped::unterminated;
    }

    return Skipped::nothing;
}
} // namespace

Verdict check (const juce::String& documentText, int maxDepth)
{
    auto text = documentText.getCharPointer();

    // Before the document element: space, the declaration, comments. A
    // document type declaration can define entities that expand into further
    // elements, so none is accepted.
    for (;;)
    {
        skipSpace (text);
        const auto skipped = skipCommentOrInstruction (text);

        if (skipped == Skipped::unterminated)
            return Verdict::unreadable;
        if (skipped == Skipped::nothing)
            break;
    }

    if (*text != '<')
        return Verdict::unreadable;

    int depth = 0;

    for (;;)
    {
        if (text.isEmpty())
            return Verdict::unreadable; // an element left open: the parser refuses the document

        if (*text == '&')
        {
            if (! skipReference (text))
                return Verdict::unreadable;
            continue;
        }

        if (*text != '<')
        {
            ++text;
            continue;
        }

        if (const auto skipped = skipCommentOrInstruction (text); skipped != Skipped::nothing)
        {
            if (skipped == Skipped::unterminated)
                return Verdict::unreadable;
            continue;
        }

        if (startsWith (text, "<![CDATA["))
        {
            text += 9;
            if (! skipPast (text, "]]>"))
                return Verdict::unreadable;
            continue;
        }

        if (text[1] == '/')
        {
            // The parser takes everything up to the next '>' as the end tag.
            if (! skipPast (text, ">"))
                return Verdict::unreadable;
            if (--depth <= 0)
                return Verdict::readable; // the document element is complete; the rest is never read
            continue;
        }

        switch (readStartTag (text))
        {
            case StartTag::unreadable:
                return Verdict::unreadable;

            case StartTag::closesItself:
                if (depth == 0)
                    return Verdict::readable;
                break;

            case StartTag::opens:
                if (++depth > maxDepth)
                    return Verdict::tooDeep;
                break;
        }
    }
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! nestsWithin (text))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace BoundedXml
