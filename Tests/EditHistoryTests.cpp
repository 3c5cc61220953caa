// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/ParamIDs.h"
#include "EditSnapshot.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Scope = EditHistory::Scope;

// A processor whose parameters are moved as the window's controls move them
// (a gesture around the values) or as a host moves them (values alone).
class EditHistoryTest : public testing::Test
{
protected:
    // Looks the parameter up by its ID in the processor's tree and dereferences the result, so
    // every ID these tests pass must name an existing parameter.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }

    // What a control's attachment does from press to release.
    void gesture (const juce::String& id, const std::vector<float>& rawValues)
    {
        auto& p = parameter (id);
        // Opening the gesture before any value is set is what the history watches for: every value
        // set between begin and end is gathered into a single step, as the forty-value drag
        // expects.
        p.beginChangeGesture();
        // Each raw value is mapped to the 0 to 1 range first, so skewed and stepped ranges take
        // the number as the control shows it; an empty list opens and closes a gesture with no
        // change.
        for (auto raw : rawValues)
            p.setValueNotifyingHost (p.convertTo0to1 (raw));
        p.endChangeGesture();
    }

    // Values alone, with no gesture around them, the way host automation arrives; the tests expect
    // these never to become steps.
    void automate (const juce::String& id, float rawValue) { setRawParameter (processor, id, rawValue); }

    float raw (const juce::String& id) const { return rawParameter (processor, id); }

    // A comparable capture of the processor's edit state; tests compare these to prove undo and
    // redo land exactly on earlier states.
    EditSnapshot snapshot() const { return EditSnapshot::of (processor); }

    // Writes every field of every tap, as the timeline's dice might.
    void scrambleTaps (int seed)
    {
        // Seeded so the same seed writes the same tap values on every run.
        juce::Random random (seed);
        // Each tap receives a bool, a value up to 1500, one in 0 to 1 and one in -1 to 1, in the
        // order store takes them.
        for (auto& tap : processor.tapStore)
            tap.store ({ random.nextBool(), random.nextFloat() * 1500.0f, random.nextFloat(), random.nextFloat() * 2.0f - 1.0f });
    }

    // A fresh processor per test, so the history starts empty and parameters start at defaults;
    // the tests rely on feedback 0.5 and drive 0.2.
    KorvaneAudioProcessor processor;
    // Bound to the processor's own history; processor is declared first, so it is built before
    // this reference is taken.
    EditHistory& history = processor.editHistory;
};

// Counts what a host hears of one parameter.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so a HostView must not outlive the
    // parameter it watches.
    explicit HostView (juce::AudioProcessorParameter& watched) : parameter (watched) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    // Events are kept in arrival order so tests can require exactly begin, value, end.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
};
} // namespace

TEST_F (EditHistoryTest, ADragOfFortyValuesIsOneStepUndoneAndRedoneExactly)
{
    const auto before = snapshot();
    std::vector<float> drag;
    // Rising values, e.g. i = 40 gives 0.5 + 0.692 = 1.192, all set inside one gesture.
    for (int i = 1; i <= 40; ++i)
        drag.push_back (0.5f + 0.0173f * (float) i);
    gesture (ParamIDs::feedback, drag);
    const auto after = snapshot();
    ASSERT_NE (after, before);

    // One press to release is one step, however many values it set.
    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (history.getUndoDescription(), "Feedback");

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (history.getRedoDescription(), "Feedback");
    EXPECT_FALSE (history.canUndo());

    ASSERT_TRUE (history.redo());
    EXPECT_EQ (snapshot(), after);
    EXPECT_FALSE (history.canRedo());
}

