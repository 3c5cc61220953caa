// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Editor/PluginEditor.h"
#include "PresetTestSupport.h"
#include "Style/KorvaneColours.h"
#include "UiTestSupport.h"
#include "UpdateCheck/LoopbackHttpServer.h"

#include "MessageLoop.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using Editor = KorvaneAudioProcessorEditor;
using Rect = juce::Rectangle<int>;

// A processor and its window, with the user presets in a temporary folder.
class EditorTest : public testing::Test
{
protected:
    // Opening the window in the constructor means every TEST_F starts with an editor at its
    // default size, built from the processor's parameters as they are at that moment; tests that
    // need a window to read changed state call closeEditor and then openEditor.
    EditorTest() { openEditor(); }

    // Fixture windows use the offline surroundings rooted at the temporary presets folder, unlike
    // the update-notice tests further down, which pass a loopback site address and the check mode
    // themselves.
    void openEditor() { editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings::offline (presets.root)); }
    // Only the window goes; the processor and its parameter values stay, so the next openEditor
    // builds a window from the same state.
    void closeEditor() { editor.reset(); }

    // Takes the raw, unnormalised value, so 1.0 for reverbMode selects Spring and 2.0 picks the
    // third choice of a three-item parameter.
    void setParameter (const juce::String& id, float rawValue) { UiTest::setRawParameter (processor, id, rawValue); }

    // The index must be below numEntries; it is cast to size_t and used on the vector without a
    // bounds check.
    const Editor::ControlEntry& entry (int index) const { return editor->getControlEntries()[(size_t) index]; }
    // The control is always the first of an entry's components; a separate caption label, where
    // there is one, is the second.
    juce::Component& controlOf (int index) const { return *editor->getEntryComponents (entry (index)).front(); }

    // Gives nothing for single-component entries, such as switches that carry their caption as
    // button text.
    std::optional<Rect> captionBoundsOf (int index) const
    {
        const auto components = editor->getEntryComponents (entry (index));
        if (components.size() < 2)
            return std::nullopt;
        return components[1]->getBounds();
    }

    // A Label in second place wins; otherwise the first component's button text is used, so
    // switches report "SYNC" or "Normal", and any other entry gives an empty string.
    juce::String captionOf (int index) const
    {
        const auto components = editor->getEntryComponents (entry (index));
        if (components.size() > 1)
            if (auto* label = dynamic_cast<juce::Label*> (components[1]))
                return label->getText();
        if (auto* button = dynamic_cast<juce::Button*> (components.front()))
            return button->getButtonText();
        return {};
    }

    // Members are built in declaration order: the temporary folder exists before the processor and
    // editor, and the editor, declared last, is destroyed first, before the processor it refers
    // to.
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

// Positions in the control list, which is also the creation order.
enum Entry
{
    // Index 0 although it sits in REVERB: the reverb mode switch is the first control the window
    // creates, so every position below is shifted by one from the on-screen order.
    reverbModeSwitch,
    syncSwitch,
    delayTimeKnob,
    divisionKnob,
    feedbackKnob,
    pingPongSwitch,
    modeCombo,
    glideKnob,
    filterSelector,
    toneKnob,
    driveKnob,
    wowFlutterKnob,
    reverseSwitch,
    freezeSwitch,
    duckKnob,
    reverbSizeKnob,
    reverbDampKnob,
    reverbMixKnob,
    springCountCombo,
    springTensionKnob,
    springMixKnob,
    dryWetKnob,
    outputKnob,
    // Equals the count of entries, 23, and bounds the dimming loop over all entries.
    numEntries
};

// The width a full-size switch asks for: its caption in the switch-label font, plus track and gap.
int switchWidthFor (const juce::String& caption)
{
    // A local look-and-feel is enough here because only its switch-label font is read; no
    // component has to use it.
    KorvaneLookAndFeel lookAndFeel;
    // The 66 is the fixed allowance added to the measured caption width.
    return juce::GlyphArrangement::getStringWidthInt (lookAndFeel.getSwitchLabelFont(), caption) + 66;
}

Rect switchIn (int columnX, int columnWidth, int y, const juce::String& caption)
{
    // The width is capped at the column: in a 172-pixel column any caption measured wider than 106
    // pixels (172 - 66) gives a switch the full 172.
    const auto width = juce::jmin (columnWidth, switchWidthFor (caption));
    // Centred by halving the spare width, rounding down on odd remainders; a 120-wide switch in
    // the column at x 4 lands at x 4 + (172 - 120) / 2 = 30. Height is always 36.
    return { columnX + (columnWidth - width) / 2, y, width, 36 };
}

