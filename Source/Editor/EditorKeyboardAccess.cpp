// SPDX-License-Identifier: AGPL-3.0-or-later
// The window without a mouse: what each control is called to assistive
// technology, the order the tab key visits them in, the first Tab of a new
// window, the outline round the focused control, and Space on buttons.

#include "Editor/PluginEditor.h"

//==============================================================================
bool KorvaneAudioProcessorEditor::moveFocusIntoWindow (bool forwards)
{
    return keyboardGuide != nullptr && keyboardGuide->moveFocusIntoWindow (forwards);
}

juce::Component* KorvaneAudioProcessorEditor::getFocusOutlinedComponent() const
{
    return keyboardGuide != nullptr ? keyboardGuide->getOutlinedComponent() : nullptr;
}

// Keys reach the focused component, or the top-level one when nothing has
// the focus: the window's keys listen where they see both, whatever holds the window.
void KorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    windowMenu.listenToKeysOf (*getTopLevelComponent());
    if (keyboardGuide != nullptr)
        keyboardGuide->attachToWindow();
}

void KorvaneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (auto* outlined = getFocusOutlinedComponent(); outlined != nullptr && outlined->isShowing())
        KorvaneLookAndFeel::drawKeyboardFocusOutline (g, getLocalArea (outlined, outlined->getLocalBounds()).toFloat());
}

bool KorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Space presses the focused switch or button, as Return does and as in
    // every desktop toolkit.
    if (key.isKeyCode (juce::KeyPress::spaceKey) && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent()); button != nullptr && isParentOf (button))
        {
            if (button->isEnabled())
                button->triggerClick();
            return true;
        }
    }

    return false;
}

void KorvaneAudioProcessorEditor::setUpKeyboardAccess()
{
    // Each control reads as its caption; its value is the text the host shows.
    for (auto& knob : knobs)
    {
        knob->slider.setTitle (knob->label.getText());
        // Reached with the tab key; a click leaves the focus where it was.
        knob->slider.setWantsKeyboardFocus (true);
        knob->slider.setMouseClickGrabsKeyboardFocus (false);
    }

    for (auto& combo : combos)
        combo->combo.setTitle (combo->label.getText());

    // Switches with a caption read as it (the framework falls back to the
    // button text); the section switches have none of their own.
    toneOnToggle.setTitle ("TONE ON");
    characterOnToggle.setTitle ("CHARACTER ON");
    reverbOnToggle.setTitle ("REVERB ON");

    divisionKnob->getSlider().setTitle (divisionLabel.getText());
    filterTypeSelector->setTitle (filterTypeLabel.getText());

    presetCombo.setTitle ("Template");
    prevPresetButton.setTitle ("Previous preset");
    nextPresetButton.setTitle ("Next preset");

    // Tab order: the sections left to right, each from its bypass switch down
    // its columns, then the timeline, then the preset bar and the links. The
    // framework would go row by row across the sections instead.
    int order = 1;
    for (int sectionIndex = 0; sectionIndex < (int) sections.size(); ++sectionIndex)
    {
        if (auto* bypass = sections[(size_t) sectionIndex].bypassToggle)
            bypass->setExplicitFocusOrder (order++);

        for (int column = 0; column < 2; ++column)
            for (const auto& entry : controlEntries)
                if (entry.section == sectionIndex && entry.column == column)
                    getEntryComponents (entry).front()->setExplicitFocusOrder (order++);
    }

    for (auto* component : std::initializer_list<juce::Component*> { &timeline, &presetCombo, &prevPresetButton, &nextPresetButton,
                                                                     &saveButton, &versionLink, &updateLink })
        component->setExplicitFocusOrder (order++);

    // Tab goes round the window rather than out into the host.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The window itself takes the focus when it is activated or its
    // background is clicked; otherwise the framework hands it to the first
    // control, which then shows its outline and answers Space to a mouse user.
    setWantsKeyboardFocus (true);

    keyboardGuide = std::make_unique<KeyboardGuide> (*this);
    keyboardGuide->attachToWindow();
}
