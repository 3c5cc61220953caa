// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "UpdateCheck/LoopbackHttpServer.h"

#include "MessageLoop.h"

#include <cstdlib>

namespace
{
using Editor = KorvaneAudioProcessorEditor;

// Multiplying before dividing keeps the precision, and the integer division truncates. For a width
// of 1001 at 75 %, 1001 * 75 = 75075, which divides down to 750.
juce::Point<int> sizeAt (int percent)
{
    return { Editor::windowWidth * percent / 100, Editor::windowHeight * percent / 100 };
}

// The largest size on offer whose window fits the main screen, worked out
// here from the screen itself.
int largestSizeThatFits()
{
    // With no primary display every size counts as fitting, so the result is the list's last
    // entry.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // The result starts from the first size on offer, so it is that first size even when nothing
    // fits.
    int largest = UserSettings::windowSizesPercent.front();

    // The result is the last fitting entry in list order, checked against the display's user area
    // rather than its full bounds.
    for (const auto percent : UserSettings::windowSizesPercent)
        if (display == nullptr || (sizeAt (percent).x <= display->userArea.getWidth() && sizeAt (percent).y <= display->userArea.getHeight()))
            largest = percent;

    return largest;
}

// What a plug-in wrapper does for the window: takes the window's size, as the
// window's scale makes it, as its own.
class Holder : public juce::Component
{
public:
    // getLocalArea maps the child's bounds through any transform the child carries. A child whose
    // local bounds are 100 by 100, drawn at 1.5 times, therefore makes the holder 150 by 150.
    void childBoundsChanged (juce::Component* child) override
    {
        const auto area = getLocalArea (child, child->getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }
};

// A window with its settings and presets in a temporary folder, held as a
// plug-in wrapper holds it.
class WindowMenuTest : public testing::Test
{
protected:
    // Every test starts with a window open on fresh settings. The destructor dismisses menus
    // before the editor goes.
    WindowMenuTest() { open(); }
    ~WindowMenuTest() override { close(); }

    // The editor gets the presets folder and settings file inside the temporary folder, plus the
    // update site and mode. Its folder-opening callback only records the folder in openedFolders,
    // so tests can check which folder would be shown.
    KorvaneEditorSurroundings surroundings (UpdateChecker::Mode mode = UpdateChecker::Mode::off, const juce::String& site = {})
    {
        return { folder.getChildFile ("Presets"), site, mode, settingsFile(),
                 [this] (const juce::File& folderToOpen) { openedFolders.push_back (folderToOpen); } };
    }

    // Calling this again stands for the next window: the old editor goes first, and the new one
    // reads the same settings file. Adding a child does not itself call childBoundsChanged, so the
    // holder is sized to the new editor by hand.
    void open (UpdateChecker::Mode mode = UpdateChecker::Mode::off, const juce::String& site = {})
    {
        close();
        editor = std::make_unique<Editor> (processor, surroundings (mode, site));
        holder.addAndMakeVisible (*editor);
        holder.childBoundsChanged (editor.get());
    }

    // Open menus are dismissed, and the message loop is run, before the editor they were built
    // from is destroyed.
    void close()
    {
        closeWindowMenu();
        editor.reset();
    }

    // The window's size as its holder sees it.
    juce::Point<int> holderSize() const
    {
        // The editor's bounds are mapped into the holder, so the window's scale is included. At
        // 150 % this reads as sizeAt (150).
        const auto area = holder.getLocalArea (editor.get(), editor->getLocalBounds());
        return { area.getWidth(), area.getHeight() };
    }

    juce::File settingsFile() const { return folder.getChildFile ("Settings.xml"); }
    // The file is read anew each time, so this shows what the editor wrote to disk, not what it
    // holds in memory.
    UserSettings storedSettings() const { return UserSettingsFile (settingsFile()).read(); }

    void putOnScreen()
    {
        // The peer created here is what the mouse and key tests feed their events through. Those
        // tests skip themselves when no display gives one.
        holder.addToDesktop (0);
        holder.setVisible (true);
    }

