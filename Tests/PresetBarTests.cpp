#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"
#include "Style/KorvaneColours.h"
#include "UiTestSupport.h"

#include "MessageLoop.h"

namespace
{
using Editor = KorvaneAudioProcessorEditor;

const auto& factoryPresets() { return PresetManager::getFactoryPresets(); }
int numFactoryPresets() { return (int) factoryPresets().size(); }
juce::String firstFactoryName() { return factoryPresets().front().name; }
juce::String lastFactoryName() { return factoryPresets().back().name; }

// The window on a processor whose user presets live in a temporary folder.
class PresetBarTest : public testing::Test
{
protected:
    void openEditor() { editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root)); }
    void closeEditor() { editor.reset(); }

    // Saves user presets before the window opens, as an earlier session would have.
    void saveUserPresets (std::initializer_list<juce::String> names)
    {
        PresetManager manager (processor, presets.root);
        for (const auto& name : names)
        {
            UiTest::setRawParameter (processor, ParamIDs::feedback, 0.1f + 0.01f * (float) manager.getUserPresets().size());
            ASSERT_TRUE (manager.saveUserPreset (name).wasSaved()) << name;
        }
    }

    void loadWithoutWindow (const juce::String& name) { ASSERT_TRUE (PresetManager (processor, presets.root).loadPreset (name)) << name; }

    juce::ComboBox& combo() { return editor->getPresetCombo(); }

    // Section headings and items of the combo box, in menu order; headings as "# name".
    std::vector<std::pair<juce::String, int>> menuEntries()
    {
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
        for (const auto& [text, id] : menuEntries())
            if (text.startsWith ("# "))
                result.push_back (text.substring (2));
        return result;
    }

    juce::AlertWindow& openSaveDialog()
    {
        editor->showSaveNameDialog();
        auto* dialog = editor->getSaveDialog();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    // Dismisses the dialog as its button would and lets the window react.
    void pressDialogButton (const juce::String& buttonName)
    {
        auto* button = editor->getSaveDialog()->getButton (buttonName);
        ASSERT_NE (button, nullptr) << buttonName;
        button->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    }

    void saveThroughDialog (const juce::String& typedName)
    {
        auto& dialog = openSaveDialog();
        dialog.getTextEditor ("name")->setText (typedName);
        pressDialogButton ("Save");
    }

    std::vector<juce::String> presetFiles() { return fileNamesIn (presets.root); }

    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

//==============================================================================
TEST_F (PresetBarTest, FactoryItemsAloneWithoutUserPresets)
{
    openEditor();

    const auto entries = menuEntries();
    ASSERT_EQ ((int) entries.size(), numFactoryPresets() + 1);
    EXPECT_EQ (entries.front().first, "# Factory");

    for (int i = 0; i < numFactoryPresets(); ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].first, factoryPresets()[(size_t) i].name);
        EXPECT_EQ (entries[(size_t) i + 1].second, i + 1);
    }

    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
    EXPECT_EQ (combo().getComponentID(), "presetCombo");
    EXPECT_EQ (combo().getTooltip(), "Load a factory or saved template.");
}

TEST_F (PresetBarTest, UserItemsFollowUnderTheirHeadingWithIdsAfterTheFactoryOnes)
{
    saveUserPresets ({ "Alpha Dub", "Beta Dub" });
    openEditor();

    const auto entries = menuEntries();
    const auto userHeading = (size_t) numFactoryPresets() + 1;
    ASSERT_EQ (entries.size(), userHeading + 3);
    EXPECT_EQ (entries[userHeading].first, "# User");

    const auto& userPresets = editor->getPresetManager().getUserPresets();
    ASSERT_EQ (userPresets.size(), 2u);
    for (size_t j = 0; j < userPresets.size(); ++j)
    {
        EXPECT_EQ (entries[userHeading + 1 + j].first, userPresets[j].name);
        EXPECT_EQ (entries[userHeading + 1 + j].second, numFactoryPresets() + 1 + (int) j);
    }

    EXPECT_EQ (headings(), (std::vector<juce::String> { "Factory", "User" }));
}