//==============================================================================
TEST_F (EditorTest, FrameRectanglesAtWindowSize)
{
    // The fixed 1084 by 744 window is the size every rectangle in these tests is computed for.
    EXPECT_EQ (editor->getWidth(), 1084);
    EXPECT_EQ (editor->getHeight(), 744);
    EXPECT_FALSE (editor->isResizable());

    // Header row: the preset bar sits between the version links and the previous/next arrows, with
    // Save at the right.
    EXPECT_EQ (editor->getLogoBounds(), Rect (20, 14, 72, 48));
    EXPECT_EQ (editor->getVersionLink().getBounds(), Rect (102, 14, 130, 24));
    EXPECT_EQ (editor->getUpdateLink().getBounds(), Rect (102, 38, 130, 20));
    EXPECT_EQ (editor->getPresetCombo().getBounds(), Rect (252, 18, 634, 40));
    EXPECT_EQ (editor->getPrevPresetButton().getBounds(), Rect (900, 26, 24, 24));
    EXPECT_EQ (editor->getNextPresetButton().getBounds(), Rect (930, 26, 24, 24));
    EXPECT_EQ (editor->getSaveButton().getBounds(), Rect (974, 20, 90, 36));

    // Sections are separated by one-pixel gaps: DELAY covers x 0 to 359, TONE starts at 361,
    // CHARACTER at 542, REVERB at 723 and OUTPUT at 904, whose 180 pixels end exactly at the
    // window's 1084. All end at y 522 (76 + 446).
    const std::vector<std::pair<juce::String, Rect>> sections { { "DELAY", { 0, 76, 360, 446 } },
                                                                { "TONE", { 361, 76, 180, 446 } },
                                                                { "CHARACTER", { 542, 76, 180, 446 } },
                                                                { "REVERB", { 723, 76, 180, 446 } },
                                                                { "OUTPUT", { 904, 76, 180, 446 } } };
    // ASSERT stops the test here so the loop never indexes past the end of a shorter section list.
    ASSERT_EQ (editor->getSections().size(), sections.size());

    for (size_t k = 0; k < sections.size(); ++k)
    {
        const auto& section = editor->getSections()[k];
        EXPECT_EQ (section.title, sections[k].first);
        EXPECT_EQ (section.bounds, sections[k].second) << section.title;
        // Each title tooltip area spans its section's full width, 28 pixels high at y 96, matching
        // the title band checked by the paint test.
        EXPECT_EQ (editor->getSectionTitleTip ((int) k).getBounds(), Rect (sections[k].second.getX(), 96, sections[k].second.getWidth(), 28));
    }

    // Only TONE, CHARACTER and REVERB have a bypass toggle; each is 30 by 16 with its right edge
    // 14 pixels inside the section, e.g. 497 + 30 = 527 = 541 - 14.
    EXPECT_EQ (editor->getSections()[0].bypassToggle, nullptr);
    EXPECT_EQ (editor->getSections()[1].bypassToggle->getBounds(), Rect (497, 102, 30, 16));
    EXPECT_EQ (editor->getSections()[2].bypassToggle->getBounds(), Rect (678, 102, 30, 16));
    EXPECT_EQ (editor->getSections()[3].bypassToggle->getBounds(), Rect (859, 102, 30, 16));
    EXPECT_EQ (editor->getSections()[4].bypassToggle, nullptr);

    // The timeline starts 4 pixels below the sections' bottom at 522 and runs to the window's
    // bottom; its 200-wide title area is centred, 442 + 100 = 542 = 1084 / 2.
    EXPECT_EQ (editor->getTimeline().getBounds(), Rect (0, 526, 1084, 218));
    EXPECT_EQ (editor->getTimelineTitleTip().getBounds(), Rect (442, 534, 200, 16));
    // The DELAY divider line is at y 286; the placement tests show it does not move with the
    // reverb mode.
    EXPECT_EQ (editor->getDelayDividerY(), 286);
}

TEST_F (EditorTest, SectionAndTitleTooltips)
{
    // Listed in section order, so index k matches getSectionTitleTip (k).
    const juce::StringArray expected { "The core tempo-synced or free-running delay with feedback.",
                                       "Filter and saturation shaping the feedback loop's character.",
                                       "Modulation and texture: wow/flutter, reverse, freeze, and duck.",
                                       "Algorithmic (Normal) or stylised spring-tank (Spring) reverb applied to the delay's wet signal.",
                                       "Final dry/wet mix and output gain." };

    for (int k = 0; k < expected.size(); ++k)
        EXPECT_EQ (editor->getSectionTitleTip (k).getTooltip(), expected[k]);

    EXPECT_EQ (editor->getTimelineTitleTip().getTooltip(), "Visual editor for up to 8 independent echo taps, decoupled from the main delay.");

    // The tooltip area over the timeline's title lies above the timeline.
    const auto& children = editor->getChildren();
    // Child order is z-order, back to front: a higher index is painted over and gets mouse events
    // before a lower one where they overlap.
    EXPECT_GT (children.indexOf (&editor->getTimelineTitleTip()),
               children.indexOf (&editor->getTimeline()));

    // The bypass switches lie above the section title areas, so they stay clickable.
    EXPECT_GT (children.indexOf (editor->getSections()[1].bypassToggle),
               children.indexOf (&editor->getSectionTitleTip (1)));
}

TEST_F (EditorTest, BypassSwitchesAreCompactBoundAndExplained)
{
    // section indexes getSections, where 0 is DELAY and 4 is OUTPUT.
    struct Case
    {
        int section;
        const char* parameterId;
        const char* tooltip;
    };
    const Case cases[] {
        { 1, "toneOn", "Bypass the Tone section (filter + drive) without resetting its settings." },
        { 2, "characterOn", "Bypass Wow/Flutter, Reverse, Freeze, and Duck without resetting their settings." },
        { 3, "reverbOn", "Bypass the reverb send (either mode) without resetting its settings." },
    };

    for (const auto& c : cases)
    {
        auto& bypass = *editor->getSections()[(size_t) c.section].bypassToggle;
        // Bypass toggles carry the "compact" property; the switches in the control list are
        // checked to lack it, which reads as false.
        EXPECT_TRUE ((bool) bypass.getProperties()["compact"]) << c.parameterId;
        EXPECT_TRUE (bypass.getButtonText().isEmpty());
        EXPECT_EQ (bypass.getTooltip(), c.tooltip);

        // The toggle is checked right after the write, with no message-loop run, so the binding
        // must follow a parameter set from the message thread at once.
        setParameter (c.parameterId, 0.0f);
        EXPECT_FALSE (bypass.getToggleState()) << c.parameterId;
        setParameter (c.parameterId, 1.0f);
        EXPECT_TRUE (bypass.getToggleState()) << c.parameterId;
    }
}