    bool isOnScreen() const { return holder.isShowing() && holder.getPeer() != nullptr; }

    // A click as the display delivers it, at a point of the given component.
    void clickAt (juce::Component& target, juce::Point<float> point, juce::ModifierKeys button)
    {
        // The point is converted from the target's coordinates into the holder's, so the same spot
        // of the target is hit at any window size. The press is followed by a release with no
        // buttons held.
        const auto position = holder.getLocalPoint (&target, point);
        sendMouse (position, button);
        sendMouse (position, {});
    }

    void sendMouse (juce::Point<float> positionInHolder, juce::ModifierKeys buttons)
    {
        // getPeer is non-null only after putOnScreen, so only the tests that check isOnScreen send
        // mouse events.
        holder.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInHolder, buttons,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    }

    // A point of a section where the window itself, not a control, takes the mouse.
    juce::Point<float> backgroundPointIn (Editor::SectionIndex section) const
    {
        // The search runs in steps of 4, from 2 pixels above the bottom upwards, and left to right
        // within each row. It stops at the first point whose topmost component is the editor
        // itself. For a section spanning y 100 to 200, the rows tried are 198, 194 and so on, down
        // to just above 100.
        const auto bounds = editor->getSections()[(size_t) section].bounds;
        for (int y = bounds.getBottom() - 2; y > bounds.getY(); y -= 4)
            for (int x = bounds.getX() + 2; x < bounds.getRight(); x += 4)
                if (editor->getComponentAt (x, y) == editor.get())
                    return { (float) x, (float) y };
        // The test is marked failed, and (0, 0) is returned so the caller can still go on.
        ADD_FAILURE() << "no background in the section";
        return {};
    }

    // Whether a menu was open; closed menus are deleted by the message loop.
    static bool closeWindowMenu()
    {
        // Each click or key press in the tests is followed by this call, which both reports
        // whether a menu opened and leaves none open for the next step.
        const auto wasOpen = juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        return wasOpen;
    }

    TemporaryFolder folder;
    // A single processor outlives every editor that open() creates, so parameter values carry over
    // from window to window.
    KorvaneAudioProcessor processor;
    Holder holder;
    // Declared after processor and holder, so it is destroyed before both of them. close() resets
    // it even earlier.
    std::unique_ptr<Editor> editor;
    std::vector<juce::File> openedFolders;
};

// A plain copy of a popup item's state, nested through subMenu, so entries can be indexed and
// checked after the PopupMenu itself is gone.
struct MenuEntry
{
    juce::String text;
    bool ticked = false;
    bool enabled = true;
    bool separator = false;
    std::vector<MenuEntry> subMenu;
};

// The iterator walks only the top level. Each submenu is copied by recursing into it.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.isTicked, item.isEnabled, item.isSeparator,
                             item.subMenu != nullptr ? entriesOf (*item.subMenu) : std::vector<MenuEntry>() });
    }

    return entries;
}

const MenuEntry& entryNamed (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    // A static empty entry is returned when nothing matches, so callers can still read its fields.
    // Its empty subMenu makes their loops do nothing.
    static const MenuEntry none {};
    for (const auto& entry : entries)
        if (entry.text == text)
            return entry;
    ADD_FAILURE() << "no entry " << text;
    return none;
}

// Runs the action of the entry with that text, in the menu or one level down.
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first entry whose text matches and that has an action is run. Submenu headers such as
    // "Window size" have no action, so "100 %" is found among that header's items. The caller
    // asserts on the result, because false means nothing ran.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }

    return false;
}