TEST_F (PresetBarTest, UserPresetNamedLikeAFactoryPresetIsNeverSelected)
{
    // Written straight into the folder: the manager itself never saves under a taken name.
    const auto factoryName = factoryPresets()[3].name;
    ASSERT_TRUE (UserPresetFolder::createPresetDocument ({ factoryName, factoryPresets()[7].values })->writeTo (presets.getChildFile ("clash.xml")));

    loadWithoutWindow (factoryName);
    openEditor();

    EXPECT_EQ (combo().getText(), factoryName);
    EXPECT_EQ (combo().getSelectedId(), 4);
    EXPECT_EQ (combo().getItemId (combo().getNumItems() - 1), numFactoryPresets() + 1);
    EXPECT_EQ (combo().getItemText (combo().getNumItems() - 1), factoryName);
}

//==============================================================================
TEST_F (PresetBarTest, WindowRecognisesTheLoadedPreset)
{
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
    openEditor();

    auto& save = editor->getSaveButton();
    EXPECT_FALSE (save.isVisible());
    EXPECT_EQ (save.getButtonText(), "Save");
    EXPECT_EQ (save.getName(), "Save");
    EXPECT_EQ (save.getTooltip(), "Save the current settings as a new template.");

    UiTest::setRawParameter (processor, ParamIDs::toneHz, 7000.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&save] { return save.isVisible(); }));
    EXPECT_EQ (combo().getText(), factoryPresets()[5].name) << "the list keeps the loaded preset's name";

    // Back to the preset's value: nothing differs any more.
    loadWithoutWindow (factoryPresets()[5].name);
    EXPECT_TRUE (runMessageLoopUntil ([&save] { return ! save.isVisible(); }));
}

TEST_F (PresetBarTest, ChoosingFromTheListLoadsThePreset)
{
    openEditor();
    const auto& target = factoryPresets()[12];

    combo().setSelectedId (13, juce::sendNotificationSync);

    EXPECT_EQ (editor->getPresetManager().getCurrentPresetName(), target.name);
    EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::feedback), valueIn (target.values, "feedback"));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! editor->getSaveButton().isVisible(); }));
}

//==============================================================================
struct StepCase
{
    const char* name;
    bool withUserPresets;
    const char* start; // "first", "last", "lastFactory" or "none"
    int delta;
    const char* expected; // "firstFactory", "lastFactory", "firstUser", "lastUser"
};

class PresetStepTest : public PresetBarTest, public testing::WithParamInterface<StepCase>
{
};

TEST_P (PresetStepTest, StepsThroughOneRing)
{
    const auto& c = GetParam();
    if (c.withUserPresets)
        saveUserPresets ({ "Ring One", "Ring Two" });

    const auto name = [this, &c] (const juce::String& which) -> juce::String
    {
        const auto users = PresetManager (processor, presets.root).getUserPresets();
        if (which == "firstFactory" || which == "first")
            return firstFactoryName();
        if (which == "lastFactory")
            return lastFactoryName();
        if (which == "firstUser")
            return users.front().name;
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
    ASSERT_EQ (combo().getText(), name (start));

    editor->stepPreset (c.delta);

    const auto expected = name (c.expected);
    EXPECT_EQ (editor->getPresetManager().getCurrentPresetName(), expected);
    EXPECT_EQ (combo().getText(), expected);
    EXPECT_FALSE (editor->getPresetManager().isDirty());
}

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
    openEditor();

    auto& next = editor->getNextPresetButton();
    auto& previous = editor->getPrevPresetButton();
    EXPECT_EQ (next.getName(), "NextPreset");
    EXPECT_EQ (previous.getName(), "PrevPreset");
    EXPECT_EQ (next.getTooltip(), "Next preset.");
    EXPECT_EQ (previous.getTooltip(), "Previous preset.");

    next.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return combo().getText() == factoryPresets()[21].name; }));
    previous.triggerClick();
    previous.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return combo().getText() == factoryPresets()[19].name; }));

    // Triangles in the warm accent, pointing left and right within their 24 x 24 boxes.
    const auto left = UiTest::paintToImage (previous);
    const auto right = UiTest::paintToImage (next);
    EXPECT_TRUE (UiTest::coloursNearlyEqual (left.getPixelAt (20, 12), KorvaneColours::accentWarm));
    EXPECT_EQ (left.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_TRUE (UiTest::coloursNearlyEqual (right.getPixelAt (3, 12), KorvaneColours::accentWarm));
    EXPECT_EQ (right.getPixelAt (20, 3).getAlpha(), 0);
}