//==============================================================================
TEST_F (EditorTest, ControlListInCreationOrder)
{
    using Kind = Editor::ControlKind;
    using Variant = Editor::ReverbVariant;

    // One expected row per control entry, in creation order, holding the section and column it
    // lays out in, its kind and reverb variant, and its parameter, caption and tooltip.
    struct Row
    {
        int section, column;
        Kind kind;
        const char* parameterId;
        const char* caption;
        Variant variant;
        const char* tooltip;
    };

    // The first row is the REVERB mode switch, matching Entry index 0; normalOnly and springOnly
    // rows are the ones the reverb mode shows or hides.
    const Row rows[] {
        { 3, 0, Kind::toggle, "reverbMode", "Normal", Variant::always,
          "Choose which reverb engine REVERB runs: Normal (algorithmic) or Spring (spring-tank)." },
        { 0, 0, Kind::toggle, "syncEnabled", "SYNC", Variant::always,
          "Tempo-sync the delay time to the host's BPM instead of using Delay Time directly." },
        { 0, 0, Kind::knob, "delayTimeMs", "DELAY TIME", Variant::always, "Delay time in milliseconds. Used when Sync is off." },
        { 0, 0, Kind::divisionKnob, "noteDivision", "DIVISION", Variant::always, "Note division for the delay time when Sync is on." },
        { 0, 1, Kind::knob, "feedback", "FEEDBACK", Variant::always,
          "Amount of signal fed back into the delay loop. 100% is the infinite/self-sustaining point; goes up to 130% for "
          "self-oscillation." },
        { 0, 1, Kind::toggle, "pingPong", "PING PONG", Variant::always, "Cross-feeds left/right delay taps for an alternating stereo bounce." },
        { 0, 1, Kind::comboBox, "delayTimeMode", "MODE", Variant::always,
          "How the delay time responds to a change: Repitch glides the read speed (pitch-bends), Fade crossfades old/new taps (no pitch "
          "shift), Jump snaps instantly (can click)." },
        { 0, 1, Kind::knob, "delayGlideMs", "GLIDE", Variant::always,
          "How long a Repitch glide or Fade crossfade takes once the delay time changes -- short for a subtle blend, long for a dramatic "
          "pitch-sweep. No effect in Jump mode. Automate Division or Delay Time with this dialed in for tempo-synced sweep/stutter effects." },
        { 1, 0, Kind::filterTypeSelector, "filterType", "FILTER", Variant::always, "Filter type applied inside the feedback loop." },
        { 1, 0, Kind::knob, "toneHz", "TONE", Variant::always,
          "Cutoff frequency of the in-loop filter. Repeats darken or brighten as they recirculate." },
        { 1, 0, Kind::knob, "drive", "DRIVE", Variant::always,
          "Saturation inside the feedback loop, for tape-style warmth. Also softly limits high feedback levels when above 0." },
        { 2, 0, Kind::knob, "wowFlutterAmount", "WOW/FLUTTER", Variant::always, "Tape-style delay-time wobble, for analog pitch instability." },
        { 2, 0, Kind::toggle, "reverseEnabled", "REVERSE", Variant::always, "Reversed-grain playback of the delay signal." },
        { 2, 0, Kind::toggle, "freeze", "FREEZE", Variant::always, "Holds and loops the current delay buffer indefinitely, ignoring new input." },
        { 2, 0, Kind::knob, "duckAmount", "DUCK", Variant::always, "Attenuates the wet signal while the dry input is playing." },
        { 3, 0, Kind::knob, "reverbSize", "SIZE", Variant::normalOnly, "Reverb room size." },
        { 3, 0, Kind::knob, "reverbDamp", "DAMPING", Variant::normalOnly, "Reverb high-frequency damping." },
        { 3, 0, Kind::knob, "reverbMix", "MIX", Variant::normalOnly, "Reverb send level mixed into the delay's wet signal." },
        { 3, 0, Kind::comboBox, "springCount", "SPRINGS", Variant::springOnly,
          "Number of parallel spring chains -- more springs add density and beating, like a multi-spring hardware tank." },
        { 3, 0, Kind::knob, "springTension", "TENSION", Variant::springOnly,
          "Spring tightness: higher is a shorter, higher-pitched \"boing\"; lower is a longer, looser one." },
        { 3, 0, Kind::knob, "springMix", "MIX", Variant::springOnly, "Spring reverb level mixed into the signal." },
        { 4, 0, Kind::knob, "dryWet", "DRY/WET", Variant::always, "Balance between the dry input and the processed (delay + reverb) signal." },
        { 4, 0, Kind::knob, "outputGainDb", "OUTPUT", Variant::always, "Output gain trim, -24 to +12 dB." },
    };

    // Checked first so the loop below never reads past the end of the control list.
    ASSERT_EQ (editor->getControlEntries().size(), std::size (rows));

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& row = rows[i];
        // Tags failures with the caption; "MIX" appears twice, for the Normal and Spring mixes, so
        // two rows can show the same trace.
        SCOPED_TRACE (row.caption);
        EXPECT_EQ (entry (i).section, row.section);
        EXPECT_EQ (entry (i).column, row.column);
        EXPECT_EQ (entry (i).kind, row.kind);
        EXPECT_EQ (entry (i).reverbVariant, row.variant);
        EXPECT_EQ (captionOf (i), row.caption);

        auto& control = controlOf (i);
        // Every control must take a tooltip; the ASSERT ends this test rather than dereference a
        // null pointer.
        auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&control);
        ASSERT_NE (tooltipClient, nullptr);
        EXPECT_EQ (tooltipClient->getTooltip(), row.tooltip);

        // Bound to its parameter: a change of the parameter shows in the control.
        auto* parameter = processor.parameters.getParameter (row.parameterId);
        ASSERT_NE (parameter, nullptr);
        // convertFrom0to1 (1.0) gives the top of the range in raw units: 2 for a three-choice
        // parameter such as delayTimeMode, 1 for a switch.
        const auto maxRaw = parameter->convertFrom0to1 (1.0f);
        setParameter (row.parameterId, maxRaw);

        switch (row.kind)
        {
            case Kind::knob:
                // Knobs are compared with a tolerance because the value passes through the
                // normalised form; the other kinds compare exact whole numbers.
                EXPECT_NEAR (dynamic_cast<juce::Slider&> (control).getValue(), maxRaw, 1.0e-3);
                EXPECT_EQ (dynamic_cast<juce::Slider&> (control).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
                EXPECT_EQ (dynamic_cast<juce::Slider&> (control).getTextBoxPosition(), juce::Slider::TextBoxBelow);
                EXPECT_TRUE (dynamic_cast<juce::Slider&> (control).isTextBoxEditable());
                EXPECT_EQ (dynamic_cast<juce::Slider&> (control).getTextBoxWidth(), 90);
                EXPECT_EQ (dynamic_cast<juce::Slider&> (control).getTextBoxHeight(), 24);
                break;
            case Kind::comboBox:
                // Item IDs are the choice index plus one, so the top choice, raw 2, selects ID 3.
                EXPECT_EQ (dynamic_cast<juce::ComboBox&> (control).getSelectedId(), (int) maxRaw + 1);
                break;
            case Kind::toggle:
                EXPECT_TRUE (dynamic_cast<juce::ToggleButton&> (control).getToggleState());
                EXPECT_FALSE ((bool) control.getProperties()["compact"]);
                break;
            case Kind::divisionKnob:
                // The division knob and the filter selector report a zero-based index equal to the
                // raw choice value.
                EXPECT_EQ (dynamic_cast<LegendKnob&> (control).getSelectedIndex(), (int) maxRaw);
                break;
            case Kind::filterTypeSelector:
                EXPECT_EQ (dynamic_cast<FilterTypeSelector&> (control).getSelectedIndex(), (int) maxRaw);
                break;
        }
    }
}

