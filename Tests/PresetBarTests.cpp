// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"
#include "Style/KorvaneColours.h"
#include "UiTestSupport.h"

#include "MessageLoop.h"

#include <set>

namespace
{
using Editor = KorvaneAudioProcessorEditor;

// The factory presets in menu order; an entry's item ID in the list is its index plus one.
const auto& factoryPresets() { return PresetManager::getFactoryPresets(); }
int numFactoryPresets() { return (int) factoryPresets().size(); }
juce::String firstFactoryName() { return factoryPresets().front().name; }
juce::String lastFactoryName() { return factoryPresets().back().name; }

// The window on a processor whose user presets live in a temporary folder.
class PresetBarTest : public testing::Test
{
protected:
    // Builds a fresh window over the same processor, with user presets read from the temporary
    // folder, so the window must recognise whatever the processor holds when it opens.
    void openEditor() { editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root)); }
    // Destroying the window leaves the processor and the folder as they were, which lets one test
    // run several cases on the same state.
    void closeEditor() { editor.reset(); }

    // Saves user presets before the window opens, as an earlier session would have.
    void saveUserPresets (std::initializer_list<juce::String> names)
    {
        // A manager of its own on the same processor and folder, used before any window exists.
        PresetManager manager (processor, presets.root);
        for (const auto& name : names)
        {
            // Feedback is set to 0.1 plus 0.01 per preset already saved (0.1 for the first, 0.11
            // for the second), so presets saved together hold different values.
            UiTest::setRawParameter (processor, ParamIDs::feedback, 0.1f + 0.01f * (float) manager.getUserPresets().size());
            ASSERT_TRUE (manager.saveUserPreset (name).wasSaved()) << name;
        }
    }

    // Loads by name through a throwaway manager, so the window must find out which preset is
    // current from the processor's settings alone.
    void loadWithoutWindow (const juce::String& name) { ASSERT_TRUE (PresetManager (processor, presets.root).loadPreset (name)) << name; }

    juce::ComboBox& combo() { return editor->getPresetCombo(); }

    // Section headings and items of the combo box, in menu order; headings as "# name".
    std::vector<std::pair<juce::String, int>> menuEntries()
    {
        // Walks the combo's root menu in order and pairs each entry's text with its item ID;
        // headings get a "# " prefix so they can be told from items with the same text.
        std::vector<std::pair<juce::String, int>> entries;
        for (juce::PopupMenu::MenuItemIterator it (*combo().getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            entries.emplace_back (item.isSectionHeader ? "# " + item.text : item.text, item.itemID);
        }
        return entries;
    }

    std::vector<juce::String> headings()
    {
        std::vector<juce::String> result;
        // Keeps only the headings, with the "# " prefix cut off.
        for (const auto& [text, id] : menuEntries())
            if (text.startsWith ("# "))
                result.push_back (text.substring (2));
        return result;
    }

    juce::AlertWindow& openSaveDialog()
    {
        // Opens the name dialog and returns the one the editor now reports.
        editor->showSaveNameDialog();
        auto* dialog = editor->getSaveDialog();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    // Dismisses the dialog as its button would and lets the window react.
    void pressDialogButton (const juce::String& buttonName)
    {
        // The click closes the dialog through the message loop, not at once. The wait lasts until
        // the editor no longer reports a dialog, so later checks see the result of the save or
        // cancel.
        auto* button = editor->getSaveDialog()->getButton (buttonName);
        ASSERT_NE (button, nullptr) << buttonName;
        button->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    }

    void saveThroughDialog (const juce::String& typedName)
    {
        // Overwrites the proposed name with the given text before pressing Save, so the text
        // reaches the editor exactly as typed, spaces included.
        auto& dialog = openSaveDialog();
        dialog.getTextEditor ("name")->setText (typedName);
        pressDialogButton ("Save");
    }

    // Names of files in the temporary preset folder, as fileNamesIn reports them; the tests
    // compare whole lists, so a stray file there would fail them.
    std::vector<juce::String> presetFiles() { return fileNamesIn (presets.root); }

    // A user preset file holding one feedback value, as a copied or hand-made file would.
    void writeUserFile (const juce::String& fileName, const juce::String& name, float feedback)
    {
        // The file name and the name attribute are set separately. A test can thus make two files
        // with the same name, or a user preset named like a factory one, which saving through the
        // manager does not produce.
        writeTextFile (presets.getChildFile (fileName), "<KorvanePreset name=\"" + name + "\"><PARAM id=\"feedback\" value=\""
                                                           + juce::String (feedback) + "\"/></KorvanePreset>");
    }

    void putOnScreen()
    {
        // Gives the window a peer of its own on the desktop, which keyboard focus and events sent
        // through a peer need; the tests that call this skip when the window does not show.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    PresetBarMenu& presetMenu() { return editor->getPresetBarMenu(); }

    // A click in the middle of a component of a window on screen, through its
    // peer as the framework delivers the system's events.
    static void clickOn (juce::Component& target, juce::ModifierKeys buttons)
    {
        // Only a component in a window on the desktop has a peer; the press and release go to that
        // peer as the system's events would.
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        // handleMouseEvent takes positions relative to the peer's top component, so the target's
        // centre is converted from the target's own coordinates into that component's.
        const auto centre = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::getMillisecondCounter();
        // A press with the given buttons at the counter's current time, then a release with no
        // buttons one millisecond later at the same spot; together they make one click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, buttons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now + 1);
    }

    void pressButtonOf (juce::AlertWindow* window, const juce::String& buttonName)
    {
        // The window and the button are both checked before the click, so a dialog that failed to
        // appear fails the test here instead of being dereferenced.
        ASSERT_NE (window, nullptr);
        auto* button = window->getButton (buttonName);
        ASSERT_NE (button, nullptr) << buttonName;
        button->triggerClick();
    }

    // Members are destroyed in reverse order: the editor goes before the processor it shows, and
    // the temporary folder goes last.
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

//==============================================================================
TEST_F (PresetBarTest, FactoryItemsAloneWithoutUserPresets)
{
    // With no user files, the menu holds the Factory heading and one item per factory preset, and
    // item IDs count from 1 in list order.
    openEditor();

    const auto entries = menuEntries();
    // One entry per factory preset plus a single heading: no User heading is added while there are
    // no user presets.
    ASSERT_EQ ((int) entries.size(), numFactoryPresets() + 1);
    EXPECT_EQ (entries.front().first, "# Factory");

    for (int i = 0; i < numFactoryPresets(); ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].first, factoryPresets()[(size_t) i].name);
        // The preset at index i has ID i + 1; for example, the third factory preset, at index 2,
        // has ID 3.
        EXPECT_EQ (entries[(size_t) i + 1].second, i + 1);
    }

    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
    EXPECT_EQ (combo().getComponentID(), "presetCombo");
    EXPECT_EQ (combo().getTooltip(), "Load a factory or saved template.");
}

TEST_F (PresetBarTest, UserItemsFollowUnderTheirHeadingWithIdsAfterTheFactoryOnes)
{
    // Two user presets saved before the window opens, as an earlier session would have saved them.
    saveUserPresets ({ "Alpha Dub", "Beta Dub" });
    openEditor();

    const auto entries = menuEntries();
    // The User heading's index in menuEntries comes after the Factory heading at 0 and the factory
    // items. With three factory presets it would be 4; the heading and the two user items after it
    // give the extra three entries.
    const auto userHeading = (size_t) numFactoryPresets() + 1;
    ASSERT_EQ (entries.size(), userHeading + 3);
    EXPECT_EQ (entries[userHeading].first, "# User");

    const auto& userPresets = editor->getPresetManager().getUserPresets();
    ASSERT_EQ (userPresets.size(), 2u);
    for (size_t j = 0; j < userPresets.size(); ++j)
    {
        EXPECT_EQ (entries[userHeading + 1 + j].first, userPresets[j].name);
        // User IDs continue after the factory ones: with N factory presets, the user items get N +
        // 1 and N + 2, in the manager's order.
        EXPECT_EQ (entries[userHeading + 1 + j].second, numFactoryPresets() + 1 + (int) j);
    }

    EXPECT_EQ (headings(), (std::vector<juce::String> { "Factory", "User" }));
}

TEST_F (PresetBarTest, UserPresetNamedLikeAFactoryPresetLeavesTheFactoryOneSelectedByName)
{
    // Written straight into the folder: the manager itself never saves under a taken name.
    const auto factoryName = factoryPresets()[3].name;
    // The clashing file carries factory preset 3's name with factory preset 7's values.
    ASSERT_TRUE (UserPresetFolder::createPresetDocument ({ factoryName, factoryPresets()[7].values })->writeTo (presets.getChildFile ("clash.xml")));

    // Loading by that name takes the factory preset's values.
    loadWithoutWindow (factoryName);
    openEditor();

    EXPECT_EQ (combo().getText(), factoryName);
    // The factory entry keeps the selection, since ID 4 is index 3 plus one; the clashing user
    // entry sits last with ID N + 1.
    EXPECT_EQ (combo().getSelectedId(), 4);
    EXPECT_EQ (combo().getItemId (combo().getNumItems() - 1), numFactoryPresets() + 1);
    EXPECT_EQ (combo().getItemText (combo().getNumItems() - 1), factoryName);
}

//==============================================================================
TEST_F (PresetBarTest, WindowRecognisesTheLoadedPreset)
{
    // Three starting points for the same check of what the window shows on opening. The processor
    // and folder carry over from case to case, so each case loads afresh before opening.
    struct Case
    {
        const char* name;
        bool withUserPreset;
        bool editAfterLoading;
    };
    const Case cases[] { { "factory preset", false, false }, { "user preset", true, false }, { "edited factory preset", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.withUserPreset)
        {
            saveUserPresets ({ "Recognise Me" });
            loadWithoutWindow ("Recognise Me");
        }
        else
        {
            loadWithoutWindow (factoryPresets()[10].name);
        }

        if (c.editAfterLoading)
            UiTest::setRawParameter (processor, ParamIDs::drive, 0.93f);

        openEditor();
        // An edited preset shows an empty name, with selected ID 0 and Save visible; a loaded
        // preset shows its name with Save hidden.
        const auto expectedName = c.editAfterLoading ? juce::String() : (c.withUserPreset ? juce::String ("Recognise Me") : factoryPresets()[10].name);
        EXPECT_EQ (combo().getText(), expectedName);
        EXPECT_EQ (editor->getSaveButton().isVisible(), c.editAfterLoading);
        EXPECT_EQ (combo().getSelectedId() == 0, c.editAfterLoading);
        closeEditor();
    }
}

TEST_F (PresetBarTest, SaveButtonFollowsTheSettingsWithinAPoll)
{
    loadWithoutWindow (factoryPresets()[5].name);
    // The window notices a change of settings on a later poll, not during the call that made it,
    // so changes of visibility are awaited in the message loop.
    openEditor();

    auto& save = editor->getSaveButton();
    EXPECT_FALSE (save.isVisible());
    EXPECT_EQ (save.getButtonText(), "Save");
    EXPECT_EQ (save.getName(), "Save");
    EXPECT_EQ (save.getTooltip(), "Save the current settings as a new template.");

    UiTest::setRawParameter (processor, ParamIDs::toneHz, 7000.0f);
    // Changing the tone moves the settings away from preset 5; Save shows after a poll while the
    // list keeps the name.
    EXPECT_TRUE (runMessageLoopUntil ([&save] { return save.isVisible(); }));
    EXPECT_EQ (combo().getText(), factoryPresets()[5].name) << "the list keeps the loaded preset's name";

    // Back to the preset's value: nothing differs any more.
    loadWithoutWindow (factoryPresets()[5].name);
    // Reloading the same preset puts every value back, so the next poll hides Save again.
    EXPECT_TRUE (runMessageLoopUntil ([&save] { return ! save.isVisible(); }));
}

TEST_F (PresetBarTest, ChoosingFromTheListLoadsThePreset)
{
    openEditor();
    const auto& target = factoryPresets()[12];

    // A synchronous notification makes the combo's change handler run inside this call, so the
    // preset is loaded before the checks below; ID 13 is factory index 12.
    combo().setSelectedId (13, juce::sendNotificationSync);

    EXPECT_EQ (editor->getPresetManager().getCurrentPresetName(), target.name);
    EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::feedback), valueIn (target.values, "feedback"));
    // Save hides only after a poll has seen the loaded values.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! editor->getSaveButton().isVisible(); }));
}

