// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Undo/EditHistory.h"

#include <bit>

namespace
{
// Bit for bit, so that a value that is not a number equals itself and a step
// that changed nothing is not recorded.
bool sameValue (float a, float b) noexcept
{
    // Because bits are compared, 0.0f and -0.0f differ, so a move between them counts as a change.
    return std::bit_cast<juce::uint32> (a) == std::bit_cast<juce::uint32> (b);
}

// Taps match only when all four fields match, the floats compared bit for bit.
bool sameTap (const TapValues& a, const TapValues& b) noexcept
{
    return a.enabled == b.enabled && sameValue (a.timeMs, b.timeMs) && sameValue (a.level, b.level) && sameValue (a.pan, b.pan);
}

// The most characters of a parameter's name used as the description of a step that its gesture
// opens.
constexpr int parameterNameLength = 64;
} // namespace

EditHistory::EditHistory (juce::AudioProcessor& processorToWatch, TapStore& tapStoreToWatch)
    : processor (processorToWatch),
      tapStore (tapStoreToWatch)
{
    // The three per-parameter vectors are sized once to the parameter count; the index check in
    // parameterGestureChanged relies on that size.
    const auto numParameters = processor.getParameters().size();
    open.watchedParameters.assign ((size_t) numParameters, false);
    open.parametersBefore.assign ((size_t) numParameters, 0.0f);
    open.openGesturesByParameter.assign ((size_t) numParameters, 0);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    // Every listener added in the constructor is removed, so no callback can reach a destroyed
    // history.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

//==============================================================================
// Recording

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // While apply runs, gestures come from replaying a step and must not record a new one.
    if (applying || ! juce::isPositiveAndBelow (parameterIndex, (int) open.watchedParameters.size()))
        return;

    if (gestureIsStarting)
    {
        // A step opened by a gesture is named after its parameter; the start value is taken before
        // the gesture changes anything.
        openIfClosed (processor.getParameters()[parameterIndex]->getName (parameterNameLength));
        watchParameter (parameterIndex);
        ++open.openGestures;
        // Counts are kept per parameter too: two overlapping gestures on one parameter need two
        // ends before the step can close.
        ++open.openGesturesByParameter[(size_t) parameterIndex];
        return;
    }

    // An end without a beginning (a gesture begun before this history existed) closes nothing.
    auto& openOnParameter = open.openGesturesByParameter[(size_t) parameterIndex];
    if (openOnParameter == 0)
        return;

    --openOnParameter;
    --open.openGestures;
    // The step closes only when isStepOpen reports nothing left open, so gestures nested in an
    // explicit step wait for its endStep.
    if (! isStepOpen())
        closeStep();
}

void EditHistory::endGesturesLeftOpen()
{
    const auto& parameters = processor.getParameters();
    for (int index = 0; index < (int) open.openGesturesByParameter.size(); ++index)
    {
        // Each end comes back here and is counted off.
        const auto unfinished = open.openGesturesByParameter[(size_t) index];
        // The count is copied first because each endChangeGesture calls back into
        // parameterGestureChanged and lowers the stored count; the last end can close the step
        // like any other.
        for (int i = 0; i < unfinished; ++i)
            parameters[index]->endChangeGesture();
    }
}

void EditHistory::beginStep (const juce::String& description, Scope scope)
{
    openIfClosed (description);
    // A nameless inner beginStep keeps the outer name: "Load preset" followed by beginStep ("",
    // ...) stays "Load preset".
    if (description.isNotEmpty())
        open.description = description;

    watchScope (scope);
    ++open.explicitDepth;
}

void EditHistory::endStep()
{
    // An endStep without a beginStep is ignored, so the depth never goes below 0.
    if (open.explicitDepth == 0)
        return;

    --open.explicitDepth;
    if (! isStepOpen())
        closeStep();
}

void EditHistory::openIfClosed (const juce::String& description)
{
    if (isStepOpen())
        return;

    open.description = description;
    open.scope = Scope::parameters;
    open.watchesTaps = false;
    // parametersBefore is not cleared, since watchParameter overwrites a slot the first time a
    // step watches that parameter.
    std::fill (open.watchedParameters.begin(), open.watchedParameters.end(), false);
}

// Each value's starting point is taken when the step first watches it, so a
// value the host moved before then is not put back by an undo.
void EditHistory::watchParameter (int index)
{
    if (open.watchedParameters[(size_t) index])
        return;

    open.watchedParameters[(size_t) index] = true;
    open.parametersBefore[(size_t) index] = processor.getParameters()[index]->getValue();
}

void EditHistory::watchTaps()
{
    if (open.watchesTaps)
        return;

    open.watchesTaps = true;
    open.tapsBefore = readTaps();
}

