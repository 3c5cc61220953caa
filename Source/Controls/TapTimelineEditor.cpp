// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Controls/TapTimelineEditor.h"

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// How an edit of one tap reads in the undo history: "Move tap 3".
juce::String tapEditName (const char* action, int slot)
{
    // Slots count from 0 but are named from 1, so slot 2 reads as "tap 3".
    return juce::String (action) + " tap " + juce::String (slot + 1);
}

using TapStep = EditHistory::ScopedStep;
// Every undo step this editor opens uses the taps scope.
constexpr auto tapScope = EditHistory::Scope::taps;

// The plot is inset from the component edges, then loses a header strip for the title and buttons
// and a footer strip for the time labels.
constexpr float plotInsetX = 14.0f;
constexpr float plotInsetY = 8.0f;
constexpr float headerHeight = 28.0f;
constexpr float footerHeight = 20.0f;

constexpr float headerButtonSize = 22.0f;
constexpr float headerButtonY = 5.0f;
// The hit radius (18) is larger than the marker's radius (11), so a press just outside the drawn
// circle still grabs it.
constexpr float markerDiameter = 22.0f;
constexpr float removeButtonOffset = 14.0f;
constexpr float removeButtonDiameter = 9.0f;
constexpr float markerHitRadius = 18.0f;

// About thirty ticks a second.
constexpr int animationIntervalMs = 33;
// Caps the time a single tick can account for, so a stalled timer does not jump the playhead or
// finish every pulse at once.
constexpr double maxTickMs = 100.0;
// A pulse runs from progress 0 to 1 over this many milliseconds.
constexpr double pulseDurationMs = 180.0;
// A floor on the playhead's period, so a zero or tiny delay never gives fmod a zero divisor.
constexpr double minPlayheadPeriodMs = 20.0;
constexpr float playheadWetThreshold = 0.003f;
// A tap meter crossing this level upward restarts that tap's pulse, in addition to the playhead
// crossing the tap.
constexpr float meterRiseThreshold = 0.05f;
constexpr float glowMeterThreshold = 0.002f;

// Random levels fall between 0.15 and 0.9.
constexpr float randomLevelMin = 0.15f;
constexpr float randomLevelRange = 0.75f;

const juce::String timelineTooltip { "Drag to set time/level. Shift+drag to set pan. Click empty space to add a tap. Click the little x to "
                                     "remove one, the trash icon to clear them all, or the dice icon to roll a random pattern." };
const juce::String syncLockTooltip { "Sync Lock: snap new/dragged taps to the note-division grid. Independent of the main DELAY "
                                     "section's Sync." };
} // namespace

//==============================================================================
// One enabled tap to the keyboard and to assistive technology: a focusable
// area over its marker that hands its keys to the timeline.
class TapTimelineEditor::TapElement : public juce::Component
{
public:
    // Clicks pass through to the timeline underneath, which does all mouse editing. Focus comes
    // only from the tab key.
    TapElement (TapTimelineEditor& ownerToUse, int slotToUse) : owner (ownerToUse), slot (slotToUse)
    {
        setTitle ("Tap " + juce::String (slot + 1));
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void paint (juce::Graphics& g) override
    {
        // A ring round the marker that leaves its remove button clear.
        if (hasKeyboardFocus (false))
            KorvaneLookAndFeel::drawKeyboardFocusOutline (g, getLocalBounds().toFloat(), (float) getWidth() / 2.0f);
    }

    // The element holds no editing logic of its own: every key goes to the owner along with its
    // slot.
    bool keyPressed (const juce::KeyPress& key) override { return owner.keyPressedOnTap (slot, key); }

    // Tells assistive technology when what the tap reads as has changed; the
    // poll refreshes every tap several times a second, mostly to the same values.
    void valueMayHaveChanged()
    {
        // A screen-reader event is sent only when the spoken text differs from the last one sent.
        auto description = describeTap (slot, owner.getTap (slot));
        if (description == lastDescription)
            return;

        lastDescription = std::move (description);
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                                             juce::AccessibilityHandler::Interfaces { std::make_unique<ValueInterface> (*this) });
    }

private:
    class ValueInterface : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ValueInterface (TapElement& elementToRead) : element (elementToRead) {}

        // The text is spoken only. Edits come through keys, so setting the text does nothing.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            return describeTap (element.slot, element.owner.getTap (element.slot));
        }
        void setValueAsString (const juce::String&) override {}

    private:
        TapElement& element;
    };

    TapTimelineEditor& owner;
    const int slot;
    juce::String lastDescription;
};

// The trash or the dice to the keyboard and to assistive technology: a button
// over the painted icon that does what a click on the icon does.
class TapTimelineEditor::HeaderButton : public juce::Component
{
public:
    // Like the tap elements, it takes no clicks. The timeline tests the icon rectangles itself and
    // runs the same actions.
    HeaderButton (const juce::String& title, std::function<void()> actionToRun) : action (std::move (actionToRun))
    {
        setTitle (title);
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
    }

    void paint (juce::Graphics& g) override
    {
        if (hasKeyboardFocus (false))
            KorvaneLookAndFeel::drawKeyboardFocusOutline (g, getLocalBounds().toFloat());
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // KeyPress equality compares modifiers too, so only plain Return or Space presses the
        // button.
        if (key != juce::KeyPress (juce::KeyPress::returnKey) && key != juce::KeyPress (juce::KeyPress::spaceKey))
            return false;

        action();
        return true;
    }

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { action(); }));
    }

