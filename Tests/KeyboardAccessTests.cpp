// SPDX-License-Identifier: AGPL-3.0-or-later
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

// What assistive technology sees of a component; some controls make the factory protected.
std::unique_ptr<juce::AccessibilityHandler> handlerOf (juce::Component& component)
{
    // The call goes through a juce::Component reference, where createAccessibilityHandler is
    // public, so a control's own override still runs even when that control declares it protected.
    return component.createAccessibilityHandler();
}

// The window with every control enabled.
class KeyboardAccessTest : public testing::Test
{
protected:
    // Every control is enabled before the editor is built, so the editor is constructed already
    // seeing them enabled.
    KeyboardAccessTest()
    {
        UiTest::enableEveryControl (processor);
        editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root));
    }

    // The component that the Tab key stops on for a control entry is the entry's first component.
    // For a LegendKnob it is the slider inside it, which is also what the tests grab focus on and
    // ask for an accessibility handler.
    juce::Component& focusableOf (const Editor::ControlEntry& entry)
    {
        auto* control = editor->getEntryComponents (entry).front();
        if (auto* legendKnob = dynamic_cast<LegendKnob*> (control))
            return legendKnob->getSlider();
        return *control;
    }

    // An entry with more than one component carries its caption in a Label as its second
    // component. An entry with a single component is a button that shows its caption as button
    // text. The reference dynamic_cast throws std::bad_cast if an entry breaks either shape.
    juce::String captionOf (const Editor::ControlEntry& entry)
    {
        const auto components = editor->getEntryComponents (entry);
        if (components.size() > 1)
            return dynamic_cast<juce::Label&> (*components[1]).getText();
        return dynamic_cast<juce::Button&> (*components.front()).getButtonText();
    }

    // Declaration order matters here. The folder exists before the editor is built from
    // presets.root, and members are destroyed in reverse order, so the editor goes before the
    // processor it was built with.
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

// Which parameter each entry of the control list edits, in creation order.
juce::StringArray entryParameters()
{
    // This list must match getControlEntries index for index. For example, index 4 is feedback,
    // which the speech check reads as "FEEDBACK", and index 0 is reverbMode, read as "Spring".
    return {
    ParamIDs::reverbMode,   ParamIDs::syncEnabled,      ParamIDs::delayTimeMs,    ParamIDs::noteDivision, ParamIDs::feedback,
    ParamIDs::pingPong,     ParamIDs::delayTimeMode,    ParamIDs::delayGlideMs,   ParamIDs::filterType,   ParamIDs::toneHz,
    ParamIDs::drive,        ParamIDs::wowFlutterAmount, ParamIDs::reverseEnabled, ParamIDs::freeze,       ParamIDs::duckAmount,
    ParamIDs::reverbSize,   ParamIDs::reverbDamp,       ParamIDs::reverbMix,      ParamIDs::springCount,  ParamIDs::springTension,
    ParamIDs::springMix,    ParamIDs::dryWet,           ParamIDs::outputGainDb,
    };
}
} // namespace

