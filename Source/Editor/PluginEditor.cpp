// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Editor/PluginEditor.h"

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Style/KorvaneColours.h"

#include <BinaryData.h>

namespace
{
// Header band.
constexpr int headerHeight = 76;
constexpr int headerInsetX = 20;
constexpr int headerInsetY = 14;
// Width-to-height ratio for the logo's box when the image is not valid; otherwise layOutHeader
// takes the ratio from the image itself.
constexpr float fallbackLogoAspect = 1.4258064f;
constexpr int logoGap = 10;
constexpr int linkColumnWidth = 130;
constexpr int versionLinkHeight = 24;
constexpr int updateLinkHeight = 20;
constexpr int linkColumnGap = 20;
constexpr int saveColumnWidth = 90;
constexpr int saveButtonWidth = 90;
constexpr int saveButtonHeight = 36;
constexpr int saveColumnGap = 20;
constexpr int arrowColumnWidth = 54;
constexpr int arrowSlotWidth = 24;
constexpr int arrowGap = 6;
constexpr int arrowButtonSize = 24;
constexpr int presetComboHeight = 40;
constexpr int presetComboArrowGap = 14;

// Section row and timeline.
constexpr int sectionRowHeight = 446;
constexpr int sectionGap = 1;
constexpr int timelineGap = 4;
// paint fills this band with dividerBg and then paints each section's bounds with panelBg, so the
// 1-pixel sectionGap between sections and the timelineGap under them show as divider lines: 446 +
// 4 = 450 pixels.
constexpr int dividerBandHeight = sectionRowHeight + timelineGap;
constexpr int titleOffsetY = 20;
constexpr int titleHeight = 28;
constexpr int bypassSwitchRightInset = 44;
constexpr int bypassSwitchOffsetY = 26;
constexpr int bypassSwitchWidth = 30;
constexpr int bypassSwitchHeight = 16;
constexpr int timelineTitleTipWidth = 200;
constexpr int timelineTitleTipHeight = 16;
constexpr int timelineTitleTipOffsetY = 8;
constexpr int delayDividerInsetX = 14;

constexpr float titleFontHeight = 24.0f;
constexpr float titleKerning = 0.08f;
constexpr float versionLinkFontHeight = 18.0f;
constexpr float updateLinkFontHeight = 13.0f;

// Adjacent literals join at compile time, so KORVANE_VERSION_STRING has to expand to a string
// literal.
const juce::String versionText { "v" KORVANE_VERSION_STRING };
const juce::String vendorUrl { KORVANE_VENDOR_URL };

const juce::String timelineTitleTooltip { "Visual editor for up to 8 independent echo taps, decoupled from the main delay." };
const juce::String updateLinkText { "Update Available" };
const juce::String updateLinkTooltip { "A newer version is available -- click to open the download page." };

struct SectionDefinition
{
    const char* title;
    int widthWeight;
    const char* tooltip;
};

// Display order, left to right; it must match SectionIndex and the bypassToggles array in
// setUpSections. A widthWeight of 2 gives DELAY twice the share of each other section in
// layOutSections.
const std::array<SectionDefinition, KorvaneAudioProcessorEditor::numSections> sectionDefinitions { {
    { "DELAY", 2, "The core tempo-synced or free-running delay with feedback." },
    { "TONE", 1, "Filter and saturation shaping the feedback loop's character." },
    { "CHARACTER", 1, "Modulation and texture: wow/flutter, reverse, freeze, and duck." },
    { "REVERB", 1, "Algorithmic (Normal) or stylised spring-tank (Spring) reverb applied to the delay's wet signal." },
    { "OUTPUT", 1, "Final dry/wet mix and output gain." },
} };

// Hands out a row or column from what is left, never more than there is.
struct Remaining
{
    int amount;

    // Clamps the request to what is left and never hands out a negative amount. Example: with
    // amount 15, take (20) returns 15 and leaves 0; a later take (10) returns 0. A negative amount
    // or a negative request also gives 0.
    int take (int wanted)
    {
        const auto taken = juce::jlimit (0, juce::jmax (0, amount), wanted);
        amount -= taken;
        return taken;
    }
};
} // namespace