// What a knob's text box does with what a user types: a number (with "k" or
// the unit the value is shown in) is taken and clamped to the range; text
// that gives no finite number leaves the knob as it was.
TEST_F (EditorTest, KnobTextBoxesTakeNumbersWithUnitsAndIgnoreEverythingElse)
{
    // before is written first so each case starts from a known value; expected is the raw value
    // after typing, which equals before whenever the text is rejected.
    struct Case
    {
        Entry knob;
        juce::String parameterId;
        float before;
        const char* typed;
        float expected; // raw
    };
    // Worked cases: "1.5k" scales by a thousand to 1500; "1e9" clamps to the tone range's top of
    // 8000; "99" dB clamps to 12; "1e999" overflows to infinity and is rejected like "inf"; "1,5"
    // and "300 dB" on a millisecond knob are not taken.
    const Case cases[] {
        // Numbers, with the unit or "k".
        { toneKnob, ParamIDs::toneHz, 500.0f, "2k", 2000.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, "2 kHz", 2000.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, "3000hz", 3000.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, " 1234 ", 1234.0f },
        { glideKnob, ParamIDs::delayGlideMs, 30.0f, "300 ms", 300.0f },
        { delayTimeKnob, ParamIDs::delayTimeMs, 350.0f, "1.5k", 1500.0f },
        { outputKnob, ParamIDs::outputGainDb, 0.0f, "-6 dB", -6.0f },
        { feedbackKnob, ParamIDs::feedback, 0.5f, "80%", 0.8f },
        { feedbackKnob, ParamIDs::feedback, 0.5f, "80", 0.8f },
        { dryWetKnob, ParamIDs::dryWet, 0.35f, "0.6", 0.6f },
        // Finite numbers out of range clamp.
        { outputKnob, ParamIDs::outputGainDb, 0.0f, "99", 12.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, "1e9", 8000.0f },
        { dryWetKnob, ParamIDs::dryWet, 0.35f, "-4", 0.0f },
        // No finite number: nothing changes.
        { feedbackKnob, ParamIDs::feedback, 0.8f, "nan", 0.8f },
        { glideKnob, ParamIDs::delayGlideMs, 300.0f, "NaN0", 300.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, "-nan", 500.0f },
        { driveKnob, ParamIDs::drive, 0.6f, "inf", 0.6f },
        { reverbSizeKnob, ParamIDs::reverbSize, 0.7f, "1,5", 0.7f },
        { dryWetKnob, ParamIDs::dryWet, 0.6f, "loud", 0.6f },
        { outputKnob, ParamIDs::outputGainDb, -3.0f, "", -3.0f },
        { toneKnob, ParamIDs::toneHz, 500.0f, "2x", 500.0f },
        { duckKnob, ParamIDs::duckAmount, 0.4f, "1e999", 0.4f },
        { delayTimeKnob, ParamIDs::delayTimeMs, 350.0f, "300 dB", 350.0f },
    };

    for (const auto& c : cases)
    {
        // Resetting per case keeps cases independent; without it a rejected entry would be judged
        // against whatever the previous case left.
        setParameter (c.parameterId, c.before);
        auto& slider = dynamic_cast<juce::Slider&> (controlOf (c.knob));
        // The first child of the slider is taken as its text box; the ASSERT stops if it is not a
        // Label.
        auto* textBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (textBox, nullptr);
        // Confirms the knob already shows the value just set, so an unchanged result later is the
        // rejection and not stale slider state.
        ASSERT_EQ (slider.getValue(), UiTest::getRawParameter (processor, c.parameterId));

        // As a user types and presses Return.
        textBox->setText (c.typed, juce::sendNotificationSync);

        const auto value = UiTest::getRawParameter (processor, c.parameterId);
        // Tolerance is relative for large values: 1e-3 times the larger of 1 and |expected|, so 2
        // Hz at 2000 Hz but 0.001 for a feedback of 0.8.
        EXPECT_NEAR (value, c.expected, 1.0e-3f * std::max (1.0f, std::abs (c.expected))) << captionOf (c.knob) << " typed '" << c.typed << "'";
        // Whether accepted or rejected, the box is rewritten with the slider's own formatting of
        // its current value.
        EXPECT_EQ (textBox->getText(), slider.getTextFromValue (slider.getValue())) << "the box shows the value again";
        // Guards against the typed text, or a NaN from it, staying visible in the box.
        EXPECT_FALSE (textBox->getText().containsIgnoreCase ("nan"));
    }
}