private:
    std::function<void()> action;
};

//==============================================================================
TapTimelineEditor::TapTimelineEditor (KorvaneAudioProcessor& processorToEdit)
    : processor (processorToEdit)
{
    // Fills the local taps before any child exists. updateTapElements skips slots whose element is
    // still null.
    setTooltip (timelineTooltip);
    refreshFromParameters();

    syncLockToggle.getProperties().set ("compact", true);
    addAndMakeVisible (syncLockToggle);
    syncLockAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, ParamIDs::multiTapSync, syncLockToggle);
    syncLockToggle.setTooltip (syncLockTooltip);

    // The engine publishes one meter per tap once per block.
    tapMeterReader = [&engine = processor.getEngine()] (int slot)
    { return engine.tapMeters[(size_t) slot].getLevel(); };

    // After the switch, so that it stays the first child.
    for (int slot = 0; slot < numTaps; ++slot)
    {
        // Added hidden; updateTapElements shows only the taps that can be hit.
        tapElements[(size_t) slot] = std::make_unique<TapElement> (*this, slot);
        addChildComponent (*tapElements[(size_t) slot]);
    }

    diceButton = std::make_unique<HeaderButton> ("Roll a random pattern", [this] { pressDice(); });
    trashButton = std::make_unique<HeaderButton> ("Clear all taps", [this] { pressTrash(); });
    addAndMakeVisible (*diceButton);
    addAndMakeVisible (*trashButton);

    // Tab order: the timeline itself, the header left to right, then the taps by number.
    syncLockToggle.setTitle ("SYNC LOCK");
    syncLockToggle.setExplicitFocusOrder (1);
    diceButton->setExplicitFocusOrder (2);
    trashButton->setExplicitFocusOrder (3);
    for (int slot = 0; slot < numTaps; ++slot)
        tapElements[(size_t) slot]->setExplicitFocusOrder (4 + slot);

    setTitle ("MULTI-TAP");
    setHelpText ("Insert or + adds a tap. On a tap: left and right move its time (ctrl or alt for 10 ms), up and down its level, "
                 "shift with left and right its pan; Delete removes it.");
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    // The elements exist now, so the enabled taps get placed and shown.
    updateTapElements();

    // Progress 1 means no pulse is shown, since paintTap draws one only below 1.
    pulse.fill (1.0f);
    // The first tick measures from now rather than from zero.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (animationIntervalMs);
}

TapTimelineEditor::~TapTimelineEditor()
{
    // Stops ticks before teardown, then detaches the switch from its parameter while the switch
    // still exists.
    stopTimer();
    syncLockAttachment.reset();
}

void TapTimelineEditor::setTapMeterReader (TapMeterReader reader)
{
    tapMeterReader = std::move (reader);
}

//==============================================================================
// Tap store access

void TapTimelineEditor::refreshFromParameters()
{
    // The window polls this several times a second: repaint only what changed.
    bool changed = false;

    for (int slot = 0; slot < numTaps; ++slot)
    {
        // The tap under the mouse keeps its local value, which mouseDrag writes to the store
        // itself, so the poll does not fight the drag.
        if (slot == draggingTap)
            continue;

        // By slot and field: identifiers are for files, state and the renderer.
        const auto& tapState = processor.tapStore[(size_t) slot];
        TapPoint stored;
        // Enabled is stored as a float, and above 0.5 counts as on.
        stored.enabled = tapState.loadField (TapField::enabled) > 0.5f;
        stored.timeMs = tapState.loadField (TapField::timeMs);
        stored.level = tapState.loadField (TapField::level);
        stored.pan = tapState.loadField (TapField::pan);

        auto& tap = taps[(size_t) slot];
        // Compared before the store's values overwrite the local copy, so the comparison sees the
        // old state.
        changed = changed || stored.enabled != tap.enabled || ! juce::exactlyEqual (stored.timeMs, tap.timeMs)
               || ! juce::exactlyEqual (stored.level, tap.level) || ! juce::exactlyEqual (stored.pan, tap.pan);
        tap = stored;
    }

    if (changed)
    {
        updateTapElements();
        repaint();
    }
}

void TapTimelineEditor::setTapParam (int slot, bool enabled, float timeMs, float level, float pan)
{
    auto& tapState = processor.tapStore[(size_t) slot];
    tapState.storeField (TapField::enabled, enabled ? 1.0f : 0.0f);
    tapState.storeField (TapField::timeMs, timeMs);
    tapState.storeField (TapField::level, level);
    tapState.storeField (TapField::pan, pan);
}

void TapTimelineEditor::storeTap (int slot, const TapPoint& tap)
{
    // Keeps the local copy, the store and the keyboard elements in step in one call. Every edit in
    // this editor goes through here.
    taps[(size_t) slot] = tap;
    setTapParam (slot, tap.enabled, tap.timeMs, tap.level, tap.pan);
    updateTapElements();
}

int TapTimelineEditor::findFirstDisabledTap() const
{
    // Returns the lowest disabled slot, or -1 when every slot is in use, in which case adding does
    // nothing.
    for (int slot = 0; slot < numTaps; ++slot)
        if (! taps[(size_t) slot].enabled)
            return slot;

    return -1;
}

bool TapTimelineEditor::isSyncLockOn() const
{
    return processor.parameters.getRawParameterValue (ParamIDs::multiTapSync)->load() > 0.5f;
}