//==============================================================================
TEST_F (WindowMenuTest, EntriesAndTicksFollowTheSettings)
{
    struct Case
    {
        UserSettings stored;
    };
    // Each case is a stored size together with the update switch. These are written before open(),
    // because a new window reads the settings file when it is created.
    const Case cases[] { { { 100, true } }, { { 75, false } }, { { 175, true } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.windowSizePercent);
        ASSERT_TRUE (UserSettingsFile (settingsFile()).write (c.stored).wasOk());
        // Checks would be on, but this window is offline: the entry is on only where checks can happen.
        open (UpdateChecker::Mode::check, "http://127.0.0.1:9");
        // build() makes a fresh menu from the editor's current state, so it reflects the settings
        // just read.
        const auto entries = entriesOf (editor->getWindowMenu().build());

        // Undo and redo first, with nothing to undo in a new instance.
        ASSERT_EQ (entries.size(), 7u);
        // The size check above stops the case before any index past the end is read.
        EXPECT_EQ (entries[0].text, "Undo");
        EXPECT_FALSE (entries[0].enabled);
        EXPECT_EQ (entries[1].text, "Redo");
        EXPECT_FALSE (entries[1].enabled);
        EXPECT_TRUE (entries[2].separator);
        EXPECT_EQ (entries[3].text, "Window size");
        EXPECT_TRUE (entries[4].separator);
        EXPECT_EQ (entries[5].text, "Check for updates when the window opens");
        EXPECT_EQ (entries[5].ticked, c.stored.checkForUpdates);
        EXPECT_TRUE (entries[5].enabled);
        EXPECT_EQ (entries[6].text, "Open the user presets folder");
        EXPECT_FALSE (entries[6].ticked);

        // The submenu must list every offered size, in order, labelled "N %", with only the stored
        // size ticked.
        const auto& sizes = entries[3].subMenu;
        ASSERT_EQ (sizes.size(), UserSettings::windowSizesPercent.size());
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const auto percent = UserSettings::windowSizesPercent[i];
            EXPECT_EQ (sizes[i].text, juce::String (percent) + " %");
            EXPECT_EQ (sizes[i].ticked, percent == c.stored.windowSizePercent) << percent;
        }
    }
}

TEST_F (WindowMenuTest, SizesThatDoNotFitTheScreenAreDisabledButTheCurrentOneNever)
{
    // The expected limit is worked out from the screen here, independently of the editor.
    const auto largest = largestSizeThatFits();
    const auto sizes = entryNamed (entriesOf (editor->getWindowMenu().build()), "Window size").subMenu;

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const auto percent = UserSettings::windowSizesPercent[i];
        // A size that fits stays enabled, and so does the current size even if it does not fit.
        EXPECT_EQ (sizes[i].enabled, percent <= largest || percent == editor->getWindowSizePercent()) << percent;
    }

    // A host that already doubles the window leaves less room for the user's sizes.
    editor->setScaleFactor (2.0f);
    // At a host scale of 2, a size needs twice its percentage of room. If the largest fitting size
    // were 200, then 100 would pass, while 125 would need 250 and be disabled. The expectation
    // takes the current size to be 100 %.
    const auto doubled = entryNamed (entriesOf (editor->getWindowMenu().build()), "Window size").subMenu;
    for (size_t i = 0; i < doubled.size(); ++i)
    {
        const auto percent = UserSettings::windowSizesPercent[i];
        EXPECT_EQ (doubled[i].enabled, percent * 2 <= largest || percent == 100) << percent;
    }
}

TEST_F (WindowMenuTest, ChoosingASizeScalesTheWholeWindowAndTheNextWindowOpensAtIt)
{
    // The layout is captured before any size is chosen, and each size must reproduce it exactly.
    const auto sectionsAt100 = editor->getSections();
    const auto timelineAt100 = editor->getTimeline().getBounds();

    for (const auto percent : UserSettings::windowSizesPercent)
    {
        SCOPED_TRACE (percent);
        // ASSERT is used because, with no entry, the checks after it would mean nothing.
        ASSERT_TRUE (choose (editor->getWindowMenu().build(), juce::String (percent) + " %"));

        EXPECT_EQ (editor->getWindowSizePercent(), percent);
        EXPECT_EQ (holderSize(), sizeAt (percent));
        // The window keeps its own coordinates; only the framework's scale changes.
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (Editor::windowWidth, Editor::windowHeight));
        EXPECT_EQ (editor->getSections()[2].bounds, sectionsAt100[2].bounds);
        EXPECT_EQ (editor->getTimeline().getBounds(), timelineAt100);
        // Choosing a size writes it to the settings file straight away, which is what lets the
        // reopened window start at it.
        EXPECT_EQ (storedSettings().windowSizePercent, percent);

        // The new editor stands for the next window and must open at the chosen size.
        open();
        EXPECT_EQ (editor->getWindowSizePercent(), percent);
        EXPECT_EQ (holderSize(), sizeAt (percent));
    }
}

