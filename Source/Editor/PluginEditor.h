#pragma once

#include "Controls/FilterTypeSelector.h"
#include "Controls/LegendKnob.h"
#include "Controls/TapTimelineEditor.h"
#include "Editor/KeyboardGuide.h"
#include "Presets/PresetManager.h"
#include "Style/KorvaneLookAndFeel.h"
#include "UpdateCheck/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class KorvaneAudioProcessor;

// What a window reaches outside the processor: the user presets and the
// vendor's web site. Tests and the gallery point these elsewhere.
struct KorvaneEditorSurroundings
{
    juce::File presetDirectory = UserPresetFolder::defaultDirectory();
    juce::String updateSiteAddress = KORVANE_VENDOR_URL;
    UpdateChecker::Mode updateCheckMode = UpdateChecker::getBuildMode();

    // User presets in the given folder and no update check.
    static KorvaneEditorSurroundings offline (const juce::File& presets) { return { presets, {}, UpdateChecker::Mode::off }; }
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
    juce::AlertWindow* getSaveFailedMessage() const noexcept { return saveFailedMessage.get(); }
    const UpdateChecker& getUpdateChecker() const noexcept { return updateChecker; }

private:
    void timerCallback() override;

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

    void saveDialogDismissed (int result);
    void showSaveFailedMessage (const PresetManager::SaveResult&);

    KorvaneAudioProcessor& processorRef;
    PresetManager presetManager;
    KorvaneLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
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

    std::unique_ptr<KeyboardGuide> keyboardGuide;

    // Destroyed first: an open dialog closes without saving when the window goes.
    std::unique_ptr<juce::AlertWindow> saveFailedMessage;
    std::unique_ptr<juce::AlertWindow> saveDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessorEditor)
};
