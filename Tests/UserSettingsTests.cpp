// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetTestSupport.h"
#include "Settings/UserSettings.h"

#include <gtest/gtest.h>

// Found by argument-dependent lookup, so beside UserSettings.
[[maybe_unused]] static void PrintTo (const UserSettings& settings, std::ostream* os)
{
    *os << "{ " << settings.windowSizePercent << " %, checks " << (settings.checkForUpdates ? "on" : "off") << " }";
}

namespace
{

// Points each test at Korvane/Settings.xml inside its own temporary folder, so no test touches the
// real settings file.
class UserSettingsFileTest : public testing::Test
{
protected:
    juce::File settingsPath() const { return folder.getChildFile ("Korvane").getChildFile ("Settings.xml"); }

    // Writes the text as the whole file and reads it back through a fresh UserSettingsFile. The
    // folder's creation is not checked, and a failed write is recorded but the read still runs.
    UserSettings readText (const juce::String& text) const
    {
        settingsPath().getParentDirectory().createDirectory();
        EXPECT_TRUE (settingsPath().replaceWithText (text));
        return UserSettingsFile (settingsPath()).read();
    }

    TemporaryFolder folder;
};

TEST_F (UserSettingsFileTest, EveryChoiceSurvivesAWriteAndARead)
{
    const UserSettingsFile file (settingsPath());

    // Every size on offer is paired with both switch values. The same file is rewritten each time,
    // so each write must fully replace the one before.
    for (const auto percent : UserSettings::windowSizesPercent)
        for (const auto checks : { true, false })
        {
            const UserSettings written { percent, checks };
            ASSERT_TRUE (file.write (written).wasOk());
            EXPECT_EQ (file.read(), written);
        }

    // One small document of its own, nothing left beside it.
    const auto document = juce::parseXML (settingsPath());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "KorvaneSettings");
    // Only Settings.xml remains, so the writes leave no temporary file beside it.
    EXPECT_EQ (fileNamesIn (settingsPath().getParentDirectory()), std::vector<juce::String> { "Settings.xml" });
}

TEST_F (UserSettingsFileTest, WhatCannotBeReadGivesTheDefaultOfEachValue)
{
    struct Case
    {
        const char* what;
        const char* text;
        UserSettings expected;
    };

    // Each value falls back to its default on its own. An unreadable size with a readable switch
    // gives { 100, false }, so the default size is 100. "maybe" keeps the default switch, which is
    // on. Sizes must be plain digits naming a size on offer, surrounding spaces are ignored, and
    // "0" reads as off. The root must be KorvaneSettings.
    const Case cases[] {
        { "empty file", "", {} },
        { "not XML", "window size: 150", {} },
        { "cut off", R"(<KorvaneSettings windowSizePercent="150")", {} },
        { "a preset, not settings", R"(<KorvanePreset windowSizePercent="150" checkForUpdates="false"/>)", {} },
        { "no values", "<KorvaneSettings/>", {} },
        { "size not a number", R"(<KorvaneSettings windowSizePercent="big" checkForUpdates="false"/>)", { 100, false } },
        { "size with a fraction", R"(<KorvaneSettings windowSizePercent="150.5"/>)", {} },
        { "size with an exponent", R"(<KorvaneSettings windowSizePercent="1e2"/>)", {} },
        { "size with a sign", R"(<KorvaneSettings windowSizePercent="-150"/>)", {} },
        { "size not on offer", R"(<KorvaneSettings windowSizePercent="137"/>)", {} },
        { "size far too large", R"(<KorvaneSettings windowSizePercent="99999999999999999999"/>)", {} },
        { "switch not a switch", R"(<KorvaneSettings windowSizePercent="175" checkForUpdates="maybe"/>)", { 175, true } },
        { "spaces around values", R"(<KorvaneSettings windowSizePercent=" 125 " checkForUpdates=" false "/>)", { 125, false } },
        { "switch as a digit", R"(<KorvaneSettings checkForUpdates="0"/>)", { 100, false } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readText (c.text), c.expected) << c.what;
}

TEST_F (UserSettingsFileTest, AFileThatIsNotReadableTextGivesTheDefaults)
{
    const UserSettingsFile file (settingsPath());
    EXPECT_EQ (file.read(), UserSettings()) << "missing";

    // Bytes that are not UTF-8 inside an otherwise good document.
    settingsPath().getParentDirectory().createDirectory();
    // A lone lead byte with no continuation makes the text invalid UTF-8. Passing sizeof minus 1
    // leaves out the terminating zero.
    const char broken[] = "<KorvaneSettings windowSizePercent=\"150\" x=\"\xc3\"/>";
    ASSERT_TRUE (settingsPath().replaceWithData (broken, sizeof (broken) - 1));
    EXPECT_EQ (file.read(), UserSettings()) << "not UTF-8";

    // Far larger than any settings file of ours.
    ASSERT_TRUE (settingsPath().replaceWithText (R"(<KorvaneSettings windowSizePercent="150">)" + juce::String::repeatedString ("<x/>", 40000)
                                                 + "</KorvaneSettings>"));
    EXPECT_EQ (file.read(), UserSettings()) << "too large";

    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE (settingsPath().deleteFile());
    ASSERT_TRUE (settingsPath().createDirectory().wasOk());
    EXPECT_EQ (file.read(), UserSettings()) << "a folder";
}

TEST_F (UserSettingsFileTest, AFolderThatCannotBeCreatedFailsTheWriteAndKeepsTheDefaults)
{
    // A file where the settings' folder should be: nobody, not even root, can create it.
    const auto blocker = folder.getChildFile ("Korvane");
    // A regular file at the settings folder's path makes the folder impossible to create.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    const UserSettingsFile file (settingsPath());
    EXPECT_TRUE (file.write ({ 150, false }).failed());
    EXPECT_EQ (file.read(), UserSettings());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST_F (UserSettingsFileTest, AWriteThatCannotReplaceTheTargetLeavesItAndNoTemporaryFile)
{
    // A folder with something in it where the file should be: it cannot be replaced.
    ASSERT_TRUE (settingsPath().getChildFile ("keep").create().wasOk());

    // The target is a folder that is not empty, so the write cannot replace it. The write must
    // fail, keep the folder's contents and leave nothing beside it.
    EXPECT_TRUE (UserSettingsFile (settingsPath()).write ({ 75, false }).failed());
    EXPECT_TRUE (settingsPath().getChildFile ("keep").existsAsFile());
    EXPECT_EQ (fileNamesIn (settingsPath().getParentDirectory()), std::vector<juce::String> { "Settings.xml" });
}

TEST_F (UserSettingsFileTest, NoFileMeansDefaultsAndNothingWritten)
{
    // A default-constructed juce::File means no location. The write reports success without
    // writing, and the read gives the defaults.
    const UserSettingsFile nowhere { juce::File() };
    EXPECT_TRUE (nowhere.write ({ 200, false }).wasOk());
    EXPECT_EQ (nowhere.read(), UserSettings());
}

TEST (UserSettingsDefaultFileTest, LivesBesideTheUserPresetsFolder)
{
    // The settings file shares its parent folder with the user presets folder.
    EXPECT_EQ (UserSettingsFile::defaultFile().getParentDirectory(), UserPresetFolder::defaultDirectory().getParentDirectory());
    EXPECT_EQ (UserSettingsFile::defaultFile().getFileName(), "Settings.xml");
}
} // namespace