float TapTimelineEditor::snapToDelayGrid (float timeMs, float delayMs) const
{
    // The grid step is the current delay, with at least 1 ms. With a 300 ms delay, 420 ms gives
    // 420 / 300 = 1.4, which rounds to 1, so the tap snaps to 300 ms. The result is then kept
    // within 0 to axisMaxMs.
    const auto step = juce::jmax (delayMs, 1.0f);
    return juce::jlimit (0.0f, axisMaxMs, std::round (timeMs / step) * step);
}

float TapTimelineEditor::quantizedTimeMs (float timeMs) const
{
    // Snaps only while Sync Lock is on. Otherwise the time passes through unchanged.
    return isSyncLockOn() ? snapToDelayGrid (timeMs, readCurrentDelayMs()) : timeMs;
}

//==============================================================================
// Published engine values

float TapTimelineEditor::readCurrentDelayMs() const { return processor.currentDelayMs.load (std::memory_order_relaxed); }

float TapTimelineEditor::readWetMeterLevel() const { return processor.getEngine().wetMeter.getLevel(); }

// With no reader set, every tap reads as silent.
float TapTimelineEditor::readTapMeterLevel (int slot) const { return tapMeterReader != nullptr ? tapMeterReader (slot) : 0.0f; }

//==============================================================================
// Geometry

juce::Rectangle<float> TapTimelineEditor::getPlotArea() const
{
    auto plot = getLocalBounds().toFloat().reduced (plotInsetX, plotInsetY);
    plot.removeFromTop (headerHeight);
    plot.removeFromBottom (footerHeight);
    return plot;
}

float TapTimelineEditor::timeToX (float timeMs) const
{
    const auto plot = getPlotArea();
    // Not clamped, so a time past the axis lies to the right of the plot.
    return plot.getX() + timeMs / axisMaxMs * plot.getWidth();
}

float TapTimelineEditor::xToTimeMs (float x) const
{
    const auto plot = getPlotArea();
    if (plot.getWidth() <= 0.0f)
        return 0.0f;

    // Clamped to the axis. x at the plot's middle gives axisMaxMs / 2.
    return juce::jlimit (0.0f, axisMaxMs, (x - plot.getX()) / plot.getWidth() * axisMaxMs);
}

float TapTimelineEditor::levelToY (float level) const
{
    const auto plot = getPlotArea();
    // Level 0 is the plot's bottom edge and level 1 its top edge.
    return plot.getBottom() - level * plot.getHeight();
}

float TapTimelineEditor::yToLevel (float y) const
{
    const auto plot = getPlotArea();
    if (plot.getHeight() <= 0.0f)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (plot.getBottom() - y) / plot.getHeight());
}

float TapTimelineEditor::xToPan (float x) const
{
    const auto plot = getPlotArea();
    if (plot.getWidth() <= 0.0f)
        return 0.0f;

    // The plot's left edge gives -1, its middle 0 and its right edge +1.
    return juce::jlimit (-1.0f, 1.0f, (x - plot.getX()) / plot.getWidth() * 2.0f - 1.0f);
}

juce::Rectangle<float> TapTimelineEditor::getTrashBounds() const
{
    // Measured from the right edge, so the header controls follow the component's width. The trash
    // is 33 px in and the dice 65 px in.
    return { (float) getWidth() - 33.0f, headerButtonY, headerButtonSize, headerButtonSize };
}

juce::Rectangle<float> TapTimelineEditor::getDiceBounds() const
{
    return { (float) getWidth() - 65.0f, headerButtonY, headerButtonSize, headerButtonSize };
}

juce::Rectangle<int> TapTimelineEditor::getSyncLockBounds() const { return { getWidth() - 105, 8, 30, 16 }; }

bool TapTimelineEditor::isBeyondAxis (int slot) const { return taps[(size_t) slot].timeMs > axisMaxMs; }

juce::Point<float> TapTimelineEditor::getMarkerCentre (int slot) const
{
    // A tap later than the axis reaches (valid up to the longest delay) sits
    // on its right edge, where it can still be seen, grabbed and removed.
    const auto& tap = taps[(size_t) slot];
    // Clamping only the x position keeps the stored time unchanged.
    return { timeToX (juce::jmin (tap.timeMs, axisMaxMs)), levelToY (tap.level) };
}

bool TapTimelineEditor::reachesHeaderControl (juce::Point<float> centre, float radius) const
{
    const auto reaches = [centre, radius] (juce::Rectangle<float> control)
    {
        // The rectangle's nearest point to the centre. A distance within the radius means a circle
        // of that radius touches the control.
        const auto nearest = juce::Point<float> (juce::jlimit (control.getX(), control.getRight(), centre.x),
                                                 juce::jlimit (control.getY(), control.getBottom(), centre.y));
        return centre.getDistanceFrom (nearest) <= radius;
    };

    return reaches (getTrashBounds()) || reaches (getDiceBounds()) || reaches (getSyncLockBounds().toFloat());
}

juce::Point<float> TapTimelineEditor::getRemoveButtonCentre (int slot) const
{
    const auto marker = getMarkerCentre (slot);
    // On the right edge there is no room to the right: the "x" goes to the left.
    const auto dx = isBeyondAxis (slot) ? -removeButtonOffset : removeButtonOffset;
    // Up and to the side of the marker is the default place for the remove button.
    const auto above = marker + juce::Point<float> (dx, -removeButtonOffset);

    // A loud tap near the right end of the axis would put its "x" on the
    // trash, the dice or the Sync Lock switch, and a click meant to remove one
    // tap would clear or re-roll them all. There it goes below the marker.
    if (reachesHeaderControl (above, removeHitRadius))
        return marker + juce::Point<float> (dx, removeButtonOffset);

    return above;
}

