// SPDX-License-Identifier: AGPL-3.0-or-later
// The user presets as a library: how they are listed, recognised, named,
// renamed, deleted, imported and exported.

#include "PresetTestSupport.h"

#include "Core/ParamIDs.h"

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// Every hand-written preset text starts with this declaration. writePresetFile adds it itself, so
// bodies passed to it must not carry their own.
const juce::String xmlDeclaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" };

// Fixture for the library tests. Each helper works inside the fixture's own folder, so presets,
// exports and the trash stay within the test's files.
struct PresetLibrary : PresetFixture
{
    // Writes one preset file straight into the preset folder, creating the folder first, and
    // returns the file so a test can delete or inspect it.
    juce::File writePresetFile (const juce::String& fileName, const juce::String& body)
    {
        const auto file = presetFolder().getChildFile (fileName);
        EXPECT_TRUE (presetFolder().createDirectory().wasOk());
        writeTextFile (file, xmlDeclaration + body + "\n");
        return file;
    }

    // Builds a preset element from a name and a value list, keeping list order and any duplicates.
    // Values are written with nine decimal places, so a file built from captured values can be
    // recognised as matching them in the recognition test.
    static juce::String presetBody (const juce::String& name, const PresetValueList& values)
    {
        juce::String body ("<KorvanePreset name=\"" + name + "\">");
        for (const auto& [id, value] : values)
            body << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value, 9) << "\"/>";
        return body + "</KorvanePreset>";
    }

    // Saves the present settings, nudged so that every preset differs.
    PresetManager::SaveResult saveNudged (PresetManager& manager, const juce::String& name)
    {
        // Feedback is 0.2 plus 0.01 for each preset already listed: the first save writes 0.2, the
        // second 0.21 and the third 0.22, so no two saved presets hold the same values.
        setRawParameter (processor, ParamIDs::feedback, 0.2f + 0.01f * (float) manager.getUserPresets().size());
        return manager.saveUserPreset (name);
    }

    // Returns the names of the user presets in the order the manager lists them. Tests compare
    // whole vectors, so that order matters.
    static std::vector<juce::String> userNames (const PresetManager& manager)
    {
        std::vector<juce::String> names;
        for (const auto& preset : manager.getUserPresets())
            names.push_back (preset.name);
        return names;
    }

    // A trash of its own inside the test's folder.
    FreedesktopTrash trash() const { return FreedesktopTrash (folder.getChildFile ("share/Trash")); }
};

// Builds a preset whose root holds depth nested <a> elements and no parameters. With a depth of
// 30000 it is far past the 256 levels the reader reports as its limit.
juce::String nestedPresetText (int depth)
{
    return xmlDeclaration + "<KorvanePreset name=\"Deep\">" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
           + "</KorvanePreset>\n";
}

// Keeps only the permission bits (mask 0777) and drops the file-type bits that st_mode also
// carries, so a regular file saved as 0644 compares equal to 0644.
mode_t fileMode (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 0777;
}

// Sets the process umask for one scope.
struct ScopedUmask
{
    // umask returns the mask it replaces. That mask is kept so the destructor restores it, even
    // when an assertion leaves the scope early.
    explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
    ~ScopedUmask() { ::umask (previous); }
    mode_t previous;
};
} // namespace

//==============================================================================
TEST_F (PresetLibrary, UserPresetsAreListedByNameIgnoringCaseWithNumbersInOrder)
{
    // Written in an order the file system will not sort for us.
    for (const auto* name : { "User 377", "user 43", "Zed", "User 196", "alpha", "User 2", "Alpha" })
        writePresetFile (juce::Uuid().toString() + ".xml", "<KorvanePreset name=\"" + juce::String (name) + "\"/>");

    // Case is ignored and runs of digits compare as numbers, so 2 < 43 < 196 < 377, although "196"
    // sorts before "2" as text. Of the two names that differ only in case, "Alpha" comes before
    // "alpha".
    const std::vector<juce::String> sorted { "Alpha", "alpha", "User 2", "user 43", "User 196", "User 377", "Zed" };
    auto manager = makeManager();
    EXPECT_EQ (userNames (*manager), sorted);

    // A new save lands in its place, not at the end.
    ASSERT_TRUE (saveNudged (*manager, "User 100").wasSaved());
    // "User 100" falls between "user 43" and "User 196", at index 4, since 43 < 100 < 196.
    auto withSave = sorted;
    withSave.insert (withSave.begin() + 4, "User 100");
    EXPECT_EQ (userNames (*manager), withSave);
}

