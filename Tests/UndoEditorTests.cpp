// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "EditSnapshot.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"
#include "UiTestSupport.h"

namespace
{
using Editor = KorvaneAudioProcessorEditor;
using Key = juce::KeyPress;

// A processor and its window, every control enabled (Sync off, every section
// on), the user presets in a temporary folder.
class UndoInTheWindow : public testing::Test
{
protected:
    UndoInTheWindow()
    {
        // Controls are enabled on the processor first, so the editor that openEditor builds starts
        // from that state.
        UiTest::enableEveryControl (processor);
        openEditor();
    }

    // Builds a fresh editor on the same processor, with its user presets under the temporary
    // folder. Tests that close the window call it again after editor.reset(); the processor and
    // its edit history are fixture members, so they stay.
    void openEditor() { editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root)); }

    // The control whose caption (or switch text) is this.
    juce::Component& control (const juce::String& caption)
    {
        // Searches the entries in the window's order and returns the first match. A caption label
        // is looked for as the second component, and only an entry without one is matched by its
        // first component's button text.
        for (const auto& entry : editor->getControlEntries())
        {
            const auto components = editor->getEntryComponents (entry);
            const auto* label = components.size() > 1 ? dynamic_cast<juce::Label*> (components[1]) : nullptr;
            const auto* button = dynamic_cast<juce::Button*> (components.front());
            if ((label != nullptr && label->getText() == caption) || (label == nullptr && button != nullptr && button->getButtonText() == caption))
                return *components.front();
        }
        // A non-fatal failure lets the test run on; the editor is returned only because a
        // reference is required.
        ADD_FAILURE() << "no control " << caption;
        return *editor;
    }

    // A reference dynamic_cast, so a control that is not a Slider throws std::bad_cast instead of
    // yielding null.
    juce::Slider& knob (const juce::String& caption) { return dynamic_cast<juce::Slider&> (control (caption)); }

    // A press, moves through the points, a release, as the mouse makes them.
    static void dragThrough (juce::Component& target, const std::vector<juce::Point<float>>& points, juce::ModifierKeys modifiers = {})
    {
        // The first point is the press and the last the release, with every later point also sent
        // as a drag. A single point, as click passes, gives a press and release at the same spot
        // with no drag.
        target.mouseDown (UiTest::mouseEventAt (target, points.front(), modifiers));
        for (size_t i = 1; i < points.size(); ++i)
            target.mouseDrag (UiTest::mouseEventAt (target, points[i], modifiers));
        target.mouseUp (UiTest::mouseEventAt (target, points.back(), modifiers));
    }

    static void click (juce::Component& target, juce::Point<float> at) { dragThrough (target, { at }); }

    TapTimelineEditor& timeline() { return editor->getTimeline(); }

    // Two snapshots comparing equal is what every test here takes as an exact undo or redo.
    EditSnapshot snapshot() const { return EditSnapshot::of (processor); }
    // The history lives on the processor, not the editor, which is what lets it survive
    // editor.reset() in the window-closing tests.
    EditHistory& history() { return processor.editHistory; }

    // Declared before the processor, so the folder exists for the processor's whole life. Members
    // are destroyed in reverse order: the editor goes first, then the processor, then the folder.
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

// Vertical moves over a knob, one pixel each.
std::vector<juce::Point<float>> verticalDrag (juce::Component& knob, int moves)
{
    // Starts at the knob's centre, and point i is i pixels up (negative y). So moves = 12 gives 13
    // points: one press and 12 drags, each one pixel higher.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    std::vector<juce::Point<float>> points;
    for (int i = 0; i <= moves; ++i)
        points.push_back (centre.translated (0.0f, -(float) i));
    return points;
}