//==============================================================================
struct StepCase
{
    const char* name;
    bool withUserPresets;
    // "first" and "last" are the ends of the whole ring: "last" is the last user preset when there
    // are any, otherwise the last factory preset.
    const char* start; // "first", "last", "lastFactory" or "none"
    // How far stepPreset moves: 1 is forward, -1 is back.
    int delta;
    const char* expected; // "firstFactory", "lastFactory", "firstUser", "lastUser"
};

// Runs the fixture once for each StepCase listed below.
class PresetStepTest : public PresetBarTest, public testing::WithParamInterface<StepCase>
{
};

TEST_P (PresetStepTest, StepsThroughOneRing)
{
    const auto& c = GetParam();
    if (c.withUserPresets)
        saveUserPresets ({ "Ring One", "Ring Two" });

    // Resolves a case's symbolic names to preset names, reading user presets through a fresh
    // manager on each call so the result matches the folder. "none" and any unknown word give an
    // empty name, which is what the list shows when no preset is current.
    const auto name = [this, &c] (const juce::String& which) -> juce::String
    {
        const auto users = PresetManager (processor, presets.root).getUserPresets();
        if (which == "firstFactory" || which == "first")
            return firstFactoryName();
        if (which == "lastFactory")
            return lastFactoryName();
        if (which == "firstUser")
            return users.front().name;
        // "last" means the last user preset only when the case has user presets; otherwise it
        // falls through to the last factory preset.
        if (which == "lastUser" || (which == "last" && c.withUserPresets))
            return users.back().name;
        if (which == "last")
            return lastFactoryName();
        return {};
    };

    const juce::String start (c.start);
    if (start == "none")
        UiTest::setRawParameter (processor, ParamIDs::drive, 0.987f);
    else
        loadWithoutWindow (name (start));

    openEditor();
    // Confirms that the starting preset was recognised, so a failure below concerns the step
    // itself.
    ASSERT_EQ (combo().getText(), name (start));

    // Steps through the factory entries and then the user entries as one ring, wrapping at both
    // ends. With no current preset, forward goes to the first entry and back goes to the last.
    editor->stepPreset (c.delta);

    const auto expected = name (c.expected);
    EXPECT_EQ (editor->getPresetManager().getCurrentPresetName(), expected);
    EXPECT_EQ (combo().getText(), expected);
    // A preset reached by stepping is loaded whole, so nothing differs from it afterwards.
    EXPECT_FALSE (editor->getPresetManager().isDirty());
}