// The expected focus order is built by hand, entry index by entry index, and compared position by
// position with the order the editor's traverser produces.
TEST_F (KeyboardAccessTest, TabGoesThroughTheSectionsThenTheTimelineThenThePresetBar)
{
    // Tap elements and the save button can be hidden, and a hidden component is no Tab stop, so
    // they are expected only while visible.
    const auto visible = [] (juce::Component& c) { return c.isVisible(); };
    std::vector<juce::Component*> expected;

    // A knob's editable text box follows it: tabbing into it opens it for typing a value.
    const auto addEntry = [&] (int index)
    {
        auto& control = focusableOf (editor->getControlEntries()[(size_t) index]);
        expected.push_back (&control);
        // Only plain knobs carry a text box, as child 0 of the focusable slider. Division knobs
        // and other kinds add a single stop.
        if (editor->getControlEntries()[(size_t) index].kind == Editor::ControlKind::knob)
        {
            auto* textBox = dynamic_cast<juce::Label*> (control.getChildComponent (0));
            ASSERT_NE (textBox, nullptr);
            EXPECT_TRUE (textBox->isEditable());
            expected.push_back (textBox);
        }
    };

    // DELAY: the left column, then the right one.
    for (const auto index : { 1, 2, 3, 4, 5, 6, 7 })
        addEntry (index);

    // Section 0 (DELAY) contributes no bypass switch to the order. Sections 1 to 3 put their
    // switch before their controls: entries 8 to 10 for TONE and 11 to 14 for CHARACTER.
    expected.push_back (editor->getSections()[1].bypassToggle);
    for (const auto index : { 8, 9, 10 })
        addEntry (index);

    expected.push_back (editor->getSections()[2].bypassToggle);
    for (const auto index : { 11, 12, 13, 14 })
        addEntry (index);

    // REVERB in its Normal mode: the mode switch, SIZE, DAMPING, MIX.
    expected.push_back (editor->getSections()[3].bypassToggle);
    // The mode switch is entry 0 but is reached first inside REVERB. Entries 18 to 20, the spring
    // controls, are left out because Normal mode hides them.
    for (const auto index : { 0, 15, 16, 17 })
        addEntry (index);

    // Dry/wet and output gain follow REVERB with no switch of their own.
    for (const auto index : { 21, 22 })
        addEntry (index);

    auto& timeline = editor->getTimeline();
    expected.push_back (&timeline);
    expected.push_back (&timeline.getSyncLockToggle());
    expected.push_back (&timeline.getDiceButton());
    expected.push_back (&timeline.getTrashButton());
    // Each visible tap element is a stop of its own after the timeline's three buttons.
    for (int slot = 0; slot < numTaps; ++slot)
        if (visible (timeline.getTapElement (slot)))
            expected.push_back (&timeline.getTapElement (slot));

    expected.push_back (&editor->getPresetCombo());
    expected.push_back (&editor->getPrevPresetButton());
    expected.push_back (&editor->getNextPresetButton());
    if (visible (editor->getSaveButton()))
        expected.push_back (&editor->getSaveButton());
    expected.push_back (&editor->getVersionLink());

    // The size is asserted before the loop so that indexing expected cannot run past its end.
    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    ASSERT_EQ (order.size(), expected.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (order[i], expected[i]) << "position " << i << ": " << order[i]->getTitle() << " instead of " << expected[i]->getTitle();

    // The editor is a focus container, so Tab moves within its own order.
    EXPECT_TRUE (editor->isKeyboardFocusContainer());
}

// Spring mode and CHARACTER off are set before the editor is rebuilt, so the new editor starts in
// that state.
TEST_F (KeyboardAccessTest, SpringModeAndBypassedSectionsChangeWhatTabReaches)
{
    UiTest::setRawParameter (processor, ParamIDs::reverbMode, 1.0f);
    UiTest::setRawParameter (processor, ParamIDs::characterOn, 0.0f);
    editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root));

    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    const auto reaches = [&order] (juce::Component& c) { return std::find (order.begin(), order.end(), &c) != order.end(); };
    const auto& entries = editor->getControlEntries();

    for (const auto index : { 18, 19, 20 }) // SPRINGS, TENSION, spring MIX
        EXPECT_TRUE (reaches (focusableOf (entries[(size_t) index]))) << index;
    // Entries 15 to 17 are the Normal-mode reverb controls, hidden in Spring mode. Entries 11 to
    // 14 belong to the bypassed CHARACTER section.
    for (const auto index : { 15, 16, 17, 11, 12, 13, 14 }) // hidden reverb controls, the bypassed CHARACTER
        EXPECT_FALSE (reaches (focusableOf (entries[(size_t) index]))) << index;
    // CHARACTER's bypass switch stays reachable, so the section can be switched back on from the
    // keyboard.
    EXPECT_TRUE (reaches (*editor->getSections()[2].bypassToggle));
}

