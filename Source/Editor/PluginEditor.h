// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Controls/FilterTypeSelector.h"
#include "Controls/LegendKnob.h"
#include "Controls/TapTimelineEditor.h"
#include "Editor/KeyboardGuide.h"
#include "Editor/PollSnapshot.h"
#include "Editor/PresetBarMenu.h"
#include "Editor/WindowMenu.h"
#include "Presets/PresetManager.h"
#include "Settings/UserSettings.h"
#include "Style/KorvaneLookAndFeel.h"
#include "Undo/EditHistory.h"
#include "Undo/HistoryKeys.h"
#include "Undo/SliderKeyGestures.h"
#include "UpdateCheck/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class KorvaneAudioProcessor;

// What a window reaches outside the processor: the user presets, the
// vendor's web site, the user's settings and the file manager. Tests and the
// gallery point these elsewhere.
struct KorvaneEditorSurroundings
{
    juce::File presetDirectory = UserPresetFolder::defaultDirectory();
    juce::String updateSiteAddress = KORVANE_VENDOR_URL;
    UpdateChecker::Mode updateCheckMode = UpdateChecker::getBuildMode();
    // An empty file: the defaults, and changes kept only while the window is open.
    juce::File settingsFile = UserSettingsFile::defaultFile();
    // Shows a folder in the system's file manager; nothing happens where there is none.
    WindowMenu::FolderOpener openFolder = [] (const juce::File& folder) { folder.startAsProcess(); };

    // User presets in the given folder, no update check, the default settings
    // kept nowhere.
    static KorvaneEditorSurroundings offline (const juce::File& presets) { return { presets, {}, UpdateChecker::Mode::off, {} }; }
};