// The last argument names each instance after its case's name field, which is why those names use
// only letters.
INSTANTIATE_TEST_SUITE_P (Cases, PresetStepTest,
                          testing::Values (StepCase { "forwardFromLastFactoryWraps", false, "lastFactory", 1, "firstFactory" },
                                           StepCase { "backFromFirstWrapsToLastFactory", false, "first", -1, "lastFactory" },
                                           StepCase { "forwardFromLastFactoryGoesToUser", true, "lastFactory", 1, "firstUser" },
                                           StepCase { "forwardFromLastUserWraps", true, "last", 1, "firstFactory" },
                                           StepCase { "backFromFirstWrapsToLastUser", true, "first", -1, "lastUser" },
                                           StepCase { "backFromFirstUser", true, "firstUser", -1, "lastFactory" },
                                           StepCase { "forwardWithoutCurrent", true, "none", 1, "firstFactory" },
                                           StepCase { "backWithoutCurrent", true, "none", -1, "lastUser" }),
                          [] (const testing::TestParamInfo<StepCase>& info) { return std::string (info.param.name); });

TEST_F (PresetBarTest, ArrowButtonsStepAndLookTheirPart)
{
    loadWithoutWindow (factoryPresets()[20].name);
    // Starts at factory index 20: next goes to 21, then two steps back reach 19, so the list must
    // hold at least 22 factory presets.
    openEditor();

    auto& next = editor->getNextPresetButton();
    auto& previous = editor->getPrevPresetButton();
    EXPECT_EQ (next.getName(), "NextPreset");
    EXPECT_EQ (previous.getName(), "PrevPreset");
    EXPECT_EQ (next.getTooltip(), "Next preset.");
    EXPECT_EQ (previous.getTooltip(), "Previous preset.");

    // triggerClick delivers the click through the message loop, so the list's text is awaited
    // rather than read at once.
    next.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return combo().getText() == factoryPresets()[21].name; }));
    previous.triggerClick();
    previous.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return combo().getText() == factoryPresets()[19].name; }));

    // Triangles in the warm accent, pointing left and right within their 24 x 24 boxes.
    const auto left = UiTest::paintToImage (previous);
    const auto right = UiTest::paintToImage (next);
    // At the vertical centre, x = 20 lies near the right edge, where a left-pointing triangle is
    // widest, while the corner (3, 3) stays outside it and transparent. The right arrow is checked
    // the same way, mirrored.
    EXPECT_TRUE (UiTest::coloursNearlyEqual (left.getPixelAt (20, 12), KorvaneColours::accentWarm));
    EXPECT_EQ (left.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_TRUE (UiTest::coloursNearlyEqual (right.getPixelAt (3, 12), KorvaneColours::accentWarm));
    EXPECT_EQ (right.getPixelAt (20, 3).getAlpha(), 0);
}