// These settings give the values the speech checks read back: delay time mode 1 reads "Fade", note
// division 5 reads "1/8D", and reverb mode 1 reads "Spring, On".
TEST_F (KeyboardAccessTest, EveryControlReadsAsItsCaptionAndTheValueTheHostShows)
{
    UiTest::setRawParameter (processor, ParamIDs::delayTimeMode, 1.0f);
    UiTest::setRawParameter (processor, ParamIDs::noteDivision, 5.0f);
    UiTest::setRawParameter (processor, ParamIDs::reverbMode, 1.0f);

    const auto& entries = editor->getControlEntries();
    const auto parameterIds = entryParameters();
    // The counts must agree, otherwise parameterIds[i] would index past the list of parameter IDs.
    ASSERT_EQ ((int) entries.size(), parameterIds.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto handler = focusableOf (entries[i]).createAccessibilityHandler();
        const auto* parameter = processor.parameters.getParameter (parameterIds[(int) i]);
        SCOPED_TRACE (parameterIds[(int) i]);

        EXPECT_EQ (handler->getTitle(), captionOf (entries[i]));
        ASSERT_NE (handler->getValueInterface(), nullptr);
        // The value spoken must be the parameter's own text, the same string a host shows for it.
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter->getCurrentValueAsText());
        // This fails only when the help is empty on a control that is not a division knob.
        // Division knobs may go without help.
        EXPECT_FALSE (handler->getHelp().isEmpty() && entries[i].kind != Editor::ControlKind::divisionKnob);
    }

    // What a screen reader says, in the form "caption, value".
    const auto speech = [this] (int index)
    {
        // The handler comes from the focusable component, as it does in the loop above, so the
        // title and value are those of the stop the keyboard reaches.
        const auto handler = focusableOf (editor->getControlEntries()[(size_t) index]).createAccessibilityHandler();
        return handler->getTitle() + ", " + handler->getValueInterface()->getCurrentValueAsString();
    };
    // Feedback is not set in this test, so 50.0% is its value after the fixture's setup.
    EXPECT_EQ (speech (4), "FEEDBACK, 50.0%");
    EXPECT_EQ (speech (6), "MODE, Fade");
    EXPECT_EQ (speech (1), "SYNC, Off");
    EXPECT_EQ (speech (3), "DIVISION, 1/8D");
    EXPECT_EQ (speech (8), "FILTER, Low Pass");
    EXPECT_EQ (speech (0), "Spring, On");
}

TEST_F (KeyboardAccessTest, SectionSwitchesAndThePresetBarAreNamed)
{
    // Section 0 has no entry here because the fixture's order gives it no bypass switch.
    const std::pair<juce::Component*, const char*> named[] = {
        { editor->getSections()[1].bypassToggle, "TONE ON" },
        { editor->getSections()[2].bypassToggle, "CHARACTER ON" },
        { editor->getSections()[3].bypassToggle, "REVERB ON" },
        { &editor->getPrevPresetButton(), "Previous preset" },
        { &editor->getNextPresetButton(), "Next preset" },
        { &editor->getSaveButton(), "Save" },
    };

    for (const auto& [component, title] : named)
    {
        const auto handler = component->createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), title);
        // Every named switch and button must also offer a press action, so assistive technology
        // can operate it as well as read its title.
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press)) << title;
    }

    // The bypass switch reads "On" because the fixture enabled every section.
    EXPECT_EQ (handlerOf (*editor->getSections()[1].bypassToggle)->getValueInterface()->getCurrentValueAsString(), "On");
    EXPECT_EQ (handlerOf (editor->getPrevPresetButton())->getRole(), juce::AccessibilityRole::button);

    // The combo box reads as the template it shows.
    editor->getPresetManager().loadPreset (editor->getPresetCombo().getItemText (1));
    editor->refreshPresetCombo();
    const auto combo = handlerOf (editor->getPresetCombo());
    EXPECT_EQ (combo->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (combo->getTitle(), "Template");
    EXPECT_EQ (combo->getValueInterface()->getCurrentValueAsString(), editor->getPresetCombo().getItemText (1));
    // This guards against the equality above passing with both texts empty.
    EXPECT_FALSE (combo->getValueInterface()->getCurrentValueAsString().isEmpty());
}