TEST_F (PresetLibrary, ReadingAFolderCreatesNothing)
{
    // The path has two levels that do not exist, so the test can tell whether listing created even
    // the parent.
    const auto missing = folder.getChildFile ("mistyped/Presets");
    PresetManager manager (processor, missing);
    EXPECT_TRUE (manager.getUserPresets().empty());
    EXPECT_FALSE (missing.getParentDirectory().exists());

    // A save creates what it needs.
    ASSERT_TRUE (manager.saveUserPreset ("First").wasSaved());
    // The save creates both missing levels and names the file after the preset.
    EXPECT_TRUE (missing.getChildFile ("First.xml").existsAsFile());
}

TEST_F (PresetLibrary, DeeplyNestedFilesAreSkippedAndTheRestRead)
{
    // nestedPresetText carries its own declaration. Cutting up to the first line break drops it,
    // because writePresetFile adds one.
    writePresetFile ("deep.xml", nestedPresetText (30000).fromFirstOccurrenceOf ("\n", false, false));
    writePresetFile ("fine.xml", "<KorvanePreset name=\"Fine\"><PARAM id=\"feedback\" value=\"0.5\"/></KorvanePreset>");

    auto manager = makeManager();
    // The over-deep file is left out of the list without stopping the read of its neighbour.
    EXPECT_EQ (userNames (*manager), std::vector<juce::String> { "Fine" });

    // inspectPresetFile gives either a preset or a problem text. For this file only the problem is
    // set.
    const auto reading = UserPresetFolder::inspectPresetFile (presetFolder().getChildFile ("deep.xml"));
    EXPECT_FALSE (reading.preset.has_value());
    EXPECT_TRUE (reading.problem.contains ("nest more than 256 levels deep")) << reading.problem;
}