//==============================================================================
TEST_F (PresetBarTest, SaveDialogAsksForAName)
{
    // The dialog proposes "My Template", binds Save to Return and Cancel to Escape, and is modal;
    // its description joins the title and the message.
    openEditor();
    auto& dialog = openSaveDialog();

    EXPECT_EQ (dialog.getName(), "Save Template");
    EXPECT_EQ (dialog.getDescription(), "Save Template. Name this template:");
    ASSERT_NE (dialog.getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "My Template");
    ASSERT_EQ (dialog.getNumButtons(), 2);
    EXPECT_EQ (dialog.getButton (0)->getName(), "Save");
    EXPECT_EQ (dialog.getButton (1)->getName(), "Cancel");
    EXPECT_TRUE (dialog.getButton (0)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (dialog.getButton (1)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dialog.isCurrentlyModal());
}

TEST_F (PresetBarTest, SavingTrimsTheNameListsAndSelectsIt)
{
    // Loading preset 2 and then setting feedback to 1.05 leaves edited settings, so Save shows
    // before the dialog is used.
    loadWithoutWindow (factoryPresets()[2].name);
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();
    ASSERT_TRUE (editor->getSaveButton().isVisible());

    // The leading spaces and the trailing tab are trimmed, so both the file and the listed name
    // are "Night Bus Echo".
    saveThroughDialog ("  Night Bus Echo \t");

    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Night Bus Echo.xml" });
    EXPECT_EQ (combo().getText(), "Night Bus Echo");
    // As the only user preset, it gets the first ID after the factory ones, N + 1, and becomes
    // current, so Save hides.
    EXPECT_EQ (combo().getSelectedId(), numFactoryPresets() + 1);
    EXPECT_EQ (headings(), (std::vector<juce::String> { "Factory", "User" }));
    EXPECT_FALSE (editor->getSaveButton().isVisible());
}

TEST_F (PresetBarTest, ReturnSavesAndEscapeCancels)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    openSaveDialog().getTextEditor ("name")->setText ("Escaped");
    // Sent through the Component interface, the key reaches the dialog's own key handling as a
    // real key press would; Escape closes the dialog without saving.
    static_cast<juce::Component*> (editor->getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    EXPECT_TRUE (presetFiles().empty());

    openSaveDialog().getTextEditor ("name")->setText ("Returned");
    // Return acts as Save, so a file is written under the typed name.
    static_cast<juce::Component*> (editor->getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Returned.xml" });
}

TEST_F (PresetBarTest, EmptyBlankOrCancelledNamesSaveNothing)
{
    // A feedback of 1.05 makes the settings differ from every preset, so Save stays offered
    // throughout.
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    // Three inputs: an empty name, a name of spaces and a tab that trims to empty, and a good name
    // followed by Cancel. None may write a file, add a User heading or show a failure message.
    for (const auto& [typed, button] : { std::pair<juce::String, juce::String> { "", "Save" }, { "   \t ", "Save" }, { "Fine Name", "Cancel" } })
    {
        SCOPED_TRACE (("'" + typed + "' then " + button).toStdString());
        openSaveDialog().getTextEditor ("name")->setText (typed);
        pressDialogButton (button);

        EXPECT_TRUE (presetFiles().empty());
        EXPECT_TRUE (headings() == std::vector<juce::String> { "Factory" });
        EXPECT_TRUE (editor->getSaveButton().isVisible());
        EXPECT_EQ (editor->getSaveFailedMessage(), nullptr);
    }
}

TEST_F (PresetBarTest, FailedSaveSaysWhyAndListsNothing)
{
    // A preset folder whose parent is a file cannot be created, whoever runs the test.
    const auto blocker = presets.getChildFile ("a-file");
    // A regular file stands where a folder is needed, so creating a folder under it fails whatever
    // the permissions.
    writeTextFile (blocker, "not a folder");
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    // Built by hand rather than by openEditor, so that its presets folder lies under the blocking
    // file.
    editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (blocker.getChildFile ("Presets")));

    // What the manager reports for this folder.
    const auto expected = PresetManager (processor, blocker.getChildFile ("Presets")).saveUserPreset ("Lost Dub");
    // The same save through a separate manager gives the exact error text the window is expected
    // to quote.
    ASSERT_FALSE (expected.wasSaved());

    saveThroughDialog ("Lost Dub");

    auto* message = editor->getSaveFailedMessage();
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getDescription().contains ("could not be saved")) << message->getDescription();
    // The failure message includes the manager's error text, so the user learns the cause; the
    // message is modal and has one button.
    EXPECT_TRUE (message->getDescription().contains (expected.result.getErrorMessage())) << message->getDescription();
    EXPECT_EQ (message->getNumButtons(), 1);
    EXPECT_TRUE (message->isCurrentlyModal());

    EXPECT_TRUE (editor->getSaveButton().isVisible());
    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
    // No preset became current, so the list shows no name and Save stays visible.
    EXPECT_TRUE (combo().getText().isEmpty());

    // Dismissed, it goes away.
    message->getButton (0)->triggerClick();
    // The message's single button dismisses it through the message loop.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveFailedMessage() == nullptr; }));
}