void TapTimelineEditor::resized()
{
    syncLockToggle.setBounds (getSyncLockBounds());

    // Only when they exist: the first layout can come before the constructor made them.
    if (trashButton != nullptr)
    {
        // Rounded outward, so each focusable button covers its whole painted icon.
        trashButton->setBounds (getTrashBounds().getSmallestIntegerContainer());
        diceButton->setBounds (getDiceBounds().getSmallestIntegerContainer());
    }

    // Markers move with the plot, so the tap elements follow each layout.
    updateTapElements();
}

void TapTimelineEditor::updateTapElements()
{
    // 8 px wider than the marker, so the focus ring in TapElement::paint circles the marker.
    constexpr float elementSize = markerDiameter + 8.0f;

    for (int slot = 0; slot < numTaps; ++slot)
    {
        auto* element = tapElements[(size_t) slot].get();
        if (element == nullptr)
            continue;

        // Disabled taps and taps with no finite position get no element.
        const auto shown = isHittable (slot);
        if (shown)
            element->setBounds (juce::Rectangle<float> (elementSize, elementSize).withCentre (getMarkerCentre (slot)).getSmallestIntegerContainer());

        // Hiding the focused tap hands the focus to the timeline.
        element->setVisible (shown);

        // Only visible taps tell assistive technology about changes.
        if (shown)
            element->valueMayHaveChanged();
    }
}

// The slot must lie in 0 to numTaps - 1. The element exists from the constructor on.
juce::Component& TapTimelineEditor::getTapElement (int slot) const { return *tapElements[(size_t) slot]; }

juce::Component& TapTimelineEditor::getTrashButton() const { return *trashButton; }

juce::Component& TapTimelineEditor::getDiceButton() const { return *diceButton; }

//==============================================================================
// Mouse

void TapTimelineEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only the left button edits; the others are left to context menus.
    if (! e.mods.isLeftButtonDown())
        return;

    // One step spans the whole press, so the many writes of a drag undo together. Steps opened
    // during the press, such as in grabTapAt, give it its name.
    mouseStep.emplace (processor.editHistory, juce::String(), tapScope);
    const auto position = e.position;

    // Header icons are tested first, so a marker lying under them does not take the press.
    if (getTrashBounds().contains (position))
    {
        pressTrash();
        return;
    }

    if (getDiceBounds().contains (position))
    {
        pressDice();
        return;
    }

    // Every remove button before any marker: a button overlapping a
    // neighbour's marker still removes its own tap.
    if (removeTapAt (position) || grabTapAt (position, e.mods.isShiftDown()))
        return;

    // A press in the header or footer away from any control adds nothing.
    if (getPlotArea().contains (position))
        addTapAt (position);
}

void TapTimelineEditor::mouseDrag (const juce::MouseEvent& e)
{
    // A drag edits something only after a press grabbed a tap or added one.
    if (draggingTap < 0)
        return;

    auto tap = taps[(size_t) draggingTap];

    // Shift at the press, not during the drag, decides whether the drag pans. A pan drag leaves
    // time and level alone.
    if (draggingPan)
    {
        tap.pan = xToPan (e.position.x);
    }
    else
    {
        // The x position sets the time, snapped while Sync Lock is on, and the y position sets the
        // level.
        tap.timeMs = quantizedTimeMs (xToTimeMs (e.position.x));
        tap.level = yToLevel (e.position.y);
    }

    tap.enabled = true;
    storeTap (draggingTap, tap);
    repaint();
}

void TapTimelineEditor::mouseUp (const juce::MouseEvent&)
{
    draggingTap = -1;
    draggingPan = false;
    // Resetting the press's step closes it, so everything the press changed becomes one undo
    // entry.
    mouseStep.reset();
}

void TapTimelineEditor::pressTrash()
{
    const TapStep step (processor.editHistory, "Clear taps", tapScope);
    clearAllTaps();
    // Cancels any drag, since the tap under it may no longer be enabled.
    draggingTap = -1;
    repaint();
}

void TapTimelineEditor::pressDice()
{
    const TapStep step (processor.editHistory, "Roll taps", tapScope);
    rollRandomPattern();
    draggingTap = -1;
    repaint();
}

void TapTimelineEditor::clearAllTaps()
{
    // Only switched off: each tap keeps its time, level and pan.
    for (int slot = 0; slot < numTaps; ++slot)
    {
        // Only the enabled flag changes, so an undo or a later add finds the old values.
        auto tap = taps[(size_t) slot];
        tap.enabled = false;
        storeTap (slot, tap);
    }
}

void TapTimelineEditor::rollRandomPattern()
{
    // The order of the draws is part of the behaviour: n, the shuffle, then
    // time, level and pan of each enabled tap in permutation order.
    auto& random = juce::Random::getSystemRandom();
    // From 0 to numTaps - 1, so at least one tap and at most all of them are enabled. A draw of 2
    // enables three.
    const auto lastEnabledPosition = random.nextInt (numTaps);

    std::array<int, numTaps> permutation {};
    for (int i = 0; i < numTaps; ++i)
        permutation[(size_t) i] = i;

    // A Fisher–Yates shuffle, so the enabled taps land in random slots rather than always the
    // first ones.
    for (int i = numTaps - 1; i >= 1; --i)
        std::swap (permutation[(size_t) i], permutation[(size_t) random.nextInt (i + 1)]);

    for (int position = 0; position < numTaps; ++position)
    {
        // Positions past lastEnabledPosition store a default-constructed TapPoint.
        TapPoint tap;

        if (position <= lastEnabledPosition)
        {
            tap.enabled = true;
            // Drawn across the whole axis, then snapped while Sync Lock is on.
            tap.timeMs = quantizedTimeMs (random.nextFloat() * axisMaxMs);
            tap.level = randomLevelMin + randomLevelRange * random.nextFloat();
            // Pan is spread evenly from -1 to 1.
            tap.pan = random.nextFloat() * 2.0f - 1.0f;
        }

        storeTap (permutation[(size_t) position], tap);
    }
}

