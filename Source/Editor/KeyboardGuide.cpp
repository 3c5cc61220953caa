// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Editor/KeyboardGuide.h"

#include "Controls/LegendKnob.h"

// Listens to focus changes across the whole desktop, not only inside the editor, from construction
// until destruction.
KeyboardGuide::KeyboardGuide (juce::Component& editorToGuide) : editor (editorToGuide)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardGuide::~KeyboardGuide()
{
    detachFromWindow();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void KeyboardGuide::attachToWindow()
{
    auto* topLevel = editor.getTopLevelComponent();
    // Nothing to do while the editor still sits in the same top-level component; otherwise the key
    // listener moves from the old window to the new one.
    if (topLevel == window.getComponent())
        return;

    detachFromWindow();
    window = topLevel;
    topLevel->addKeyListener (this);
}

void KeyboardGuide::detachFromWindow()
{
    if (auto* topLevel = window.getComponent())
        topLevel->removeKeyListener (this);
    window = nullptr;
}

bool KeyboardGuide::moveFocusIntoWindow (bool forwards)
{
    // With the editor hidden or a modal dialog over it, the focus stays where it is and the key
    // goes unhandled.
    if (! editor.isShowing() || editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // Forwards takes the first control in the traverser's order, backwards (Shift+Tab) the last.
    const auto order = editor.createKeyboardFocusTraverser()->getAllComponents (&editor);
    if (order.empty())
        return false;

    (forwards ? order.front() : order.back())->grabKeyboardFocus();
    return true;
}

bool KeyboardGuide::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! key.isKeyCode (juce::KeyPress::tabKey))
        return false;

    // Only while nothing has the focus: otherwise the framework moves it on.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus on the window or on the editor itself counts as nothing focused, since the editor
    // takes the focus when activated.
    if (focused != nullptr && focused != window.getComponent() && focused != &editor)
        return false;

    return moveFocusIntoWindow (! key.getModifiers().isShiftDown());
}

juce::Component* KeyboardGuide::getOutlinedComponent() const
{
    // From the focus itself: the framework tells its listeners a little later.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && needsOutline (*focused) ? focused : nullptr;
}

// Repaints where the outline was and where it goes.
void KeyboardGuide::globalFocusChanged (juce::Component* focused)
{
    // Focus outside the editor, or on a component that needs no outline, clears the outline.
    auto* next = focused != nullptr && needsOutline (*focused) ? focused : nullptr;
    if (next == outlined.getComponent())
        return;

    repaintAround (outlined.getComponent());
    outlined = next;
    repaintAround (next);
}

bool KeyboardGuide::needsOutline (juce::Component& component) const
{
    if (! editor.isParentOf (&component))
        return false;

    // The division knob's slider: the legend ring outlines it.
    if (dynamic_cast<LegendKnob*> (component.getParentComponent()) != nullptr)
        return false;

    // Only buttons, combo boxes and sliders inside the editor get the outline.
    return dynamic_cast<juce::Button*> (&component) != nullptr || dynamic_cast<juce::ComboBox*> (&component) != nullptr
        || dynamic_cast<juce::Slider*> (&component) != nullptr;
}

void KeyboardGuide::repaintAround (juce::Component* component)
{
    // Repaints the component's bounds in editor coordinates, where the editor draws the outline
    // over its children.
    if (component != nullptr && editor.isParentOf (component))
        editor.repaint (editor.getLocalArea (component, component->getLocalBounds()));
}
