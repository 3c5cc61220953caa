// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Core/Utf8Validation.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{
// Every value the state carries: the 27 raw parameter values in host order and
// the 32 tap fields.
struct Settings
{
    // Ordered (identifier, raw value) pairs; position matters because equality compares element by
    // element and callers treat index 27 onward as the tap fields.
    std::vector<std::pair<juce::String, float>> values;

    // Exact comparison, floats included, used where a restore must change nothing at all.
    bool operator== (const Settings& other) const { return values == other.values; }
};

std::vector<juce::String> tapIdentifiers()
{
    // Tap-major order: tap1Enabled, tap1TimeMs, tap1Level, tap1Pan, then tap2Enabled and so on,
    // which is also the order the saved TapStates children are checked in.
    std::vector<juce::String> ids;
    for (int tap = 1; tap <= 8; ++tap)
        for (const auto* field : { "Enabled", "TimeMs", "Level", "Pan" })
            ids.push_back ("tap" + juce::String (tap) + field);
    return ids;
}

Settings settingsOf (KorvaneAudioProcessor& processor)
{
    Settings settings;
    // Host order comes first, so the 27 parameters fill indices 0 to 26 and the 32 tap fields
    // follow; each host parameter is assumed to be a ranged one.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        settings.values.emplace_back (ranged->paramID, processor.parameters.getRawParameterValue (ranged->paramID)->load());
    }
    for (const auto& id : tapIdentifiers())
        settings.values.emplace_back (id, processor.getTapRawValue (id));
    return settings;
}

// Restoring passes each value through the parameter's normalisation, which can
// move a raw value by a rounding step; parameters are compared on the 0..1
// scale within a millionth, tap fields exactly.
void expectEquivalent (KorvaneAudioProcessor& processor, const Settings& actual, const Settings& expected)
{
    ASSERT_EQ (actual.values.size(), expected.values.size());
    for (size_t i = 0; i < actual.values.size(); ++i)
    {
        const auto& [id, value] = actual.values[i];
        // Both sides must list the same identifiers at the same positions; otherwise the values
        // compared would belong to different settings.
        ASSERT_EQ (id, expected.values[i].first);
        // Tap identifiers are not in the parameter tree, so getParameter gives null for them and
        // they take the exact comparison.
        if (auto* p = processor.parameters.getParameter (id))
            EXPECT_NEAR (p->convertTo0to1 (value), p->convertTo0to1 (expected.values[i].second), 1.0e-6) << id;
        else
            EXPECT_EQ (value, expected.values[i].second) << id;
    }
}

// Lets gtest print a whole Settings when an equality check on two of them fails.
std::ostream& operator<< (std::ostream& out, const Settings& settings)
{
    for (const auto& [id, value] : settings.values)
        out << id << "=" << value << " ";
    return out;
}

// Sets a parameter by its raw value through the host path; ASSERT_NE in a void helper returns only
// from the helper, and the calling test carries on.
void setRaw (KorvaneAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* p = processor.parameters.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
}