TEST_F (PresetBarTest, ClosingTheWindowWithTheDialogOpenSavesNothing)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    openSaveDialog().getTextEditor ("name")->setText ("Never Saved");
    // Closing the window while its dialog is open; the loop then runs any pending callbacks, and
    // none of them may save the typed name.
    closeEditor();
    runMessageLoopFor (100);

    EXPECT_TRUE (presetFiles().empty());

    // A later window knows nothing of it.
    openEditor();
    // A new window starts with no dialog and no User heading.
    EXPECT_EQ (editor->getSaveDialog(), nullptr);
    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
}

TEST_F (PresetBarTest, ASecondDialogReplacesTheFirst)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    // The second call replaces the first dialog, whose dismissal arrives later through the message
    // loop.
    openSaveDialog();
    auto& second = openSaveDialog();
    second.getTextEditor ("name")->setText ("Second");

    // The first dialog's late dismissal must not close the second.
    runMessageLoopFor (50);
    // After that late dismissal has run, the editor still reports the second dialog, and its Save
    // writes only "Second.xml".
    ASSERT_EQ (editor->getSaveDialog(), &second);

    pressDialogButton ("Save");
    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Second.xml" });
}
//==============================================================================
// Copies of a preset, and a user preset named like a factory one, are entries
// like any other.
TEST_F (PresetBarTest, ArrowsReachEveryEntryOncePerCycleWhateverTheNames)
{
    // Two files named "Dup", one "Zed", and one "Default", which shares a factory preset's name;
    // the rename test refuses "Default" as a factory template's name.
    writeUserFile ("dup-a.xml", "Dup", 0.11f);
    writeUserFile ("zed.xml", "Zed", 0.22f);
    writeUserFile ("dup-b.xml", "Dup", 0.33f);
    writeUserFile ("default.xml", "Default", 0.44f);
    loadWithoutWindow (firstFactoryName());
    openEditor();

    const auto numItems = combo().getNumItems();
    // Each file is an entry of its own: four user items follow the factory ones.
    ASSERT_EQ (numItems, numFactoryPresets() + 4);

    for (const auto delta : { 1, -1 })
    {
        SCOPED_TRACE (delta);
        std::set<int> reached;
        // Presses numItems times from ID 1; reaching numItems distinct IDs proves that no entry,
        // not even one of the two "Dup" entries or the user "Default", was skipped or visited
        // twice.
        for (int press = 0; press < numItems; ++press)
        {
            editor->stepPreset (delta);
            reached.insert (combo().getSelectedId());
            EXPECT_FALSE (editor->getPresetManager().isDirty());
        }
        EXPECT_EQ ((int) reached.size(), numItems);
        // The reverse pass also starts from ID 1, where the forward pass ended.
        EXPECT_EQ (combo().getSelectedId(), 1) << "a whole cycle ends where it began";
    }
}

TEST_F (PresetBarTest, ChoosingAnEntryLoadsThatEntryEvenWhenItsNameIsTaken)
{
    writeUserFile ("dup-a.xml", "Dup", 0.11f);
    writeUserFile ("dup-b.xml", "Dup", 0.33f);
    writeUserFile ("default.xml", "Default", 0.44f);
    openEditor();

    const auto& manager = editor->getPresetManager();
    // The three user items have IDs N + 1 to N + 3; getEntry takes the zero-based index, which is
    // the ID minus one.
    for (int id = numFactoryPresets() + 1; id <= numFactoryPresets() + 3; ++id)
    {
        SCOPED_TRACE (id);
        combo().setSelectedId (id, juce::sendNotificationSync);
        const auto& preset = manager.getEntry ((size_t) id - 1);
        // The feedback must be that entry's own value (0.11, 0.33 or 0.44), not that of another
        // entry with the same name.
        EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::feedback), valueIn (preset.values, ParamIDs::feedback));

        // The polls keep that entry shown, not the first of its name.
        runMessageLoopFor (400);
        // After 400 ms of polls, the chosen ID must still be selected rather than the first entry
        // with the same name.
        EXPECT_EQ (combo().getSelectedId(), id);
    }
}

TEST_F (PresetBarTest, SaveDialogOpensWithItsNameSelectedForTyping)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();
    putOnScreen();
    // Focus and key delivery need a real display; without one the window never shows and the test
    // is skipped.
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    auto* field = openSaveDialog().getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    // Focus arrives asynchronously, once the dialog's window is on screen.
    EXPECT_TRUE (runMessageLoopUntil ([field] { return field->hasKeyboardFocus (false); }));
    runMessageLoopFor (300); // the dialog's window settles on screen
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    // The whole proposed name is highlighted, from 0 to its length, so typing replaces it.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));

    // What is typed replaces the proposal: keys as the system delivers them to the dialog.
    auto* dialogPeer = editor->getSaveDialog()->getPeer();
    ASSERT_NE (dialogPeer, nullptr);
    for (const auto c : juce::String ("Typed Name"))
        dialogPeer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    runMessageLoopFor (300);
    // The typed text replaced the highlighted proposal rather than being added to it.
    EXPECT_EQ (field->getText(), "Typed Name");
    pressDialogButton ("Save");
    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Typed Name.xml" });
}