//==============================================================================
TEST_F (PresetBarTest, SaveDialogAsksForAName)
{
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
    loadWithoutWindow (factoryPresets()[2].name);
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();
    ASSERT_TRUE (editor->getSaveButton().isVisible());

    saveThroughDialog ("  Night Bus Echo \t");

    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Night Bus Echo.xml" });
    EXPECT_EQ (combo().getText(), "Night Bus Echo");
    EXPECT_EQ (combo().getSelectedId(), numFactoryPresets() + 1);
    EXPECT_EQ (headings(), (std::vector<juce::String> { "Factory", "User" }));
    EXPECT_FALSE (editor->getSaveButton().isVisible());
}

TEST_F (PresetBarTest, ReturnSavesAndEscapeCancels)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    openSaveDialog().getTextEditor ("name")->setText ("Escaped");
    static_cast<juce::Component*> (editor->getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    EXPECT_TRUE (presetFiles().empty());

    openSaveDialog().getTextEditor ("name")->setText ("Returned");
    static_cast<juce::Component*> (editor->getSaveDialog())->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveDialog() == nullptr; }));
    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Returned.xml" });
}

TEST_F (PresetBarTest, EmptyBlankOrCancelledNamesSaveNothing)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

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
    writeTextFile (blocker, "not a folder");
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (blocker.getChildFile ("Presets")));

    // What the manager reports for this folder.
    const auto expected = PresetManager (processor, blocker.getChildFile ("Presets")).saveUserPreset ("Lost Dub");
    ASSERT_FALSE (expected.wasSaved());

    saveThroughDialog ("Lost Dub");

    auto* message = editor->getSaveFailedMessage();
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getDescription().contains ("could not be saved")) << message->getDescription();
    EXPECT_TRUE (message->getDescription().contains (expected.result.getErrorMessage())) << message->getDescription();
    EXPECT_EQ (message->getNumButtons(), 1);
    EXPECT_TRUE (message->isCurrentlyModal());

    EXPECT_TRUE (editor->getSaveButton().isVisible());
    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
    EXPECT_TRUE (combo().getText().isEmpty());

    // Dismissed, it goes away.
    message->getButton (0)->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->getSaveFailedMessage() == nullptr; }));
}

TEST_F (PresetBarTest, ClosingTheWindowWithTheDialogOpenSavesNothing)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    openSaveDialog().getTextEditor ("name")->setText ("Never Saved");
    closeEditor();
    runMessageLoopFor (100);

    EXPECT_TRUE (presetFiles().empty());

    // A later window knows nothing of it.
    openEditor();
    EXPECT_EQ (editor->getSaveDialog(), nullptr);
    EXPECT_EQ (headings(), std::vector<juce::String> { "Factory" });
}

TEST_F (PresetBarTest, ASecondDialogReplacesTheFirst)
{
    UiTest::setRawParameter (processor, ParamIDs::feedback, 1.05f);
    openEditor();

    openSaveDialog();
    auto& second = openSaveDialog();
    second.getTextEditor ("name")->setText ("Second");

    // The first dialog's late dismissal must not close the second.
    runMessageLoopFor (50);
    ASSERT_EQ (editor->getSaveDialog(), &second);

    pressDialogButton ("Save");
    EXPECT_EQ (presetFiles(), std::vector<juce::String> { "Second.xml" });
}
} // namespace