bool TapTimelineEditor::isHittable (int slot) const
{
    // A time or level that is not a number (a state or preset file can hold
    // "nan") has no position, and a distance from it compares as never too far.
    const auto& tap = taps[(size_t) slot];
    return tap.enabled && std::isfinite (tap.timeMs) && std::isfinite (tap.level);
}

bool TapTimelineEditor::removeTapAt (juce::Point<float> position)
{
    for (int slot = 0; slot < numTaps; ++slot)
    {
        // Uses the button's own radius around its moved centre, so a button placed below the
        // marker is hit where it is drawn.
        if (! isHittable (slot) || position.getDistanceFrom (getRemoveButtonCentre (slot)) > removeHitRadius)
            continue;

        const TapStep step (processor.editHistory, tapEditName ("Remove", slot), tapScope);
        auto tap = taps[(size_t) slot];
        tap.enabled = false;
        storeTap (slot, tap);
        repaint();
        return true;
    }

    return false;
}

bool TapTimelineEditor::grabTapAt (juce::Point<float> position, bool shiftHeld)
{
    for (int slot = 0; slot < numTaps; ++slot)
    {
        // The first tap in slot order within reach wins when markers overlap.
        if (! isHittable (slot) || position.getDistanceFrom (getMarkerCentre (slot)) > markerHitRadius)
            continue;

        // Nothing changes until the mouse moves; the press's step is named now.
        const TapStep step (processor.editHistory, tapEditName (shiftHeld ? "Pan" : "Move", slot), tapScope);
        // From here on, mouseDrag edits this slot until mouseUp.
        draggingTap = slot;
        draggingPan = shiftHeld;
        return true;
    }

    return false;
}

void TapTimelineEditor::addTapAt (juce::Point<float> position)
{
    // With all slots in use, a click on empty space does nothing.
    const auto slot = findFirstDisabledTap();
    if (slot < 0)
        return;

    const TapStep step (processor.editHistory, tapEditName ("Add", slot), tapScope);
    auto tap = taps[(size_t) slot]; // keeps its stored pan
    tap.enabled = true;
    tap.timeMs = quantizedTimeMs (xToTimeMs (position.x));
    // Time comes from x and level from y, as a drag would set them.
    tap.level = yToLevel (position.y);
    storeTap (slot, tap);

    // The same press can go straight on into a drag of the new tap.
    draggingTap = slot;
    draggingPan = false;
    repaint();
}

//==============================================================================
// Keyboard

namespace
{
bool isAddTapKey (const juce::KeyPress& key)
{
    // Insert, the keypad plus, or any key that types '+', whatever layout produces it.
    return key.getKeyCode() == juce::KeyPress::insertKey || key.getKeyCode() == juce::KeyPress::numberPadAdd || key.getTextCharacter() == '+';
}

bool isCoarseStep (const juce::ModifierKeys& modifiers)
{
    // Command, Ctrl or Alt selects the coarse step.
    return modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
}
} // namespace

bool TapTimelineEditor::keyPressed (const juce::KeyPress& key)
{
    // Every other key is left for the tap elements or the parent.
    if (! isAddTapKey (key))
        return false;

    const auto slot = addTapFromKeyboard();
    // -1 means every slot was full. Focus moves to the new tap so the arrows act on it at once,
    // but only while the editor is on screen.
    if (slot >= 0 && isShowing())
        tapElements[(size_t) slot]->grabKeyboardFocus();

    return true;
}

void TapTimelineEditor::focusGained (FocusChangeType) { repaint(); }

void TapTimelineEditor::focusLost (FocusChangeType) { repaint(); }

int TapTimelineEditor::addTapFromKeyboard()
{
    const auto plot = getPlotArea();
    // Read before addTapAt enables the slot. addTapAt looks up the same first disabled slot, so
    // both refer to one tap.
    const auto slot = findFirstDisabledTap();
    // The centre of the plot gives level 0.5 and half the axis time, snapped while Sync Lock is
    // on.
    addTapAt (plot.getCentre());

    // A keyboard press has no release to end the drag that a click begins.
    draggingTap = -1;
    draggingPan = false;
    return slot;
}

float TapTimelineEditor::keyStepTimeMs (float timeMs, int direction, bool coarse) const
{
    // A tap later than the axis steps from where it is rather than jumping to its end.
    if (! isSyncLockOn())
        return juce::jlimit (0.0f, juce::jmax (axisMaxMs, timeMs), timeMs + (float) direction * (coarse ? keyTimeCoarseStepMs : keyTimeStepMs));

    // A 1 ms step would snap straight back: go to the neighbouring grid time
    // instead, which is where a drag with Sync Lock on can put the tap.
    const auto step = juce::jmax (readCurrentDelayMs(), 1.0f);
    const auto position = timeMs / step;
    // With a 250 ms delay and a tap at 500, right gives floor (2.0001) + 1 = 3, so 750, and left
    // gives ceil (1.9999) - 1 = 1, so 250. From 600 (2.4), left gives 500. The 1e-4 margin treats
    // a time a hair off the grid as on it.
    const auto next = direction > 0 ? std::floor (position + 1.0e-4f) + 1.0f : std::ceil (position - 1.0e-4f) - 1.0f;
    return snapToDelayGrid (next * step, readCurrentDelayMs());
}