float rawValue (KorvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Turns the normalised default back into raw units, which is what rawValue reports, so the two can
// be compared directly.
float defaultRawValue (KorvaneAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    return p->convertFrom0to1 (p->getDefaultValue());
}

// Moves every parameter and every tap field away from its default.
void changeEverything (KorvaneAudioProcessor& processor)
{
    int i = 0;
    for (auto* p : processor.getParameters())
    {
        // Puts each parameter in the half of the 0..1 scale opposite its default: index 0
        // (syncEnabled, default 1) gets 0.0, and even index 26 gets 0.078 or 0.922, so no value
        // can land on its default.
        const auto normalised = p->getDefaultValue() >= 0.5f ? 0.003f * (float) i : 1.0f - 0.003f * (float) i;
        p->setValueNotifyingHost (normalised);
        ++i;
    }
    for (int tap = 1; tap <= 8; ++tap)
    {
        const auto prefix = "tap" + juce::String (tap);
        // Only tap 8 is switched on; its time becomes 888 ms, away from its default of 1200.
        processor.setTapRawValue (prefix + "Enabled", tap == 8 ? 1.0f : 0.0f);
        processor.setTapRawValue (prefix + "TimeMs", 111.0f * (float) tap);
        // Levels run from 0.05 to 0.4 and pans from -0.7 to 0.7 in steps of 0.2, so every tap gets
        // different values.
        processor.setTapRawValue (prefix + "Level", 0.05f * (float) tap);
        processor.setTapRawValue (prefix + "Pan", -0.9f + 0.2f * (float) tap);
    }
}

juce::MemoryBlock stateOf (KorvaneAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    // Written into a new block, so the helper gives the state exactly as the processor produces
    // it.
    processor.getStateInformation (blob);
    return blob;
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& blob)
{
    // Null whenever the framework cannot read the blob.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& document)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}

// A document that fails to parse is recorded as a test failure and gives an empty block, which a
// restore treats as unreadable.
juce::MemoryBlock blobOfText (const juce::String& xmlText)
{
    const auto document = juce::parseXML (xmlText);
    EXPECT_NE (document, nullptr) << xmlText;
    return document != nullptr ? blobOf (*document) : juce::MemoryBlock();
}

// The header word each saved blob is expected to start with, read little-endian.
constexpr juce::uint32 envelopeMagic = 0x21324356;

// An envelope written by hand, for headers and text the framework would never write.
juce::MemoryBlock envelope (juce::uint32 magic, juce::int32 declaredLength, const std::string& text)
{
    // Layout: the 4-byte header word, a 4-byte declared text length, the text, and one zero byte;
    // for text of n bytes the block is n + 9 bytes.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (declaredLength);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Declares exactly the text's size, not counting the trailing zero, as a saved blob does.
juce::MemoryBlock envelope (const std::string& text)
{
    return envelope (envelopeMagic, (juce::int32) text.size(), text);
}

void restore (KorvaneAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    // Passes the whole block, header included, so a blob's header is part of what is restored.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Tag names are compared with exact case, so a lower-case "tapstates" is counted apart from
// "TapStates".
int countChildrenNamed (const juce::XmlElement& element, const juce::String& tag)
{
    int count = 0;
    for (const auto* child : element.getChildIterator())
        if (child->getTagName() == tag)
            ++count;
    return count;
}

// Searches only the direct children and returns the first match, so tap entries must be looked up
// under TapStates, not under the root.
juce::XmlElement* entryWithId (const juce::XmlElement& parent, const juce::String& id)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// The document a blob holds by the rules of the envelope, or null. Text that
// is not well-formed UTF-8 holds none; it must not even reach the framework's
// parser, which can read past its end.
std::unique_ptr<juce::XmlElement> readableDocument (const juce::MemoryBlock& blob)
{
    const auto size = (int) blob.getSize();
    // Eight bytes or fewer leave no room for any text after the header.
    if (size <= 8)
        return nullptr;

    // The framework reads the declared length cut to the bytes present, and
    // of that the text up to the first zero byte.
    const auto* bytes = static_cast<const char*> (blob.getData());
    // The declared length is cast to int, so a header value above the int range reads as negative;
    // with 92 bytes after the header and 500 declared, 92 bytes are available.
    const auto available = juce::jmin (size - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
    // A negative available length gives an empty view; find then returns npos, which the cast
    // turns into -1.
    const auto textLength = (int) std::string_view (bytes + 8, (size_t) juce::jmax (0, available)).find ('\0');
    // With no zero byte in range, the whole available length is read; with a negative one,
    // readLength stays negative and the UTF-8 check below is skipped.
    const auto readLength = textLength >= 0 ? textLength : available;
    if (readLength > 0 && ! isWellFormedUtf8 (bytes + 8, (size_t) readLength))
        return nullptr;

    // The untouched blob goes to the framework, so its own header rules decide the result for text
    // that passed the check.
    return juce::AudioProcessor::getXmlFromBinary (bytes, size);
}
} // namespace

TEST (PluginState, NewInstanceRoundTripReproducesDefaults)
{
    KorvaneAudioProcessor source;
    KorvaneAudioProcessor target;
    // The target is moved away from its defaults first, so the restore must actually set every
    // value rather than leave it alone.
    changeEverything (target);

    restore (target, stateOf (source));

    KorvaneAudioProcessor fresh;
    expectEquivalent (target, settingsOf (target), settingsOf (fresh));
    // Tap 8 goes back to its default of off and 1200 ms, not the 1.0 and 888 ms that
    // changeEverything gave it, so tap fields are restored too.
    EXPECT_EQ (target.getTapRawValue ("tap8Enabled"), 0.0f);
    EXPECT_EQ (target.getTapRawValue ("tap8TimeMs"), 1200.0f);
}

TEST (PluginState, ChangedInstanceRoundTripsIntoANewInstance)
{
    KorvaneAudioProcessor source;
    changeEverything (source);

    KorvaneAudioProcessor target;
    restore (target, stateOf (source));

    expectEquivalent (target, settingsOf (target), settingsOf (source));

    // Only meaningful if every value left its default.
    KorvaneAudioProcessor fresh;
    const auto changed = settingsOf (source);
    const auto defaults = settingsOf (fresh);
    // Without this, the round trip could pass only because some value was never moved.
    for (size_t i = 0; i < changed.values.size(); ++i)
        EXPECT_NE (changed.values[i].second, defaults.values[i].second) << changed.values[i].first;
}

TEST (PluginState, BlobIsTheXmlEnvelopeWithOneTapStatesElementLast)
{
    KorvaneAudioProcessor processor;
    processor.setTapRawValue ("tap2Level", 0.7f);

    // Whatever the block held before is replaced, not appended to.
    juce::MemoryBlock blob (50000, true);
    processor.getStateInformation (blob);

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // At least the 8-byte header, one text byte and the closing zero.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), envelopeMagic);
    const auto textLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The block size is the declared text length plus 8 header bytes and one zero byte, so nothing
    // of the 50000 bytes the block held before is left.
    EXPECT_EQ (blob.getSize(), (size_t) textLength + 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) textLength);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    // The XML is written on one line.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto document = documentOf (blob);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PARAMETERS");
    // 27 PARAM entries and one TapStates.
    EXPECT_EQ (document->getNumChildElements(), 28);
    EXPECT_EQ (countChildrenNamed (*document, "PARAM"), 27);
    EXPECT_EQ (countChildrenNamed (*document, "TapStates"), 1);

    // Index 27 is the last child, so TapStates follows every parameter entry.
    const auto* tapStates = document->getChildElement (27);
    ASSERT_NE (tapStates, nullptr);
    EXPECT_EQ (tapStates->getTagName(), "TapStates");

    const auto ids = tapIdentifiers();
    ASSERT_EQ (tapStates->getNumChildElements(), (int) ids.size());
    for (int i = 0; i < (int) ids.size(); ++i)
    {
        const auto* entry = tapStates->getChildElement (i);
        EXPECT_EQ (entry->getTagName(), "PARAM");
        EXPECT_EQ (entry->getStringAttribute ("id"), ids[(size_t) i]);
        EXPECT_EQ ((float) entry->getDoubleAttribute ("value"), processor.getTapRawValue (ids[(size_t) i])) << ids[(size_t) i];
    }

    // A tap level is the float widened to double, not the decimal it was typed as.
    EXPECT_EQ (entryWithId (*tapStates, "tap2Level")->getDoubleAttribute ("value"), (double) 0.7f);
    // A fallback of -1 makes a missing attribute fail instead of reading as 0; tap 1 is on and tap
    // 8 is off in the default pattern.
    EXPECT_EQ (entryWithId (*tapStates, "tap1Enabled")->getDoubleAttribute ("value", -1.0), 1.0);
    EXPECT_EQ (entryWithId (*tapStates, "tap8Enabled")->getDoubleAttribute ("value", -1.0), 0.0);

    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        const auto* entry = entryWithId (*document, id);
        ASSERT_NE (entry, nullptr) << id;
        // Each parameter's entry holds its raw value, not the normalised one.
        EXPECT_FLOAT_EQ ((float) entry->getDoubleAttribute ("value"), rawValue (processor, id)) << id;
    }
}

TEST (PluginState, SavingAfterARestoreWritesOneCurrentTapStates)
{
    KorvaneAudioProcessor first;
    changeEverything (first);

    KorvaneAudioProcessor second;
    restore (second, stateOf (first));
    // Changes made after a restore must show in the next save, so a TapStates kept from the
    // restored document would be caught.
    second.setTapRawValue ("tap3TimeMs", 987.0f);
    second.setTapRawValue ("tap4Enabled", 0.0f);

    const auto blob = stateOf (second);
    const auto document = documentOf (blob);
    ASSERT_NE (document, nullptr);
    // A restore must not leave the restored document's TapStates beside the newly written one.
    EXPECT_EQ (countChildrenNamed (*document, "TapStates"), 1);

    KorvaneAudioProcessor third;
    restore (third, blob);
    EXPECT_EQ (third.getTapRawValue ("tap3TimeMs"), 987.0f);
    EXPECT_EQ (third.getTapRawValue ("tap4Enabled"), 0.0f);
    expectEquivalent (third, settingsOf (third), settingsOf (second));
}

TEST (PluginState, UnreadableBlobsChangeNothing)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    const auto valid = stateOf (donor);
    // The valid document as single-line text, for envelopes built by hand with wrong headers.
    const auto validText = documentOf (valid)->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    // Half of a valid blob: its declared length now runs past the bytes present, and the text
    // stops mid-document.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock eightBytes (valid.getData(), 8);

    juce::MemoryBlock randomBytes (600);
    // A fixed seed gives the same bytes on every run.
    juce::Random random (1234);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // Documents that would parse but for their encoding: a Latin-1 byte, and a
    // two-byte character cut by the declared length.
    const std::string document = "<PARAMETERS><PARAM id=\"feedback\" value=\"0.9\"/></PARAMETERS>";
    const auto latin1 = envelope (document + "caf\xe9");
    // The declared length stops one byte into the two-byte sequence, so the text read ends in the
    // middle of a character.
    const auto cutCharacter = envelope (envelopeMagic, (juce::int32) document.size() + 1, document + "\xc3\xa9");

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] {
        { "empty", {} },
        { "header only, 8 bytes", eightBytes },
        { "other magic number", envelope (0x21324357, (juce::int32) validText.size(), validText) },
        { "declared length zero", envelope (envelopeMagic, 0, validText) },
        { "declared length negative", envelope (envelopeMagic, -5, validText) },
        { "truncated in the middle of the text", truncated },
        { "random bytes", randomBytes },
        { "text that is not XML", envelope ("this is not XML at all") },
        { "text that is not UTF-8", latin1 },
        { "UTF-8 cut in the middle of a character", cutCharacter },
        { "another root element", blobOfText ("<SomethingElse><PARAM id=\"feedback\" value=\"0.9\"/>"
                                              "<TapStates><PARAM id=\"tap1Level\" value=\"0.1\"/></TapStates></SomethingElse>") },
        { "root named like a child", blobOfText ("<TapStates><PARAM id=\"tap1Level\" value=\"0.1\"/></TapStates>") },
        // Would overflow the stack of the framework's recursive parser.
        { "elements nested 30 000 deep", envelope ("<PARAMETERS><PARAM id=\"feedback\" value=\"0.9\"/>"
                                                   + juce::String::repeatedString ("<a>", 30000).toStdString()
                                                   + juce::String::repeatedString ("</a>", 30000).toStdString() + "</PARAMETERS>") },
        { "a document type declaring entities",
          envelope ("<!DOCTYPE PARAMETERS [<!ENTITY e \"<PARAM id='feedback' value='0.9'/>\">]><PARAMETERS>&e;</PARAMETERS>") },
    };

    for (const auto& c : cases)
    {
        // Each case uses a new instance with tap5Pan and feedback moved off their defaults, so a
        // restore that resets to defaults would also count as a change.
        KorvaneAudioProcessor processor;
        processor.setTapRawValue ("tap5Pan", 0.77f);
        setRaw (processor, "feedback", 1.1f);
        const auto before = settingsOf (processor);

        restore (processor, c.blob);

        // Exact equality over all 59 values.
        EXPECT_EQ (settingsOf (processor), before) << c.what;
    }
}

