// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/TapState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// The window's undo and redo. One step is one thing the user did in the
// window: a parameter gesture (a knob dragged from press to release, a value
// typed, a switch flipped, a choice made) or an edit that the window opens and
// closes itself (taps edited on the timeline, a preset loaded). A step keeps
// only the values it changed, so undoing it leaves alone whatever the host
// automated or restored meanwhile.
//
// Owned by the processor, so it outlives any one window; it is not part of the
// saved state. Message thread only: undo and redo write parameters through
// their gestures, as the controls do, and taps through the tap store, whose
// fields are atomics; nothing here reaches the audio thread. Parameter changes
// without a gesture (host automation, state restore, preset loading) are not
// recorded unless the window has opened a step around them.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    // Older steps are dropped beyond this many.
    static constexpr int maxSteps = 100;

    // What a step watches beside the parameters whose gestures join it, from
    // the narrowest to the widest.
    enum class Scope
    {
        parameters, // nothing more
        taps,       // the tap store
        allValues   // every parameter and the tap store
    };

    enum class Direction
    {
        undo,
        redo
    };

    EditHistory (juce::AudioProcessor& processor, TapStore& tapStore);
    ~EditHistory() override;

    // Opens a step, or joins the one already open: the user's action is under
    // way. Steps nest; the outermost close records what changed, as one step.
    // A non-empty description names the step (the innermost action that names
    // it wins).
    void beginStep (const juce::String& description, Scope);
    void endStep();
    bool isStepOpen() const noexcept { return open.explicitDepth > 0 || open.openGestures > 0; }

    // Ends, for the host too, the parameter gestures still under way. A window
    // closed in the middle of a knob drag releases the knob's attachment
    // before the drag ends, so no end would ever come; the drag so far becomes a step.
    void endGesturesLeftOpen();

    // Opens a step on construction and closes it on destruction.
    class ScopedStep
    {
    public:
        ScopedStep (EditHistory& historyToUse, const juce::String& description, Scope scope) : history (historyToUse)
        {
            history.beginStep (description, scope);
        }
        ~ScopedStep() { history.endStep(); }

    private:
        EditHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

    bool canUndo() const noexcept;
    bool canRedo() const noexcept;

    // What the step would undo or redo ("Feedback", "Roll taps", "Load Dub
    // Siren"); empty when there is none.
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;

    // The scope of the step that undo or redo would apply; nothing when there is none.
    std::optional<Scope> getUndoScope() const;
    std::optional<Scope> getRedoScope() const;

    // False, and nothing changes, when there is no such step or the user's
    // action is still under way.
    bool undo();
    bool redo();

    int getNumUndoSteps() const noexcept { return (int) position; }
    int getNumRedoSteps() const noexcept { return (int) (steps.size() - position); }

    void clear();

private:
    struct ParameterChange
    {
        int index;
        float before, after; // normalised
    };

    struct TapChange
    {
        int slot;
        TapValues before, after;
    };

    struct Step
    {
        juce::String description;
        Scope scope;
        std::vector<ParameterChange> parameters;
        std::vector<TapChange> taps;
    };

    // What the step under way watches and the values it started from.
    struct OpenStep
    {
        juce::String description;
        Scope scope = Scope::parameters;
        int explicitDepth = 0;
        int openGestures = 0;
        std::vector<int> openGesturesByParameter;
        bool watchesTaps = false;
        std::vector<bool> watchedParameters;
        std::vector<float> parametersBefore;
        std::array<TapValues, numTaps> tapsBefore {};
    };

    // Parameter changes come from any thread, the host's audio thread too:
    // nothing to do for them. Gestures come from the window, on the message thread.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void openIfClosed (const juce::String& description);
    void watchParameter (int index);
    void watchTaps();
    void watchScope (Scope);
    void closeStep();
    void record (Step);
    void apply (const Step&, Direction);

    std::array<TapValues, numTaps> readTaps() const;

    juce::AudioProcessor& processor;
    TapStore& tapStore;
    std::vector<Step> steps;
    size_t position = 0; // steps before it are undoable, from it on redoable
    OpenStep open;
    bool applying = false; // our own gestures while undoing or redoing are not the user's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