TEST_F (EditHistoryTest, EachKindOfParameterComesBackExactly)
{
    // Skewed and stepped ranges, choices and switches, named as the host names them.
    struct Case
    {
        juce::String id;
        float rawValue;
        juce::String description;
    };
    // Each raw value differs from the parameter's default so its gesture changes the snapshot; the
    // description is the name the host shows.
    const std::vector<Case> cases {
        { ParamIDs::delayTimeMs, 1234.5f, "Delay Time" },   { ParamIDs::toneHz, 777.0f, "Tone" },
        { ParamIDs::outputGainDb, -7.31f, "Output Gain" },  { ParamIDs::noteDivision, 7.0f, "Note Division" },
        { ParamIDs::filterType, 2.0f, "Filter Type" },      { ParamIDs::springCount, 0.0f, "Springs" },
        { ParamIDs::reverbMode, 1.0f, "Reverb Mode" },      { ParamIDs::multiTapSync, 0.0f, "Multi-Tap Sync Lock" },
        { ParamIDs::syncEnabled, 0.0f, "Tempo Sync" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto before = snapshot();
        gesture (c.id, { c.rawValue });
        const auto after = snapshot();
        ASSERT_NE (after, before);
        EXPECT_EQ (history.getUndoDescription(), c.description);

        ASSERT_TRUE (history.undo());
        EXPECT_EQ (snapshot(), before);
        ASSERT_TRUE (history.redo());
        EXPECT_EQ (snapshot(), after);
    }

    // Each case adds one step on top of the last, so the count equals the number of cases.
    EXPECT_EQ (history.getNumUndoSteps(), (int) cases.size());
}

TEST_F (EditHistoryTest, APressThatChangesNothingRecordsNothingAndKeepsRedo)
{
    gesture (ParamIDs::drive, { 0.9f });
    ASSERT_TRUE (history.undo());

    // An empty gesture, one that returns to its start and an empty tap step all leave the snapshot
    // unchanged; none may record a step or drop the pending Drive redo.
    gesture (ParamIDs::feedback, {});
    gesture (ParamIDs::feedback, { 0.7f, 0.5f }); // back where it started
    history.beginStep ("Move tap 1", Scope::taps);
    history.endStep();

    EXPECT_EQ (history.getNumUndoSteps(), 0);
    EXPECT_EQ (history.getRedoDescription(), "Drive");
}

TEST_F (EditHistoryTest, ANewActionAfterUndoDropsWhatCouldBeRedone)
{
    gesture (ParamIDs::drive, { 0.9f });
    gesture (ParamIDs::feedback, { 0.8f });
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.canRedo());

    // A recorded change after an undo clears redo, so feedback stays at its default 0.5 and the
    // steps are Drive and Tone.
    gesture (ParamIDs::toneHz, { 900.0f });

    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (history.redo());
    EXPECT_EQ (history.getNumUndoSteps(), 2);
    EXPECT_FLOAT_EQ (raw (ParamIDs::feedback), 0.5f);
}

TEST_F (EditHistoryTest, KeepsTheLastHundredStepsAndDropsOlderOnes)
{
    const auto extra = 5;
    // maxSteps plus five gestures, step i setting drive to i * 0.001, so undoing everything kept
    // stops at 0.005.
    for (int i = 1; i <= EditHistory::maxSteps + extra; ++i)
        gesture (ParamIDs::drive, { (float) i * 0.001f });

    EXPECT_EQ (history.getNumUndoSteps(), EditHistory::maxSteps);

    while (history.canUndo())
        ASSERT_TRUE (history.undo());

    // The oldest steps went: the drive stops at the value the fifth step left.
    EXPECT_FLOAT_EQ (raw (ParamIDs::drive), (float) extra * 0.001f);
    EXPECT_FALSE (history.undo());
    // Every step undone is now redoable, so the redo count equals maxSteps.
    EXPECT_EQ (history.getNumRedoSteps(), EditHistory::maxSteps);
}

TEST_F (EditHistoryTest, HostAutomationIsNeitherRecordedNorUndone)
{
    gesture (ParamIDs::feedback, { 0.9f });
    automate (ParamIDs::delayTimeMs, 800.0f);

    // Automation in the middle of a drag stays out of the drag's step.
    auto& drive = parameter (ParamIDs::drive);
    drive.beginChangeGesture();
    drive.setValueNotifyingHost (drive.convertTo0to1 (0.6f));
    automate (ParamIDs::toneHz, 500.0f);
    drive.endChangeGesture();

    // Only the two gestures count; after both undos the delay time and tone stay where the host
    // put them.
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    EXPECT_FLOAT_EQ (raw (ParamIDs::drive), 0.2f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::feedback), 0.5f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::delayTimeMs), 800.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::toneHz), 500.0f);
}

TEST_F (EditHistoryTest, ATapStepRestoresAllThirtyTwoFields)
{
    const auto before = snapshot();

    // Nested steps make one, named by the innermost action that names it.
    history.beginStep ({}, Scope::taps);
    {
        // A scoped step inside an open one does not start a second step; its name labels the outer
        // step, which was opened without one.
        const EditHistory::ScopedStep roll (history, "Roll taps", Scope::taps);
        scrambleTaps (7);
    }
    // A direct edit after the inner scope closes but before endStep still belongs to the open
    // step.
    processor.tapStore[3].pan = 0.123f;
    history.endStep();
    const auto after = snapshot();

    ASSERT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (history.getUndoDescription(), "Roll taps");
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (snapshot(), before);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (snapshot(), after);
}

TEST_F (EditHistoryTest, AParameterGestureDuringATapEditJoinsItsStep)
{
    const auto before = snapshot();
    history.beginStep ("Move tap 2", Scope::taps);
    processor.tapStore[1].timeMs = 999.0f;
    // The gesture's change joins the open tap step instead of becoming a second step.
    gesture (ParamIDs::multiTapSync, { 0.0f });
    history.endStep();

    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (history.getUndoDescription(), "Move tap 2");
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (snapshot(), before);
}