TEST_F (KeyboardAccessTest, KnobsAreReachedByTabButAClickLeavesTheFocusAlone)
{
    for (const auto& entry : editor->getControlEntries())
    {
        // Only knobs, division knobs and the filter type selector are checked. Other kinds are
        // skipped.
        if (entry.kind != Editor::ControlKind::knob && entry.kind != Editor::ControlKind::divisionKnob
            && entry.kind != Editor::ControlKind::filterTypeSelector)
            continue;

        auto& control = focusableOf (entry);
        EXPECT_TRUE (control.getWantsKeyboardFocus()) << captionOf (entry);
        EXPECT_FALSE (control.getMouseClickGrabsKeyboardFocus()) << captionOf (entry);
    }
}

//==============================================================================
// On screen: focus and what it paints.

namespace
{
// The desktop gives the editor a peer, which key delivery and painting on screen need. This
// destructor runs before the base fixture's, so the editor leaves the desktop before it is
// destroyed.
class OnScreenTest : public KeyboardAccessTest
{
protected:
    OnScreenTest()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~OnScreenTest() override { editor->removeFromDesktop(); }
};
} // namespace

// Without a display the editor never shows, and painting and focus cannot be judged, so the test
// is skipped.
TEST_F (OnScreenTest, CustomControlsAreOutlinedOnlyWhileTheyHaveKeyboardFocus)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    auto& timeline = editor->getTimeline();
    // In two of these cases the component that takes the focus is not the one that paints the
    // outline. Entry 3's slider is outlined by its LegendKnob, and the dice button is outlined by
    // the timeline.
    const std::vector<std::pair<juce::Component*, juce::Component*>> cases {
        // (what takes the focus, what paints its outline)
        { &focusableOf (editor->getControlEntries()[8]), &focusableOf (editor->getControlEntries()[8]) },
        { &focusableOf (editor->getControlEntries()[3]), editor->getEntryComponents (editor->getControlEntries()[3]).front() },
        { &timeline, &timeline },
        { &timeline.getDiceButton(), &timeline },
    };

    // This reference picture has no outline from the cases below, since each case gives its focus
    // away again.
    const auto before = UiTest::paintToImage (*editor);

    for (const auto& [focused, painter] : cases)
    {
        focused->grabKeyboardFocus();
        ASSERT_TRUE (focused->hasKeyboardFocus (false)) << focused->getTitle();

        const auto withFocus = UiTest::paintToImage (*editor);
        int changed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != withFocus.getPixelAt (x, y))
                {
                    ++changed;
                    // Only inside the control that draws the outline.
                    EXPECT_TRUE (painter->getScreenBounds().contains (editor->localPointToGlobal (juce::Point<int> (x, y))))
                        << focused->getTitle() << " at " << x << ", " << y;
                }
        // At least one pixel must change, so that some outline is actually drawn.
        EXPECT_GT (changed, 0) << focused->getTitle();

        focused->giveAwayKeyboardFocus();
        const auto after = UiTest::paintToImage (*editor);
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    // Setting y past the last row and breaking ends both loops, which reports one
                    // trace per case instead of one per pixel.
                    ADD_FAILURE() << focused->getTitle() << " left a trace at " << x << ", " << y;
                    y = before.getHeight();
                    break;
                }
    }
}

TEST_F (OnScreenTest, AddingATapFromTheKeyboardMovesTheFocusOntoItAndDeletingItBackToTheTimeline)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    auto& timeline = editor->getTimeline();
    timeline.grabKeyboardFocus();
    // The result is negative when every tap is already enabled, and the assert stops the test
    // there.
    const auto slot = timeline.findFirstDisabledTap();
    ASSERT_GE (slot, 0);

    // Insert on the focused timeline must enable that first free slot and move the focus onto its
    // element.
    EXPECT_TRUE (timeline.keyPressed (juce::KeyPress (juce::KeyPress::insertKey)));
    auto& element = timeline.getTapElement (slot);
    EXPECT_TRUE (element.hasKeyboardFocus (false));
    EXPECT_TRUE (timeline.getTap (slot).enabled);

    // Delete on the element disables the tap and hides the element, and the focus falls back to
    // the timeline.
    EXPECT_TRUE (element.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (timeline.getTap (slot).enabled);
    EXPECT_FALSE (element.isVisible());
    EXPECT_TRUE (timeline.hasKeyboardFocus (false));
}