TEST (PluginState, RootAndChildTagsAreMatchedIgnoringCase)
{
    const auto blob = blobOfText ("<parameters><PARAM id=\"feedback\" value=\"0.9\"/>"
                                  "<tapstates><param id=\"tap2TimeMs\" value=\"432\"/></tapstates></parameters>");
    KorvaneAudioProcessor processor;
    // The root, the tap container and the tap entry are in lower case; only the feedback entry
    // keeps the usual case.
    restore (processor, blob);

    EXPECT_FLOAT_EQ (rawValue (processor, "feedback"), 0.9f);
    EXPECT_EQ (processor.getTapRawValue ("tap2TimeMs"), 432.0f);

    // The next save is in the usual form again.
    const auto saved = documentOf (stateOf (processor));
    ASSERT_NE (saved, nullptr);
    // A save writes the usual upper-case root and a single TapStates, whatever case the restored
    // document used.
    EXPECT_EQ (saved->getTagName(), "PARAMETERS");
    EXPECT_EQ (countChildrenNamed (*saved, "TapStates"), 1);
    EXPECT_EQ (countChildrenNamed (*saved, "tapstates"), 0);
}

TEST (PluginState, DocumentWithoutTapStatesRestoresParametersAndKeepsTaps)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    auto document = documentOf (stateOf (donor));
    // Removes the tap container, so the document carries parameter entries only.
    document->removeChildElement (document->getChildByName ("TapStates"), true);

    KorvaneAudioProcessor processor;
    // A tap is moved off its default so that a reset of the taps would show.
    processor.setTapRawValue ("tap6Level", 0.11f);
    const auto tapsBefore = settingsOf (processor);
    restore (processor, blobOf (*document));

    auto expected = settingsOf (donor);
    // Expected: the donor's parameters, and the taps as they were before the restore.
    std::copy (tapsBefore.values.begin() + 27, tapsBefore.values.end(), expected.values.begin() + 27);
    expectEquivalent (processor, settingsOf (processor), expected);
}