// The factory preset that follows another in the list.
juce::String presetAfter (const juce::String& name)
{
    const auto& factory = PresetManager::getFactoryPresets();
    // Stops at the second-to-last entry so i + 1 stays in range; a name that is last or absent
    // records a failure and gives an empty string.
    for (size_t i = 0; i + 1 < factory.size(); ++i)
        if (factory[i].name == name)
            return factory[i + 1].name;
    ADD_FAILURE() << "no preset after " << name;
    return {};
}

// Counts value-change callbacks from one parameter and ignores gesture begin and end.
struct Counter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override {}
    int values = 0;
};
} // namespace

// Cases run in order on one processor. Each is undone and then redone, so each acts on the state
// the previous case ended on. Each must change the snapshot and add one undo step named by its
// description, and undo and redo must reproduce the snapshots exactly.
TEST_F (UndoInTheWindow, EachKindOfStepIsUndoneAndRedoneExactly)
{
    struct Case
    {
        const char* what;
        juce::String description;
        std::function<void()> act;
    };

    // presetAfter is called while this vector is built, before any case acts.
    const std::vector<Case> cases {
        { "knob drag", "Feedback", [&] { dragThrough (knob ("FEEDBACK"), verticalDrag (knob ("FEEDBACK"), 12)); } },
        { "typed value", "Delay Time",
          [&]
          {
              // The slider's first child is taken as its text box; passing false to hideEditor
              // keeps the typed text rather than discarding it.
              auto& textBox = dynamic_cast<juce::Label&> (*knob ("DELAY TIME").getChildComponent (0));
              textBox.showEditor();
              // An ASSERT inside the lambda returns only from the lambda; the unchanged snapshot
              // then fails the ASSERT_NE after c.act().
              ASSERT_NE (textBox.getCurrentTextEditor(), nullptr);
              textBox.getCurrentTextEditor()->setText ("1234.5");
              textBox.hideEditor (false);
          } },
        { "switch", "Ping Pong", [&] { dynamic_cast<juce::Button&> (control ("PING PONG")).setToggleState (true, juce::sendNotificationSync); } },
        { "combo choice", "Delay Mode", [&] { dynamic_cast<juce::ComboBox&> (control ("MODE")).setSelectedId (3, juce::sendNotificationSync); } },
        { "filter type", "Filter Type",
          [&]
          {
              auto& selector = dynamic_cast<FilterTypeSelector&> (control ("FILTER"));
              // Clicks the centre of segment 2, going through the selector's own mouse handling.
              click (selector, selector.getSegmentBounds (2).getCentre());
          } },
        { "division step", "Note Division",
          [&]
          {
              auto& slider = dynamic_cast<LegendKnob&> (control ("DIVISION")).getSlider();
              dragThrough (slider, verticalDrag (slider, 40));
          } },
        { "reverb mode", "Reverb Mode",
          [&] { editor->getReverbModeToggle()->setToggleState (true, juce::sendNotificationSync); } },
        { "section switch", "Tone On",
          [&] { dynamic_cast<juce::Button&> (*editor->getSections()[1].bypassToggle).setToggleState (false, juce::sendNotificationSync); } },
        { "Sync Lock", "Multi-Tap Sync Lock",
          [&] { timeline().getSyncLockToggle().setToggleState (false, juce::sendNotificationSync); } },
        { "tap added", "Add tap 8",
          [&] { click (timeline(), { timeline().timeToX (1400.0f), timeline().levelToY (0.9f) }); } },
        { "tap dragged", "Move tap 1",
          [&]
          {
              // Starts on marker 0 and ends 90 px right and 25 px up, with two moves in between.
              // All of it must still record as the single step Move tap 1.
              const auto from = timeline().getMarkerCentre (0);
              dragThrough (timeline(), { from, from.translated (30.0f, -10.0f), from.translated (60.0f, -20.0f), from.translated (90.0f, -25.0f) });
          } },
        { "tap panned", "Pan tap 2",
          [&]
          {
              const auto from = timeline().getMarkerCentre (1);
              // With shift held, the horizontal drag of marker 1 is expected to record as Pan tap
              // 2, not as a move.
              dragThrough (timeline(), { from, from.translated (-40.0f, 0.0f), from.translated (-80.0f, 0.0f) }, UiTest::shift);
          } },
        { "tap removed", "Remove tap 3", [&] { click (timeline(), timeline().getRemoveButtonCentre (2)); } },
        { "tap edited by key", "Level of tap 4", [&] { timeline().keyPressedOnTap (3, Key (Key::upKey)); } },
        { "dice", "Roll taps", [&] { click (timeline(), timeline().getDiceBounds().getCentre()); } },
        { "trash", "Clear taps", [&] { click (timeline(), timeline().getTrashBounds().getCentre()); } },
        { "preset combo", "Load Dub Spring Siren",
          [&]
          {
              // Selects by item text; with no matching item nothing is selected, and this case's
              // ASSERT_NE fails.
              auto& combo = editor->getPresetCombo();
              for (int i = 0; i < combo.getNumItems(); ++i)
                  if (combo.getItemText (i) == "Dub Spring Siren")
                      combo.setSelectedId (combo.getItemId (i), juce::sendNotificationSync);
          } },
        { "preset arrow", "Load " + presetAfter ("Dub Spring Siren"), [&] { editor->stepPreset (1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stepsBefore = history().getNumUndoSteps();
        const auto before = snapshot();
        c.act();
        const auto after = snapshot();
        ASSERT_NE (after, before);
        // The history is capped. With stepsBefore already at EditHistory::maxSteps the expected
        // count stays maxSteps instead of rising to maxSteps + 1.
        EXPECT_EQ (history().getNumUndoSteps(), juce::jmin (stepsBefore + 1, EditHistory::maxSteps));
        EXPECT_EQ (history().getUndoDescription(), c.description);

        // Undo must return exactly to before and redo to after, which leaves the processor at
        // after for the next case.
        ASSERT_TRUE (editor->undoLastEdit());
        EXPECT_EQ (snapshot(), before);
        ASSERT_TRUE (editor->redoLastEdit());
        EXPECT_EQ (snapshot(), after);
    }
}

// One 40-pixel drag must reach the parameter as 40 value changes yet leave a single undo step,
// after which nothing is left to undo.
TEST_F (UndoInTheWindow, AKnobDragOfFortyValuesIsOneStep)
{
    Counter host;
    // The listener is attached only around the drag, so value changes from the later undo are not
    // counted.
    processor.parameters.getParameter (ParamIDs::feedback)->addListener (&host);
    const auto before = snapshot();

    dragThrough (knob ("FEEDBACK"), verticalDrag (knob ("FEEDBACK"), 40));
    processor.parameters.getParameter (ParamIDs::feedback)->removeListener (&host);

    // One value change per pixel moved.
    EXPECT_EQ (host.values, 40);
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    ASSERT_TRUE (editor->undoLastEdit());
    EXPECT_EQ (snapshot(), before);
    EXPECT_FALSE (editor->undoLastEdit());
}

// Closes the window after a dice roll and opens a new one on the same processor. The new window's
// menu still names the step, and undoing it restores tap 7's enabled state as the new timeline
// shows it.
TEST_F (UndoInTheWindow, TheHistoryOutlivesTheWindow)
{
    const auto before = snapshot();
    click (timeline(), timeline().getDiceBounds().getCentre());
    editor.reset();
    openEditor();

    EXPECT_EQ (editor->getUndoRedoMenuItems()[0].text, "Undo Roll taps");
    ASSERT_TRUE (editor->undoLastEdit());
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (timeline().getTap (7).enabled, before.taps[7].enabled);
}

// The drag is left open: a press and one drag with no release, then the window is destroyed
// mid-gesture. The partial drag must remain as one Feedback step that undoes and redoes.
TEST_F (UndoInTheWindow, AWindowClosedInTheMiddleOfADragLeavesTheDragAsAStep)
{
    const auto before = snapshot();
    auto& feedback = knob ("FEEDBACK");
    const auto points = verticalDrag (feedback, 10);
    feedback.mouseDown (UiTest::mouseEventAt (feedback, points.front()));
    feedback.mouseDrag (UiTest::mouseEventAt (feedback, points.back()));
    const auto dragged = snapshot();
    ASSERT_NE (dragged, before);

    editor.reset();
    openEditor();

    EXPECT_EQ (history().getUndoDescription(), "Feedback");
    ASSERT_TRUE (editor->undoLastEdit());
    EXPECT_EQ (snapshot(), before);
    ASSERT_TRUE (editor->redoLastEdit());
    EXPECT_EQ (snapshot(), dragged);
}

TEST_F (UndoInTheWindow, TheMenuEntriesNameTheStepsAndRunThem)
{
    // The window's own menu opens with them.
    const auto firstTwoOfTheWindowMenu = [this]
    {
        std::vector<juce::PopupMenu::Item> items;
        const auto menu = editor->getWindowMenu().build();
        // Stops after two items, the Undo and Redo entries that open the menu.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next() && items.size() < 2;)
            items.push_back (it.getItem());
        return items;
    };
    const auto texts = [&]
    {
        const auto items = firstTwoOfTheWindowMenu();
        // Disabled items get an " (off)" suffix, so one comparison checks both text and enabled
        // state.
        return std::vector<juce::String> { items[0].text + (items[0].isEnabled ? "" : " (off)"),
                                           items[1].text + (items[1].isEnabled ? "" : " (off)") };
    };

    EXPECT_EQ (texts(), (std::vector<juce::String> { "Undo (off)", "Redo (off)" }));

    dragThrough (knob ("FEEDBACK"), verticalDrag (knob ("FEEDBACK"), 5));
    const auto changed = snapshot();
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Undo Feedback", "Redo (off)" }));

    // Calls the first item's action directly; the snapshot must leave the dragged state and Redo
    // must become the enabled entry.
    firstTwoOfTheWindowMenu()[0].action();
    EXPECT_NE (snapshot(), changed);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Undo (off)", "Redo Feedback" }));

    firstTwoOfTheWindowMenu()[1].action();
    EXPECT_EQ (snapshot(), changed);
}

// Loads two presets in turn. Undoing the second must show the first's name in the combo, and
// neither undo nor redo may leave the save button visible.
TEST_F (UndoInTheWindow, UndoingAPresetLoadShowsThePresetBeforeIt)
{
    auto& combo = editor->getPresetCombo();
    const auto choose = [&combo] (const juce::String& name)
    {
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == name)
                combo.setSelectedId (combo.getItemId (i), juce::sendNotificationSync);
    };

    choose ("Frozen Dub");
    choose ("Dub Spring Siren");
    ASSERT_EQ (history().getUndoDescription(), "Load Dub Spring Siren");

    ASSERT_TRUE (editor->undoLastEdit());
    EXPECT_EQ (combo.getText(), "Frozen Dub");
    EXPECT_FALSE (editor->getSaveButton().isVisible());

    ASSERT_TRUE (editor->redoLastEdit());
    EXPECT_EQ (combo.getText(), "Dub Spring Siren");
    EXPECT_FALSE (editor->getSaveButton().isVisible());
}

// The raw parameter sets come after both edits, so they belong to neither step. Undoing the dice
// roll and then the Feedback drag must bring feedback back to 0.5 while drive and delay time keep
// the values set outside the history.
TEST_F (UndoInTheWindow, HostAutomationBetweenStepsStaysWhenTheyAreUndone)
{
    dragThrough (knob ("FEEDBACK"), verticalDrag (knob ("FEEDBACK"), 8));
    click (timeline(), timeline().getDiceBounds().getCentre());
    UiTest::setRawParameter (processor, ParamIDs::drive, 0.77f);
    UiTest::setRawParameter (processor, ParamIDs::delayTimeMs, 900.0f);

    ASSERT_TRUE (editor->undoLastEdit());
    ASSERT_TRUE (editor->undoLastEdit());

    EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::feedback), 0.5f);
    EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::drive), 0.77f);
    EXPECT_FLOAT_EQ (UiTest::getRawParameter (processor, ParamIDs::delayTimeMs), 900.0f);
}