//==============================================================================
TEST_F (PresetBarTest, ContextMenuOffersRenameAndDeleteForUserPresetsOnly)
{
    // One user preset, saved once for all three cases.
    saveUserPresets ({ "Mine" });

    struct Case
    {
        const char* name;
        juce::String loaded; // empty: no current preset
        bool userEntriesEnabled;
    };
    const Case cases[] { { "factory preset", firstFactoryName(), false }, { "user preset", "Mine", true }, { "no preset", {}, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.loaded.isNotEmpty())
            loadWithoutWindow (c.loaded);
        else
            UiTest::setRawParameter (processor, ParamIDs::drive, 0.987f);
        openEditor();

        std::vector<std::pair<juce::String, bool>> items;
        // The menu is built directly, without being shown, and read item by item; separators are
        // left out of the comparison.
        const auto menu = presetMenu().createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.emplace_back (it.getItem().text, it.getItem().isEnabled);

        // Rename and Delete are enabled only while a user preset is current; Import and Export are
        // always enabled.
        const std::vector<std::pair<juce::String, bool>> expected {
            { juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), c.userEntriesEnabled },
            { juce::String::fromUTF8 ("Delete\xe2\x80\xa6"), c.userEntriesEnabled },
            { juce::String::fromUTF8 ("Import preset file\xe2\x80\xa6"), true },
            { juce::String::fromUTF8 ("Export current settings\xe2\x80\xa6"), true },
        };
        EXPECT_EQ (items, expected);

        // Chosen anyway (a stale menu), rename and delete do nothing to a factory preset.
        presetMenu().itemChosen (PresetBarMenu::renameItem);
        // Choosing rename or delete opens a dialog only when a user preset is current.
        presetMenu().itemChosen (PresetBarMenu::deleteItem);
        EXPECT_EQ (presetMenu().getRenameDialog() != nullptr, c.userEntriesEnabled);
        EXPECT_EQ (presetMenu().getDeleteConfirmation() != nullptr, c.userEntriesEnabled);
        closeEditor();
    }
}

namespace
{
// The texts of the items of the menus on show, read as assistive technology reads them.
void collectItemTexts (juce::Component& component, std::vector<juce::String>& texts)
{
    // Menu items are found by their accessibility role, and their titles are what a screen reader
    // would read.
    if (auto* handler = component.getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
        texts.push_back (handler->getTitle());

    // Recurses through all children, because menu items sit below the menu's own window.
    for (auto* child : component.getChildren())
        collectItemTexts (*child, texts);
}

std::vector<juce::String> itemsOfMenuOnShow()
{
    std::vector<juce::String> texts;
    auto& desktop = juce::Desktop::getInstance();
    // Popup menus appear as top-level windows of their own, not inside the editor, so every
    // component on the desktop is searched.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        collectItemTexts (*desktop.getComponent (i), texts);
    return texts;
}
} // namespace

TEST_F (PresetBarTest, RightClickShiftF10AndTheMenuKeyOpenTheMenu)
{
    openEditor();
    putOnScreen();
    auto* peer = editor->getPeer();
    // Mouse and key events need a peer and a window on screen; without a display the test is
    // skipped.
    if (peer == nullptr || ! editor->isShowing())
        GTEST_SKIP() << "no display";

    const auto import = juce::String::fromUTF8 ("Import preset file\xe2\x80\xa6");
    // The context menu is recognised by its Import item, which the combo's own list of presets
    // never contains.
    const auto isOurMenuShowing = [&import]
    {
        const auto texts = itemsOfMenuOnShow();
        return std::find (texts.begin(), texts.end(), import) != texts.end();
    };

    const auto click = [this] (juce::ModifierKeys buttons) { clickOn (combo(), buttons); };

    click (juce::ModifierKeys::rightButtonModifier);
    // A right click delivered through the peer opens the context menu.
    EXPECT_TRUE (runMessageLoopUntil (isOurMenuShowing)) << "right-click";
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (100);

    // A left click opens the list, not this menu.
    click (juce::ModifierKeys::leftButtonModifier);
    // A left click opens the preset list instead; 200 ms later, the context menu must still be
    // absent.
    runMessageLoopFor (200);
    EXPECT_FALSE (isOurMenuShowing());
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (100);

    combo().grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return combo().hasKeyboardFocus (true); }));
    // Shift+F10 goes to the window's peer while the list has focus.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (runMessageLoopUntil (isOurMenuShowing)) << "Shift+F10";
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (100);

    // The menu key reaches the window only as a change of the key state: a
    // real one, through the display server. Focus events of the display can
    // reach the window after the list took the focus and move it to the
    // window (which then opens its own menu): a press that found the focus
    // moved away from the list proves nothing and is made again.
    const auto windowId = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    // A command counts as run only if it starts, ends within 5 seconds and exits with code 0.
    const auto runTool = [] (const juce::StringArray& command)
    {
        juce::ChildProcess tool;
        return tool.start (command) && tool.waitForProcessToFinish (5000) && tool.getExitCode() == 0;
    };

    // The menu-key part runs only where xdotool is installed and answers; elsewhere it is left out
    // without failing.
    if (runTool ({ "xdotool", "version" }))
    {
        bool pressedWhileListFocused = false;
        for (int attempt = 0; attempt < 3 && ! pressedWhileListFocused; ++attempt)
        {
            // Focuses the window at the display server and waits for that before giving the list
            // focus, so that the key reaches this window.
            ASSERT_TRUE (runTool ({ "xdotool", "windowfocus", "--sync", windowId }));
            runMessageLoopFor (200);
            combo().grabKeyboardFocus();
            ASSERT_TRUE (runMessageLoopUntil ([this] { return combo().hasKeyboardFocus (true); }));
            ASSERT_TRUE (runTool ({ "xdotool", "key", "Menu" }));
            const auto shown = runMessageLoopUntil (isOurMenuShowing);
            // An attempt counts when the menu showed or the list still had focus. Only a press
            // with the list focused and no menu fails the expectation, and up to three attempts
            // are made to get one that counts.
            pressedWhileListFocused = shown || combo().hasKeyboardFocus (true);
            EXPECT_TRUE (shown || ! pressedWhileListFocused) << "menu key";
            juce::PopupMenu::dismissAllActiveMenus();
            runMessageLoopFor (100);
        }
        EXPECT_TRUE (pressedWhileListFocused) << "the list never kept the focus";
    }

    // F10 alone is not the menu's key.
    combo().grabKeyboardFocus();
    // F10 without Shift must not open the context menu.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key));
    runMessageLoopFor (200);
    EXPECT_FALSE (isOurMenuShowing());
}