TEST_F (WindowMenuTest, AHostScaleMultipliesWithTheUsersSize)
{
    editor->setWindowSizePercent (150);
    editor->setScaleFactor (2.0f);
    // The two scales multiply: 150 % at a host scale of 2 gives sizeAt (300). Then 75 % gives 150,
    // and a host scale of 1 gives back the plain 75.
    EXPECT_EQ (holderSize(), sizeAt (300));

    editor->setWindowSizePercent (75);
    EXPECT_EQ (holderSize(), sizeAt (150));

    editor->setScaleFactor (1.0f);
    EXPECT_EQ (holderSize(), sizeAt (75));
}

TEST_F (WindowMenuTest, ShortcutsStepTheSizeAndStopAtTheEnds)
{
    putOnScreen();
    if (! isOnScreen())
        GTEST_SKIP() << "no display";

    const auto largest = largestSizeThatFits();
    const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
    const juce::ModifierKeys ctrlShift { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier };

    struct Step
    {
        juce::KeyPress key;
        int expected;
    };
    // Each step starts where the previous one left off. From 100: minus gives 75 and stays there;
    // equals gives 100; shift-plus gives 125 unless it does not fit; zero gives 100; the keypad
    // minus gives 75. The last two keys must change nothing.
    const std::vector<Step> steps {
        { { '-', ctrl, '-' }, 75 },
        { { '-', ctrl, '-' }, 75 },                      // nothing below the smallest
        { { '=', ctrl, '=' }, 100 },
        { { '+', ctrlShift, '+' }, juce::jmin (125, largest) },
        { { '0', ctrl, '0' }, 100 },
        { { 0xad, ctrl, 0 }, 75 },                       // the keypad's minus
        { { '=', {}, '=' }, 75 },                        // without Ctrl: not a shortcut
        { { '=', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier), '=' }, 75 },
    };

    // Keys arrive at the holder: no control of the window has the focus.
    for (const auto& step : steps)
    {
        holder.getPeer()->handleKeyPress (step.key);
        EXPECT_EQ (editor->getWindowSizePercent(), step.expected) << step.key.getTextDescription();
    }

    // Up to the largest size that fits, and no further.
    for (int i = 0; i < 8; ++i)
        holder.getPeer()->handleKeyPress ({ '=', ctrl, '=' });
    EXPECT_EQ (editor->getWindowSizePercent(), largest);
    EXPECT_EQ (storedSettings().windowSizePercent, largest);
}

TEST_F (WindowMenuTest, ARightClickOpensTheMenuOnlyWhereThereIsNoControl)
{
    putOnScreen();
    if (! isOnScreen())
        GTEST_SKIP() << "no display";

    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    auto& timeline = editor->getTimeline();
    auto& knob = *editor->getEntryComponents (editor->getControlEntries()[4]).front(); // feedback

    // Every case runs at both sizes. Points are given in unscaled editor coordinates, and clickAt
    // maps them, so the same logical spot is hit each time.
    for (const auto percent : { 100, 150 })
    {
        SCOPED_TRACE (percent);
        editor->setWindowSizePercent (percent);

        struct Case
        {
            const char* where;
            juce::Component* target;
            juce::Point<float> point;
            juce::ModifierKeys button;
            bool opens;
        };
        const Case cases[] {
            { "header background", editor.get(), { 540.0f, 6.0f }, right, true },
            { "logo", editor.get(), editor->getLogoBounds().getCentre().toFloat(), right, true },
            { "section background", editor.get(), backgroundPointIn (Editor::SectionIndex::reverb), right, true },
            { "gap above the timeline", editor.get(), { 540.0f, 524.0f }, right, true },
            { "section title", editor.get(), { 630.0f, 110.0f }, right, true },
            { "left button on the header", editor.get(), { 540.0f, 6.0f }, left, false },
            { "knob", &knob, knob.getLocalBounds().getCentre().toFloat(), right, false },
            { "timeline", &timeline, timeline.getPlotArea().getCentre(), right, false },
        };

        for (const auto& c : cases)
        {
            clickAt (*c.target, c.point, c.button);
            // closeWindowMenu both tells whether this click opened a menu and clears it before the
            // next case.
            EXPECT_EQ (closeWindowMenu(), c.opens) << c.where;
        }
    }
}