void EditHistory::watchScope (Scope scope)
{
    // The scope only widens, by the enumerators' order: a nested step with a narrower scope keeps
    // the wider one.
    open.scope = juce::jmax (open.scope, scope);

    if (scope == Scope::parameters)
        return;

    watchTaps();

    // allValues takes every parameter's starting value, so parameters changed without a gesture
    // are also put back by an undo.
    if (scope == Scope::allValues)
        for (int index = 0; index < (int) open.watchedParameters.size(); ++index)
            watchParameter (index);
}

void EditHistory::closeStep()
{
    Step step { open.description, open.scope, {}, {} };

    const auto& parameters = processor.getParameters();
    for (int index = 0; index < (int) open.watchedParameters.size(); ++index)
    {
        if (! open.watchedParameters[(size_t) index])
            continue;

        const auto before = open.parametersBefore[(size_t) index];
        const auto after = parameters[index]->getValue();
        // Only watched values that actually moved become changes; the rest are dropped.
        if (! sameValue (before, after))
            step.parameters.push_back ({ index, before, after });
    }

    if (open.watchesTaps)
    {
        const auto now = readTaps();
        for (int slot = 0; slot < numTaps; ++slot)
            if (! sameTap (open.tapsBefore[(size_t) slot], now[(size_t) slot]))
                step.taps.push_back ({ slot, open.tapsBefore[(size_t) slot], now[(size_t) slot] });
    }

    // A press that changed nothing leaves the history (and its redo steps) as it was.
    if (! step.parameters.empty() || ! step.taps.empty())
        record (std::move (step));
}

void EditHistory::record (Step step)
{
    // A new action replaces whatever could have been redone.
    steps.erase (steps.begin() + (std::ptrdiff_t) position, steps.end());
    steps.push_back (std::move (step));

    // The oldest steps go first: with 101 steps and maxSteps 100, one is erased from the front.
    if ((int) steps.size() > maxSteps)
        steps.erase (steps.begin(), steps.begin() + ((std::ptrdiff_t) steps.size() - maxSteps));

    // position counts the steps now in effect: the one before it is the undo target and the one at
    // it the redo target.
    position = steps.size();
}

std::array<TapValues, numTaps> EditHistory::readTaps() const
{
    std::array<TapValues, numTaps> taps;
    for (size_t slot = 0; slot < taps.size(); ++slot)
        taps[slot] = tapStore[slot].load();
    return taps;
}

//==============================================================================
// Undo and redo

bool EditHistory::canUndo() const noexcept { return position > 0; }

bool EditHistory::canRedo() const noexcept { return position < steps.size(); }

juce::String EditHistory::getUndoDescription() const { return canUndo() ? steps[position - 1].description : juce::String(); }

juce::String EditHistory::getRedoDescription() const { return canRedo() ? steps[position].description : juce::String(); }

std::optional<EditHistory::Scope> EditHistory::getUndoScope() const
{
    return canUndo() ? std::optional<Scope> (steps[position - 1].scope) : std::nullopt;
}

std::optional<EditHistory::Scope> EditHistory::getRedoScope() const
{
    return canRedo() ? std::optional<Scope> (steps[position].scope) : std::nullopt;
}

bool EditHistory::undo()
{
    // Refused while a step is open, so replayed values never mix with a gesture or explicit step
    // in progress.
    if (isStepOpen() || ! canUndo())
        return false;

    // undo steps back and then applies the step's before values; redo applies first and then steps
    // forward. Either way, position stays the count of applied steps.
    --position;
    apply (steps[position], Direction::undo);
    return true;
}

bool EditHistory::redo()
{
    if (isStepOpen() || ! canRedo())
        return false;

    apply (steps[position], Direction::redo);
    ++position;
    return true;
}

void EditHistory::apply (const Step& step, Direction direction)
{
    const auto toUndo = direction == Direction::undo;
    // Holds applying true for the whole call and restores its old value on return, so the gestures
    // begun below are ignored by parameterGestureChanged.
    const juce::ScopedValueSetter<bool> notTheUser (applying, true);

    // As the controls write them, so the host records the change as the user's.
    const auto& parameters = processor.getParameters();
    for (const auto& change : step.parameters)
    {
        auto* parameter = parameters[change.index];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (toUndo ? change.before : change.after);
        parameter->endChangeGesture();
    }

    for (const auto& change : step.taps)
        tapStore[(size_t) change.slot].store (toUndo ? change.before : change.after);
}

void EditHistory::clear()
{
    // Only the recorded steps go; the state of an open step is left as it is.
    steps.clear();
    position = 0;
}
