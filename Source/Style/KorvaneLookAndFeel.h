// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the framework's standard controls in the plug-in's style: pill-shaped
// switches, flat combo boxes and menus, and fixed-size dials. Owned by the
// editor, which installs it on itself so that every child inherits it; it must
// outlive every component that uses it.
class KorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvaneLookAndFeel();
    ~KorvaneLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // Every dial of the window: a 46 x 46 dial whose top-left corner is that of
    // bounds (the rest of bounds is ignored). Angles in radians, clockwise from
    // twelve o'clock.
    static void drawDial (juce::Graphics&, juce::Rectangle<float> bounds, float sliderPos, float startAngle, float endAngle);

    static constexpr float dialSize = 46.0f;

    // The ring a custom control draws around area while it has keyboard focus,
    // so that keyboard users see where they are; never drawn otherwise. A
    // corner of half the side of a square area makes it a circle.
    static void drawKeyboardFocusOutline (juce::Graphics&, juce::Rectangle<float> area, float cornerSize = 4.0f);

    // The label beside a full-size switch; the editor measures captions with it.
    juce::Font getSwitchLabelFont() const;

    static juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning = 0.0f);

    // A font in one of the two typefaces for a component that paints itself
    // under this look-and-feel. Under any other one (a misuse) it falls back to
    // the framework's default typeface, so the component still paints.
    enum class Weight
    {
        regular,
        semiBold
    };
    static juce::Font getFontFor (const juce::Component&, Weight, float height, float extraKerning = 0.0f);

    // Where a switch's track and thumb go in a button of the given height.
    struct SwitchShape
    {
        juce::Rectangle<float> track;
        juce::Rectangle<float> thumb;
    };
    static SwitchShape getSwitchShape (bool compact, bool isOn, int buttonHeight);

    // The x where a full-size switch's label starts.
    static constexpr int switchLabelX = 64;

    // The tick drawn in a ticked popup-menu item of that area.
    static juce::Path createMenuTickPath (juce::Rectangle<int> itemArea);

    const juce::Typeface::Ptr regularTypeface;
    const juce::Typeface::Ptr semiBoldTypeface;
    const float menuFontHeight = 24.0f;

private:
    void registerDefaultColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneLookAndFeel)
};