TEST_F (EditorTest, ComboItemIdsAreChoiceIndexPlusOne)
{
    struct Case
    {
        int entry;
        const char* parameterId;
        juce::StringArray texts;
    };
    // Enum entries convert to int; both combos have three choices, so IDs 1 to 3 and raw values 0
    // to 2.
    const Case cases[] { { modeCombo, "delayTimeMode", { "Repitch", "Fade", "Jump" } }, { springCountCombo, "springCount", { "1", "2", "3" } } };

    for (const auto& c : cases)
    {
        auto& combo = dynamic_cast<juce::ComboBox&> (controlOf (c.entry));
        ASSERT_EQ (combo.getNumItems(), c.texts.size()) << c.parameterId;

        for (int i = 0; i < c.texts.size(); ++i)
        {
            EXPECT_EQ (combo.getItemId (i), i + 1) << c.parameterId;
            EXPECT_EQ (combo.getItemText (i), c.texts[i]) << c.parameterId;
        }

        // Choosing an item sets the choice of the same position.
        combo.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (UiTest::getRawParameter (processor, c.parameterId), 2.0f) << c.parameterId;
        combo.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (UiTest::getRawParameter (processor, c.parameterId), 0.0f) << c.parameterId;
    }
}

//==============================================================================
struct Placement
{
    // A missing caption means no caption check, used for switches whose text is on the button.
    int entry;
    Rect control;
    std::optional<Rect> caption;
};

// Listed placements must match exactly and be visible; every component of each hidden entry,
// caption included, must be invisible.
void expectPlacements (Editor& editor, const std::vector<Placement>& placements, const std::vector<int>& hidden)
{
    for (const auto& placement : placements)
    {
        const auto components = editor.getEntryComponents (editor.getControlEntries()[(size_t) placement.entry]);
        SCOPED_TRACE ("entry " + std::to_string (placement.entry));
        EXPECT_EQ (components.front()->getBounds(), placement.control);
        EXPECT_TRUE (components.front()->isVisible());

        if (placement.caption.has_value())
        {
            // ASSERT inside this void helper returns only from the helper, so later placements in
            // the list are not checked after a caption count mismatch.
            ASSERT_EQ (components.size(), 2u);
            EXPECT_EQ (components[1]->getBounds(), *placement.caption);
            EXPECT_TRUE (components[1]->isVisible());
        }
    }

    for (const auto entry : hidden)
        for (auto* component : editor.getEntryComponents (editor.getControlEntries()[(size_t) entry]))
            EXPECT_FALSE (component->isVisible()) << "entry " << entry;
}

Placement knobAt (int entry, int x, int y)
{
    // The caption is 20 high at the slot's top and the 172 by 76 knob starts 26 below it; knob
    // slots in a column step by 114, e.g. 172, 286, 400 in REVERB.
    return { entry, { x, y + 26, 172, 76 }, Rect (x, y, 172, 20) };
}

std::vector<Placement> placementsOutsideReverb()
{
    // Columns start 4 pixels inside their section: 4 and 184 in DELAY, then 365, 546, 727 and 908;
    // combos are 150 wide, inset 11 (195 = 184 + 11) and 27 below their caption's top.
    return {
        { syncSwitch, switchIn (4, 172, 124, "SYNC"), std::nullopt },
        knobAt (delayTimeKnob, 4, 172),
        { divisionKnob, { 4, 322, 172, 150 }, Rect (4, 296, 172, 20) },
        knobAt (feedbackKnob, 184, 124),
        { pingPongSwitch, switchIn (184, 172, 238, "PING PONG"), std::nullopt },
        { modeCombo, { 195, 323, 150, 40 }, Rect (184, 296, 172, 20) },
        knobAt (glideKnob, 184, 376),
        { filterSelector, { 365, 150, 172, 42 }, Rect (365, 124, 172, 20) },
        knobAt (toneKnob, 365, 204),
        knobAt (driveKnob, 365, 318),
        knobAt (wowFlutterKnob, 546, 124),
        { reverseSwitch, switchIn (546, 172, 238, "REVERSE"), std::nullopt },
        { freezeSwitch, switchIn (546, 172, 286, "FREEZE"), std::nullopt },
        knobAt (duckKnob, 546, 334),
        knobAt (dryWetKnob, 908, 124),
        knobAt (outputKnob, 908, 238),
    };
}

// Raw 0 is Normal, as the switch caption checked below confirms.
TEST_F (EditorTest, ControlPlacementInNormalMode)
{
    setParameter (ParamIDs::reverbMode, 0.0f);

    auto placements = placementsOutsideReverb();
    placements.push_back ({ reverbModeSwitch, switchIn (727, 172, 124, "Normal"), std::nullopt });
    placements.push_back (knobAt (reverbSizeKnob, 727, 172));
    placements.push_back (knobAt (reverbDampKnob, 727, 286));
    placements.push_back (knobAt (reverbMixKnob, 727, 400));

    // In Normal mode the three spring entries must be hidden, captions included.
    expectPlacements (*editor, placements, { springCountCombo, springTensionKnob, springMixKnob });
    EXPECT_EQ (captionOf (reverbModeSwitch), "Normal");
    // Same divider position as in Spring mode and as the frame test.
    EXPECT_EQ (editor->getDelayDividerY(), 286);
}

TEST_F (EditorTest, ControlPlacementInSpringMode)
{
    setParameter (ParamIDs::reverbMode, 1.0f);

    auto placements = placementsOutsideReverb();
    placements.push_back ({ reverbModeSwitch, switchIn (727, 172, 124, "Spring"), std::nullopt });
    // The springs combo takes the slot where SIZE is in Normal mode, pushing tension and mix to
    // 252 and 366.
    placements.push_back ({ springCountCombo, { 738, 199, 150, 40 }, Rect (727, 172, 172, 20) });
    placements.push_back (knobAt (springTensionKnob, 727, 252));
    placements.push_back (knobAt (springMixKnob, 727, 366));

    expectPlacements (*editor, placements, { reverbSizeKnob, reverbDampKnob, reverbMixKnob });
    EXPECT_EQ (captionOf (reverbModeSwitch), "Spring");
    EXPECT_EQ (editor->getDelayDividerY(), 286);
}

// The new window must read the stored mode at construction, not only react to later changes.
TEST_F (EditorTest, ANewWindowOpensInTheStoredReverbMode)
{
    setParameter (ParamIDs::reverbMode, 1.0f);
    closeEditor();
    openEditor();

    EXPECT_EQ (captionOf (reverbModeSwitch), "Spring");
    EXPECT_TRUE (controlOf (springTensionKnob).isVisible());
    EXPECT_FALSE (controlOf (reverbSizeKnob).isVisible());
}