//==============================================================================
// Presets from older versions lack entries; hand-edited ones list them in any
// order. Either is recognised when its values are the present ones.
TEST_F (PresetLibrary, RecognitionGoesByIdentifierOverTheEntriesThePresetHolds)
{
    // Two values are set before capturing, so the file written in each case holds them.
    setRawParameter (processor, ParamIDs::feedback, 0.77f);
    setRawParameter (processor, ParamIDs::drive, 0.31f);
    // This is the complete list of present values. Each case edits a copy of it.
    auto values = makeManager()->captureCurrentValues();

    struct Case
    {
        const char* name;
        std::function<void (PresetValueList&)> edit;
        bool recognised;
    };
    // A file is recognised when each entry it holds matches the present value of the same
    // identifier. Order, missing entries and unknown identifiers do not matter. When an identifier
    // appears twice, the later entry counts, so the drive of 0.9 inserted at the front is
    // overridden by the real drive further on. A change of 0.2 at index 5 is far beyond the
    // tolerance, and a file with no known entry matches nothing.
    const Case cases[] {
        { "reversed", [] (PresetValueList& v) { std::reverse (v.begin(), v.end()); }, true },
        { "without its last tap field", [] (PresetValueList& v) { v.pop_back(); }, true },
        { "without three parameters", [] (PresetValueList& v) { v.erase (v.begin() + 2, v.begin() + 5); }, true },
        { "with an entry the plug-in does not know", [] (PresetValueList& v) { v.emplace_back ("retired", 9.0f); }, true },
        { "listing drive twice, the later value current", [] (PresetValueList& v) { v.insert (v.begin(), { "drive", 0.9f }); }, true },
        { "one value off", [] (PresetValueList& v) { v[5].second += 0.2f; }, false },
        { "nothing the plug-in knows", [] (PresetValueList& v) { v = { { "retired", 1.0f } }; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case edits its own copy, so edits never accumulate across cases.
        auto edited = values;
        c.edit (edited);
        // The same file name is reused and deleted at the end of each case, so only one user
        // preset exists at a time.
        const auto file = writePresetFile ("case.xml", presetBody ("Case", edited));

        // A fresh manager reads the folder as it stands after the write.
        auto manager = makeManager();
        manager->identifyCurrentPreset();
        // A recognised file is named and clean. An unrecognised one leaves the name empty and the
        // state modified.
        EXPECT_EQ (manager->getCurrentPresetName(), c.recognised ? "Case" : "");
        EXPECT_EQ (manager->isDirty(), ! c.recognised);
        ASSERT_TRUE (file.deleteFile());
    }
}

// Copies of one preset, and a user preset named like a factory one, are
// entries of their own: each loads itself.
TEST_F (PresetLibrary, EveryEntryLoadsItselfWhateverItsName)
{
    // Two user presets share the name "Dup", and one shares the factory name "Default". Each holds
    // a distinct feedback value, so each load can be told apart.
    const auto& factory = PresetManager::getFactoryPresets();
    writePresetFile ("dup1.xml", "<KorvanePreset name=\"Dup\"><PARAM id=\"feedback\" value=\"0.11\"/></KorvanePreset>");
    writePresetFile ("dup2.xml", "<KorvanePreset name=\"Dup\"><PARAM id=\"feedback\" value=\"0.22\"/></KorvanePreset>");
    writePresetFile ("default.xml", "<KorvanePreset name=\"Default\"><PARAM id=\"feedback\" value=\"0.33\"/></KorvanePreset>");

    auto manager = makeManager();
    // Entries list factory presets first and user presets after them, so the three user files add
    // exactly three entries.
    ASSERT_EQ (manager->getNumEntries(), factory.size() + 3);

    // Loading by index rather than by name reaches each copy, including the user "Default" that a
    // name lookup would resolve to the factory one.
    for (size_t entry = factory.size(); entry < manager->getNumEntries(); ++entry)
    {
        ASSERT_TRUE (manager->loadEntry (entry));
        EXPECT_EQ (manager->getCurrentEntry(), std::optional<size_t> (entry));
        // The feedback after loading must be the value from that entry's own list.
        EXPECT_FLOAT_EQ (rawParameter (processor, ParamIDs::feedback), valueIn (manager->getEntry (entry).values, ParamIDs::feedback));
        EXPECT_FALSE (manager->isDirty());
    }

    // An index one past the last entry is refused.
    EXPECT_FALSE (manager->loadEntry (manager->getNumEntries()));
}

//==============================================================================
TEST_F (PresetLibrary, NamesAreOneLineOfText)
{
    auto manager = makeManager();

    // Each name holds a control character. Every save is refused with the same reason and writes
    // nothing.
    for (const auto* name : { "Two\nLines", "Carriage\rReturn", "Tab\tInside", "Bell\a", "Escape\x1b[1m", "Next\xc2\x85Line" })
    {
        const auto saved = manager->saveUserPreset (juce::String::fromUTF8 (name));
        EXPECT_FALSE (saved.wasSaved()) << name;
        EXPECT_TRUE (saved.result.getErrorMessage().contains ("control characters"));
    }

    EXPECT_TRUE (manager->getUserPresets().empty());
    // This passes if the folder was never created or holds no files.
    EXPECT_FALSE (presetFolder().exists() && presetFolder().getNumberOfChildFiles (juce::File::findFiles) > 0);

    // Surrounding white space, line breaks included, is trimmed as before.
    EXPECT_EQ (manager->saveUserPreset ("\n Dub \n").name, "Dub");
}

TEST_F (PresetLibrary, NamesWithoutAnyFileNameCharactersGetAVisibleFile)
{
    struct Step
    {
        const char* typed;
        const char* fileName;
    };
    // A name with no character usable in a file name gets the file "Template.xml", and later ones
    // are numbered from (2). A leading dot is dropped from the file name, so the file is not
    // hidden.
    const Step steps[] { { "***", "Template.xml" }, { "?", "Template (2).xml" }, { "...", "Template (3).xml" }, { ".dotted", "dotted.xml" } };

    auto manager = makeManager();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.typed);
        const auto saved = saveNudged (*manager, step.typed);
        ASSERT_TRUE (saved.wasSaved()) << saved.result.getErrorMessage();
        // The file name is derived from the name, but the preset keeps exactly what was typed.
        EXPECT_EQ (saved.name, step.typed) << "the preset keeps its name";
        EXPECT_EQ (saved.file.getFileName(), step.fileName);
    }

    // A fresh manager lists all four, so each of these files reads back.
    EXPECT_EQ (userNames (*makeManager()).size(), std::size (steps));
}