TEST_F (PresetBarTest, RenameDialogRenamesOrSaysWhyInItsOwnWindow)
{
    // Two user presets, with "Old Name" current when the window opens.
    saveUserPresets ({ "Old Name", "Taken" });
    loadWithoutWindow ("Old Name");
    openEditor();

    presetMenu().itemChosen (PresetBarMenu::renameItem);
    auto* dialog = presetMenu().getRenameDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Rename Template");
    // The rename dialog proposes the current name and is modal.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Old Name");
    EXPECT_TRUE (dialog->isCurrentlyModal());

    struct Refusal
    {
        const char* typed;
        const char* message;
    };
    // Four refused names: another user preset's, a factory preset's, a blank one, and the current
    // name itself.
    for (const auto& refusal : { Refusal { "Taken", "exists already" }, Refusal { "Default", "factory template" }, Refusal { "  ", "needs a name" },
                                 Refusal { "Old Name", "has that name already" } })
    {
        SCOPED_TRACE (refusal.typed);
        presetMenu().getRenameDialog()->getTextEditor ("name")->setText (refusal.typed);
        // The refused dialog closes and a new one is shown, so the wait is for a dialog whose
        // description holds the reason.
        auto* asked = presetMenu().getRenameDialog();
        pressButtonOf (asked, "Rename");
        ASSERT_TRUE (runMessageLoopUntil ([this, &refusal]
                                          {
                                              auto* dialog = presetMenu().getRenameDialog();
                                              return dialog != nullptr && dialog->getDescription().contains (refusal.message);
                                          }));

        // Asked again, saying why, with what was typed.
        auto* again = presetMenu().getRenameDialog();
        ASSERT_NE (again, nullptr);
        EXPECT_TRUE (again->getDescription().contains (refusal.message)) << again->getDescription();
        EXPECT_EQ (again->getTextEditorContents ("name"), refusal.typed);
        // A refused name leaves both files as they were.
        EXPECT_EQ (presetFiles(), (std::vector<juce::String> { "Old Name.xml", "Taken.xml" }));
    }

    // The spaces around the new name are trimmed; the file is renamed and the entry stays current.
    presetMenu().getRenameDialog()->getTextEditor ("name")->setText (" New Name ");
    pressButtonOf (presetMenu().getRenameDialog(), "Rename");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getRenameDialog() == nullptr; }));

    EXPECT_EQ (presetFiles(), (std::vector<juce::String> { "New Name.xml", "Taken.xml" }));
    EXPECT_EQ (combo().getText(), "New Name");
    EXPECT_EQ (editor->getPresetManager().getCurrentPresetName(), "New Name");
    // Renaming changes no settings, so the settings still match the current preset and Save stays
    // hidden.
    EXPECT_FALSE (editor->getSaveButton().isVisible());

    // Cancel changes nothing.
    presetMenu().itemChosen (PresetBarMenu::renameItem);
    // Cancel leaves the files unchanged.
    presetMenu().getRenameDialog()->getTextEditor ("name")->setText ("Never");
    pressButtonOf (presetMenu().getRenameDialog(), "Cancel");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getRenameDialog() == nullptr; }));
    EXPECT_EQ (presetFiles(), (std::vector<juce::String> { "New Name.xml", "Taken.xml" }));
}