bool TapTimelineEditor::keyPressedOnTap (int slot, const juce::KeyPress& key)
{
    // Keys on a disabled tap, or one with no finite position, are passed on.
    if (! isHittable (slot))
        return false;

    const auto keyCode = key.getKeyCode();
    const auto modifiers = key.getModifiers();
    const auto coarse = isCoarseStep (modifiers);
    auto tap = taps[(size_t) slot];

    if (keyCode == juce::KeyPress::deleteKey || keyCode == juce::KeyPress::backspaceKey)
    {
        // As its remove button does.
        const TapStep step (processor.editHistory, tapEditName ("Remove", slot), tapScope);
        tap.enabled = false;
        storeTap (slot, tap);
        repaint();
        return true;
    }

    const auto horizontal = keyCode == juce::KeyPress::leftKey ? -1 : keyCode == juce::KeyPress::rightKey ? 1 : 0;
    // Up raises the level, matching the plot, where higher means louder.
    const auto vertical = keyCode == juce::KeyPress::downKey ? -1 : keyCode == juce::KeyPress::upKey ? 1 : 0;

    const char* action = "Move";
    if (modifiers.isShiftDown())
    {
        // Shift with up or down is not used and passes on.
        if (horizontal == 0)
            return false;

        action = "Pan";
        // Pan is limited to -1 to 1. A step past either end stops there.
        tap.pan = juce::jlimit (-1.0f, 1.0f, tap.pan + (float) horizontal * (coarse ? keyPanCoarseStep : keyPanStep));
    }
    else if (horizontal != 0)
    {
        tap.timeMs = keyStepTimeMs (tap.timeMs, horizontal, coarse);
    }
    else if (vertical != 0)
    {
        action = "Level of";
        tap.level = juce::jlimit (0.0f, 1.0f, tap.level + (float) vertical * (coarse ? keyLevelCoarseStep : keyLevelStep));
    }
    else
    {
        return false;
    }

    // As a drag that ends here writes it.
    const TapStep step (processor.editHistory, tapEditName (action, slot), tapScope);
    // Turns the tap on, as a drag does.
    tap.enabled = true;
    storeTap (slot, tap);
    repaint();
    return true;
}

juce::String TapTimelineEditor::describeTap (int slot, const TapPoint& tap)
{
    // Rounded before the sign is looked at, so a pan of 0.004 reads as "centre" and -0.25 as "25 %
    // left".
    const auto panPercent = juce::roundToInt (std::abs (tap.pan) * 100.0f);
    const auto panText = panPercent == 0 ? juce::String ("centre")
                                         : juce::String (panPercent) + " % " + (tap.pan < 0.0f ? "left" : "right");

    // Whole milliseconds and a level to two decimals, for example "Tap 3: 124 ms, level 0.50, pan
    // centre".
    return "Tap " + juce::String (slot + 1) + ": " + juce::String (juce::roundToInt (tap.timeMs)) + " ms, level "
         + juce::String (tap.level, 2) + ", pan " + panText;
}

//==============================================================================
// Animation

void TapTimelineEditor::timerCallback()
{
    advanceAnimation (juce::Time::getMillisecondCounterHiRes());
}

void TapTimelineEditor::advanceAnimation (double nowMs)
{
    // Limited to 0 to 100 ms, so a clock that reads earlier than the last tick moves nothing.
    const auto elapsedMs = juce::jlimit (0.0, maxTickMs, nowMs - lastTickMs);
    lastTickMs = nowMs;

    const auto oldPlayheadMs = playheadMs;
    advancePlayhead (elapsedMs);
    const auto newPlayheadMs = playheadMs;
    // A 33 ms tick advances a pulse by about 0.18 of its run.
    const auto pulseStep = (float) (elapsedMs / pulseDurationMs);

    // Nothing moving (no echo, no pulse under way, meters steady) paints nothing:
    // an idle window should cost next to no time.
    bool changed = ! juce::exactlyEqual (oldPlayheadMs, newPlayheadMs);

    for (int slot = 0; slot < numTaps; ++slot)
    {
        const auto& tap = taps[(size_t) slot];
        const auto t = (double) tap.timeMs;
        // The playhead went past the end of its period and started again.
        const auto wrapped = oldPlayheadMs > newPlayheadMs;
        // Without a wrap, a tap counts if it lies in [old, new). With a wrap, it counts in [old,
        // period) or [0, new). Old 280 and new 10 with a 300 ms period catch taps at 290 and at 5.
        // A still playhead gives an empty range, so nothing is crossed.
        const auto crossed = tap.enabled
                          && (wrapped ? (t >= oldPlayheadMs || t < newPlayheadMs) : (oldPlayheadMs <= t && t < newPlayheadMs));

        const auto meter = readTapMeterLevel (slot);
        // Only the upward crossing of the threshold counts, so a meter that stays loud does not
        // keep restarting the pulse.
        const auto rising = meter > meterRiseThreshold && lastMeter[(size_t) slot] <= meterRiseThreshold;

        auto& progress = pulse[(size_t) slot];
        const auto oldProgress = progress;
        if (crossed || rising)
            progress = 0.0f;
        else if (progress < 1.0f)
            progress = juce::jmin (1.0f, progress + pulseStep);

        // Meter changes alone also repaint, since the glow in paintTap follows them.
        changed = changed || ! juce::exactlyEqual (progress, oldProgress) || ! juce::exactlyEqual (meter, lastMeter[(size_t) slot]);
        lastMeter[(size_t) slot] = meter;
    }

    if (changed)
        repaint();
}