TEST (PluginState, TapEntryRules)
{
    // Each entry on its own, applied to a new instance (default pattern).
    struct Case { const char* entries; const char* id; float expected; const char* what; };
    // tap5Level's default is 0.32, so each case that expects 0.32 shows an entry that was ignored.
    const Case cases[] {
        { "<PARAM id=\"tap3Level\"/>", "tap3Level", 0.0f, "a missing value reads as 0" },
        { "<PARAM id=\"tap1Enabled\"/>", "tap1Enabled", 0.0f, "a missing value switches the tap off" },
        { "<PARAM id=\"tap2Pan\" value=\"0.25xyz\"/>", "tap2Pan", 0.25f, "a value is read up to the first non-number" },
        { "<PARAM id=\"tap4TimeMs\" value=\"5000\"/>", "tap4TimeMs", 2000.0f, "times are clamped to 0..2000 ms" },
        { "<PARAM id=\"tap4TimeMs\" value=\"-50\"/>", "tap4TimeMs", 0.0f, "negative times are clamped to 0" },
        { "<PARAM id=\"tap5Level\" value=\"12\"/>", "tap5Level", 1.0f, "levels are clamped to 0..1" },
        { "<PARAM id=\"tap1Level\" value=\"-3\"/>", "tap1Level", 0.0f, "negative levels are clamped to 0" },
        { "<PARAM id=\"tap2Pan\" value=\"7\"/>", "tap2Pan", 1.0f, "pans are clamped to -1..1" },
        { "<PARAM ID=\"tap5Level\" value=\"0.9\"/>", "tap5Level", 0.32f, "attribute names are exact: no id, ignored" },
        { "<PARAM id=\"Tap5Level\" value=\"0.9\"/>", "tap5Level", 0.32f, "identifiers are exact" },
        { "<Entry id=\"tap5Level\" value=\"0.9\"/>", "tap5Level", 0.32f, "only PARAM children are read" },
        { "<PARAM id=\"tap6Level\" value=\"0.1\"/><PARAM id=\"tap6Level\" value=\"0.2\"/>", "tap6Level", 0.2f, "document order, last wins" },
    };

    for (const auto& c : cases)
    {
        KorvaneAudioProcessor processor;
        // Each case's entries are the only content of a TapStates inside a PARAMETERS root.
        restore (processor, blobOfText (juce::String ("<PARAMETERS><TapStates>") + c.entries + "</TapStates></PARAMETERS>"));
        EXPECT_FLOAT_EQ (processor.getTapRawValue (c.id), c.expected) << c.what;
    }
}