//==============================================================================
// The keys, through the window's peer as the system delivers them.

namespace
{
// Adding the editor to the desktop gives it the peer that press needs. Without a display,
// isShowing stays false and these tests skip.
class UndoKeysOnScreen : public UndoInTheWindow
{
protected:
    UndoKeysOnScreen()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // The derived destructor runs before the fixture's members are destroyed, so the editor leaves
    // the desktop while it still exists.
    ~UndoKeysOnScreen() override { editor->removeFromDesktop(); }

    // Returns whether the peer consumed the key.
    bool press (const Key& key) { return editor->getPeer()->handleKeyPress (key); }

    static Key ctrl (juce::juce_wchar character, bool shift = false)
    {
        // The key code is the character, with ctrl and optionally shift; the text character is 0.
        return Key (character, juce::ModifierKeys::ctrlModifier | (shift ? juce::ModifierKeys::shiftModifier : 0), 0);
    }
};
} // namespace

TEST_F (UndoKeysOnScreen, CtrlZUndoesAndCtrlShiftZOrCtrlYRedoWhereverTheFocusIs)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    const auto before = snapshot();
    click (timeline(), timeline().getDiceBounds().getCentre());
    const auto after = snapshot();

    // The trailing nullptr means no focus at all: whatever holds focus is made to give it away.
    std::vector<juce::Component*> focusPlaces { &knob ("FEEDBACK"), &control ("MODE"), &timeline(), &timeline().getDiceButton(), nullptr };
    for (auto* focused : focusPlaces)
    {
        SCOPED_TRACE (focused != nullptr ? focused->getTitle() : juce::String ("no control"));
        if (focused != nullptr)
            focused->grabKeyboardFocus();
        else if (auto* current = juce::Component::getCurrentlyFocusedComponent())
            current->giveAwayKeyboardFocus();

        // Undo, redo by ctrl-shift-z, undo again, then redo by ctrl-y. Each round ends on after,
        // so every focus place starts from the same state.
        EXPECT_TRUE (press (ctrl ('z')));
        EXPECT_EQ (snapshot(), before);
        EXPECT_TRUE (press (ctrl ('z', true)));
        EXPECT_EQ (snapshot(), after);
        EXPECT_TRUE (press (ctrl ('z')));
        EXPECT_TRUE (press (ctrl ('y')));
        EXPECT_EQ (snapshot(), after);
    }

    // Nothing left to redo: the key is still the window's, and changes nothing.
    EXPECT_TRUE (press (ctrl ('y')));
    EXPECT_EQ (snapshot(), after);
}

// Two right-arrow presses on the division slider and one up-arrow on Dry/Wet must make three
// steps, undone newest first back to the starting snapshot.
TEST_F (UndoKeysOnScreen, EachArrowKeyStepOfAKnobIsOneStepTheHostHearsAsAGesture)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    auto& division = dynamic_cast<LegendKnob&> (control ("DIVISION")).getSlider();
    const auto before = snapshot();
    division.grabKeyboardFocus();
    ASSERT_TRUE (press (Key (Key::rightKey)));
    ASSERT_TRUE (press (Key (Key::rightKey)));
    knob ("DRY/WET").grabKeyboardFocus();
    ASSERT_TRUE (press (Key (Key::upKey)));

    ASSERT_EQ (history().getNumUndoSteps(), 3);
    EXPECT_EQ (history().getUndoDescription(), "Dry/Wet");
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_EQ (history().getUndoDescription(), "Note Division");
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_EQ (snapshot(), before);
}