TEST_F (EditorTest, SwitchIsNeverWiderThanItsColumn)
{
    // At 300 pixels the DELAY section is 98 wide: two 41-pixel columns, far
    // narrower than any switch with its caption.
    editor->setSize (300, 744);
    // Two 41-pixel columns in 98: 4 + 41 + 8 + 41 + 4, so the second column starts at 53.
    ASSERT_EQ (editor->getSections()[0].bounds, Rect (0, 76, 98, 446));

    // Proves the cap is in effect: the caption alone asks for more than the 41 available.
    EXPECT_GT (switchWidthFor ("PING PONG"), 41);
    EXPECT_EQ (controlOf (syncSwitch).getBounds(), Rect (4, 124, 41, 36));
    EXPECT_EQ (controlOf (pingPongSwitch).getBounds(), Rect (53, 238, 41, 36));

    // In a wide column the switch takes its caption's width and is centred.
    editor->setSize (1084, 744);
    // At full size PING PONG is narrower than its column, so the centring in switchIn applies.
    EXPECT_LT (controlOf (pingPongSwitch).getWidth(), 172);
    EXPECT_EQ (controlOf (pingPongSwitch).getWidth(), switchWidthFor ("PING PONG"));
}

TEST_F (EditorTest, NothingGetsANegativeSizeInATinyWindow)
{
    // All four sizes are smaller than the window's fixed margins and heights, down to zero by
    // zero.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (3, 50), juce::Point<int> (60, 100), juce::Point<int> (200, 500) })
    {
        editor->setSize (size.x, size.y);

        for (auto* child : editor->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();
        }

        for (const auto& section : editor->getSections())
            EXPECT_GE (section.bounds.getWidth(), 0);
    }

    // Back at full size the layout is the table's again.
    editor->setSize (1084, 744);
    // After shrinking, the full-size layout comes back unchanged, so the tiny sizes leave no
    // lasting state.
    EXPECT_EQ (editor->getTimeline().getBounds(), Rect (0, 526, 1084, 218));
}

//==============================================================================
TEST_F (EditorTest, ReverbModeSwitchSwapsTheReverbControls)
{
    // A reference dynamic_cast throws std::bad_cast if the control is not a toggle button.
    auto& modeSwitch = dynamic_cast<juce::ToggleButton&> (controlOf (reverbModeSwitch));
    ASSERT_FALSE (modeSwitch.getToggleState());

    // The synchronous notification writes the parameter and swaps the controls before the call
    // returns.
    modeSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (UiTest::getRawParameter (processor, ParamIDs::reverbMode), 1.0f);
    EXPECT_EQ (modeSwitch.getButtonText(), "Spring");
    EXPECT_TRUE (controlOf (springCountCombo).isVisible());
    // 278 is the Spring-mode slot, 252 + 26 from knobAt, not the Normal-mode knob row.
    EXPECT_EQ (controlOf (springTensionKnob).getY(), 278);

    modeSwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (modeSwitch.getButtonText(), "Normal");
    EXPECT_TRUE (controlOf (reverbSizeKnob).isVisible());
    EXPECT_FALSE (controlOf (springCountCombo).isVisible());
}

// The window learns of a write from another thread only through its poll, so the test pumps the
// message loop instead of checking at once.
TEST_F (EditorTest, HostChangeOfReverbModeSwapsWithinAPoll)
{
    // A host automating from its own thread: the window hears of it only through
    // the message loop.
    std::thread host ([this] { setParameter (ParamIDs::reverbMode, 1.0f); });
    // Joining first means the write has happened before the loop is run.
    host.join();

    EXPECT_TRUE (runMessageLoopUntil ([this] { return controlOf (springTensionKnob).isVisible(); }));
    EXPECT_EQ (captionOf (reverbModeSwitch), "Spring");
    EXPECT_FALSE (controlOf (reverbSizeKnob).isVisible());
    // Same bounds as the Spring-mode placement table, knobAt (springTensionKnob, 727, 252).
    EXPECT_EQ (controlOf (springTensionKnob).getBounds(), Rect (727, 278, 172, 76));

    std::thread hostBack ([this] { setParameter (ParamIDs::reverbMode, 0.0f); });
    hostBack.join();

    EXPECT_TRUE (runMessageLoopUntil ([this] { return controlOf (reverbSizeKnob).isVisible(); }));
    EXPECT_EQ (captionOf (reverbModeSwitch), "Normal");
    EXPECT_FALSE (controlOf (springMixKnob).isVisible());
}

//==============================================================================
// Which components a setting dims: the entries of the bypassed sections, and
// DELAY TIME while Sync is on.
struct DimmingCase
{
    // name becomes the test name; the flags are the states written before the check, and
    // dimmedEntries are the Entry positions expected dimmed, all others must be fully active.
    const char* name;
    bool toneOn, characterOn, reverbOn, sync, springMode;
    std::vector<int> dimmedEntries;
};

// Combines the window fixture with a DimmingCase parameter; there is nothing to add.
class EditorDimmingTest : public EditorTest, public testing::WithParamInterface<DimmingCase>
{
};