TEST_F (PresetBarTest, DeleteAsksThenMovesThePresetToTheTrash)
{
    // Two user presets, with "Doomed" current.
    saveUserPresets ({ "Doomed", "Kept" });
    loadWithoutWindow ("Doomed");
    openEditor();

    // First a trash that cannot be made: nothing goes, and the message says so.
    const auto blocker = presets.getChildFile ("blocker");
    // A file in place of the trash's parent folder makes the trash impossible to create.
    writeTextFile (blocker, "x");
    presetMenu().setTrash (FreedesktopTrash (blocker.getChildFile ("Trash")));

    presetMenu().itemChosen (PresetBarMenu::deleteItem);
    auto* confirmation = presetMenu().getDeleteConfirmation();
    ASSERT_NE (confirmation, nullptr);
    // The confirmation names the preset in quotes.
    EXPECT_TRUE (confirmation->getDescription().contains ("\"Doomed\"")) << confirmation->getDescription();
    pressButtonOf (confirmation, "Move to Trash");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getMessage() != nullptr; }));
    // The failure message says that nothing was removed, and the preset file is still there.
    EXPECT_TRUE (presetMenu().getMessage()->getDescription().contains ("Nothing was removed.")) << presetMenu().getMessage()->getDescription();
    EXPECT_TRUE (presets.getChildFile ("Doomed.xml").existsAsFile());
    pressButtonOf (presetMenu().getMessage(), "OK");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getMessage() == nullptr; }));

    // Cancelled, nothing happens either.
    presetMenu().itemChosen (PresetBarMenu::deleteItem);
    pressButtonOf (presetMenu().getDeleteConfirmation(), "Cancel");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getDeleteConfirmation() == nullptr; }));
    EXPECT_TRUE (presets.getChildFile ("Doomed.xml").existsAsFile());

    const auto trashFolder = presets.getChildFile ("Trash");
    // A trash folder that can be created, inside the temporary folder.
    presetMenu().setTrash (FreedesktopTrash (trashFolder));
    presetMenu().itemChosen (PresetBarMenu::deleteItem);
    pressButtonOf (presetMenu().getDeleteConfirmation(), "Move to Trash");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return presetMenu().getDeleteConfirmation() == nullptr; }));

    EXPECT_FALSE (presets.getChildFile ("Doomed.xml").exists());
    // The Freedesktop trash layout: the file goes under files/, and a .trashinfo record named
    // after it goes under info/.
    EXPECT_TRUE (trashFolder.getChildFile ("files/Doomed.xml").existsAsFile());
    EXPECT_TRUE (trashFolder.getChildFile ("info/Doomed.xml.trashinfo").existsAsFile());
    EXPECT_EQ (combo().getItemText (combo().getNumItems() - 1), "Kept");
    // ComboBox item counts leave out headings, so the factory items plus "Kept" make N + 1.
    EXPECT_EQ (combo().getNumItems(), numFactoryPresets() + 1);
    EXPECT_TRUE (combo().getText().isEmpty());
    EXPECT_TRUE (editor->getSaveButton().isVisible()) << "the settings are no longer any preset's";
}

TEST_F (PresetBarTest, ImportListsTheNewPresetOrSaysWhyNot)
{
    openEditor();
    const auto outside = presets.getChildFile ("outside");
    // A folder apart from the presets' own, standing for a location the user chose.
    ASSERT_TRUE (outside.createDirectory().wasOk());

    const auto bad = outside.getChildFile ("bad.xml");
    writeTextFile (bad, "not a template");
    // A file that is not a preset document is refused with a message naming the file, and nothing
    // is listed.
    presetMenu().importFile (bad);
    ASSERT_NE (presetMenu().getMessage(), nullptr);
    EXPECT_TRUE (presetMenu().getMessage()->getDescription().contains ("bad.xml cannot be imported")) << presetMenu().getMessage()->getDescription();
    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });

    const auto good = outside.getChildFile ("good.xml");
    writeTextFile (good, "<KorvanePreset name=\"Friend's Dub\"><PARAM id=\"feedback\" value=\"0.5\"/></KorvanePreset>");
    // The imported preset is listed under the name inside the file, not under the file's name.
    presetMenu().importFile (good);
    EXPECT_EQ (combo().getItemText (combo().getNumItems() - 1), "Friend's Dub");

    // Exported where the user chose, the present settings come back in.
    const auto exported = outside.getChildFile ("Mine.xml");
    // Export writes the current settings to the chosen file.
    presetMenu().exportTo (exported);
    ASSERT_TRUE (exported.existsAsFile());
    presetMenu().importFile (exported);
    EXPECT_EQ (headings(), (std::vector<juce::String> { "Factory", "User" }));
    EXPECT_EQ (combo().getNumItems(), numFactoryPresets() + 2);
    // Importing that file gives a preset named "Mine", after the file, whose values equal the
    // current settings; the two user items come from good.xml and Mine.xml.
    EXPECT_EQ (editor->getPresetManager().findPreset ("Mine")->values, editor->getPresetManager().captureCurrentValues());
}
TEST_F (PresetBarTest, AnotherWindowSeesRenamesAtItsNextClickOnTheList)
{
    saveUserPresets ({ "Shared Name", "Other" });
    loadWithoutWindow ("Shared Name");
    openEditor();

    // A second plugin instance, with its own processor, that reads the same preset folder.
    KorvaneAudioProcessor secondInstance;
    // A drive of 0.987 leaves the second window with no current preset.
    UiTest::setRawParameter (secondInstance, ParamIDs::drive, 0.987f);
    Editor second (secondInstance, KorvaneEditorSurroundings::offline (presets.root));
    second.addToDesktop (0);
    second.setVisible (true);
    // Clicking through a peer needs a display.
    if (second.getPeer() == nullptr || ! second.isShowing())
        GTEST_SKIP() << "no display";

    auto& manager = editor->getPresetManager();
    // The rename goes through the first window's manager, and the second window's list keeps the
    // old name for now.
    ASSERT_TRUE (manager.renameUserPreset (*manager.findUserEntry ("Shared Name"), "Renamed").wasSaved());
    auto& secondCombo = second.getPresetCombo();
    EXPECT_EQ (secondCombo.getItemText (secondCombo.getNumItems() - 1), "Shared Name") << "until it looks again";

    // A left click on the second list makes it read the folder again as it opens; the list is then
    // dismissed.
    clickOn (secondCombo, juce::ModifierKeys::leftButtonModifier);
    runMessageLoopFor (200);
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (100);

    EXPECT_EQ (secondCombo.getItemText (secondCombo.getNumItems() - 2), "Other");
    // After the click, the list holds "Other" and "Renamed" as its last two items.
    EXPECT_EQ (secondCombo.getItemText (secondCombo.getNumItems() - 1), "Renamed");
    second.removeFromDesktop();
}
} // namespace
