// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/TapState.h"
#include "Undo/EditHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class KorvaneAudioProcessor;

// The graphical editor of the eight extra echo taps: a 0..1500 ms axis on
// which each enabled tap is a marker (x: time, height: level, colour: pan).
// Click empty space to add a tap, drag to move it (with shift held at the
// grab: pan), its "x" removes it; the header has a trash, a dice and the
// Sync Lock switch. Only the left button edits. A 33 ms timer sweeps a playhead at the main delay time and
// flashes a pulse up a tap's stem when the playhead passes it or its meter rises.
// Taps are read from and written to the processor's tap store only.
//
// Without a mouse: the timeline, the Sync Lock switch, the dice, the trash and
// each enabled tap are reached by tab. On a tap, left/right move its time
// (1 ms, 10 ms with ctrl/cmd or alt; to the neighbouring grid time while Sync
// Lock is on), up/down its level, shift with left/right its pan, and Delete
// or Backspace remove it; Insert or + adds a tap in the first free slot. Every
// such edit writes the tap store as the mouse edit with the same result does.
// Each enabled tap reads to assistive technology as "Tap 3: 550 ms, level
// 0.50, pan 20 % left"; the trash and the dice are buttons.
class TapTimelineEditor : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    using TapPoint = TapValues;

    explicit TapTimelineEditor (KorvaneAudioProcessor&);
    ~TapTimelineEditor() override;

    // Reloads every tap but the one being dragged from the tap store, and
    // repaints when any of them changed.
    void refreshFromParameters();

    // Where the per-tap meter levels (0..1, by slot) come from. Without a
    // reader every tap's meter reads 0. Called on the message thread only, so a
    // reader must only load atomics.
    using TapMeterReader = std::function<float (int slot)>;
    void setTapMeterReader (TapMeterReader reader);

    // One animation step at nowMs on the high-resolution millisecond counter:
    // moves the playhead and the pulses, and repaints when anything visible
    // moved. The timer calls it.
    void advanceAnimation (double nowMs);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    // What the keyboard does to a tap; false for a key it does not use.
    bool keyPressedOnTap (int slot, const juce::KeyPress&);

    // Adds a tap in the first free slot as a click in the middle of the plot
    // would; returns its slot, or -1 when all eight are on.
    int addTapFromKeyboard();

    // How a tap reads to assistive technology: "Tap 3: 550 ms, level 0.50, pan 20 % left".
    static juce::String describeTap (int slot, const TapPoint&);

    static constexpr float keyTimeStepMs = 1.0f;
    static constexpr float keyTimeCoarseStepMs = 10.0f;
    static constexpr float keyLevelStep = 0.01f;
    static constexpr float keyLevelCoarseStep = 0.1f;
    static constexpr float keyPanStep = 0.01f;
    static constexpr float keyPanCoarseStep = 0.1f;

    // The components that stand for the taps and the header's buttons to the
    // keyboard and to assistive technology. They paint nothing but a focus
    // outline and take no mouse clicks.
    juce::Component& getTapElement (int slot) const;
    juce::Component& getTrashButton() const;
    juce::Component& getDiceButton() const;
    juce::ToggleButton& getSyncLockToggle() noexcept { return syncLockToggle; }

    // The lowest slot that is not enabled, or -1 when all eight are.
    int findFirstDisabledTap() const;

    // With Sync Lock on, the nearest multiple of the main delay time within the
    // axis; otherwise timeMs as it is.
    float quantizedTimeMs (float timeMs) const;

    // Geometry, in local coordinates.
    static constexpr float axisMaxMs = 1500.0f;
    juce::Rectangle<float> getPlotArea() const;
    float timeToX (float timeMs) const;
    float xToTimeMs (float x) const;
    float levelToY (float level) const;
    float yToLevel (float y) const;
    float xToPan (float x) const;
    juce::Rectangle<float> getTrashBounds() const;
    juce::Rectangle<float> getDiceBounds() const;
    juce::Rectangle<int> getSyncLockBounds() const;
    // A tap later than the axis (up to the longest delay) stands on the
    // plot's right edge with a mark that says so.
    juce::Point<float> getMarkerCentre (int slot) const;
    bool isBeyondAxis (int slot) const;
    // Up and to the right of the marker, or down and to the right where it
    // would otherwise reach one of the header's controls.
    juce::Point<float> getRemoveButtonCentre (int slot) const;
    static constexpr float removeHitRadius = 10.0f;

    const TapPoint& getTap (int slot) const { return taps[(size_t) slot]; }
    float getPulse (int slot) const { return pulse[(size_t) slot]; }
    double getPlayheadMs() const noexcept { return playheadMs; }
    int getDraggingTap() const noexcept { return draggingTap; }
    bool isDraggingPan() const noexcept { return draggingPan; }

private:
    class TapElement;
    class HeaderButton;

    void timerCallback() override;

    void pressTrash();
    void pressDice();
    void updateTapElements();
    float keyStepTimeMs (float timeMs, int direction, bool coarse) const;

    void setTapParam (int slot, bool enabled, float timeMs, float level, float pan);
    void storeTap (int slot, const TapPoint&);
    bool isSyncLockOn() const;
    float snapToDelayGrid (float timeMs, float delayMs) const;
    void clearAllTaps();
    void rollRandomPattern();
    bool reachesHeaderControl (juce::Point<float> centre, float radius) const;
    bool isHittable (int slot) const;
    bool removeTapAt (juce::Point<float> position);
    bool grabTapAt (juce::Point<float> position, bool shiftHeld);
    void addTapAt (juce::Point<float> position);

    float readCurrentDelayMs() const;
    float readWetMeterLevel() const;
    float readTapMeterLevel (int slot) const;
    void advancePlayhead (double elapsedMs);

    bool anyTapEnabled() const;
    juce::Colour tapColour (int slot) const;
    void paintHeader (juce::Graphics&);
    void paintTrashIcon (juce::Graphics&);
    void paintDiceIcon (juce::Graphics&);
    void paintSyncLockLabel (juce::Graphics&);
    void paintGrid (juce::Graphics&);
    void paintPlayhead (juce::Graphics&);
    void paintTap (juce::Graphics&, int slot);
    void paintBeyondAxisMark (juce::Graphics&, juce::Point<float> markerCentre);
    void paintEmptyHint (juce::Graphics&);

    KorvaneAudioProcessor& processor;
    std::array<TapPoint, numTaps> taps {};
    double playheadMs = 0.0;
    double lastTickMs = 0.0;
    std::array<float, numTaps> pulse {};
    std::array<float, numTaps> lastMeter {};
    int draggingTap = -1;
    bool draggingPan = false;
    juce::ToggleButton syncLockToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncLockAttachment;
    TapMeterReader tapMeterReader;
    std::array<std::unique_ptr<TapElement>, numTaps> tapElements;
    std::unique_ptr<HeaderButton> trashButton, diceButton;

    // From press to release a mouse gesture is one undo step.
    std::optional<EditHistory::ScopedStep> mouseStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapTimelineEditor)
};
