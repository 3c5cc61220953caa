// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Fixture for tests that stage files in the preset folder before a manager reads it. Its helpers
// use ASSERT_TRUE inside void functions, so a failed setup step ends only the helper and not the
// test; the test then goes on to check a folder that was not fully staged.
struct UserPresetFiles : PresetFixture
{
    // Prepends the UTF-8 XML declaration and adds a trailing newline. It creates the parent
    // directory first, so a relative path such as "sub/nested.xml" gets its subfolder.
    void writePresetFile (const juce::String& relativePath, const juce::String& body)
    {
        const auto file = presetFolder().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        writeTextFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body + "\n");
    }

    // Writes the bytes exactly as given, with no declaration added. This lets a test choose the
    // encoding, a byte-order mark or invalid sequences.
    void writeBytes (const juce::String& fileName, const std::string& bytes)
    {
        ASSERT_TRUE (presetFolder().createDirectory().wasOk());
        ASSERT_TRUE (presetFolder().getChildFile (fileName).replaceWithData (bytes.data(), bytes.size()));
    }

    // Sorted so that comparisons do not depend on the order in which getUserPresets lists presets.
    std::vector<juce::String> userPresetNames (const PresetManager& manager) const
    {
        std::vector<juce::String> names;
        for (const auto& preset : manager.getUserPresets())
            names.push_back (preset.name);
        std::sort (names.begin(), names.end());
        return names;
    }
};

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    // juce::parseXML returns nullptr when the file cannot be read or parsed, and callers check for
    // that.
    return juce::parseXML (file);
}