// Delegates with default surroundings: the default preset folder, the vendor's site, the build's
// update mode and the default settings file.
KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& processorToEdit)
    : KorvaneAudioProcessorEditor (processorToEdit, KorvaneEditorSurroundings())
{
}

// Members initialise in their order of declaration in the header. That order is what lets
// userSettings read settingsFile, lets the update checker's mode depend on
// userSettings.checkForUpdates, and lets presetBarMenu take presetCombo, presetManager and
// lookAndFeel, because all of these are declared before their users.
KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& processorToEdit,
                                                          const KorvaneEditorSurroundings& surroundings)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      presetManager (processorToEdit, surroundings.presetDirectory),
      settingsFile (surroundings.settingsFile),
      userSettings (settingsFile.read()),
      updateChecksPossible (surroundings.updateCheckMode == UpdateChecker::Mode::check && ! UpdateChecker::isTurnedOffByEnvironment()),
      prevPresetButton ("PrevPreset", KorvaneColours::accentWarm, KorvaneColours::accentWarm.brighter (0.3f), KorvaneColours::accentWarm),
      nextPresetButton ("NextPreset", KorvaneColours::accentWarm, KorvaneColours::accentWarm.brighter (0.3f), KorvaneColours::accentWarm),
      // Links get their address when constructed: assigning one later copies an
      // empty buffer in a way the undefined-behaviour sanitizer rejects.
      versionLink (versionText, juce::URL (vendorUrl)),
      updateChecker (surroundings.updateSiteAddress, userSettings.checkForUpdates ? surroundings.updateCheckMode : UpdateChecker::Mode::off),
      updateLink (updateLinkText, juce::URL (vendorUrl)),
      timeline (processorToEdit),
      windowMenu (*this, surroundings.presetDirectory, surroundings.openFolder),
      pollSnapshot (processorToEdit.parameters, processorToEdit.tapStore),
      presetBarMenu (presetCombo, presetManager, lookAndFeel, [this] { presetsChangedByMenu(); })
{
    setLookAndFeel (&lookAndFeel);
    // If the embedded data does not decode, the image is invalid; paint then skips the logo and
    // layOutHeader falls back to fallbackLogoAspect.
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    presetManager.identifyCurrentPreset();
    setUpPresetBar();
    setUpVersionLink();
    setUpUpdateNotice();
    setUpSections();
    setUpBypassSwitches();
    createSectionControls();

    addAndMakeVisible (timeline);
    // Above the timeline, so that resting on its title shows the tooltip.
    addAndMakeVisible (timelineTitleTip);
    setUpKeyboardAccess();
    setUpUndo();

    // Runs after the controls exist, so the combo and the dimming start from the current parameter
    // state rather than waiting for the first poll.
    refreshPresetCombo();
    updateSectionBypassVisuals();

    setResizable (false, false);
    // setSize calls resized, which lays out every control created above.
    setSize (windowWidth, windowHeight);
    // The host's frame follows the window, never the other way round: a
    // wrapper that maps its scaled frame back into the window's coordinates
    // (1302 / 1.75 comes out a hair above 744) must not round the window's
    // own size up.
    setResizeLimits (windowWidth, windowHeight, windowWidth, windowHeight);
    applyWindowScale();
    windowMenu.listenToKeysOf (*this);
    // Polling starts last, once everything timerCallback touches has been built.
    startTimer (pollIntervalMs);
}