TEST_F (PresetLibrary, FilesAreCreatedAsTheUmaskAllows)
{
    auto manager = makeManager();

    // The expected mode is 0666 with the umask bits removed: 022 gives 0644, 077 gives 0600 and
    // 002 gives 0664.
    for (const auto [mask, expected] : { std::pair<mode_t, mode_t> { 022, 0644 }, { 077, 0600 }, { 002, 0664 } })
    {
        // The mask is restored at the end of each pass, so later code sees the process mask as
        // before.
        ScopedUmask umask (mask);
        // The name includes the expected mode, so each pass saves a new file rather than
        // overwriting the last one.
        const auto saved = saveNudged (*manager, "Mode " + juce::String (expected));
        ASSERT_TRUE (saved.wasSaved());
        EXPECT_EQ (fileMode (saved.file), expected) << "umask " << std::oct << mask;

        const auto exported = folder.getChildFile ("exported " + juce::String (expected) + ".xml");
        // Exports must follow the same mask as saves.
        ASSERT_TRUE (manager->exportCurrentSettings (exported).wasOk());
        EXPECT_EQ (fileMode (exported), expected);
    }
}

//==============================================================================
TEST_F (PresetLibrary, RenameWritesTheNewFileAndRemovesTheOld)
{
    auto manager = makeManager();
    const auto saved = saveNudged (*manager, "Before");
    // These values are kept to check that the renamed file holds the same ones.
    const auto values = manager->getUserPresets().front().values;
    // findUserEntry returns an optional entry index. It is dereferenced here because the save
    // above succeeded.
    const auto entry = *manager->findUserEntry ("Before");

    // The new name is trimmed before use, as it is on save.
    const auto renamed = manager->renameUserPreset (entry, "  After  ");
    ASSERT_TRUE (renamed.wasSaved()) << renamed.result.getErrorMessage();
    EXPECT_EQ (renamed.name, "After");
    EXPECT_EQ (renamed.file, presetFolder().getChildFile ("After.xml"));
    // The old file is gone once the new one has been written.
    EXPECT_FALSE (saved.file.exists());

    // The current preset follows it, under its new name, unmodified.
    EXPECT_EQ (manager->getCurrentPresetName(), "After");
    // The current entry points at the renamed preset's position in the list, not at the one it had
    // before.
    EXPECT_EQ (manager->getCurrentEntry(), manager->findUserEntry ("After"));
    EXPECT_FALSE (manager->isDirty());
    EXPECT_EQ (userNames (*manager), std::vector<juce::String> { "After" });

    // A second manager, as another editor window would be, reads the folder afresh and finds only
    // the new file with unchanged values.
    auto nextWindow = makeManager();
    ASSERT_EQ (userNames (*nextWindow), std::vector<juce::String> { "After" });
    EXPECT_EQ (nextWindow->getUserPresets().front().values, values);
}