TEST_F (WindowMenuTest, ShiftF10OpensTheMenu)
{
    putOnScreen();
    if (! isOnScreen())
        GTEST_SKIP() << "no display";

    holder.getPeer()->handleKeyPress ({ juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0 });
    // A menu opened by the first key is dismissed here, so the plain F10 check starts with none
    // open.
    EXPECT_TRUE (closeWindowMenu());

    holder.getPeer()->handleKeyPress ({ juce::KeyPress::F10Key, {}, 0 });
    EXPECT_FALSE (closeWindowMenu());
}

// A tap marker grabbed where the scaled window shows it moves as at 100 %.
TEST_F (WindowMenuTest, ATapDraggedAtItsScaledPositionMovesAsAt100Percent)
{
    putOnScreen();
    if (! isOnScreen())
        GTEST_SKIP() << "no display";

    // The sync parameter is set to 0 before the drag, and the test expects the dragged time to
    // land on 900 ms.
    UiTest::setRawParameter (processor, ParamIDs::multiTapSync, 0.0f);
    constexpr int slot = 2;
    const auto drag = [this] (int percent)
    {
        editor->setWindowSizePercent (percent);
        editor->getTimeline().refreshFromParameters();
        auto& timeline = editor->getTimeline();
        // The marker's centre is mapped from the timeline into holder coordinates. The grab
        // therefore lands where the scaled window shows the marker.
        const auto from = holder.getLocalPoint (&timeline, timeline.getMarkerCentre (slot));
        const auto to = holder.getLocalPoint (&timeline, juce::Point<float> (timeline.timeToX (900.0f), timeline.levelToY (0.3f)));
        const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

        sendMouse (from, left);
        // The move passes through the midpoint before the release, so the drag arrives in steps
        // rather than as a single jump.
        sendMouse ((from + to) / 2.0f, left);
        sendMouse (to, left);
        sendMouse (to, {});
        // Tap identifiers count from 1, so slot 2 is tap 3.
        return std::pair { processor.getTapRawValue (TapIds::tapId (slot + 1, "TimeMs")), processor.getTapRawValue (TapIds::tapId (slot + 1, "Level")) };
    };

    const auto startMs = processor.getTapRawValue (TapIds::tapId (slot + 1, "TimeMs"));
    const auto startLevel = processor.getTapRawValue (TapIds::tapId (slot + 1, "Level"));
    const auto at100 = drag (100);
    EXPECT_NEAR (at100.first, 900.0f, 1.0f);
    EXPECT_NEAR (at100.second, 0.3f, 0.01f);

    // Both values are restored so that the 150 % drag starts from the same place. Its result is
    // then compared with the 100 % one under tighter tolerances.
    processor.setTapRawValue (TapIds::tapId (slot + 1, "TimeMs"), startMs);
    processor.setTapRawValue (TapIds::tapId (slot + 1, "Level"), startLevel);
    const auto at150 = drag (150);
    EXPECT_NEAR (at150.first, at100.first, 0.5f);
    EXPECT_NEAR (at150.second, at100.second, 0.005f);
}