// Returns the value of the first child whose id matches. It returns NaN when the file does not
// parse or no child matches. NaN equals nothing, so an EXPECT_FLOAT_EQ on a missing entry fails
// instead of passing by chance.
float savedValue (const juce::File& file, const juce::String& id)
{
    const auto document = parseFile (file);
    if (document == nullptr)
        return std::numeric_limits<float>::quiet_NaN();
    for (const auto* entry : document->getChildIterator())
        if (entry->getStringAttribute ("id") == id)
            return (float) entry->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

TEST_F (UserPresetFiles, PresetFolderIsKorvanePresetsInTheApplicationDataFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvane/Presets");
    EXPECT_EQ (UserPresetFolder::defaultDirectory(), expected);
}

TEST_F (UserPresetFiles, MissingFolderIsCreatedWithItsParentsWhenAskedFor)
{
    // The folder is nested two levels below one that does not exist yet, so creating it needs
    // every parent as well.
    const auto nested = folder.getChildFile ("a/b/Presets");
    PresetManager manager (processor, nested);
    EXPECT_TRUE (manager.getUserPresets().empty());
    // Constructing the manager and listing its presets leave the disk untouched. Only
    // getPresetDirectory creates the folder, with its parents.
    EXPECT_FALSE (nested.exists()) << "reading creates nothing";
    EXPECT_EQ (manager.getPresetDirectory(), nested);
    EXPECT_TRUE (nested.isDirectory());
}

// Only five names survive: "Alpha", the accented name, "Hidden", "Lower" and "Marked". So the root
// tag matches without regard to case and hidden files are read. A name attribute is required,
// spelled "name" in that case, and must not be empty. Foreign roots, broken XML, files not ending
// in .xml, files in subfolders, empty files and text that is not UTF-8 are skipped.
TEST_F (UserPresetFiles, ReadingTakesEveryPresetFileAndSkipsTheRest)
{
    writePresetFile ("a.xml", "<KorvanePreset name=\"Alpha\">"
                              "<PARAM id=\"feedback\" value=\"0.7\"/>"
                              "<param id=\"tap1Level\"/>"
                              "<PARAM value=\"0.25\"/>"
                              "<Other id=\"drive\" value=\"0.4\"/>"
                              "<PARAM id=\"feedback\" value=\"0.9\"/>"
                              "<PARAM id=\"bogus\" value=\"3\"/>"
                              "</KorvanePreset>");
    writePresetFile ("b.xml", "<korvanepreset name=\"Lower\"><PARAM id=\"drive\" value=\"0.1\"/></korvanepreset>");
    writePresetFile (".hidden.xml", "<KorvanePreset name=\"Hidden\"/>");
    writePresetFile ("nameless.xml", "<KorvanePreset><PARAM id=\"drive\" value=\"0.1\"/></KorvanePreset>");
    writePresetFile ("empty-name.xml", "<KorvanePreset name=\"\"/>");
    writePresetFile ("wrong-case-name.xml", "<KorvanePreset Name=\"Capital\"/>");
    writePresetFile ("foreign.xml", "<SomethingElse name=\"Foreign\"/>");
    writePresetFile ("broken.xml", "<KorvanePreset name=\"Broken\"><PARAM id=");
    writePresetFile ("notes.txt", "<KorvanePreset name=\"Text File\"/>");
    writePresetFile ("sub/nested.xml", "<KorvanePreset name=\"Nested\"/>");
    writeTextFile (presetFolder().getChildFile ("zero.xml"), {});

    // UTF-8 with or without a byte-order mark is read; anything else is not.
    writeBytes ("accented.xml", "<KorvanePreset name=\"Caf\xc3\xa9\"/>");
    writeBytes ("marked.xml", "\xef\xbb\xbf<KorvanePreset name=\"Marked\"/>");
    writeBytes ("latin1.xml", "<KorvanePreset name=\"Caf\xe9\"/>");
    writeBytes ("stray-lead-byte.xml", "<KorvanePreset name=\"Stray\"/><!-- \xf4");
    // The length 10 is given explicitly because the string holds zero bytes, which would end a
    // plain C string early.
    writeBytes ("utf16.xml", std::string ("\xff\xfe<\0K\0/\0>\0", 10));
    // The fixed seed 77 makes the random tail the same on every run, so a failure can be repeated.
    juce::MemoryBlock noise (3000);
    juce::Random (77).fillBitsRandomly (noise.getData(), noise.getSize());
    writeBytes ("noise.xml", "<KorvanePreset name=\"Noise\">" + std::string (static_cast<const char*> (noise.getData()), noise.getSize()));

    auto manager = makeManager();
    EXPECT_EQ (userPresetNames (*manager),
               (std::vector<juce::String> { "Alpha", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")), "Hidden", "Lower", "Marked" }));

    const auto* alpha = manager->findPreset ("Alpha");
    ASSERT_NE (alpha, nullptr);
    // Entries keep file order, and duplicate and unknown ids are kept. A lowercase "param" tag is
    // read, and its missing value becomes 0. A missing id becomes "". The "Other" child is
    // dropped, and "bogus" keeps 3 without clamping.
    const PresetValueList expected { { "feedback", 0.7f }, { "tap1Level", 0.0f }, { "", 0.25f }, { "feedback", 0.9f }, { "bogus", 3.0f } };
    EXPECT_EQ (alpha->values, expected);
}

TEST_F (UserPresetFiles, SavedNamesAndFileNames)
{
    struct Step { const char* typed; const char* name; const char* fileName; };
    // Each step builds on the saves before it. Whitespace is trimmed, and a taken name gets " (2)"
    // appended as a whole, so "Dub (2)" becomes "Dub (2) (2)". Characters left out of a file name
    // stay in the preset name. A blank name becomes "Untitled", then "Untitled (2)" and "(3)".
    // "Kingston Slapback" is already taken before its first save here, so it gets (2) and then
    // (3). "?*:" leaves nothing for a file name and falls back to "Template.xml".
    const Step steps[] {
        { "  Dub  ", "Dub", "Dub.xml" },
        { "Dub", "Dub (2)", "Dub (2).xml" },
        { "Dub (2)", "Dub (2) (2)", "Dub (2) (2).xml" },
        { "My/Preset?", "My/Preset?", "MyPreset.xml" },
        { "", "Untitled", "Untitled.xml" },
        { " \t ", "Untitled (2)", "Untitled (2).xml" },
        { "Untitled", "Untitled (3)", "Untitled (3).xml" },
        { "Kingston Slapback", "Kingston Slapback (2)", "Kingston Slapback (2).xml" },
        { "Kingston Slapback", "Kingston Slapback (3)", "Kingston Slapback (3).xml" },
        { "default", "default", "default.xml" },
        { "?*:", "?*:", "Template.xml" },
    };

    auto manager = makeManager();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.typed);
        // Each save starts from a changed parameter. isDirty being false afterwards then shows
        // that the save made the saved values the new reference.
        setRawParameter (processor, "feedback", processor.parameters.getRawParameterValue ("feedback")->load() + 0.01f);

        const auto saved = manager->saveUserPreset (step.typed);
        ASSERT_TRUE (saved.wasSaved()) << saved.result.getErrorMessage();
        EXPECT_EQ (saved.name, step.name);
        EXPECT_EQ (saved.file, presetFolder().getChildFile (step.fileName));
        EXPECT_TRUE (saved.file.existsAsFile());
        EXPECT_EQ (manager->getCurrentPresetName(), step.name);
        EXPECT_NE (manager->findUserEntry (step.name), std::nullopt);
        EXPECT_FALSE (manager->isDirty());
    }
    // One listed preset per step, so no save replaced an earlier one.
    EXPECT_EQ (manager->getUserPresets().size(), std::size (steps));
}

TEST_F (UserPresetFiles, SavedFileFormat)
{
    setRawParameter (processor, "toneHz", 3456.0f);
    processor.setTapRawValue ("tap4Level", 0.7f);
    auto manager = makeManager();
    // Captured before saving, so the comparison uses exactly the values the save writes. Entry i
    // is paired with captured[i], which requires the capture order to match the identifier order.
    const auto captured = manager->captureCurrentValues();
    const auto saved = manager->saveUserPreset ("Format Check");
    ASSERT_TRUE (saved.wasSaved());

    const auto text = saved.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once every CR LF pair is removed, no lone LF may remain, so every line break in the file is
    // CR LF.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "line breaks are CR LF";

    const auto document = parseFile (saved.file);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "KorvanePreset");
    // The root carries the preset name and nothing else. Every value sits in a PARAM child whose
    // attributes come in the order id, then value.
    EXPECT_EQ (document->getNumAttributes(), 1);
    EXPECT_EQ (document->getStringAttribute ("name"), "Format Check");

    const auto ids = completePresetIdentifiers();
    ASSERT_EQ (document->getNumChildElements(), (int) ids.size());
    for (int i = 0; i < (int) ids.size(); ++i)
    {
        const auto* entry = document->getChildElement (i);
        EXPECT_EQ (entry->getTagName(), "PARAM");
        ASSERT_EQ (entry->getNumAttributes(), 2);
        EXPECT_EQ (entry->getAttributeName (0), "id");
        EXPECT_EQ (entry->getAttributeName (1), "value");
        EXPECT_EQ (entry->getStringAttribute ("id"), ids[(size_t) i]);
        EXPECT_EQ ((float) entry->getDoubleAttribute ("value"), captured[(size_t) i].second) << ids[(size_t) i];
    }
}

TEST_F (UserPresetFiles, SavedPresetIsCurrentListedAndReadByTheNextWindow)
{
    auto manager = makeManager();
    manager->loadPreset ("Sound Clash");
    setRawParameter (processor, "drive", 0.66f);
    processor.setTapRawValue ("tap2TimeMs", 1234.0f);
    // Loading a preset and then changing a parameter and a tap makes the state differ from the
    // loaded preset.
    ASSERT_TRUE (manager->isDirty());

    const auto captured = manager->captureCurrentValues();
    const auto saved = manager->saveUserPreset ("My Clash");
    ASSERT_TRUE (saved.wasSaved());
    EXPECT_EQ (manager->getCurrentPresetName(), "My Clash");
    EXPECT_FALSE (manager->isDirty());
    ASSERT_EQ (manager->getUserPresets().size(), 1u);
    EXPECT_EQ (manager->getUserPresets().front().values, captured);

    auto nextWindow = makeManager();
    ASSERT_EQ (nextWindow->getUserPresets().size(), 1u);
    EXPECT_EQ (nextWindow->getUserPresets().front().name, "My Clash");
    EXPECT_EQ (nextWindow->getUserPresets().front().values, captured);

    // "Default" is loaded first so the drive and tap values change. The load of "My Clash" must
    // then restore 0.66 and 1234 ms from the file.
    nextWindow->loadPreset ("Default");
    ASSERT_TRUE (nextWindow->loadPreset ("My Clash"));
    EXPECT_FLOAT_EQ (rawParameter (processor, "drive"), 0.66f);
    EXPECT_EQ (processor.getTapRawValue ("tap2TimeMs"), 1234.0f);
}

// A preset name becomes a file name: it must not reach outside the folder.
TEST_F (UserPresetFiles, NamesNeverEscapeThePresetFolder)
{
    auto manager = makeManager();
    // Names with parent references, separators of either kind, absolute paths and tildes. Each
    // keeps its typed name as the preset name, while its file lands directly in the preset folder.
    for (const auto* name : { "../escape", "..", ".", "/etc/korvane", "..\\..\\x", "sub/dir/name", "~/home", "~", "~nobody" })
    {
        const auto saved = manager->saveUserPreset (name);
        ASSERT_TRUE (saved.wasSaved()) << name << ": " << saved.result.getErrorMessage();
        EXPECT_EQ (saved.name, name);
        EXPECT_EQ (saved.file.getParentDirectory(), presetFolder()) << name;
        EXPECT_TRUE (saved.file.existsAsFile()) << name;
    }
    // The temporary root must hold only the preset folder, so no save wrote beside it.
    EXPECT_EQ (fileNamesIn (folder.root), (std::vector<juce::String> { "Presets" }));
    for (const auto& file : presetFolder().findChildFiles (juce::File::findDirectories, false, "*"))
        ADD_FAILURE() << "created a folder " << file.getFullPathName();
}

// Names that give one file name must not replace each other's file.
TEST_F (UserPresetFiles, SavesNeverReplaceAnExistingFile)
{
    // The file name "Foo" and the preset name "Bar" differ on purpose. A clash on either the file
    // name or the preset name must therefore be detected.
    writePresetFile ("Foo.xml", "<KorvanePreset name=\"Bar\"><PARAM id=\"feedback\" value=\"0.1\"/></KorvanePreset>");
    // The file is not a preset and is never listed, yet its file name still blocks "Notes".
    writeTextFile (presetFolder().getChildFile ("Notes.xml"), "not a preset, but someone's file");
    const auto fooBefore = presetFolder().getChildFile ("Foo.xml").loadFileAsString();

    auto manager = makeManager();
    // A taken file name gives the preset the same " (k)" as its file.
    struct Step { const char* typed; float feedback; const char* name; const char* fileName; };
    const Step steps[] {
        { "A/B", 0.3f, "A/B", "AB.xml" },
        { "AB", 0.6f, "AB (2)", "AB (2).xml" },
        { "Foo", 0.7f, "Foo (2)", "Foo (2).xml" },
        { "Notes", 0.8f, "Notes (2)", "Notes (2).xml" },
        { "Bar", 0.4f, "Bar (2)", "Bar (2).xml" },
    };
    for (const auto& step : steps)
    {
        setRawParameter (processor, "feedback", step.feedback);
        const auto saved = manager->saveUserPreset (step.typed);
        ASSERT_TRUE (saved.wasSaved()) << step.typed;
        EXPECT_EQ (saved.name, step.name);
        EXPECT_EQ (saved.file.getFileName(), step.fileName) << step.typed;
        EXPECT_EQ (parseFile (saved.file)->getStringAttribute ("name"), step.name);
        EXPECT_FLOAT_EQ (savedValue (saved.file, "feedback"), step.feedback) << step.typed;
    }

    EXPECT_EQ (presetFolder().getChildFile ("Foo.xml").loadFileAsString(), fooBefore);
    EXPECT_EQ (presetFolder().getChildFile ("Notes.xml").loadFileAsString(), "not a preset, but someone's file");

    auto nextWindow = makeManager();
    // "Bar" is still read from Foo.xml, and Notes.xml is not listed.
    EXPECT_EQ (userPresetNames (*nextWindow), (std::vector<juce::String> { "A/B", "AB (2)", "Bar", "Bar (2)", "Foo (2)", "Notes (2)" }));
    // Loading goes by preset name. "A/B" resolves to AB.xml, which holds feedback 0.3.
    nextWindow->loadPreset ("A/B");
    EXPECT_FLOAT_EQ (rawParameter (processor, "feedback"), 0.3f);
}

TEST_F (UserPresetFiles, AnotherInstanceSavingTheSameNameKeepsBothFiles)
{
    KorvaneAudioProcessor otherProcessor;
    PresetManager other (otherProcessor, presetFolder());
    // This manager is built before the other instance saves. Its "Shared (2)" therefore shows that
    // a save checks the folder at save time, not only the list the manager read when it was made.
    auto manager = makeManager();

    setRawParameter (otherProcessor, "feedback", 0.25f);
    const auto first = other.saveUserPreset ("Shared");
    setRawParameter (processor, "feedback", 0.75f);
    const auto second = manager->saveUserPreset ("Shared");

    ASSERT_TRUE (first.wasSaved());
    ASSERT_TRUE (second.wasSaved());
    EXPECT_EQ (first.name, "Shared");
    EXPECT_EQ (second.name, "Shared (2)");
    EXPECT_EQ (second.file.getFileName(), "Shared (2).xml");
    EXPECT_EQ (manager->getCurrentPresetName(), "Shared (2)");
    EXPECT_FLOAT_EQ (savedValue (first.file, "feedback"), 0.25f);
    EXPECT_FLOAT_EQ (savedValue (second.file, "feedback"), 0.75f);

    // A later window can load each of them by its name.
    KorvaneAudioProcessor later;
    PresetManager laterWindow (later, presetFolder());
    ASSERT_TRUE (laterWindow.loadPreset ("Shared"));
    EXPECT_FLOAT_EQ (rawParameter (later, "feedback"), 0.25f);
    ASSERT_TRUE (laterWindow.loadPreset ("Shared (2)"));
    EXPECT_FLOAT_EQ (rawParameter (later, "feedback"), 0.75f);
}

// Two instances saving at the same moment claim distinct files.
TEST_F (UserPresetFiles, ConcurrentSavesClaimDistinctFiles)
{
    // Fifty saves in total, all under the name "Race" and racing on the same folder.
    constexpr int savesPerInstance = 25;
    KorvaneAudioProcessor processors[2];
    setRawParameter (processors[0], "feedback", 0.2f);
    setRawParameter (processors[1], "feedback", 0.9f);
    // One vector per thread, so no container is written by both threads at once.
    std::vector<PresetManager::SaveResult> results[2];

    auto saveMany = [&] (int instance)
    {
        // Each thread makes its own manager. The instances share only the folder on disk.
        PresetManager manager (processors[instance], presetFolder());
        for (int i = 0; i < savesPerInstance; ++i)
            results[instance].push_back (manager.saveUserPreset ("Race"));
    };
    std::thread first (saveMany, 0);
    std::thread second (saveMany, 1);
    first.join();
    second.join();

    std::set<juce::String> files, names;
    for (int instance = 0; instance < 2; ++instance)
    {
        for (const auto& result : results[instance])
        {
            ASSERT_TRUE (result.wasSaved()) << result.result.getErrorMessage();
            files.insert (result.file.getFileName());
            names.insert (result.name);
            // Even under the race, each file name must equal its preset name plus ".xml", and the
            // file must hold that name and its own instance's feedback.
            EXPECT_EQ (result.file.getFileName(), result.name + ".xml");
            const auto document = parseFile (result.file);
            ASSERT_NE (document, nullptr) << result.file.getFileName();
            EXPECT_EQ (document->getStringAttribute ("name"), result.name);
            EXPECT_FLOAT_EQ (savedValue (result.file, "feedback"), instance == 0 ? 0.2f : 0.9f) << result.file.getFileName();
        }
    }
    EXPECT_EQ (files.size(), 2u * savesPerInstance);
    EXPECT_EQ (names.size(), 2u * savesPerInstance) << "every preset keeps a name of its own";
    // The folder holds exactly one file per save, so no temporary or partial files are left
    // behind.
    EXPECT_EQ (fileNamesIn (presetFolder()).size(), 2u * savesPerInstance);
}

// A save that cannot write its file is reported, and the manager stays as it
// was: the preset is not listed, not current, and the reference is kept.
TEST_F (UserPresetFiles, FailedWriteIsReportedAndChangesNothing)
{
    struct Case { const char* what; const char* blockingFile; const char* presetFolder; };
    // Two ways to make the preset folder impossible to create: a regular file takes its place, or
    // a regular file takes the place of its parent.
    const Case cases[] {
        { "the folder is a regular file", "Presets", "Presets" },
        { "the folder lies under a regular file", "blocker", "blocker/Presets" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh temporary folder for each case, so the cases share no files.
        TemporaryFolder place;
        writeTextFile (place.getChildFile (c.blockingFile), "in the way");

        KorvaneAudioProcessor instance;
        PresetManager manager (instance, place.getChildFile (c.presetFolder));
        EXPECT_TRUE (manager.getUserPresets().empty());
        // Loading "Tape Slap" and then setting feedback to 0.9 makes the manager dirty before the
        // failed save.
        manager.loadPreset ("Tape Slap");
        setRawParameter (instance, "feedback", 0.9f);

        const auto saved = manager.saveUserPreset ("Lost");
        EXPECT_FALSE (saved.wasSaved());
        EXPECT_EQ (saved.name, "Lost");
        EXPECT_TRUE (saved.result.getErrorMessage().isNotEmpty());

        EXPECT_TRUE (manager.getUserPresets().empty());
        EXPECT_EQ (manager.findPreset ("Lost"), nullptr);
        EXPECT_EQ (manager.getCurrentPresetName(), "Tape Slap");
        EXPECT_TRUE (manager.isDirty());
        // Setting feedback to 0.2 clears the dirty flag only if the reference still holds "Tape
        // Slap"'s values, and that preset has feedback 0.2. The failed save did not make its own
        // values the reference.
        setRawParameter (instance, "feedback", 0.2f);
        EXPECT_FALSE (manager.isDirty()) << "the reference is still Tape Slap";

        EXPECT_EQ (place.getChildFile (c.blockingFile).loadFileAsString(), "in the way");
        // The second save gets "Lost", not "Lost (2)". A failed save reserves no name.
        EXPECT_EQ (manager.saveUserPreset ("Lost").name, "Lost") << "a failed name is not taken";
    }
}

TEST_F (UserPresetFiles, ReadOnlyFolderFailsTheSave)
{
    // Root can write into a folder without write permission, so the save might succeed and the
    // test would mean nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write into a read-only folder";

    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (presetFolder().setReadOnly (true));
    auto manager = makeManager();

    const auto saved = manager->saveUserPreset ("Nowhere");
    // Restored right after the save, so the folder is writable again whatever the save did.
    presetFolder().setReadOnly (false);

    EXPECT_FALSE (saved.wasSaved());
    EXPECT_TRUE (manager->getUserPresets().empty());
    EXPECT_TRUE (manager->getCurrentPresetName().isEmpty());
    // Nothing is left in the folder, neither a preset nor a temporary file.
    EXPECT_TRUE (fileNamesIn (presetFolder()).empty());
}

//==============================================================================
// The framework's reader converts UTF-16 with a byte-order mark safely, so
// such files are read; other text that is not well-formed UTF-8 is not.
TEST_F (UserPresetFiles, Utf16FilesWithAByteOrderMarkAreRead)
{
    // The name holds non-ASCII characters given as UTF-8, so the UTF-16 conversion is exercised
    // beyond plain ASCII.
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<KorvanePreset name=\"Sixteen "
                             + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xf0\x9f\x8e\xb5"))
                             + "\"><PARAM id=\"feedback\" value=\"0.85\"/><PARAM id=\"tap3Pan\" value=\"-0.5\"/></KorvanePreset>\n");

    // Encodes each UTF-16 code unit as two bytes in the chosen order. For example, '<' (0x003C)
    // becomes 3C 00 in little-endian and 00 3C in big-endian. With a mark, 0xFEFF comes first, and
    // it lands as FF FE or FE FF depending on the order.
    auto utf16 = [&text] (bool bigEndian, bool withMark)
    {
        std::string bytes;
        auto put = [&] (juce::uint16 unit)
        {
            const auto high = (char) (unit >> 8), low = (char) (unit & 0xff);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        };
        if (withMark)
            put (0xfeff);
        // The UTF-16 copy ends with a zero unit, which stops the loop, so no terminator is written
        // to the file.
        const auto* units = text.toUTF16().getAddress();
        for (size_t i = 0; units[i] != 0; ++i)
            put ((juce::uint16) units[i]);
        return bytes;
    };

    writeBytes ("little.xml", utf16 (false, true));
    writeBytes ("big.xml", utf16 (true, true));
    writeBytes ("unmarked.xml", utf16 (false, false));

    auto manager = makeManager();
    ASSERT_EQ (manager->getUserPresets().size(), 2u) << "the file without a mark is not UTF-8 and stays skipped";

    for (const auto& preset : manager->getUserPresets())
    {
        EXPECT_EQ (preset.name, "Sixteen " + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xf0\x9f\x8e\xb5")));
        EXPECT_EQ (preset.values, (PresetValueList { { "feedback", 0.85f }, { "tap3Pan", -0.5f } }));
    }

    // Both listed presets have the same name and values, so loading either one checks the same
    // thing.
    manager->loadPreset (manager->getUserPresets().front().name);
    EXPECT_FLOAT_EQ (rawParameter (processor, "feedback"), 0.85f);
    EXPECT_FLOAT_EQ (processor.getTapRawValue ("tap3Pan"), -0.5f);
}

// An entry whose value is not a finite number is skipped: loading the preset
// leaves that parameter or tap field as it was and applies the rest.
TEST_F (UserPresetFiles, EntriesThatAreNotFiniteNumbersAreSkipped)
{
    // Spellings of NaN and infinity, plus numbers beyond float range: 1e39 exceeds the largest
    // float, and -1e400 exceeds even the double range. Each one must count as not finite.
    const char* const texts[] { "nan", "-nan", "NaN", "NAN", "inf", "-Inf", "INFINITY", "1e39", "-1e400" };
    const auto ids = completePresetIdentifiers();

    int file = 0;
    for (const auto& id : ids)
    {
        // The second entry uses a different id from the one under test. It is the good entry that
        // shows the rest of a preset is still applied.
        const auto anchor = id == "drive" ? "feedback" : "drive";
        for (const auto* text : texts)
            writePresetFile ("p" + juce::String (file++) + ".xml", "<KorvanePreset name=\"" + id + " " + text + "\"><PARAM id=\"" + id
                                                                       + "\" value=\"" + text + "\"/><PARAM id=\"" + anchor
                                                                       + "\" value=\"0.75\"/></KorvanePreset>");
    }

    auto manager = makeManager();
    // Every file is listed, so a bad entry skips only that entry, not the whole preset.
    ASSERT_EQ (manager->getUserPresets().size(), ids.size() * std::size (texts));

    for (const auto& id : ids)
    {
        const auto anchor = id == "drive" ? "feedback" : "drive";
        const auto isTap = id.startsWith ("tap");
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_TRUE (isTap || parameter != nullptr) << id;

        for (const auto* text : texts)
        {
            const auto name = id + " " + text;
            const auto* preset = manager->findPreset (name);
            ASSERT_NE (preset, nullptr) << name;
            EXPECT_EQ (preset->values, (PresetValueList { { anchor, 0.75f } })) << name;
            EXPECT_EQ (preset->skippedIds, juce::StringArray (id)) << name;

            // The anchor is set to 0.25 so that its load to 0.75 is visible. The tested field is
            // set to a known value so that any change to it would show.
            setRawParameter (processor, anchor, 0.25f);
            float before;
            if (isTap)
            {
                processor.setTapRawValue (id, 0.625f);
                before = processor.getTapRawValue (id);
            }
            else
            {
                // Set through the normalised value, so the raw value it maps to is read back
                // afterwards as the value to expect.
                parameter->setValueNotifyingHost (0.3f);
                before = rawParameter (processor, id);
            }

            ASSERT_TRUE (manager->loadPreset (name));

            EXPECT_EQ (isTap ? processor.getTapRawValue (id) : rawParameter (processor, id), before) << name;
            EXPECT_FLOAT_EQ (rawParameter (processor, anchor), 0.75f) << name;
        }
    }
}

namespace
{
// Names of the environment variables that carry the folder and the preset name to the child
// process.
constexpr auto truncatedSaveFolderVariable = "KORVANE_TRUNCATED_SAVE_FOLDER";
constexpr auto truncatedSaveNameVariable = "KORVANE_TRUNCATED_SAVE_NAME";

// Runs a save in a child process whose files may not grow beyond a few
// hundred bytes, so that the write fails midway. With crash set the limit
// kills the child in the middle of the write; otherwise the write reports
// the error. The child's exit status: 0 saved, 1 not saved.
// The child is this test program started afresh (fork, then exec at once):
// a forked copy of a process with other threads running may inherit a lock
// one of them held, and hang on it.
int saveWithTruncatedWrite (const juce::File& folder, const juce::String& name, bool crash)
{
    // The child runs this same executable, narrowed to the one child test. The extra flag is
    // needed because Google Test does not run DISABLED_ tests by default.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const std::string filter = "--gtest_filter=UserPresetFileChild.DISABLED_SavesUnderAFileSizeLimit";
    const std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    const auto folderSetting = std::string (truncatedSaveFolderVariable) + "=" + folder.getFullPathName().toStdString();
    const auto nameSetting = std::string (truncatedSaveNameVariable) + "=" + name.toStdString();

    // argv and envp must both end in a null pointer. They are built before the fork so that the
    // child needs no allocation before the exec.
    std::vector<char*> arguments { const_cast<char*> (program.c_str()), const_cast<char*> (filter.c_str()),
                                   const_cast<char*> (alsoDisabled.c_str()), nullptr };
    std::vector<char*> environment { const_cast<char*> (folderSetting.c_str()), const_cast<char*> (nameSetting.c_str()) };
    for (auto** variable = environ; *variable != nullptr; ++variable)
        environment.push_back (*variable);
    environment.push_back (nullptr);

    const auto child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls until the exec; both settings survive it.
        ::signal (SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
        // Both the soft and the hard file-size limit are set to 700 bytes. Once a write passes it,
        // SIGXFSZ kills the process by default; if the signal is ignored, the write fails with
        // EFBIG instead.
        const rlimit limit { 700, 700 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::execve (program.c_str(), arguments.data(), environment.data());
        ::_exit (127);
    }

    // Returns the raw wait status, which the caller decodes with WIFEXITED, WIFSIGNALED and the
    // matching macros.
    int status = 0;
    ::waitpid (child, &status, 0);
    return status;
}
} // namespace

// The child side of saveWithTruncatedWrite: runs only when started by it.
TEST (UserPresetFileChild, DISABLED_SavesUnderAFileSizeLimit)
{
    const auto* folder = std::getenv (truncatedSaveFolderVariable);
    const auto* name = std::getenv (truncatedSaveNameVariable);
    // Skips without the variables, so an ordinary run, even one including disabled tests, saves
    // nothing.
    if (folder == nullptr || name == nullptr)
        GTEST_SKIP() << "started only by saveWithTruncatedWrite";

    KorvaneAudioProcessor processor;
    setRawParameter (processor, "feedback", 0.9f);
    PresetManager manager (processor, juce::File (folder));
    const auto saved = manager.saveUserPreset (name);
    const auto listed = manager.findPreset (name) != nullptr;
    // Flushes stdio because _exit does not. _exit makes the exit code the whole result. Code 2
    // marks a failure reported wrongly: the preset was listed, or the error message was empty.
    std::fflush (nullptr);
    ::_exit (saved.wasSaved() ? 0 : (listed || saved.result.getErrorMessage().isEmpty() ? 2 : 1));
}

// A save that fails or dies in the middle of the write never leaves a partial
// file under a preset's name: the folder only ever holds complete presets.
TEST_F (UserPresetFiles, AWriteThatFailsMidwayLeavesNoPartialPreset)
{
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    setRawParameter (processor, "feedback", 0.9f);

    // With SIGXFSZ ignored, the write fails, and the child must report the failure and exit with
    // 1.
    const auto failed = saveWithTruncatedWrite (presetFolder(), "Cut Short", false);
    ASSERT_TRUE (WIFEXITED (failed));
    EXPECT_EQ (WEXITSTATUS (failed), 1) << "the save reports its failure and lists nothing";
    EXPECT_TRUE (fileNamesIn (presetFolder()).empty());

    // With the default signal action, the child dies mid-write. Leftover files are allowed, but
    // none may end in .xml.
    const auto crashed = saveWithTruncatedWrite (presetFolder(), "Crashed", true);
    ASSERT_TRUE (WIFSIGNALED (crashed)) << "the file size limit must stop the write";
    EXPECT_EQ (WTERMSIG (crashed), SIGXFSZ);
    for (const auto& name : fileNamesIn (presetFolder()))
        EXPECT_FALSE (name.endsWith (".xml")) << name << " would be read as a preset";

    // Both names are still free, and a complete save takes them.
    auto manager = makeManager();
    // Neither attempt left anything a manager would list.
    EXPECT_TRUE (manager->getUserPresets().empty());
    const auto saved = manager->saveUserPreset ("Crashed");
    ASSERT_TRUE (saved.wasSaved());
    EXPECT_EQ (saved.name, "Crashed");
    EXPECT_FLOAT_EQ (savedValue (saved.file, "feedback"), 0.9f);
}