TEST_P (EditorDimmingTest, DimsExactlyWhatIsIrrelevant)
{
    // GetParam returns the case for this instantiation from the list passed to
    // INSTANTIATE_TEST_SUITE_P below.
    const auto& c = GetParam();

    // Set while the window is open; the poll follows.
    setParameter (ParamIDs::toneOn, c.toneOn ? 1.0f : 0.0f);
    setParameter (ParamIDs::characterOn, c.characterOn ? 1.0f : 0.0f);
    setParameter (ParamIDs::reverbOn, c.reverbOn ? 1.0f : 0.0f);
    setParameter (ParamIDs::syncEnabled, c.sync ? 1.0f : 0.0f);
    setParameter (ParamIDs::reverbMode, c.springMode ? 1.0f : 0.0f);

    // A linear search is enough for at most 15 dimmed entries.
    const auto isDimmed = [&c] (int entry) { return std::find (c.dimmedEntries.begin(), c.dimmedEntries.end(), entry) != c.dimmedEntries.end(); };

    // Dimmed components show at 0.35 alpha and are disabled; all others at full alpha and enabled.
    const auto alphaFor = [&isDimmed] (int entry) { return isDimmed (entry) ? 0.35f : 1.0f; };
    // Whether every component shows its expected state; with expectations on, says which do not.
    const auto matches = [&] (bool expect)
    {
        // Every component of every entry is checked, including the hidden reverb ones, so hidden
        // controls must also carry the right dimming.
        bool allMatch = true;
        for (int i = 0; i < numEntries; ++i)
        {
            for (auto* component : editor->getEntryComponents (entry (i)))
            {
                const auto enabledMatches = component->isEnabled() == ! isDimmed (i);
                // Tolerance is one 8-bit step, since a component's alpha is kept to that
                // precision.
                const auto alphaMatches = std::abs (component->getAlpha() - alphaFor (i)) <= 1.0f / 255.0f;
                // The loop keeps going after a mismatch so that, with expectations on, every wrong
                // component is reported.
                allMatch = allMatch && enabledMatches && alphaMatches;

                if (expect)
                {
                    EXPECT_TRUE (enabledMatches) << "entry " << i;
                    EXPECT_TRUE (alphaMatches) << "entry " << i << ": alpha " << component->getAlpha();
                }
            }
        }

        // The three bypass toggles and the preset combo are never dimmed, so a bypassed section
        // can be switched back on.
        for (auto* component : { (juce::Component*) editor->getSections()[1].bypassToggle, (juce::Component*) editor->getSections()[2].bypassToggle,
                                 (juce::Component*) editor->getSections()[3].bypassToggle, (juce::Component*) &editor->getPresetCombo() })
        {
            allMatch = allMatch && component->isEnabled() && component->getAlpha() == 1.0f;
            if (expect)
                EXPECT_TRUE (component->isEnabled() && component->getAlpha() == 1.0f) << component->getName();
        }

        return allMatch;
    };

    // The switches change at once; the dimming follows at the next poll.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return matches (false); }));
    {
        SCOPED_TRACE ("after a poll");
        matches (true);
    }

    // A new window shows the same from its first paint.
    closeEditor();
    // The new window is checked without running the loop, so its dimming must already be right
    // from construction.
    openEditor();
    {
        SCOPED_TRACE ("new window");
        matches (true);
    }
}

// Each case's name becomes the test name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P (
    Cases, EditorDimmingTest,
    testing::Values (DimmingCase { "everythingActive", true, true, true, false, false, {} },
                     DimmingCase { "toneOff", false, true, true, false, false, { filterSelector, toneKnob, driveKnob } },
                     DimmingCase { "characterOff", true, false, true, false, false, { wowFlutterKnob, reverseSwitch, freezeSwitch, duckKnob } },
                     DimmingCase { "reverbOffHiddenIncluded", true, true, false, false, false,
                                   { reverbModeSwitch, reverbSizeKnob, reverbDampKnob, reverbMixKnob, springCountCombo, springTensionKnob, springMixKnob } },
                     DimmingCase { "reverbOffInSpringMode", true, true, false, false, true,
                                   { reverbModeSwitch, reverbSizeKnob, reverbDampKnob, reverbMixKnob, springCountCombo, springTensionKnob, springMixKnob } },
                     DimmingCase { "syncOnDimsDelayTimeOnly", true, true, true, true, false, { delayTimeKnob } },
                     DimmingCase { "allOffAndSync", false, false, false, true, false,
                                   { delayTimeKnob, filterSelector, toneKnob, driveKnob, wowFlutterKnob, reverseSwitch, freezeSwitch, duckKnob,
                                     reverbModeSwitch, reverbSizeKnob, reverbDampKnob, reverbMixKnob, springCountCombo, springTensionKnob,
                                     springMixKnob } }),
    [] (const testing::TestParamInfo<DimmingCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (EditorTest, VersionLinkOpensTheVendorSite)
{
    // The version text the link shows; the update tests below treat this version as the current
    // one.
    auto& link = editor->getVersionLink();
    EXPECT_EQ (link.getButtonText(), "v1.0.82");
    EXPECT_EQ (link.getURL().toString (false), juce::String (KORVANE_VENDOR_URL));
    // The vendor address comes from the KORVANE_VENDOR_URL build macro and must use https.
    EXPECT_TRUE (link.getURL().toString (false).startsWith ("https://"));
    EXPECT_TRUE (link.isVisible());
    EXPECT_EQ (link.findColour (juce::HyperlinkButton::textColourId), KorvaneColours::textSecondary);
}

TEST_F (EditorTest, UpdateNoticeIsHiddenUntilShown)
{
    // The notice is created with the window, parented to it and hidden; it points at the same
    // address as the version link.
    auto& notice = editor->getUpdateLink();
    EXPECT_FALSE (notice.isVisible());
    EXPECT_EQ (notice.getParentComponent(), editor.get());
    EXPECT_EQ (notice.getButtonText(), "Update Available");
    EXPECT_EQ (notice.getURL().toString (false), editor->getVersionLink().getURL().toString (false));
    EXPECT_EQ (notice.getTooltip(), "A newer version is available -- click to open the download page.");
    EXPECT_EQ (notice.findColour (juce::HyperlinkButton::textColourId), KorvaneColours::accentWarm);

    // Showing it is immediate, with no message loop needed.
    editor->showUpdateNotice();
    EXPECT_TRUE (notice.isVisible());

    // A new window begins hidden again.
    closeEditor();
    openEditor();
    // The shown state lives only in the window, so a new window starts hidden.
    EXPECT_FALSE (editor->getUpdateLink().isVisible());
}

TEST_F (EditorTest, PaintsHeaderBandPanelsAndDivider)
{
    // Paints the window into an image so exact colours can be read per pixel.
    const auto image = UiTest::paintToImage (*editor);

    EXPECT_EQ (image.getPixelAt (500, 5), KorvaneColours::headerBg);      // header, above the preset bar
    // x 360 is the one-pixel gap between DELAY (0 to 359) and TONE (from 361).
    EXPECT_EQ (image.getPixelAt (360, 300), KorvaneColours::dividerBg);   // the gap between DELAY and TONE
    // y 523 lies in the gap between the sections' bottom at 522 and the timeline at 526.
    EXPECT_EQ (image.getPixelAt (500, 523), KorvaneColours::dividerBg);   // the gap above the timeline
    EXPECT_EQ (image.getPixelAt (10, 90), KorvaneColours::panelBg);       // DELAY, left of its title
    // The divider is at y 286, as getDelayDividerY reports, and spans from 14 in from each side of
    // DELAY, so x 10 and 350 fall outside it.
    EXPECT_EQ (image.getPixelAt (100, 286), KorvaneColours::borderDark);  // the DELAY divider line
    EXPECT_EQ (image.getPixelAt (100, 285), KorvaneColours::panelBg);     // one pixel thick
    EXPECT_EQ (image.getPixelAt (100, 287), KorvaneColours::panelBg);
    EXPECT_EQ (image.getPixelAt (10, 286), KorvaneColours::panelBg);      // inset 14 from the section's sides
    EXPECT_EQ (image.getPixelAt (350, 286), KorvaneColours::panelBg);

    // The section titles in the warm accent, somewhere in their title band.
    const auto titleHasWarmPixel = [&image] (Rect area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) == KorvaneColours::accentWarm)
                    return true;
        return false;
    };
    for (const auto& section : editor->getSections())
        EXPECT_TRUE (titleHasWarmPixel ({ section.bounds.getX() + 20, 96, section.bounds.getWidth() - 80, 28 })) << section.title;
}