//==============================================================================
// A new window and the first Tab; Space on buttons; the outline on every control.

namespace
{
void dropKeyboardFocus()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
    // A failed ASSERT here ends only this helper; the calling test carries on.
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}

// A key as the window system delivers it: to the focused component, or with
// nothing focused to the window's top-level component.
bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    // A component that was never added to the desktop has no peer, and then the key counts as
    // unhandled.
    auto* peer = window.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

const juce::KeyPress tab { juce::KeyPress::tabKey };
// The third argument is the text character, zero for a plain Tab with Shift.
const juce::KeyPress shiftTab { juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 };
const juce::KeyPress space { juce::KeyPress::spaceKey };
const juce::KeyPress returnKey { juce::KeyPress::returnKey };
} // namespace

// In the Standalone and in hosts the editor sits inside a window of theirs;
// the gallery and these tests put it on the desktop itself.
TEST_F (KeyboardAccessTest, TheFirstTabInANewWindowEntersItAtTheFirstOrLastControl)
{
    juce::Component hostWindow;
    // The host window is 40 pixels taller, so the editor can sit 40 pixels down inside it as a
    // child instead of being the top-level component.
    hostWindow.setSize (Editor::windowWidth, Editor::windowHeight + 40);

    for (const auto hosted : { false, true })
    {
        SCOPED_TRACE (hosted ? "inside a host's window" : "on the desktop");
        // A new editor is built for each case, because the previous one was reset at the end of
        // the loop.
        editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root));
        // The static_cast gives both branches of the conditional the same type.
        auto& window = hosted ? hostWindow : static_cast<juce::Component&> (*editor);
        if (hosted)
        {
            hostWindow.addAndMakeVisible (*editor);
            editor->setTopLeftPosition (0, 40);
        }
        window.addToDesktop (0);
        window.setVisible (true);
        // GTEST_SKIP returns from the whole test, so a missing display also ends the second case.
        if (! window.isShowing())
            GTEST_SKIP() << "no display";

        const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
        ASSERT_FALSE (order.empty());

        // With nothing focused, or with the window itself focused (as after
        // its activation or a click on its background).
        for (const auto windowFocused : { false, true })
            for (const auto& [key, expected] : { std::pair { tab, order.front() }, std::pair { shiftTab, order.back() } })
            {
                // Each key starts from no focus, so Tab must land on the first stop and Shift+Tab
                // on the last.
                dropKeyboardFocus();
                if (windowFocused)
                {
                    editor->grabKeyboardFocus();
                    ASSERT_TRUE (editor->hasKeyboardFocus (false));
                    // With only the window focused, no control is outlined.
                    EXPECT_EQ (editor->getFocusOutlinedComponent(), nullptr);
                }
                EXPECT_TRUE (pressKey (window, key));
                EXPECT_TRUE (expected->hasKeyboardFocus (false)) << "focus on " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                                                                          ? juce::Component::getCurrentlyFocusedComponent()->getTitle()
                                                                                          : juce::String ("nothing"));
            }

        // From there on the framework moves it along the window's order.
        dropKeyboardFocus();
        // The first Tab from nothing focused enters at order[0], and the second moves on to
        // order[1].
        pressKey (window, tab);
        pressKey (window, tab);
        EXPECT_TRUE (order[1]->hasKeyboardFocus (false));

        // The editor is taken off the desktop and out of the host window before it is reset, so
        // neither holds a pointer to a deleted component.
        window.removeFromDesktop();
        if (hosted)
            hostWindow.removeChildComponent (editor.get());
        editor.reset();
    }
}