KorvaneAudioProcessorEditor::~KorvaneAudioProcessorEditor()
{
    // Released first, so the guide stops following the window's keys and the focus while the
    // editor it refers to is still complete.
    keyboardGuide.reset();
    // Stops polling so no tick runs during teardown.
    stopTimer();
    processorRef.editHistory.endGesturesLeftOpen();
    // Clears the editor's reference to lookAndFeel before that member is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void KorvaneAudioProcessorEditor::styleHeaderLink (juce::HyperlinkButton& link, juce::Colour colour, float fontHeight)
{
    link.setJustificationType (juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, colour);
    // false keeps the font height fixed instead of fitting it to the link's bounds.
    link.setFont (KorvaneLookAndFeel::makeFont (lookAndFeel.regularTypeface, fontHeight), false, juce::Justification::centredLeft);
}

void KorvaneAudioProcessorEditor::setUpVersionLink()
{
    styleHeaderLink (versionLink, KorvaneColours::textSecondary, versionLinkFontHeight);
    addAndMakeVisible (versionLink);
}

void KorvaneAudioProcessorEditor::setUpUpdateNotice()
{
    styleHeaderLink (updateLink, KorvaneColours::accentWarm, updateLinkFontHeight);
    updateLink.setTooltip (updateLinkTooltip);
    // Added hidden; only showUpdateNotice makes it visible.
    addChildComponent (updateLink);

    // The answer may arrive after the window has closed: it then finds no window.
    updateChecker.currentVersion = KORVANE_VERSION_STRING;
    updateChecker.onNewerVersion = [safeThis = SafePointer<KorvaneAudioProcessorEditor> (this)] (juce::String)
    {
        if (safeThis != nullptr)
            safeThis->showUpdateNotice();
    };
    // Started after currentVersion and onNewerVersion are set, so no answer can arrive without
    // them. When the mode chosen in the constructor is off, no check is made.
    updateChecker.start();
}

void KorvaneAudioProcessorEditor::showUpdateNotice()
{
    // Nothing hides the notice again, so it stays visible until the window closes.
    updateLink.setVisible (true);
}

void KorvaneAudioProcessorEditor::setUpSections()
{
    // DELAY and OUTPUT have no bypass switch; the entries line up with sectionDefinitions by
    // index.
    std::array<juce::ToggleButton*, numSections> bypassToggles { nullptr, &toneOnToggle, &characterOnToggle, &reverbOnToggle, nullptr };

    for (size_t k = 0; k < sectionDefinitions.size(); ++k)
        sections.push_back ({ sectionDefinitions[k].title, {}, bypassToggles[k], sectionDefinitions[k].widthWeight });

    for (size_t k = 0; k < sectionDefinitions.size(); ++k)
    {
        // Each tip is an invisible area that layOutSections places over its painted title.
        sectionTitleTips[k].setTooltip (sectionDefinitions[k].tooltip);
        addAndMakeVisible (sectionTitleTips[k]);
    }

    timelineTitleTip.setTooltip (timelineTitleTooltip);
}

//==============================================================================
void KorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    g.fillAll (KorvaneColours::windowBg);

    g.setColour (KorvaneColours::headerBg);
    g.fillRect (0, 0, width, headerHeight);

    if (logo.isValid())
        g.drawImage (logo, logoBounds.toFloat(), juce::RectanglePlacement::centred);

    g.setColour (KorvaneColours::dividerBg);
    g.fillRect (0, headerHeight, width, dividerBandHeight);

    // One font for every section title, set once before the loop.
    g.setFont (KorvaneLookAndFeel::makeFont (lookAndFeel.semiBoldTypeface, titleFontHeight, titleKerning));

    for (const auto& section : sections)
    {
        g.setColour (KorvaneColours::panelBg);
        g.fillRect (section.bounds);

        g.setColour (KorvaneColours::accentWarm);
        const juce::Rectangle<int> titleArea (section.bounds.getX(), section.bounds.getY() + titleOffsetY, section.bounds.getWidth(), titleHeight);
        g.drawText (section.title, titleArea.toFloat(), juce::Justification::centred, false);
    }

    // resized resets delayDividerY to 0 before each layout, so the line appears only when that
    // layout sets a positive row.
    if (delayDividerY > 0 && ! sections.empty())
    {
        // One pixel row, so the line stays crisp.
        const auto& delay = sections.front().bounds;
        g.setColour (KorvaneColours::borderDark);
        // With the default size, DELAY spans x 0 to 360, so the line runs from 14 to 346.
        g.drawHorizontalLine (delayDividerY, (float) (delay.getX() + delayDividerInsetX), (float) (delay.getRight() - delayDividerInsetX));
    }
}