//==============================================================================
// The window against a small web site of its own on the loopback address.
TEST (EditorUpdateNoticeTest, ShownOnlyWhenTheSitePublishesANewerVersion)
{
    struct Case
    {
        const char* body;
        bool shown;
    };
    // Against the shown version "v1.0.82": a higher version shows the notice, the same version
    // does not, and a body that is not JSON does not.
    const Case cases[] { { R"({ "version": "1.0.83" })", true }, { R"({ "version": "1.0.82" })", false }, { "<html>not json</html>", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        LoopbackHttpServer site ({ LoopbackHttpServer::Behaviour::answer, c.body });
        ASSERT_TRUE (site.isListening());

        TemporaryFolder presets;
        KorvaneAudioProcessor processor;
        // Constructed with the site address and the check mode, so each window starts its own
        // check.
        Editor editor (processor, { presets.root, site.getAddress(), UpdateChecker::Mode::check });
        EXPECT_FALSE (editor.getUpdateLink().isVisible());

        // Waits up to 10 seconds for the check to end, then requires exactly one request per
        // window.
        ASSERT_TRUE (runMessageLoopUntil ([&editor] { return ! editor.getUpdateChecker().isChecking(); }, 10000));
        EXPECT_EQ (site.getNumConnections(), 1);

        // The answer reaches the window through the message loop.
        EXPECT_EQ (runMessageLoopUntil ([&editor] { return editor.getUpdateLink().isVisible(); }, c.shown ? 3000 : 300), c.shown);
    }
}

TEST (EditorUpdateNoticeTest, ClosingWhileTheSiteStallsShowsNothingAndANewWindowChecksAgain)
{
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;

    {
        // This site accepts the request and delays its answer, so the check is still running when
        // the window closes.
        LoopbackHttpServer stalling ({ LoopbackHttpServer::Behaviour::stallThenAnswer, R"({ "version": "9.0.0" })", "200 OK", 0, 10000 });
        auto editor = std::make_unique<Editor> (processor, KorvaneEditorSurroundings { presets.root, stalling.getAddress(), UpdateChecker::Mode::check });
        // Waiting for the connection ensures the request is in flight before the window is
        // destroyed.
        ASSERT_TRUE (stalling.waitForConnection (5000));
        editor.reset();
        // Running the loop afterwards lets any message from the cancelled check be delivered with
        // the window already gone.
        runMessageLoopFor (200);
    }

    // A second window against a site that answers at once must start a new check; "1.1" counts as
    // newer than 1.0.82.
    LoopbackHttpServer site ({ LoopbackHttpServer::Behaviour::answer, R"({ "version": "1.1" })" });
    Editor editor (processor, { presets.root, site.getAddress(), UpdateChecker::Mode::check });
    EXPECT_TRUE (runMessageLoopUntil ([&editor] { return editor.getUpdateLink().isVisible(); }, 10000));
}

//==============================================================================
TEST (EditorLifetimeTest, OpenAndCloseWhileTheAudioThreadRuns)
{
    TemporaryFolder presets;
    KorvaneAudioProcessor processor;
    constexpr int blockSize = 256;
    // Sets the rate and block size, then prepares, as a host would before calling processBlock.
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The audio thread feeds noise in blocks until told to stop; the seed 3 makes the noise repeat
    // across runs.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Twelve open-close rounds, each writing reverbMode as round % 2, so the mode alternates
    // between Normal and Spring.
    for (int round = 0; round < 12; ++round)
    {
        auto editor = std::make_unique<KorvaneAudioProcessorEditor> (processor, KorvaneEditorSurroundings::offline (presets.root));

        // Some polls and animation frames while the audio runs; then the host
        // changes something and the window goes.
        const auto blocksBefore = blocks.load();
        // Waits for at least five more blocks so the audio thread is running while this window
        // exists.
        runMessageLoopUntil ([&] { return blocks.load() > blocksBefore + 4; });
        runMessageLoopFor (40);
        UiTest::setRawParameter (processor, ParamIDs::reverbMode, (float) (round % 2));
        editor.reset();
    }

    // The thread is stopped and joined before the processor goes out of scope; a std::thread
    // destroyed while still joinable would terminate the program.
    running = false;
    audio.join();
    // Proves processBlock actually ran during the rounds.
    EXPECT_GT (blocks.load(), 0);
}
} // namespace