TEST (PluginState, UnknownTapIdentifiersAndFieldsNotMentionedLeaveTapsAlone)
{
    KorvaneAudioProcessor processor;
    processor.setTapRawValue ("tap7Pan", 0.45f);
    const auto before = settingsOf (processor);

    restore (processor, blobOfText ("<PARAMETERS><TapStates><PARAM id=\"tap12Level\" value=\"0.9\"/>"
                                    "<PARAM id=\"feedback\" value=\"0.9\"/></TapStates></PARAMETERS>"));

    const auto after = settingsOf (processor);
    // Only tap fields, from index 27 on, are compared; feedback is checked on its own below.
    for (size_t i = 27; i < after.values.size(); ++i)
        EXPECT_EQ (after.values[i], before.values[i]) << after.values[i].first;
    // The feedback inside "TapStates" is not a parameter entry: feedback is at its default.
    EXPECT_FLOAT_EQ (rawValue (processor, "feedback"), 0.5f);
}

TEST (PluginState, OnlyTheFirstTapStatesIsReadAndNoneIsKept)
{
    KorvaneAudioProcessor processor;
    restore (processor, blobOfText ("<PARAMETERS><TapStates><PARAM id=\"tap1TimeMs\" value=\"200\"/></TapStates>"
                                    "<TapStates><PARAM id=\"tap1TimeMs\" value=\"900\"/><PARAM id=\"tap2TimeMs\" value=\"901\"/></TapStates>"
                                    "</PARAMETERS>"));

    EXPECT_EQ (processor.getTapRawValue ("tap1TimeMs"), 200.0f);
    // 350 is tap 2's default time, so the 901 in the second container was never applied.
    EXPECT_EQ (processor.getTapRawValue ("tap2TimeMs"), 350.0f);

    const auto saved = documentOf (stateOf (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (countChildrenNamed (*saved, "TapStates"), 1);
    // The save writes one TapStates as the last child, so neither of the two read containers is
    // carried over.
    EXPECT_EQ (saved->getChildElement (saved->getNumChildElements() - 1)->getTagName(), "TapStates");
}

TEST (PluginState, ParameterEntryRules)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    auto document = documentOf (stateOf (donor));

    // feedback's entry is gone, drive's value is beyond its range, and an
    // entry names no parameter at all.
    auto* feedbackEntry = entryWithId (*document, "feedback");
    auto* driveEntry = entryWithId (*document, "drive");
    ASSERT_NE (feedbackEntry, nullptr);
    ASSERT_NE (driveEntry, nullptr);
    // The document left has no feedback entry, has drive at 7.5 beyond its 0..1 range, and has a
    // stray entry after TapStates.
    document->removeChildElement (feedbackEntry, true);
    driveEntry->setAttribute ("value", 7.5);
    auto* stranger = document->createNewChildElement ("PARAM");
    stranger->setAttribute ("id", "notAParameter");
    stranger->setAttribute ("value", 3.0);

    KorvaneAudioProcessor processor;
    // The target is also moved off its defaults, so feedback going back to its default comes from
    // the restore and not from a new instance.
    changeEverything (processor);
    restore (processor, blobOf (*document));

    // A missing entry gives the default, not the value held before.
    EXPECT_FLOAT_EQ (rawValue (processor, "feedback"), defaultRawValue (processor, "feedback"));
    // An out-of-range value is clamped to the top of drive's range.
    EXPECT_FLOAT_EQ (rawValue (processor, "drive"), 1.0f);
    // An untouched entry still restores the donor's value.
    EXPECT_FLOAT_EQ (rawValue (processor, "toneHz"), rawValue (donor, "toneHz"));
    // An entry naming no parameter does not create one.
    EXPECT_EQ (processor.parameters.getParameter ("notAParameter"), nullptr);

    // Every parameter is saved again after such a restore.
    const auto saved = documentOf (stateOf (processor));
    // Feedback is saved again even though its entry was missing from the restored document.
    for (auto* p : processor.getParameters())
        EXPECT_NE (entryWithId (*saved, dynamic_cast<juce::RangedAudioParameter*> (p)->paramID), nullptr);
}

TEST (PluginState, EmptyParametersDocumentReturnsEveryParameterToItsDefault)
{
    KorvaneAudioProcessor processor;
    changeEverything (processor);
    const auto tapsBefore = settingsOf (processor);

    // A root with no entries sends every parameter to its default; with no TapStates, the taps
    // stay as they were.
    restore (processor, blobOfText ("<PARAMETERS/>"));

    KorvaneAudioProcessor fresh;
    auto expected = settingsOf (fresh);
    std::copy (tapsBefore.values.begin() + 27, tapsBefore.values.end(), expected.values.begin() + 27);
    expectEquivalent (processor, settingsOf (processor), expected);
}

// Damaged blobs from a valid one: none may crash, and every one that the
// envelope or the root check turns away must leave the instance untouched.
TEST (PluginState, MutatedBlobsNeverCrashAndRejectedOnesChangeNothing)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    const auto valid = stateOf (donor);

    // A fixed seed makes the 3000 blobs the same on every run.
    juce::Random random (20240607);
    // Characters that change XML structure when dropped into the text.
    const char structural[] = "<>/\"= ?!-";

    auto mutate = [&] (juce::MemoryBlock blob)
    {
        // One to three mutations per blob, each applied to the blob the previous one left.
        const auto mutations = 1 + random.nextInt (3);
        for (int m = 0; m < mutations; ++m)
        {
            auto size = (int) blob.getSize();
            // A cut at position 0 can empty the blob, after which there is nothing left to change.
            if (size == 0)
                break;
            auto* bytes = static_cast<char*> (blob.getData());
            const auto at = random.nextInt (size);

            switch (random.nextInt (7))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;
                // Subtracting one from sizeof leaves out the string's terminating zero.
                case 1: bytes[at] = structural[random.nextInt ((int) sizeof (structural) - 1)]; break;
                // Cuts the blob down to its first at bytes.
                case 2: blob.setSize ((size_t) at); break;
                // Removes 0 to 39 bytes starting at at.
                case 3: blob.removeSection ((size_t) at, (size_t) random.nextInt (40)); break;
                case 4:
                {
                    // The slice is capped at the bytes left after at, so the copy stays inside the
                    // blob.
                    const auto length = juce::jmin (size - at, 1 + random.nextInt (60));
                    // Copied before inserting because insert can move the block's storage, which
                    // would leave bytes pointing at freed memory.
                    juce::MemoryBlock copy (bytes + at, (size_t) length);
                    blob.insert (copy.getData(), copy.getSize(), (size_t) random.nextInt (size));
                    break;
                }
                case 5:
                    // Only a blob with a full header gets its declared length rewritten.
                    if (size >= 8)
                    {
                        // The lengths are zero, negative, one byte, size - 9 (the exact text
                        // length of an intact blob of this size), the full size, four times it,
                        // and the largest int.
                        const juce::int32 lengths[] { 0, -1, 1, size - 9, size, size * 4, std::numeric_limits<juce::int32>::max() };
                        const auto length = lengths[random.nextInt (7)];
                        std::memcpy (bytes + 4, &length, sizeof (length));
                    }
                    break;
                // Flips one bit of the byte at at.
                default: bytes[at] ^= (char) (1 << random.nextInt (8)); break;
            }
        }
        return blob;
    };

    // One instance runs through all 3000 blobs, so accepted blobs leave their changes behind for
    // later rounds.
    KorvaneAudioProcessor processor;
    int rejected = 0, accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        // mutate takes its argument by value, so valid stays intact for the next round.
        const auto blob = mutate (valid);
        const auto document = readableDocument (blob);
        // A blob is predicted to be turned away when readableDocument holds no document or the
        // root is not PARAMETERS in any case; other blobs may change the instance in any way.
        const auto turnedAway = document == nullptr || ! document->getTagName().equalsIgnoreCase ("PARAMETERS");

        // Taken each round, so a rejected blob is compared with the state just before it.
        const auto before = settingsOf (processor);
        restore (processor, blob);

        if (turnedAway)
        {
            ++rejected;
            // The ASSERT ends the test at the first rejected blob that changed anything, naming
            // its index.
            ASSERT_EQ (settingsOf (processor), before) << "blob " << i;
        }
        else
        {
            ++accepted;
        }
    }

    // Both kinds must have been exercised for the loop to mean anything.
    EXPECT_GT (rejected, 300);
    // At least 300 of the 3000 blobs, a tenth, must fall on each side.
    EXPECT_GT (accepted, 300);

    // The instance still saves a sound state with its parameters in range.
    const auto saved = documentOf (stateOf (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (countChildrenNamed (*saved, "TapStates"), 1);
    // Whatever the accepted blobs held, each raw parameter value stays within its range.
    for (auto* p : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto value = rawValue (processor, ranged->paramID);
        EXPECT_GE (value, ranged->getNormalisableRange().start) << ranged->paramID;
        EXPECT_LE (value, ranged->getNormalisableRange().end) << ranged->paramID;
    }
}

// The framework reads a declared length that runs past the text up to the
// zero byte after it; such a blob restores like the one it was cut from.
TEST (PluginState, DeclaredLengthPastTheTextIsReadAsTheFrameworkDoes)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    const auto valid = stateOf (donor);
    // The header's own declared length: the block size less the 8 header bytes and the closing
    // zero.
    const auto textLength = (juce::int32) valid.getSize() - 9;

    // textLength + 1 reaches the closing zero; the larger two run past the bytes present and are
    // cut to them, and reading stops at that zero in every case.
    for (const auto declared : { textLength + 1, textLength + 100, std::numeric_limits<juce::int32>::max() })
    {
        auto blob = valid;
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &declared, sizeof (declared));
        // The framework itself must still read these blobs, so a restore that rejected them would
        // be stricter than the framework.
        ASSERT_NE (juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()), nullptr) << declared;

        KorvaneAudioProcessor processor;
        restore (processor, blob);
        expectEquivalent (processor, settingsOf (processor), settingsOf (donor));
    }
}