//==============================================================================
int KorvaneAudioProcessorEditor::layOutHeader()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // A window shorter than the header band gives the whole height to the header.
    const auto header = juce::jmin (h, headerHeight);
    const auto innerWidth = juce::jmax (0, w - 2 * headerInsetX);
    const auto innerHeight = juce::jmax (0, header - 2 * headerInsetY);
    const auto top = headerInsetY;

    // Guards against a zero image height.
    const auto aspect = logo.isValid() ? (float) logo.getWidth() / (float) juce::jmax (logo.getHeight(), 1) : fallbackLogoAspect;
    const auto logoWidth = juce::jmin (innerWidth, juce::roundToInt ((float) innerHeight * aspect));
    logoBounds = { headerInsetX, top, logoWidth, innerHeight };

    // Columns on the left take width from this pool, then columns on the right do; the combo gets
    // whatever lies between. Example at width 1084 with an aspect of 1.5: innerWidth 1044,
    // innerHeight 48, logoWidth 72, pool 972. Then left = 252, right = 900, and the combo is 648 -
    // 14 = 634 wide at y 18.
    Remaining remaining { innerWidth - logoWidth };
    auto left = headerInsetX + logoWidth;
    auto right = headerInsetX + innerWidth;

    left += remaining.take (logoGap);

    const auto linkWidth = remaining.take (linkColumnWidth);
    const auto versionHeight = juce::jmin (innerHeight, versionLinkHeight);
    versionLink.setBounds (left, top, linkWidth, versionHeight);
    // Never negative, because versionHeight is at most innerHeight.
    updateLink.setBounds (left, top + versionHeight, linkWidth, juce::jmin (updateLinkHeight, innerHeight - versionHeight));
    left += linkWidth;

    left += remaining.take (linkColumnGap);

    const auto saveWidth = remaining.take (saveColumnWidth);
    right -= saveWidth;
    // Centred on its column; when the pool leaves the column narrower than the button, the button
    // overhangs on both sides. A 50-pixel column shifts the button 20 pixels left.
    saveButton.setBounds (right - (saveButtonWidth - saveWidth) / 2, top + (innerHeight - saveButtonHeight) / 2, saveButtonWidth,
                          saveButtonHeight);

    right -= remaining.take (saveColumnGap);

    const auto arrowsWidth = remaining.take (arrowColumnWidth);
    right -= arrowsWidth;
    Remaining arrows { arrowsWidth };
    const auto leftSlotWidth = arrows.take (arrowSlotWidth);
    const auto slotGap = arrows.take (arrowGap);
    // The right slot gets whatever is left, so a narrow arrow column shrinks it first.
    const auto rightSlotWidth = arrows.amount;
    const auto arrowY = top + (innerHeight - arrowButtonSize) / 2;
    // With a full 54-pixel column at right 900, prev sits at x 900 and next at x 930, both at y
    // 26.
    prevPresetButton.setBounds (right + (leftSlotWidth - arrowButtonSize) / 2, arrowY, arrowButtonSize, arrowButtonSize);
    nextPresetButton.setBounds (right + leftSlotWidth + slotGap + (rightSlotWidth - arrowButtonSize) / 2, arrowY, arrowButtonSize,
                                arrowButtonSize);

    const auto comboColumnWidth = juce::jmax (0, right - left);
    // When the column is narrower than presetComboArrowGap, the combo gets width 0.
    presetCombo.setBounds (left, top + (innerHeight - presetComboHeight) / 2,
                           comboColumnWidth - juce::jmin (presetComboArrowGap, comboColumnWidth), presetComboHeight);

    // resized uses this as the top of the section row.
    return header;
}

void KorvaneAudioProcessorEditor::layOutSections (int header, int sectionHeight)
{
    // Width left for the sections once the four 1-pixel gaps are removed: 1084 - 4 = 1080.
    const auto available = juce::jmax (0, getWidth() - (numSections - 1) * sectionGap);

    int totalWeight = 0;
    for (const auto& section : sections)
        totalWeight += section.widthWeight;

    int weightSoFar = 0;
    int previousEnd = 0;

    for (size_t k = 0; k < sections.size(); ++k)
    {
        auto& section = sections[k];
        weightSoFar += section.widthWeight;
        // Each end comes from the running weight, so rounding never accumulates and the last
        // section ends exactly at available. Ends are 360, 540, 720, 900 and 1080, giving OUTPUT x
        // 904 and width 180, which reaches 1084. A total weight of 0 collapses every section to
        // width 0.
        const auto end = totalWeight > 0 ? weightSoFar * available / totalWeight : 0;
        section.bounds = { previousEnd + (int) k * sectionGap, header, end - previousEnd, sectionHeight };
        previousEnd = end;

        sectionTitleTips[k].setBounds (section.bounds.getX(), header + titleOffsetY, section.bounds.getWidth(), titleHeight);

        // The switch sits 44 pixels in from the section's right edge, level with the title.
        if (section.bypassToggle != nullptr)
            section.bypassToggle->setBounds (section.bounds.getRight() - bypassSwitchRightInset, header + bypassSwitchOffsetY,
                                             bypassSwitchWidth, bypassSwitchHeight);
    }
}

void KorvaneAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto header = layOutHeader();
    const auto belowHeader = h - header;
    // At the default size: 744 - 76 = 668 below the header, so the sections get the full 446.
    const auto sectionHeight = juce::jmin (belowHeader, sectionRowHeight);

    // Clears the divider from an earlier layout before the controls are placed again.
    delayDividerY = 0;
    layOutSections (header, sectionHeight);

    if (reverbModeToggle != nullptr)
    {
        // The button's text names the current mode, "Spring" when on and "Normal" when off.
        const juce::String modeText (reverbModeToggle->button.getToggleState() ? "Spring" : "Normal");
        if (reverbModeToggle->button.getButtonText() != modeText)
            reverbModeToggle->button.setButtonText (modeText);
    }

    // Decides which controls appear according to their ReverbVariant.
    const auto springMode = reverbModeToggle != nullptr && reverbModeToggle->button.getToggleState();
    for (int k = 0; k < (int) sections.size(); ++k)
        layOutSectionControls (k, springMode);

    // The gap shrinks when too little height is left. At the default size the timeline starts at
    // 76 + 446 + 4 = 526 and is 218 high; the tip sits at x 442, y 534.
    const auto gap = juce::jmin (belowHeader - sectionHeight, timelineGap);
    const auto timelineTop = header + sectionHeight + gap;
    timeline.setBounds (0, timelineTop, w, belowHeader - sectionHeight - gap);
    timelineTitleTip.setBounds ((w - timelineTitleTipWidth) / 2, timelineTop + timelineTitleTipOffsetY, timelineTitleTipWidth,
                                timelineTitleTipHeight);
}

//==============================================================================
std::uint32_t KorvaneAudioProcessorEditor::switchStates() const
{
    // One bit per section switch in section order, then Sync, then the reverb mode. A missing
    // toggle still uses its bit so positions stay fixed. Example: TONE on and Sync on give 2 + 32
    // = 34.
    std::uint32_t states = 0, bit = 1;
    const auto add = [&] (const juce::ToggleButton* toggle)
    {
        if (toggle != nullptr && toggle->getToggleState())
            states |= bit;
        bit <<= 1;
    };
    for (const auto& section : sections)
        add (section.bypassToggle);
    add (syncToggle != nullptr ? &syncToggle->button : nullptr);
    add (reverbModeToggle != nullptr ? &reverbModeToggle->button : nullptr);
    return states;
}

void KorvaneAudioProcessorEditor::timerCallback()
{
    // Nothing the window shows has changed since the last tick: nothing to do.
    const auto presetName = presetManager.getCurrentPresetName();
    // The combo check also catches a preset list that changed while the snapshot did not.
    if (! pollSnapshot.changed (presetName, switchStates()) && presetComboShowsCurrentPreset())
        return;

    // Save shows only while the current preset has unsaved changes.
    saveButton.setVisible (presetManager.isDirty());

    if (! presetComboShowsCurrentPreset())
        refreshPresetCombo();

    timeline.refreshFromParameters();
    updateSectionBypassVisuals();

    if (reverbModeToggle != nullptr)
    {
        const auto isSpring = reverbModeToggle->button.getToggleState();
        // reverbModeIsSpring only detects a flip; resized reads the toggle itself. If the window
        // opens in Spring mode, the first tick that sees a change lays it out once more, which
        // changes nothing.
        if (isSpring != reverbModeIsSpring)
        {
            reverbModeIsSpring = isSpring;
            resized();
        }
    }
}