void TapTimelineEditor::advancePlayhead (double elapsedMs)
{
    // The playhead only runs while there is an echo to show.
    if (readWetMeterLevel() <= playheadWetThreshold)
        return;

    const auto periodMs = juce::jmax ((double) readCurrentDelayMs(), minPlayheadPeriodMs);
    // A 400 ms period with the playhead at 390 and a 33 ms tick gives 23.
    playheadMs = std::fmod (playheadMs + elapsedMs, periodMs);
}

//==============================================================================
// Painting

bool TapTimelineEditor::anyTapEnabled() const
{
    return std::any_of (taps.begin(), taps.end(), [] (const TapPoint& tap) { return tap.enabled; });
}

juce::Colour TapTimelineEditor::tapColour (int slot) const
{
    // Full left warm, full right cool.
    return KorvaneColours::accentWarm.interpolatedWith (KorvaneColours::accentCool, (taps[(size_t) slot].pan + 1.0f) / 2.0f);
}

void TapTimelineEditor::paint (juce::Graphics& g)
{
    // Painted back to front: background, header, grid and playhead, then the taps over them.
    g.fillAll (KorvaneColours::panelBg);

    paintHeader (g);
    paintGrid (g);
    paintPlayhead (g);

    for (int slot = 0; slot < numTaps; ++slot)
        if (taps[(size_t) slot].enabled)
            paintTap (g, slot);

    // The hint appears only while no tap is enabled, and it is drawn over the empty plot.
    if (! anyTapEnabled())
        paintEmptyHint (g);

    if (hasKeyboardFocus (false))
        KorvaneLookAndFeel::drawKeyboardFocusOutline (g, getLocalBounds().toFloat());
}

void TapTimelineEditor::paintHeader (juce::Graphics& g)
{
    g.setColour (KorvaneColours::accentWarm);
    g.setFont (KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::semiBold, 24.0f, 0.08f));
    g.drawText ("MULTI-TAP", juce::Rectangle<float> (0.0f, 4.0f, (float) getWidth(), 24.0f), juce::Justification::centred, false);

    paintTrashIcon (g);
    paintDiceIcon (g);
    paintSyncLockLabel (g);
}

void TapTimelineEditor::paintTrashIcon (juce::Graphics& g)
{
    const auto box = getTrashBounds();
    const auto at = [box] (float dx, float dy) { return box.getTopLeft() + juce::Point<float> (dx, dy); };

    // Faded while there is nothing to clear.
    g.setColour (anyTapEnabled() ? KorvaneColours::textSecondary : KorvaneColours::textSecondary.withAlpha ((juce::uint8) 76));

    // Icon coordinates are offsets in pixels inside the 22 px header box.
    g.drawLine ({ at (4.708f, 7.304f), at (17.292f, 7.304f) }, 1.3f);
    g.drawRoundedRectangle ({ at (9.3544f, 3.3616f), at (9.3544f + 3.2912f, 3.3616f + 2.7104f) }, 1.0f, 1.2f);

    juce::Path body;
    body.startNewSubPath (at (6.16f, 7.304f));
    body.lineTo (at (15.84f, 7.304f));
    body.lineTo (at (14.4848f, 17.16f));
    body.lineTo (at (7.5152f, 17.16f));
    body.closeSubPath();
    g.strokePath (body, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (const auto ribX : { 9.064f, 11.0f, 12.936f })
        g.drawLine ({ at (ribX, 9.768f), at (ribX, 15.312f) }, 1.1f);
}

void TapTimelineEditor::paintDiceIcon (juce::Graphics& g)
{
    const auto box = getDiceBounds();
    const auto at = [box] (float dx, float dy) { return box.getTopLeft() + juce::Point<float> (dx, dy); };
    constexpr float pipDiameter = 2.3936f;

    g.setColour (KorvaneColours::textSecondary);
    // The face is a 14.08 px rounded square, and the five pips are laid out as the five on a die.
    g.drawRoundedRectangle (juce::Rectangle<float> (14.08f, 14.08f).withPosition (at (3.96f, 3.96f)), 3.0976f, 1.3f);

    for (const auto pip : { at (7.9024f, 7.9024f), at (14.0976f, 7.9024f), at (11.0f, 11.0f), at (7.9024f, 14.0976f), at (14.0976f, 14.0976f) })
        g.fillEllipse (juce::Rectangle<float> (pipDiameter, pipDiameter).withCentre (pip));
}

void TapTimelineEditor::paintSyncLockLabel (juce::Graphics& g)
{
    const juce::String label { "SYNC LOCK" };
    const auto font = KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::regular, 16.0f, 0.03f);
    const auto textWidth = juce::GlyphArrangement::getStringWidth (font, label);

    // Right-aligned so that it ends 8 pixels before the switch.
    g.setColour (KorvaneColours::accentCool);
    g.setFont (font);
    // The text ends at width - 113, 8 px before the switch at width - 105. The extra 4 px of width
    // keep the right-aligned text from being clipped.
    g.drawText (label, juce::Rectangle<float> ((float) getWidth() - 117.0f - textWidth, 5.0f, textWidth + 4.0f, 22.0f),
                juce::Justification::centredRight, false);
}