TEST_F (PresetLibrary, RenameRefusalsChangeNothing)
{
    auto manager = makeManager();
    ASSERT_TRUE (saveNudged (*manager, "Mine").wasSaved());
    ASSERT_TRUE (saveNudged (*manager, "Other").wasSaved());
    // These are the file names before any refusal. Every refused rename must leave this list
    // exactly as it is.
    const auto filesBefore = fileNamesIn (presetFolder());

    struct Case
    {
        const char* name;
        size_t entry;
        const char* newName;
        const char* message;
    };
    // Every user case renames "Mine". The last case passes entry 0, which is a factory preset,
    // since factory entries come first.
    const auto mine = *manager->findUserEntry ("Mine");
    // Each refusal is checked by a fragment of its message. The cases cover a blank name, an
    // unchanged name, a clash with a factory or a user preset, a control character and a factory
    // entry.
    const Case cases[] {
        { "empty", mine, "   ", "needs a name" },
        { "the same name", mine, "Mine", "has that name already" },
        { "a factory name", mine, "Default", "factory template" },
        { "another user preset's name", mine, "Other", "exists already" },
        { "a line break", mine, "Two\nLines", "control characters" },
        { "a factory preset", 0, "Renamed Factory", "Factory templates cannot be renamed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto renamed = manager->renameUserPreset (c.entry, c.newName);
        EXPECT_FALSE (renamed.wasSaved());
        EXPECT_TRUE (renamed.result.getErrorMessage().contains (c.message)) << renamed.result.getErrorMessage();
        EXPECT_EQ (userNames (*manager), (std::vector<juce::String> { "Mine", "Other" }));
        EXPECT_EQ (fileNamesIn (presetFolder()), filesBefore);
    }

    // Names are compared exactly, as everywhere: another case is another name.
    EXPECT_TRUE (manager->renameUserPreset (mine, "mine").wasSaved());
}

// The first step of a rename alone, as a crash between the steps leaves it:
// both files, both presets readable.
TEST_F (PresetLibrary, RenameInterruptedAfterItsFirstStepLeavesBoth)
{
    auto manager = makeManager();
    const auto saved = saveNudged (*manager, "Old Name");
    // A folder object of its own, used to perform only the first step of a rename.
    const UserPresetFolder presetFiles (presetFolder());

    // Writes "New Name" as a new file without removing the old one.
    const auto copy = presetFiles.writeRenamedCopy (manager->getUserPresets().front(), "New Name");
    ASSERT_TRUE (copy.result.wasOk());

    auto afterCrash = makeManager();
    // Both files read as presets and are listed in name order.
    EXPECT_EQ (userNames (*afterCrash), (std::vector<juce::String> { "New Name", "Old Name" }));
    for (const auto* name : { "New Name", "Old Name" })
    {
        // Loading "Default" in between means the value checked below comes from loading that
        // preset itself, not from the previous pass.
        afterCrash->loadPreset ("Default");
        ASSERT_TRUE (afterCrash->loadPreset (name));
        // Both presets were written from the same values, so each must yield the feedback of the
        // original save.
        EXPECT_FLOAT_EQ (rawParameter (processor, ParamIDs::feedback), valueIn (manager->getUserPresets().front().values, ParamIDs::feedback));
    }

    // A folder where the new file cannot be written keeps the old one.
    if (::geteuid() != 0)
    {
        // With the folder read-only, the new file cannot be created. The check is skipped when
        // running as root, whose writes ignore the permission bits.
        presetFolder().setReadOnly (true);
        const auto refused = afterCrash->renameUserPreset (*afterCrash->findUserEntry ("Old Name"), "Third Name");
        // Write access is restored at once, before any check, so the folder can be cleaned up
        // afterwards.
        presetFolder().setReadOnly (false);
        EXPECT_FALSE (refused.wasSaved());
        EXPECT_TRUE (saved.file.existsAsFile());
        EXPECT_EQ (userNames (*afterCrash), (std::vector<juce::String> { "New Name", "Old Name" }));
    }
}

//==============================================================================
TEST_F (PresetLibrary, DeleteMovesTheFileToTheTrashWithItsInfo)
{
    auto manager = makeManager();
    ASSERT_TRUE (saveNudged (*manager, "Doomed").wasSaved());
    ASSERT_TRUE (saveNudged (*manager, "Kept").wasSaved());
    // "Doomed" is made current so the test can see that deleting it clears the current preset.
    ASSERT_TRUE (manager->loadPreset ("Doomed"));
    const auto doomedFile = presetFolder().getChildFile ("Doomed.xml");
    // The contents are read before the delete, to compare with the copy in the trash.
    const auto contents = doomedFile.loadFileAsString();

    // The time is taken before the delete, so the deletion date written to the info file cannot be
    // earlier.
    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (manager->deleteUserPreset (*manager->findUserEntry ("Doomed"), trash()).wasOk());

    EXPECT_FALSE (doomedFile.exists());
    EXPECT_EQ (userNames (*manager), std::vector<juce::String> { "Kept" });
    EXPECT_EQ (manager->getCurrentPresetName(), "") << "the deleted preset is no longer current";
    // With nothing current, the settings read as modified.
    EXPECT_TRUE (manager->isDirty());

    const auto trashFolder = trash().getFolder();
    // The file is moved unchanged into files/ under the trash folder.
    EXPECT_EQ (trashFolder.getChildFile ("files/Doomed.xml").loadFileAsString(), contents);
    // The info file sits in info/ and is named after the trashed file plus ".trashinfo".
    const auto info = trashFolder.getChildFile ("info/Doomed.xml.trashinfo").loadFileAsString();
    const auto lines = juce::StringArray::fromLines (info.trimEnd());
    ASSERT_EQ (lines.size(), 3) << info;
    EXPECT_EQ (lines[0], "[Trash Info]");
    // Path holds the full path percent-escaped, with the slashes kept as they are.
    EXPECT_EQ (lines[1], "Path=" + juce::URL::addEscapeChars (doomedFile.getFullPathName(), false).replace ("%2F", "/"));
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // The date has the same fixed 19-character form that formatted produces below, with date and
    // time joined by T.
    EXPECT_TRUE (date.length() == 19 && date.matchesWildcard ("*-*-*T*:*:*", false)) << date;
    // The fixed-width form sorts as text in time order, so a string comparison checks that the
    // date is not earlier than before.
    EXPECT_GE (date, before.formatted ("%Y-%m-%dT%H:%M:%S"));

    // A second preset of the same file name gets a name of its own in the trash.
    ASSERT_TRUE (manager->saveUserPreset ("Doomed").wasSaved());
    ASSERT_TRUE (manager->deleteUserPreset (*manager->findUserEntry ("Doomed"), trash()).wasOk());
    // The second copy gets ".2" before its extension, in files/ and info/ alike.
    EXPECT_TRUE (trashFolder.getChildFile ("files/Doomed.2.xml").existsAsFile());
    EXPECT_TRUE (trashFolder.getChildFile ("info/Doomed.2.xml.trashinfo").existsAsFile());
}

TEST_F (PresetLibrary, TrashPathsAreEscaped)
{
    // The space, the percent sign and each UTF-8 byte of the non-ASCII character are escaped.
    // juce::Time counts months from zero, so month 11 appears as 12 in the date.
    const auto text = FreedesktopTrash::trashInfoText (juce::File (juce::String::fromUTF8 ("/home/u/My Presets/Dub 100%\xc3\xa9.xml")), juce::Time (2026, 11, 13, 9, 5, 7));
    EXPECT_EQ (text, "[Trash Info]\nPath=/home/u/My%20Presets/Dub%20100%25%C3%A9.xml\nDeletionDate=2026-12-13T09:05:07\n");
}

TEST_F (PresetLibrary, DeleteWithoutAUsableTrashRemovesNothing)
{
    auto manager = makeManager();
    const auto saved = saveNudged (*manager, "Precious");

    // The trash would have to be created inside a plain file.
    const auto blocker = folder.getChildFile ("not-a-folder");
    // A plain file stands in the way, so creating a Trash folder beneath it fails.
    writeTextFile (blocker, "x");
    // The trash is passed in, so the refusal can be provoked without touching the home trash.
    const auto refused = manager->deleteUserPreset (*manager->findUserEntry ("Precious"), FreedesktopTrash (blocker.getChildFile ("Trash")));

    // The delete fails before moving anything: the preset file and its list entry remain.
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("trash")) << refused.getErrorMessage();
    EXPECT_TRUE (saved.file.existsAsFile());
    EXPECT_EQ (userNames (*manager), std::vector<juce::String> { "Precious" });

    EXPECT_TRUE (manager->deleteUserPreset (0, trash()).failed()) << "factory presets are never deleted";
}