namespace
{
// Every spelling of a value that is not a finite number: the framework reads
// "nan" and "inf" in any case and with any sign, and 1e39 is beyond a float.
const char* const nonFiniteTexts[] { "nan", "-nan", "NaN", "-NAN", "inf", "-inf", "INF", "Infinity", "1e39", "-1e400" };
} // namespace

// An entry whose value is not a finite number counts as missing: a parameter
// takes its default, a tap field keeps its present value (as a missing tap
// entry does), and everything else takes its stored value.
TEST (PluginState, ValuesThatAreNotFiniteNumbersCountAsMissing)
{
    KorvaneAudioProcessor donor;
    changeEverything (donor);
    const auto valid = stateOf (donor);
    const auto expectedFromDonor = settingsOf (donor);

    KorvaneAudioProcessor processor;
    int idsTried = 0;

    // Each of the 59 identifiers, parameters first and then tap fields, has its entry replaced by
    // each non-finite spelling in turn.
    for (const auto& [id, unused] : expectedFromDonor.values)
    {
        const auto isTap = id.startsWith ("tap");
        ++idsTried;

        for (const auto* text : nonFiniteTexts)
        {
            // A new copy of the valid document each time, so only one entry is damaged.
            auto document = documentOf (valid);
            // Tap entries sit under TapStates, and entryWithId searches only one level.
            auto* entry = entryWithId (isTap ? *document->getChildByName ("TapStates") : *document, id);
            ASSERT_NE (entry, nullptr) << id;
            entry->setAttribute ("value", text);

            // Away from what the restore should leave, so that a change shows.
            changeEverything (processor);
            // For a tap identifier, this puts the field at 0.625, which no donor tap value equals,
            // so a kept value can be told apart from a restored one.
            processor.setTapRawValue (id, 0.625f);
            // What the damaged entry must leave behind: the tap field's present value, or the
            // parameter's default.
            const auto kept = isTap ? processor.getTapRawValue (id) : defaultRawValue (processor, id);

            restore (processor, blobOf (*document));

            auto expected = expectedFromDonor;
            for (auto& [expectedId, value] : expected.values)
                if (expectedId == id)
                    value = kept;
            expectEquivalent (processor, settingsOf (processor), expected);
            // Failures are sticky, so this ends the loops at the first failing pair and names it.
            ASSERT_FALSE (testing::Test::HasFailure()) << id << " = " << text;
        }
    }

    // 27 parameters and 32 tap fields.
    EXPECT_EQ (idsTried, 27 + 32);
}