// The plug-in's window: a header with the logo, the version link, the update
// notice and the preset bar; five sections of controls bound to the
// parameters; and the tap timeline. It keeps no state of its own that matters
// after it closes: everything lives in the processor and the preset files, and
// a new window rebuilds itself from them. It follows changes that do not come
// from its own controls (automation, restored state, presets) by polling.
class KorvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // User presets in Korvane/Presets of the user's application-data folder;
    // the update check asks the vendor's web site (unless the build turned it off).
    explicit KorvaneAudioProcessorEditor (KorvaneAudioProcessor&);

    KorvaneAudioProcessorEditor (KorvaneAudioProcessor&, const KorvaneEditorSurroundings&);

    ~KorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    // The host's or the desktop's scale; the window multiplies it with the
    // user's window size.
    void setScaleFactor (float newScale) override;

    static constexpr int windowWidth = 1084;
    static constexpr int windowHeight = 744;
    static constexpr int pollIntervalMs = 180;

    // Alpha of a control that a section bypass or Sync makes irrelevant.
    static constexpr float dimmedAlpha = 0.35f;

    enum class SectionIndex
    {
        delay,
        tone,
        character,
        reverb,
        output
    };
    static constexpr int numSections = 5;

    // One parameter section of the section row, in display order.
    struct Section
    {
        juce::String title;
        juce::Rectangle<int> bounds;
        juce::ToggleButton* bypassToggle = nullptr; // not owning
        int widthWeight = 1;
    };

    // An invisible area over a painted title that shows the title's tooltip.
    struct TitleTooltip : public juce::Component, public juce::SettableTooltipClient
    {
    };

    struct KnobControl
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // last: released first
    };

    struct ComboControl
    {
        juce::ComboBox combo;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };

    struct ToggleControl
    {
        juce::ToggleButton button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    };

    enum class ControlKind
    {
        knob,
        comboBox,
        toggle,
        divisionKnob,      // divisionKnob with divisionLabel
        filterTypeSelector // filterTypeSelector with filterTypeLabel
    };

    // Which reverb mode shows a control.
    enum class ReverbVariant
    {
        always,
        normalOnly,
        springOnly
    };

    // One placed control, in creation order (also the stacking order in its column).
    struct ControlEntry
    {
        ControlKind kind;
        int index = 0; // position in knobs, combos or toggles; 0 for the two single controls
        int section = 0;
        int column = 0;
        ReverbVariant reverbVariant = ReverbVariant::always;
    };

    // The components of an entry: the control, then its caption when it has one.
    std::vector<juce::Component*> getEntryComponents (const ControlEntry&);

    // Makes the "Update Available" notice visible; it stays until the window
    // closes. The update check calls it when a newer version is published.
    void showUpdateNotice();

    // The window's size in percent of windowWidth x windowHeight, as the user
    // chose it. The window keeps its own coordinates at every size: the
    // framework scales what it draws, where the mouse lands and its size in
    // the host.
    int getWindowSizePercent() const noexcept { return userSettings.windowSizePercent; }

    // Takes a size of UserSettings::windowSizesPercent, resizes the window
    // (and the host's with it) and keeps the size for windows opened later.
    void setWindowSizePercent (int percent);

    // Whether the window at that size fits the screen it is on (the main
    // screen while it is on none).
    bool windowSizeFitsScreen (int percent) const;

    // The user's choice for windows opened later; this window's check, if
    // any, has already started.
    bool isUpdateCheckWhenOpening() const noexcept { return userSettings.checkForUpdates; }
    void setUpdateCheckWhenOpening (bool shouldCheck);

    // False where the build or the environment turns update checks off,
    // whatever the user chooses.
    bool canCheckForUpdates() const noexcept { return updateChecksPossible; }

    WindowMenu& getWindowMenu() noexcept { return windowMenu; }

    // Gives the keyboard focus to the first control of the tab order (the
    // last one backwards), as the first Tab in a new window does; false when
    // the window cannot take it.
    bool moveFocusIntoWindow (bool forwards);

    // The control the window outlines for keyboard users: the focused
    // framework control (switch, button, combo box, knob); nullptr when the
    // focus is elsewhere or on a control that outlines itself.
    juce::Component* getFocusOutlinedComponent() const;

    // Preset bar.
    void refreshPresetCombo();
    void stepPreset (int delta);
    void showSaveNameDialog();

    // Undo and redo of what the user did in the window, as Ctrl+Z and
    // Ctrl+Shift+Z (or Ctrl+Y) do; false when there was nothing to do.
    bool undoLastEdit();
    bool redoLastEdit();

    // The two entries for a context menu, "Undo Feedback" and "Redo Roll
    // taps", greyed out ("Undo", "Redo") when there is nothing to undo or redo.
    std::array<juce::PopupMenu::Item, 2> getUndoRedoMenuItems();

    // Read access for tests and the gallery.
    const std::vector<Section>& getSections() const noexcept { return sections; }
    const std::vector<ControlEntry>& getControlEntries() const noexcept { return controlEntries; }
    juce::Rectangle<int> getLogoBounds() const noexcept { return logoBounds; }
    int getDelayDividerY() const noexcept { return delayDividerY; }
    juce::ComboBox& getPresetCombo() noexcept { return presetCombo; }
    juce::ShapeButton& getPrevPresetButton() noexcept { return prevPresetButton; }
    juce::ShapeButton& getNextPresetButton() noexcept { return nextPresetButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::HyperlinkButton& getVersionLink() noexcept { return versionLink; }
    juce::HyperlinkButton& getUpdateLink() noexcept { return updateLink; }
    TitleTooltip& getSectionTitleTip (int section) { return sectionTitleTips[(size_t) section]; }
    TitleTooltip& getTimelineTitleTip() noexcept { return timelineTitleTip; }
    TapTimelineEditor& getTimeline() noexcept { return timeline; }
    juce::ToggleButton* getReverbModeToggle() const noexcept { return reverbModeToggle != nullptr ? &reverbModeToggle->button : nullptr; }
    juce::ToggleButton* getSyncToggle() const noexcept { return syncToggle != nullptr ? &syncToggle->button : nullptr; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    PresetBarMenu& getPresetBarMenu() noexcept { return presetBarMenu; }
    juce::AlertWindow* getSaveFailedMessage() const noexcept { return saveFailedMessage.get(); }
    const UpdateChecker& getUpdateChecker() const noexcept { return updateChecker; }

private:
    void timerCallback() override;

    void applyWindowScale();
    void askLv2HostToFollow();
    void saveSettings (const std::function<void (UserSettings&)>& change);
    // Dialogs are windows of their own: they take this window's scale along.
    std::unique_ptr<juce::AlertWindow> createDialog (const juce::String& title, const juce::String& message);

    void setUpPresetBar();
    // The header's links: left-aligned text in the regular face.
    void styleHeaderLink (juce::HyperlinkButton& link, juce::Colour colour, float fontHeight);
    void setUpVersionLink();
    void setUpUpdateNotice();
    void setUpSections();
    void setUpBypassSwitches();
    void createSectionControls();
    void createDivisionKnob();
    void createFilterTypeSelector();
    void setUpKeyboardAccess();
    void setUpUndo();
    bool loadEntryAsOneStep (size_t entry);
    bool moveThroughHistory (EditHistory::Direction);

    KnobControl* addKnob (const juce::String& parameterId, const juce::String& caption, int section, const juce::String& tooltip, int column);
    void addCombo (const juce::String& parameterId, const juce::String& caption, int section, const juce::String& tooltip, int column);
    ToggleControl* addToggle (const juce::String& parameterId, const juce::String& caption, int section, const juce::String& tooltip, int column);
    void setReverbVariantOfLastEntry (ReverbVariant);
    static void acceptOnlyNumbersInTextBox (juce::Slider&, const juce::RangedAudioParameter&);
    void addCaption (juce::Label&, const juce::String& caption);

    int layOutHeader();
    void layOutSections (int headerHeight, int sectionHeight);
    void layOutSectionControls (int sectionIndex, bool springMode);
    int switchWidthFor (const juce::String& caption, int columnWidth) const;
    bool isEntryShown (const ControlEntry&, bool springMode) const;

    void updateSectionBypassVisuals();
    // The switches the dimming and the layout follow, one bit each.
    std::uint32_t switchStates() const;

    bool presetComboShowsCurrentPreset() const;
    void presetsChangedByMenu();
    void saveDialogDismissed (int result);
    void showSaveFailedMessage (const PresetManager::SaveResult&);

    KorvaneAudioProcessor& processorRef;
    PresetManager presetManager;
    const UserSettingsFile settingsFile;
    UserSettings userSettings; // as read when the window opened, with this window's changes
    const bool updateChecksPossible;
    float hostScale = 1.0f;
    KorvaneLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    SliderKeyGestures sliderKeyGestures; // outlives the sliders it listens on
    juce::Image logo;
    juce::Rectangle<int> logoBounds;

    juce::ComboBox presetCombo;
    juce::ShapeButton prevPresetButton;
    juce::ShapeButton nextPresetButton;
    juce::TextButton saveButton { "Save", {} };
    juce::HyperlinkButton versionLink;
    UpdateChecker updateChecker;
    juce::HyperlinkButton updateLink;

    juce::ToggleButton toneOnToggle;
    juce::ToggleButton characterOnToggle;
    juce::ToggleButton reverbOnToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> toneOnAttachment, characterOnAttachment, reverbOnAttachment;

    ToggleControl* reverbModeToggle = nullptr; // not owning
    bool reverbModeIsSpring = false;

    std::vector<std::unique_ptr<KnobControl>> knobs;
    std::vector<std::unique_ptr<ComboControl>> combos;
    std::vector<std::unique_ptr<ToggleControl>> toggles;
    ToggleControl* syncToggle = nullptr; // not owning
    KnobControl* delayTimeKnob = nullptr; // not owning

    std::unique_ptr<LegendKnob> divisionKnob;
    juce::Label divisionLabel;
    std::unique_ptr<FilterTypeSelector> filterTypeSelector;
    juce::Label filterTypeLabel;
    int delayDividerY = 0; // 0: no divider

    std::vector<Section> sections;
    std::vector<ControlEntry> controlEntries;
    std::array<TitleTooltip, numSections> sectionTitleTips;
    TitleTooltip timelineTitleTip;

    TapTimelineEditor timeline;
    WindowMenu windowMenu;
    std::unique_ptr<HistoryKeys> historyKeys;
    PollSnapshot pollSnapshot;

    std::unique_ptr<KeyboardGuide> keyboardGuide;

    // Destroyed first: an open dialog closes without saving when the window goes.
    PresetBarMenu presetBarMenu;
    std::unique_ptr<juce::AlertWindow> saveFailedMessage;
    std::unique_ptr<juce::AlertWindow> saveDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessorEditor)
};