TEST_F (PresetLibrary, HomeTrashFollowsXdgDataHome)
{
    // The pointer from getenv may not survive the setenv calls below, so its text is copied first.
    const auto* previous = std::getenv ("XDG_DATA_HOME");
    const juce::String saved = previous != nullptr ? juce::String (previous) : juce::String();

    ::setenv ("XDG_DATA_HOME", "/data/home", 1);
    // An absolute XDG_DATA_HOME is used as the base for Trash.
    EXPECT_EQ (FreedesktopTrash::homeTrash().getFolder(), juce::File ("/data/home/Trash"));
    ::setenv ("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative value is ignored and the default under the home folder applies, just as when the
    // variable is unset.
    EXPECT_EQ (FreedesktopTrash::homeTrash().getFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (FreedesktopTrash::homeTrash().getFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));

    // The prior value is restored. If there was none, the variable stays unset, as it was left
    // above.
    if (previous != nullptr)
        ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

//==============================================================================
TEST_F (PresetLibrary, ImportRefusesWhatIsNotAPresetAndSaysWhy)
{
    // Files to import live outside the preset folder, as a shared file would.
    const auto outside = folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());

    // Each character becomes two bytes, low then high, with no byte-order mark. For this ASCII
    // text that is UTF-16 little-endian, which the reader must not take for UTF-8.
    const auto utf16WithoutMark = [] (const juce::String& text)
    {
        std::string bytes;
        for (const auto c : text)
        {
            bytes.push_back ((char) (c & 0xff));
            bytes.push_back ((char) (c >> 8));
        }
        return bytes;
    };

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // A valid preset, used only as the source text of the UTF-16 case.
    const auto valid = xmlDeclaration + "<KorvanePreset name=\"Imported\"><PARAM id=\"feedback\" value=\"0.5\"/></KorvanePreset>";
    // Each case names the fragment its error message must hold. The NaN and infinite cases expect
    // the offending identifier in the message. The "huge" text is 40000 copies of a 34-character
    // element, about 1.36 million characters.
    const Case cases[] {
        { "not XML", "just some words", "not a well-formed XML document" },
        { "not a preset", (xmlDeclaration + "<Other name=\"x\"/>").toStdString(), "not a template" },
        { "no name", (xmlDeclaration + "<KorvanePreset/>").toStdString(), "no name" },
        { "a NaN value", (xmlDeclaration + "<KorvanePreset name=\"N\"><PARAM id=\"dryWet\" value=\"nan\"/></KorvanePreset>").toStdString(), "dryWet" },
        { "an infinite value", (xmlDeclaration + "<KorvanePreset name=\"I\"><PARAM id=\"feedback\" value=\"-inf\"/></KorvanePreset>").toStdString(), "feedback" },
        { "UTF-16 without its byte-order mark", utf16WithoutMark (valid), "not UTF-8 text" },
        { "broken UTF-8", "<KorvanePreset name=\"\xc3\"/>", "not UTF-8 text" },
        { "deeply nested", nestedPresetText (30000).toStdString(), "levels deep" },
        { "huge", (xmlDeclaration + "<KorvanePreset name=\"Huge\">" + juce::String::repeatedString ("<PARAM id=\"feedback\" value=\"0.5\"/>", 40000) + "</KorvanePreset>").toStdString(), "larger than" },
        { "a name with a line break", (xmlDeclaration + "<KorvanePreset name=\"Two&#10;Lines\"/>").toStdString(), "control characters" },
    };

    auto manager = makeManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case file is named after its case, so the message can be checked for the file name.
        const auto file = outside.getChildFile (juce::String (c.name) + ".xml");
        // replaceWithData writes the bytes unchanged, so the non-UTF-8 cases reach the reader as
        // built.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        const auto imported = manager->importPresetFile (file);
        EXPECT_FALSE (imported.wasSaved());
        EXPECT_TRUE (imported.result.getErrorMessage().contains (c.reason)) << imported.result.getErrorMessage();
        EXPECT_TRUE (imported.result.getErrorMessage().contains (file.getFileName()));
        // No refused file adds a user preset.
        EXPECT_TRUE (manager->getUserPresets().empty());
    }

    EXPECT_FALSE (presetFolder().exists() && presetFolder().getNumberOfChildFiles (juce::File::findFiles) > 0);
    // A file that does not exist is refused as well.
    EXPECT_FALSE (manager->importPresetFile (outside.getChildFile ("missing.xml")).wasSaved());
}