TEST_F (OnScreenTest, SpaceAndReturnBothPressTheFocusedSwitchOrButton)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    auto& timeline = editor->getTimeline();
    std::vector<juce::Button*> switches { editor->getSyncToggle(), editor->getReverbModeToggle(), &timeline.getSyncLockToggle() };
    for (int section = 1; section <= 3; ++section)
        switches.push_back (editor->getSections()[(size_t) section].bypassToggle);
    for (const auto& entry : editor->getControlEntries())
        if (entry.kind == Editor::ControlKind::toggle)
            switches.push_back (dynamic_cast<juce::Button*> (editor->getEntryComponents (entry).front()));

    // A toggle or a preset step can show up only after the message loop runs, so each check waits,
    // with a limit of 2000.
    const auto runUntil = [] (const std::function<bool()>& done) { return runMessageLoopUntil (done, 2000); };

    for (auto* button : switches)
    {
        ASSERT_NE (button, nullptr);
        const auto name = button->getTitle().isNotEmpty() ? button->getTitle() : button->getButtonText();
        // Sync off keeps DELAY TIME enabled; the bypass switches are on.
        button->grabKeyboardFocus();
        ASSERT_TRUE (button->hasKeyboardFocus (false)) << name;

        for (const auto& key : { space, returnKey })
        {
            // Space flips the switch and Return flips it back, so each switch ends in the state it
            // started in.
            const auto before = button->getToggleState();
            EXPECT_TRUE (pressKey (*editor, key)) << name;
            EXPECT_TRUE (runUntil ([&] { return button->getToggleState() != before; })) << name << " with " << key.getTextDescription();
        }
    }

    // The preset arrows step the preset with either key.
    auto& combo = editor->getPresetCombo();
    // Next and then Previous are each pressed with both keys, and each press must change the
    // combo's text.
    for (auto* arrow : { static_cast<juce::Button*> (&editor->getNextPresetButton()), static_cast<juce::Button*> (&editor->getPrevPresetButton()) })
        for (const auto& key : { space, returnKey })
        {
            arrow->grabKeyboardFocus();
            const auto before = combo.getText();
            EXPECT_TRUE (pressKey (*editor, key));
            EXPECT_TRUE (runUntil ([&] { return combo.getText() != before; })) << arrow->getTitle() << " with " << key.getTextDescription();
        }
}

// Every stop of the tab order shows that it has the focus, inside its own
// bounds, and the picture returns when the focus moves on.
TEST_F (OnScreenTest, EveryControlTheTabKeyReachesShowsTheFocus)
{
    if (! editor->isShowing())
        GTEST_SKIP() << "no display";

    // With nothing focused the reference picture has no outline. The first Tab then enters at
    // order[0], and each later Tab moves one stop.
    dropKeyboardFocus();
    const auto unfocused = UiTest::paintToImage (*editor);
    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());

    for (size_t i = 0; i < order.size(); ++i)
    {
        ASSERT_TRUE (pressKey (*editor, tab));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        // A knob's text box opens an editor of its own when tabbed into.
        const auto* stop = order[i];
        // A knob's text box gives the focus to an editor inside it, so a child of the stop also
        // counts as the stop.
        EXPECT_TRUE (focused == stop || stop->isParentOf (focused)) << i << ": " << stop->getTitle();

        const auto picture = UiTest::paintToImage (*editor);
        // The area is the stop's bounds in editor coordinates, grown by one pixel on every side
        // for an outline drawn on its edge, and clipped to the editor.
        const auto area = editor->getLocalArea (stop, stop->getLocalBounds()).expanded (1).getIntersection (editor->getLocalBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += unfocused.getPixelAt (x, y) != picture.getPixelAt (x, y) ? 1 : 0;

        const auto name = stop->getTitle().isNotEmpty() ? stop->getTitle() : juce::String (typeid (*stop).name());
        // More than 12 changed pixels are required, so that a few stray pixels do not count as a
        // focus outline.
        EXPECT_GT (changed, 12) << i << ": " << name << " shows no focus";
    }

    dropKeyboardFocus();
    const auto after = UiTest::paintToImage (*editor);
    int traces = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            traces += after.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
    // Once the focus is dropped, the picture must match the unfocused one pixel for pixel.
    EXPECT_EQ (traces, 0);
}