TEST_F (WindowMenuTest, DialogsTakeTheWindowsScale)
{
    for (const auto percent : { 100, 200 })
    {
        editor->setWindowSizePercent (percent);
        // At 200 % the dialogs must report a scale factor of 2.0.
        const auto expectedScale = (float) percent / 100.0f;
        editor->showSaveNameDialog();
        ASSERT_NE (editor->getSaveDialog(), nullptr);
        EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (editor->getSaveDialog()), expectedScale);

        // The preset list's dialogs too.
        ASSERT_TRUE (editor->getPresetManager().saveUserPreset ("Mine at " + juce::String (percent)).result.wasOk());
        editor->refreshPresetCombo();
        editor->getPresetBarMenu().showRenameDialog();
        ASSERT_NE (editor->getPresetBarMenu().getRenameDialog(), nullptr);
        EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (editor->getPresetBarMenu().getRenameDialog()), expectedScale);
        // open() replaces the editor, and its open dialogs with it, before the next size is tried.
        open();
    }
}

TEST_F (WindowMenuTest, OpeningThePresetsFolderShowsItEvenBeforeTheFirstSave)
{
    const auto presets = folder.getChildFile ("Presets");
    // The folder is removed first. Choosing the entry must create it, and pass it to the callback
    // exactly once.
    ASSERT_TRUE (presets.deleteRecursively());

    ASSERT_TRUE (choose (editor->getWindowMenu().build(), "Open the user presets folder"));
    ASSERT_EQ (openedFolders.size(), 1u);
    EXPECT_EQ (openedFolders[0], presets);
    EXPECT_TRUE (presets.isDirectory());
}

//==============================================================================
// The update switch against a small web site on the loopback address that
// counts the requests it gets.
class ScopedUpdateCheckVariable
{
public:
    // Any existing value is overwritten. The destructor removes the variable, so the next case
    // starts without it.
    explicit ScopedUpdateCheckVariable (const char* value) { setenv (UpdateChecker::environmentVariable, value, 1); }
    ~ScopedUpdateCheckVariable() { unsetenv (UpdateChecker::environmentVariable); }
};

TEST_F (WindowMenuTest, WithChecksOffAWindowSendsNoRequest)
{
    struct Case
    {
        const char* what;
        bool switchOn;
        const char* environment;
        int requests;
    };
    const Case cases[] {
        { "switch on, for comparison", true, nullptr, 1 },
        { "switch off", false, nullptr, 0 },
        { "switch on, variable says no", true, "0", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only cases that carry a value set the variable, and it is removed when the loop
        // iteration ends.
        std::optional<ScopedUpdateCheckVariable> variable;
        if (c.environment != nullptr)
            variable.emplace (c.environment);

        // The site answers with a version body and counts every connection made to it.
        LoopbackHttpServer site ({ LoopbackHttpServer::Behaviour::answer, R"({ "version": "1.0.0" })" });
        ASSERT_TRUE (site.isListening());

        // The switch as the menu of an earlier window left it.
        open();
        // The entry is toggled only when it differs, which leaves the stored switch equal to
        // switchOn either way.
        if (editor->isUpdateCheckWhenOpening() != c.switchOn)
            ASSERT_TRUE (choose (editor->getWindowMenu().build(), "Check for updates when the window opens"));
        EXPECT_EQ (storedSettings().checkForUpdates, c.switchOn);

        // This second window, now with checks enabled and pointed at the site, is the one whose
        // requests are counted.
        open (UpdateChecker::Mode::check, site.getAddress());
        // Right after opening, a check must either be under way or have already connected, exactly
        // when a request is expected.
        EXPECT_EQ (editor->getUpdateChecker().isChecking() || site.getNumConnections() > 0, c.requests > 0);
        // Up to 5 s are allowed for an expected request to complete. Half a second is enough to
        // show that none arrives.
        runMessageLoopUntil ([&] { return site.getNumConnections() > 0 && ! editor->getUpdateChecker().isChecking(); }, c.requests > 0 ? 5000 : 500);
        EXPECT_EQ (site.getNumConnections(), c.requests);

        // Where the environment decides, the switch is shown off and cannot be changed.
        const auto entry = entryNamed (entriesOf (editor->getWindowMenu().build()), "Check for updates when the window opens");
        EXPECT_EQ (entry.enabled, c.environment == nullptr);
        EXPECT_EQ (entry.ticked, c.switchOn && c.environment == nullptr);
    }
}
} // namespace