TEST_F (PresetLibrary, ImportCopiesAGoodFileUnderAFreeName)
{
    const auto outside = folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());

    // UTF-16 with its byte-order mark reads as in the folder.
    const auto text = xmlDeclaration + "<KorvanePreset name=\"Shared\"><PARAM id=\"feedback\" value=\"0.61\"/><PARAM id=\"tap3Pan\" value=\"-0.4\"/></KorvanePreset>";
    const auto file = outside.getChildFile ("shared.xml");
    // With both Unicode flags set, replaceWithText writes UTF-16 with a byte-order mark.
    ASSERT_TRUE (file.replaceWithText (text, true, true, nullptr));

    auto manager = makeManager();
    // A user preset named "Shared" exists first, so the import must take the next free name,
    // "Shared (2)", for both the preset and its file.
    ASSERT_TRUE (saveNudged (*manager, "Shared").wasSaved());
    // The current entry before the import, kept to show that importing leaves it as it was.
    const auto current = manager->getCurrentEntry();

    const auto imported = manager->importPresetFile (file);
    ASSERT_TRUE (imported.wasSaved()) << imported.result.getErrorMessage();
    EXPECT_EQ (imported.name, "Shared (2)");
    EXPECT_EQ (imported.file, presetFolder().getChildFile ("Shared (2).xml"));
    EXPECT_TRUE (file.existsAsFile()) << "the source stays";
    EXPECT_EQ (manager->getCurrentPresetName(), "Shared") << "importing loads nothing";
    EXPECT_EQ (manager->getCurrentEntry(), current);

    const PresetValueList expected { { "feedback", 0.61f }, { "tap3Pan", -0.4f } };
    // Only the two entries in the file are kept, in file order, and a fresh manager reads the same
    // from disk.
    EXPECT_EQ (manager->findPreset ("Shared (2)")->values, expected);
    EXPECT_EQ (makeManager()->findPreset ("Shared (2)")->values, expected);
}