TEST_F (EditHistoryTest, AStepOverAllValuesTakesBackAPresetLoad)
{
    TemporaryFolder folder;
    PresetManager presets (processor, folder.root);
    scrambleTaps (3);
    // Feedback and taps are moved off their defaults first, so the load has something to take
    // back.
    automate (ParamIDs::feedback, 1.2f);
    const auto before = snapshot();

    {
        // The allValues scope captures parameters and taps together, so a single undo restores
        // everything loadPreset changed.
        const EditHistory::ScopedStep load (history, "Load Dub Spring Siren", Scope::allValues);
        ASSERT_TRUE (presets.loadPreset ("Dub Spring Siren"));
    }
    const auto after = snapshot();
    ASSERT_NE (after, before);

    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (history.getUndoScope(), Scope::allValues);
    EXPECT_EQ (history.getUndoDescription(), "Load Dub Spring Siren");
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (snapshot(), before);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (snapshot(), after);
}

TEST_F (EditHistoryTest, NothingIsUndoneWhileAnActionIsUnderWay)
{
    gesture (ParamIDs::drive, { 0.9f });

    auto& feedback = parameter (ParamIDs::feedback);
    feedback.beginChangeGesture();
    // Undo is refused while a gesture is open, and again below while a tap step is open; once both
    // close, the Drive step undoes normally.
    EXPECT_FALSE (history.undo());
    feedback.endChangeGesture();

    history.beginStep ("Move tap 1", Scope::taps);
    EXPECT_FALSE (history.undo());
    history.endStep();

    EXPECT_FLOAT_EQ (raw (ParamIDs::drive), 0.9f);
    EXPECT_TRUE (history.undo());
    EXPECT_FLOAT_EQ (raw (ParamIDs::drive), 0.2f);
}

TEST_F (EditHistoryTest, UndoAndRedoReachTheHostAsGesturesAndAreNotRecordedAgain)
{
    gesture (ParamIDs::feedback, { 0.9f });
    // Attached after the gesture, so only undo's notifications are counted.
    HostView host (parameter (ParamIDs::feedback));

    ASSERT_TRUE (history.undo());
    // Undo reaches the host wrapped in its own begin and end, yet the history does not record it
    // as a new step.
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value", "end" }));
    EXPECT_EQ (history.getNumUndoSteps(), 0);
    EXPECT_EQ (history.getNumRedoSteps(), 1);

    ASSERT_TRUE (history.redo());
    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (history.getNumRedoSteps(), 0);
}

TEST_F (EditHistoryTest, StateRestoreIsNotRecordedAndTheHistoryIsNotSaved)
{
    gesture (ParamIDs::feedback, { 0.9f });
    scrambleTaps (11);
    juce::MemoryBlock withHistory;
    processor.getStateInformation (withHistory);

    KorvaneAudioProcessor fresh;
    fresh.setStateInformation (withHistory.getData(), (int) withHistory.getSize());
    juce::MemoryBlock withoutHistory;
    fresh.getStateInformation (withoutHistory);

    // Save, restore into a fresh processor and save again give identical bytes, and the fresh
    // processor cannot undo: the history is not in the saved state.
    EXPECT_EQ (withHistory, withoutHistory);
    EXPECT_FALSE (fresh.editHistory.canUndo());

    automate (ParamIDs::feedback, 0.1f);
    // Restoring on the original processor changes feedback without adding a step; the count stays
    // at the one gesture, since the automation before it was not recorded either.
    processor.setStateInformation (withHistory.getData(), (int) withHistory.getSize());
    EXPECT_EQ (history.getNumUndoSteps(), 1);
}

TEST_F (EditHistoryTest, GesturesLeftOpenAreEndedForTheHostAndBecomeAStep)
{
    auto& feedback = parameter (ParamIDs::feedback);
    feedback.beginChangeGesture();
    feedback.setValueNotifyingHost (feedback.convertTo0to1 (1.1f));
    // Attached after the gesture began, so only the closing notification is seen.
    HostView host (feedback);

    history.endGesturesLeftOpen();
    // The second call finds nothing open, so the host hears a single end.
    history.endGesturesLeftOpen();

    EXPECT_EQ (host.events, (std::vector<std::string> { "end" }));
    EXPECT_FALSE (history.isStepOpen());
    EXPECT_EQ (history.getUndoDescription(), "Feedback");
    ASSERT_TRUE (history.undo());
    // Undoing the step closed here returns feedback to its default.
    EXPECT_FLOAT_EQ (raw (ParamIDs::feedback), 0.5f);
}