// A host can set a parameter to NaN; the state then still holds a readable
// value for it (its default), never an entry without one.
TEST (PluginState, ASavedStateHoldsAFiniteValueForEveryParameter)
{
    KorvaneAudioProcessor processor;
    // Each of these is set to NaN through the host path.
    for (const auto* id : { "dryWet", "feedback", "toneHz" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // drive spans 0..1, so the normalised 0.75 is also its raw value; it shows an ordinary setting
    // saved as set next to the NaN ones.
    processor.parameters.getParameter ("drive")->setValueNotifyingHost (0.75f);

    const auto document = documentOf (stateOf (processor));
    ASSERT_NE (document, nullptr);
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        const auto* entry = entryWithId (*document, id);
        ASSERT_NE (entry, nullptr) << id;
        const auto text = entry->getStringAttribute ("value");
        // An empty attribute would read as 0 through getDoubleValue, so emptiness is checked
        // separately.
        EXPECT_TRUE (text.isNotEmpty() && std::isfinite (text.getDoubleValue())) << id << " = '" << text << "'";
    }

    // A NaN parameter is saved as exactly its default.
    EXPECT_EQ (entryWithId (*document, "dryWet")->getDoubleAttribute ("value"), defaultRawValue (processor, "dryWet"));
    EXPECT_NEAR (entryWithId (*document, "drive")->getDoubleAttribute ("value"), 0.75, 1.0e-6);
}

// One parser turns the 32 tap identifiers into (tap, field) for the tap
// store, the preset manager and the renderer; nothing else is a tap field.
TEST (TapIdentifiers, ParseExactlyTheThirtyTwoFields)
{
    int parsed = 0;
    for (int tap = 1; tap <= 8; ++tap)
    {
        int fieldIndex = 0;
        for (const auto* name : { "Enabled", "TimeMs", "Level", "Pan" })
        {
            const auto id = "tap" + juce::String (tap) + name;
            const auto address = TapIds::parse (id);
            ASSERT_TRUE (address.has_value()) << id;
            // Tap numbers 1 to 8 parse to indices 0 to 7.
            EXPECT_EQ (address->tapIndex, tap - 1) << id;
            // Fields are numbered 0 to 3 in the order Enabled, TimeMs, Level, Pan.
            EXPECT_EQ ((int) address->field, fieldIndex) << id;
            // Building the identifier back from the tap number and field gives the same text.
            EXPECT_EQ (TapIds::tapId (tap, address->field), id);
            ++fieldIndex;
            ++parsed;
        }
    }
    EXPECT_EQ (parsed, 32);

    // Rejected: no number, tap numbers outside 1 to 8, a leading zero, wrong case, trailing or
    // leading characters, and parameter identifiers.
    for (const auto* id : { "", "tap", "tap1", "tap0Level", "tap9Level", "tap01Level", "Tap1Level", "tap1level", "tap1LevelX",
                            " tap1Level", "tapSomething", "feedback" })
        EXPECT_FALSE (TapIds::parse (id).has_value()) << id;
}

// The pattern a new instance starts with is the one constant the "Default"
// preset is built from.
TEST (TapIdentifiers, NewInstancesStartWithTheDefaultPattern)
{
    KorvaneAudioProcessor processor;
    for (int tap = 1; tap <= 8; ++tap)
    {
        const auto& expected = defaultTapPattern[(size_t) tap - 1];
        // Every field of every tap must equal the shared default pattern.
        for (const auto field : tapFields)
            EXPECT_EQ (processor.getTapRawValue (TapIds::tapId (tap, field)), fieldValue (expected, field)) << tap;
    }
    // Two values are pinned as numbers, so a change to the pattern constant itself also shows.
    EXPECT_EQ (processor.getTapRawValue ("tap1TimeMs"), 150.0f);
    EXPECT_EQ (processor.getTapRawValue ("tap8Enabled"), 0.0f);
}