TEST_F (PresetLibrary, ExportThenImportGivesTheSameValues)
{
    // Parameters and two tap fields of tap 6 are set before capture, and the round trip must keep
    // all of them.
    setRawParameter (processor, ParamIDs::toneHz, 2345.0f);
    setRawParameter (processor, ParamIDs::filterType, 2.0f);
    processor.setTapRawValue ("tap6TimeMs", 1777.0f);
    processor.setTapRawValue ("tap6Enabled", 1.0f);
    auto manager = makeManager();
    const auto captured = manager->captureCurrentValues();

    const auto target = folder.getChildFile ("elsewhere/My Export.xml");
    EXPECT_TRUE (manager->exportCurrentSettings (target).failed()) << "a missing folder is not created behind the chooser's back";
    // Creating the folder is left to the caller, as it would be to a file chooser.
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());

    // Replaces a file the user agreed to replace, completely.
    writeTextFile (target, juce::String::repeatedString ("old ", 10000));
    // All 40000 characters of the old text must be gone after the export, leaving only the
    // exported preset.
    ASSERT_TRUE (manager->exportCurrentSettings (target).wasOk());
    EXPECT_EQ (fileNamesIn (target.getParentDirectory()), std::vector<juce::String> { "My Export.xml" }) << "no temporary file left";

    const auto imported = manager->importPresetFile (target);
    ASSERT_TRUE (imported.wasSaved()) << imported.result.getErrorMessage();
    // The imported preset takes its name from the file name without the extension.
    EXPECT_EQ (imported.name, "My Export");
    // The imported values equal those captured before the export, entry for entry.
    EXPECT_EQ (manager->findPreset ("My Export")->values, captured);
}