void TapTimelineEditor::paintGrid (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    g.setFont (KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::regular, 18.0f));

    // A line every 250 ms from 0 up to the axis end, with the end included when it is a multiple
    // of 250.
    for (int timeMs = 0; timeMs <= (int) axisMaxMs; timeMs += 250)
    {
        const auto x = timeToX ((float) timeMs);

        g.setColour (KorvaneColours::borderDark);
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.0f);

        g.setColour (KorvaneColours::textSecondary);
        g.drawText (juce::String (timeMs), juce::Rectangle<float> (x - 24.0f, plot.getBottom() + 4.0f, 48.0f, 20.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (KorvaneColours::borderDark);
    g.drawLine (plot.getX(), plot.getBottom(), plot.getRight(), plot.getBottom(), 1.2f);
}

void TapTimelineEditor::paintPlayhead (juce::Graphics& g)
{
    // With a main delay beyond the axis the playhead leaves the plot for a while.
    if (playheadMs > (double) axisMaxMs)
        return;

    const auto plot = getPlotArea();
    // The playhead is drawn as a faint line across the plot's full height.
    const auto x = timeToX ((float) playheadMs);
    g.setColour (KorvaneColours::accentCool.withAlpha ((juce::uint8) 41));
    g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.0f);
}

void TapTimelineEditor::paintTap (juce::Graphics& g, int slot)
{
    const auto plotBottom = getPlotArea().getBottom();
    const auto centre = getMarkerCentre (slot);
    const auto colour = tapColour (slot);

    g.setColour (colour.withAlpha ((juce::uint8) 140));
    // The stem runs from the base line up to the marker's centre.
    g.drawLine (centre.x, plotBottom, centre.x, centre.y, 2.5f);

    // The pulse climbs from the base line to the marker, fading as it goes.
    if (const auto progress = pulse[(size_t) slot]; progress < 1.0f)
    {
        const auto k = 1.0f - progress;
        // k falls from 1 to 0, and 1 - k² eases the pulse out. At progress 0.5 it is three
        // quarters of the way up, with alpha 0.175.
        const auto pulseY = plotBottom + (centre.y - plotBottom) * (1.0f - k * k);
        g.setColour (juce::Colours::white.withAlpha (0.35f * k));
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ centre.x, pulseY }));
    }

    if (const auto meter = readTapMeterLevel (slot); meter > glowMeterThreshold)
    {
        // The glow's radius grows from 14 to 28 px as the meter goes from 0 to 1. Alpha is 0.8
        // times the meter, capped at 0.65, so a meter of 0.5 gives 0.4.
        const auto radius = 14.0f * (1.0f + meter);
        g.setColour (colour.withAlpha (juce::jmin (0.8f * meter, 0.65f)));
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    }

    const auto marker = juce::Rectangle<float> (markerDiameter, markerDiameter).withCentre (centre);
    g.setColour (colour);
    g.fillEllipse (marker);
    g.setColour (KorvaneColours::headerBg);
    g.drawEllipse (marker, 1.2f);

    // Marks a tap drawn on the right edge whose real time lies beyond it.
    if (isBeyondAxis (slot))
        paintBeyondAxisMark (g, centre);

    const auto removeCentre = getRemoveButtonCentre (slot);
    g.setColour (KorvaneColours::headerBg);
    // A dark disc behind the x keeps it readable over the marker or the glow.
    g.fillEllipse (juce::Rectangle<float> (removeButtonDiameter, removeButtonDiameter).withCentre (removeCentre));

    constexpr float arm = 2.5f;
    g.setColour (KorvaneColours::textSecondary);
    g.drawLine (removeCentre.x - arm, removeCentre.y - arm, removeCentre.x + arm, removeCentre.y + arm, 1.2f);
    g.drawLine (removeCentre.x - arm, removeCentre.y + arm, removeCentre.x + arm, removeCentre.y - arm, 1.2f);
}

void TapTimelineEditor::paintBeyondAxisMark (juce::Graphics& g, juce::Point<float> markerCentre)
{
    // A double chevron pointing right, inside the marker: the tap is later
    // than the axis shows.
    constexpr float halfHeight = 4.0f;
    constexpr float depth = 3.5f;
    g.setColour (KorvaneColours::headerBg);
    // Two chevrons with tips 4.5 px apart, both inside the 11 px radius of the marker.
    for (const auto tipX : { markerCentre.x + 1.0f, markerCentre.x + 5.5f })
    {
        juce::Path chevron;
        chevron.startNewSubPath (tipX - depth, markerCentre.y - halfHeight);
        chevron.lineTo (tipX, markerCentre.y);
        chevron.lineTo (tipX - depth, markerCentre.y + halfHeight);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void TapTimelineEditor::paintEmptyHint (juce::Graphics& g)
{
    g.setColour (KorvaneColours::textSecondary.withAlpha ((juce::uint8) 217));
    g.setFont (KorvaneLookAndFeel::getFontFor (*this, KorvaneLookAndFeel::Weight::regular, 24.0f));
    // Centred in the plot, where a click would add the first tap.
    g.drawText ("Click to add a tap", getPlotArea(), juce::Justification::centred, false);
}
