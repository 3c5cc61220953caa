// SPDX-License-Identifier: AGPL-3.0-or-later
// The preset bar used with real clicks and keys: saving under a typed name,
// and renaming through the preset list's context menu.

#include "EndToEnd/StandaloneFixture.h"

using namespace EndToEnd;

namespace
{
// The user preset folder of the Standalone's own home folder.
juce::File presetFolderOf (const StandaloneSession& session)
{
    return session.getSettingsFile().getParentDirectory().getChildFile ("Korvane").getChildFile ("Presets");
}

juce::String storedName (const juce::File& presetFile)
{
    const auto preset = UserPresetFolder::readPresetFile (presetFile);
    return preset.has_value() ? preset->name : juce::String();
}
} // namespace

TEST_F (StandaloneEndToEnd, ClickingSaveTypingANameAndPressingReturnSavesUnderThatName)
{
    // Settings that are no preset's, so Save shows.
    startFrom ([] (KorvaneAudioProcessor& processor) { setRaw (processor, ParamIDs::feedback, 1.07f); });
    ASSERT_TRUE (editor->getSaveButton().isVisible());

    saveThroughTheWindow ("Night Bus Dub");

    EXPECT_EQ (fileNamesIn (presetFolderOf (*session)), std::vector<juce::String> { "Night Bus Dub.xml" });
    EXPECT_EQ (storedName (presetFolderOf (*session).getChildFile ("Night Bus Dub.xml")), "Night Bus Dub");
    closeAndReadState();
}

TEST_F (StandaloneEndToEnd, RightClickOnTheListRenamesTheUserPresetShown)
{
    startFrom ([] (KorvaneAudioProcessor& processor) { setRaw (processor, ParamIDs::feedback, 1.07f); });

    // Saved first through the window, so the preset is the one shown.
    saveThroughTheWindow ("First Name");
    ASSERT_TRUE (presetFolderOf (*session).getChildFile ("First Name.xml").existsAsFile());

    // The menu's first entry is Rename; its dialog proposes the name, selected.
    // The menu and the dialog are windows of their own: they get time to show.
    session->click (centreOf (editor->getPresetCombo()), Button::right);
    session->settle (1000);
    session->pressKeys ({ "Down", "Return" });
    session->settle (1000);
    session->typeText ("Second Name");
    session->pressKeys ({ "Return" });
    session->settle();

    EXPECT_EQ (fileNamesIn (presetFolderOf (*session)), std::vector<juce::String> { "Second Name.xml" });
    EXPECT_EQ (storedName (presetFolderOf (*session).getChildFile ("Second Name.xml")), "Second Name");
    closeAndReadState();
}
