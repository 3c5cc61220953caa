// SPDX-License-Identifier: AGPL-3.0-or-later
// korvane-gallery: paints the plug-in's custom controls and the look-and-feel's
// standard controls at the sizes the window gives them, and the whole window
// ("window-*.png", at its real size) in the states a user meets, into PNG
// files, so the visual style can be checked by eye without a host.
//
// Usage: korvane-gallery [output-folder]   (default: ./gallery)
// The open menus and the window's dialogs need a display (run under xvfb-run
// when headless); without one those pictures are skipped.

#include "Controls/FilterTypeSelector.h"
#include "Controls/LegendKnob.h"
#include "Controls/TapTimelineEditor.h"
#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Core/TapIds.h"
#include "Editor/PluginEditor.h"
#include "Style/KorvaneColours.h"
#include "Style/KorvaneLookAndFeel.h"

#include "BareXServer.h"
#include "MessageLoop.h"

#include <BinaryData.h>

namespace
{
// Pictures are written at the window's own scale and, for close inspection of
// small details, at three times that into a "zoom" subfolder.
constexpr float zoomScale = 3.0f;

// A plain background for a control, in the colour of what it sits on in the window.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (juce::Colour colourToUse) : colour (colourToUse) {}

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};

class Gallery
{
public:
    explicit Gallery (juce::File folder) : outputFolder (std::move (folder))
    {
        outputFolder.getChildFile ("zoom").createDirectory();
    }

    // Places the control on a backdrop of the given size and saves the picture.
    void save (const juce::String& name, juce::Component& control, juce::Rectangle<int> controlBounds, int width, int height,
               juce::Colour background = KorvaneColours::panelBg)
    {
        Backdrop backdrop (background);
        backdrop.setSize (width, height);
        backdrop.addAndMakeVisible (control);
        control.setBounds (controlBounds);
        save (name, backdrop);
        backdrop.removeChildComponent (&control);
    }

    // Saves a component as it is, without a backdrop.
    void save (const juce::String& name, juce::Component& component)
    {
        writePng (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), outputFolder.getChildFile (name + ".png"));
        writePng (component.createComponentSnapshot (component.getLocalBounds(), true, zoomScale),
                  outputFolder.getChildFile ("zoom").getChildFile (name + ".png"));
    }

    void saveImage (const juce::String& name, const juce::Image& image) { writePng (image, outputFolder.getChildFile (name + ".png")); }

    // The whole window at its real size, optionally with a dialog centred over it.
    void saveWindow (const juce::String& name, juce::Component& window, juce::Component* dialog = nullptr)
    {
        auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

        if (dialog != nullptr)
        {
            const auto dialogImage = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
            juce::Graphics g (image);
            g.drawImageAt (dialogImage, (image.getWidth() - dialogImage.getWidth()) / 2, (image.getHeight() - dialogImage.getHeight()) / 2);
        }

        saveImage ("window-" + name, image);
    }

    // The window as a host holds it at a size the user chose: the framework
    // draws it through its scale, so text and lines are drawn at that size
    // rather than enlarged from a picture.
    void saveHeldWindow (const juce::String& name, juce::Component& window)
    {
        Backdrop holder (juce::Colours::black);
        holder.addAndMakeVisible (window);
        holder.setSize (holder.getLocalArea (&window, window.getLocalBounds()).getWidth(),
                        holder.getLocalArea (&window, window.getLocalBounds()).getHeight());
        saveImage ("window-" + name, holder.createComponentSnapshot (holder.getLocalBounds(), true, 1.0f));
        holder.removeChildComponent (&window);
    }

    int getNumWritten() const noexcept { return numWritten; }
    int getNumFailed() const noexcept { return numFailed; }

private:
    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (stream.openedOk() && png.writeImageToStream (image, stream))
        {
            ++numWritten;
            return;
        }

        ++numFailed;
        std::cerr << "korvane-gallery: could not write " << file.getFullPathName() << std::endl;
    }

    juce::File outputFolder;
    int numWritten = 0;
    int numFailed = 0;
};

void setParameter (KorvaneAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

juce::StringArray choiceNames (KorvaneAudioProcessor& processor, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id)))
        return choice->choices;

    return {};
}

// A second of noise through the processor, so that the engine publishes a wet
// level and the timeline's playhead has a reason to move.
void playSomeAudio (KorvaneAudioProcessor& processor)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (int block = 0; block < 100; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

        processor.processBlock (buffer, midi);
    }
}

void saveTimelines (Gallery& gallery, KorvaneAudioProcessor& processor)
{
    {
        TapTimelineEditor timeline (processor);
        gallery.save ("timeline-default-taps", timeline, { 0, 0, 1084, 218 }, 1084, 218);
    }

    {
        // A playing timeline: meters on taps 2 and 4 (glows), pulses on their
        // way up, the playhead somewhere on the axis.
        std::array<float, numTaps> meters {};
        TapTimelineEditor timeline (processor);
        timeline.setTapMeterReader ([&meters] (int slot) { return meters[(size_t) slot]; });

        playSomeAudio (processor);
        auto nowMs = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        for (int tick = 0; tick < 10; ++tick)
            timeline.advanceAnimation (nowMs += 33.0);

        meters[1] = 0.5f;
        meters[3] = 0.2f;
        timeline.advanceAnimation (nowMs += 33.0);
        timeline.advanceAnimation (nowMs += 60.0);
        gallery.save ("timeline-playing", timeline, { 0, 0, 1084, 218 }, 1084, 218);
    }

    {
        // Tap 8 at 1800 ms, later than the axis: on its right edge with the mark.
        processor.setTapRawValue ("tap8Enabled", 1.0f);
        processor.setTapRawValue ("tap8TimeMs", 1800.0f);
        processor.setTapRawValue ("tap8Level", 0.85f);
        TapTimelineEditor timeline (processor);
        gallery.save ("timeline-tap-beyond-the-axis", timeline, { 0, 0, 1084, 218 }, 1084, 218);
        processor.setTapRawValue ("tap8Enabled", 0.0f);
    }

    {
        for (int tap = 1; tap <= numTaps; ++tap)
            processor.setTapRawValue (TapIds::tapId (tap, "Enabled"), 0.0f);

        TapTimelineEditor timeline (processor);
        gallery.save ("timeline-no-taps", timeline, { 0, 0, 1084, 218 }, 1084, 218);
    }
}

void saveLegendKnobs (Gallery& gallery, KorvaneAudioProcessor& processor)
{
    LegendKnob knob (processor.parameters, ParamIDs::noteDivision, choiceNames (processor, ParamIDs::noteDivision));

    for (const auto division : { 0, 4, 5, 8 })
    {
        setParameter (processor, ParamIDs::noteDivision, (float) division);
        gallery.save ("legend-knob-division-" + juce::String (division), knob, { 0, 0, 172, 150 }, 172, 150);
    }
}

void saveFilterSelectors (Gallery& gallery, KorvaneAudioProcessor& processor)
{
    FilterTypeSelector selector (processor.parameters, ParamIDs::filterType, choiceNames (processor, ParamIDs::filterType));

    for (int type = 0; type < 4; ++type)
    {
        setParameter (processor, ParamIDs::filterType, (float) type);
        gallery.save ("filter-selector-" + juce::String (type), selector, { 0, 0, 172, 42 }, 172, 42);
    }
}

void saveDials (Gallery& gallery)
{
    // As a knob's slider sits in its section: 172 wide, 76 high.
    juce::Slider dial (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    dial.setRange (0.0, 1.0);

    for (const auto position : { 0.0, 0.001, 0.25, 0.5, 0.75, 1.0 })
    {
        dial.setValue (position, juce::dontSendNotification);
        gallery.save ("dial-" + juce::String (position, 3), dial, { 0, 0, 172, 76 }, 172, 76);
    }
}

void saveSwitches (Gallery& gallery)
{
    for (const auto isOn : { false, true })
    {
        const juce::String state (isOn ? "on" : "off");

        juce::ToggleButton full ("PING PONG");
        full.setToggleState (isOn, juce::dontSendNotification);
        gallery.save ("switch-full-" + state, full, { 0, 0, 140, 36 }, 172, 36);

        juce::ToggleButton compact;
        compact.getProperties().set ("compact", true);
        compact.setToggleState (isOn, juce::dontSendNotification);
        gallery.save ("switch-compact-" + state, compact, { 0, 0, 30, 16 }, 30, 16);
    }

    // A long caption wraps onto two lines; a narrow button keeps its track.
    juce::ToggleButton longCaption ("A CAPTION TOO LONG FOR ONE LINE");
    gallery.save ("switch-full-long-caption", longCaption, { 0, 0, 172, 36 }, 172, 36);
    juce::ToggleButton narrow ("SYNC");
    gallery.save ("switch-full-narrow", narrow, { 0, 0, 60, 36 }, 60, 36);
}

void saveOtherStandardControls (Gallery& gallery)
{
    juce::TextButton save ("Save");
    gallery.save ("text-button-save", save, { 0, 0, 90, 36 }, 90, 36, KorvaneColours::headerBg);

    juce::Label caption ({}, "DELAY TIME");
    caption.setJustificationType (juce::Justification::centred);
    gallery.save ("label-caption", caption, { 0, 0, 172, 20 }, 172, 20);

    juce::ComboBox mode;
    mode.addItemList ({ "Repitch", "Fade", "Jump" }, 1);
    mode.setSelectedId (1, juce::dontSendNotification);
    gallery.save ("combo-box-closed", mode, { 0, 0, 150, 40 }, 150, 40);
}

void saveLogo (Gallery& gallery)
{
    // The logo as the header shows it: 72 x 48 on the header colour.
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    juce::Image header (juce::Image::ARGB, 112, 76, true);
    juce::Graphics g (header);
    g.fillAll (KorvaneColours::headerBg);
    g.drawImage (logo, juce::Rectangle<float> (20.0f, 14.0f, 72.0f, 48.0f), juce::RectanglePlacement::centred);
    gallery.saveImage ("logo-in-header", header);
}

//==============================================================================
// Open menus live in windows of their own on the desktop, so these need a
// display. A menu's window exists as soon as it is shown; its picture is
// painted from the component, not read off the screen.
bool saveMenuWindows (Gallery& gallery, const juce::String& name, const juce::Component& owner)
{
    auto& desktop = juce::Desktop::getInstance();
    bool saved = false;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* menu = desktop.getComponent (i); menu != nullptr && menu != &owner)
        {
            gallery.save (name, *menu);
            saved = true;
        }
    }

    juce::PopupMenu::dismissAllActiveMenus();
    return saved;
}

// The window's own menu as the window opens it, at the window's scale, with
// the Window size entry's list open.
bool saveWindowMenu (Gallery& gallery, const juce::String& name, KorvaneAudioProcessorEditor& editor)
{
    Backdrop holder { juce::Colours::black };
    holder.addAndMakeVisible (editor);
    const auto area = holder.getLocalArea (&editor, editor.getLocalBounds());
    holder.setSize (area.getWidth(), area.getHeight());
    holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    holder.setVisible (true);

    auto& desktop = juce::Desktop::getInstance();
    // Painted as soon as it is shown; the message loop then deletes it once closed.
    const auto saveOpenMenu = [&] (const juce::String& pictureName)
    {
        bool saved = false;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* menu = desktop.getComponent (i); menu != nullptr && menu != &holder)
            {
                gallery.saveImage (pictureName, menu->createComponentSnapshot (menu->getLocalBounds(), true, menu->getDesktopScaleFactor()));
                saved = true;
            }
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (100);
        return saved;
    };

    const auto at = editor.localPointToGlobal (juce::Point<int> (300, 40));
    editor.getWindowMenu().showAt (at);
    bool saved = saveOpenMenu (name);

    // The sizes' list on its own, as the Window size entry opens it.
    const auto menu = editor.getWindowMenu().build();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
        {
            it.getItem().subMenu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor).withTargetScreenArea ({ at.x, at.y, 1, 1 }));
            saved = saveOpenMenu (name + "-sizes") && saved;
        }

    juce::PopupMenu::dismissAllActiveMenus();
    holder.removeFromDesktop();
    holder.removeChildComponent (&editor);
    return saved;
}

bool saveOpenMenus (Gallery& gallery)
{
    Backdrop window { KorvaneColours::panelBg };
    juce::ComboBox combo;
    combo.addSectionHeading ("DELAY MODE");
    combo.addItemList ({ "Repitch", "Fade", "Jump" }, 1);
    combo.addSeparator();
    combo.addItem ("Unavailable", 4);
    combo.setItemEnabled (4, false);
    combo.setSelectedId (2, juce::dontSendNotification);

    window.setSize (240, 80);
    window.addAndMakeVisible (combo);
    combo.setBounds (20, 20, 150, 40);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // As the box opens it: its current item ticked and highlighted.
    combo.showPopup();
    const auto comboMenuSaved = saveMenuWindows (gallery, "combo-box-open-menu", window);

    // The same items with nothing highlighted, so the tick shows.
    juce::PopupMenu menu;
    menu.addSectionHeader ("DELAY MODE");
    menu.addItem (1, "Repitch");
    menu.addItem (2, "Fade", true, true);
    menu.addItem (3, "Jump");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&combo).withMinimumWidth (150).withStandardItemHeight (31));
    const auto tickedMenuSaved = saveMenuWindows (gallery, "menu-ticked-item", window);

    return comboMenuSaved && tickedMenuSaved;
}
//==============================================================================
// The whole window in the states a user meets. User presets go to a scratch
// folder, so the user's own presets neither show up nor get written.
using Editor = KorvaneAudioProcessorEditor;

class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-gallery-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder;
};

// The first factory preset with all eight taps on.
juce::String presetWithAllTaps()
{
    for (const auto& preset : PresetManager::getFactoryPresets())
    {
        int enabled = 0;
        for (const auto& [id, value] : preset.values)
            if (id.startsWith ("tap") && id.endsWith ("Enabled") && value > 0.5f)
                ++enabled;

        if (enabled == numTaps)
            return preset.name;
    }

    return {};
}

// Opens a window on a fresh instance with the given parameters set first.
void saveWindowInState (Gallery& gallery, const juce::String& name, const juce::File& presetFolder,
                        std::initializer_list<std::pair<juce::String, float>> parameters)
{
    KorvaneAudioProcessor processor;
    for (const auto& [id, value] : parameters)
        setParameter (processor, id, value);

    Editor editor (processor, KorvaneEditorSurroundings::offline (presetFolder));
    gallery.saveWindow (name, editor);
}

bool saveWindows (Gallery& gallery, bool hasDisplay)
{
    ScratchFolder presets;
    bool allDone = true;

    saveWindowInState (gallery, "new-instance", presets.folder, {});
    saveWindowInState (gallery, "reverb-spring", presets.folder, { { ParamIDs::reverbMode, 1.0f } });
    saveWindowInState (gallery, "tone-character-bypassed", presets.folder, { { ParamIDs::toneOn, 0.0f }, { ParamIDs::characterOn, 0.0f } });
    saveWindowInState (gallery, "sync-off", presets.folder, { { ParamIDs::syncEnabled, 0.0f } });

    for (const auto percent : { 150, 200 })
    {
        KorvaneAudioProcessor processor;
        Editor editor (processor, KorvaneEditorSurroundings::offline (presets.folder));
        editor.setWindowSizePercent (percent);
        editor.showUpdateNotice();
        gallery.saveHeldWindow ("size-" + juce::String (percent), editor);

        if (hasDisplay && ! saveWindowMenu (gallery, "window-menu-" + juce::String (percent), editor))
        {
            std::cerr << "korvane-gallery: the window's menu did not open" << std::endl;
            allDone = false;
        }
    }

    {
        // All eight taps sounding: audio through the engine, then a few animation frames.
        KorvaneAudioProcessor processor;
        const auto presetName = presetWithAllTaps();
        PresetManager (processor, presets.folder).loadPreset (presetName);
        Editor editor (processor, KorvaneEditorSurroundings::offline (presets.folder));
        playSomeAudio (processor);

        auto nowMs = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        for (int frame = 0; frame < 12; ++frame)
            editor.getTimeline().advanceAnimation (nowMs += 33.0);

        if (presetName.isEmpty() || editor.getPresetCombo().getText() != presetName)
        {
            std::cerr << "korvane-gallery: no preset with all eight taps was loaded" << std::endl;
            allDone = false;
        }

        gallery.saveWindow ("all-taps-playing", editor);
    }

    {
        // The preset bar: a user preset selected, then edited, then saved again.
        KorvaneAudioProcessor processor;
        setParameter (processor, ParamIDs::feedback, 0.72f);
        setParameter (processor, ParamIDs::delayGlideMs, 400.0f);
        setParameter (processor, ParamIDs::reverbMode, 1.0f);
        PresetManager (processor, presets.folder).saveUserPreset ("Midnight Dub Plate");

        Editor editor (processor, KorvaneEditorSurroundings::offline (presets.folder));
        gallery.saveWindow ("user-preset-selected", editor);

        setParameter (processor, ParamIDs::feedback, 0.95f);
        if (! runMessageLoopUntil ([&editor] { return editor.getSaveButton().isVisible(); }))
        {
            std::cerr << "korvane-gallery: the Save button did not appear after an edit" << std::endl;
            allDone = false;
        }
        gallery.saveWindow ("save-visible", editor);

        editor.showUpdateNotice();
        gallery.saveWindow ("update-notice", editor);

        if (hasDisplay)
        {
            editor.showSaveNameDialog();
            if (auto* dialog = editor.getSaveDialog())
                gallery.saveWindow ("save-dialog", editor, dialog);
            else
                allDone = false;
        }
    }

    if (hasDisplay)
    {
        // The preset combo's menu, on a user preset and on a factory one, and
        // the rename dialog, as asked and after a refusal.
        KorvaneAudioProcessor processor;
        PresetManager (processor, presets.folder).loadPreset ("Midnight Dub Plate");
        Editor editor (processor, KorvaneEditorSurroundings::offline (presets.folder));
        editor.addToDesktop (0);
        editor.setVisible (true);
        auto& menu = editor.getPresetBarMenu();

        menu.showMenu();
        allDone = saveMenuWindows (gallery, "preset-menu-user-preset", editor) && allDone;

        menu.itemChosen (PresetBarMenu::renameItem);
        if (auto* dialog = menu.getRenameDialog())
        {
            gallery.saveWindow ("rename-dialog", editor, dialog);
            dialog->getTextEditor (PresetBarMenu::nameEditorName)->setText ("Default");
            menu.showRenameDialog (editor.getPresetManager().problemWithNewName ("Default"), "Default");
            gallery.saveWindow ("rename-dialog-refused", editor, menu.getRenameDialog());
            menu.getRenameDialog()->getButton ("Cancel")->triggerClick();
            allDone = runMessageLoopUntil ([&menu] { return menu.getRenameDialog() == nullptr; }) && allDone;
        }
        else
        {
            allDone = false;
        }

        editor.getPresetCombo().setSelectedId (1, juce::sendNotificationSync);
        menu.showMenu();
        allDone = saveMenuWindows (gallery, "preset-menu-factory-preset", editor) && allDone;
        editor.removeFromDesktop();
    }

    if (hasDisplay)
    {
        // Keyboard focus, which only the tab key gives: on the filter selector,
        // on the DIVISION knob, then on a tap. Focus needs a window on screen.
        KorvaneAudioProcessor processor;
        Editor editor (processor, KorvaneEditorSurroundings::offline (presets.folder));
        editor.addToDesktop (0);
        editor.setVisible (true);

        std::vector<std::pair<juce::String, juce::Component*>> focusTargets;
        for (const auto& entry : editor.getControlEntries())
        {
            auto* control = editor.getEntryComponents (entry).front();
            if (entry.kind == Editor::ControlKind::filterTypeSelector)
                focusTargets.emplace_back ("keyboard-focus-filter", control);
            else if (auto* legendKnob = dynamic_cast<LegendKnob*> (control))
                focusTargets.emplace_back ("keyboard-focus-division", &legendKnob->getSlider());
        }

        auto& timeline = editor.getTimeline();
        for (int slot = 0; slot < numTaps; ++slot)
            if (timeline.getTapElement (slot).isVisible())
            {
                focusTargets.emplace_back ("keyboard-focus-tap", &timeline.getTapElement (slot));
                break;
            }

        // The framework's controls, outlined by the window.
        const auto firstOfKind = [&editor] (Editor::ControlKind kind) -> juce::Component*
        {
            for (const auto& entry : editor.getControlEntries())
                if (auto* control = editor.getEntryComponents (entry).front(); entry.kind == kind && control->isEnabled())
                    return control;
            return nullptr;
        };
        focusTargets.emplace_back ("keyboard-focus-switch", firstOfKind (Editor::ControlKind::toggle));
        focusTargets.emplace_back ("keyboard-focus-knob", firstOfKind (Editor::ControlKind::knob));
        focusTargets.emplace_back ("keyboard-focus-mode", firstOfKind (Editor::ControlKind::comboBox));
        focusTargets.emplace_back ("keyboard-focus-section-switch", editor.getSections()[1].bypassToggle);
        focusTargets.emplace_back ("keyboard-focus-sync-lock", &timeline.getSyncLockToggle());
        focusTargets.emplace_back ("keyboard-focus-preset-combo", &editor.getPresetCombo());
        focusTargets.emplace_back ("keyboard-focus-preset-arrow", &editor.getNextPresetButton());

        for (const auto& [name, target] : focusTargets)
        {
            target->grabKeyboardFocus();
            if (! target->hasKeyboardFocus (false))
            {
                std::cerr << "korvane-gallery: " << name << " did not take the keyboard focus" << std::endl;
                allDone = false;
            }
            gallery.saveWindow (name, editor);
        }

        if (focusTargets.size() != 10)
        {
            std::cerr << "korvane-gallery: a control to focus is missing" << std::endl;
            allDone = false;
        }

        editor.removeFromDesktop();
    }

    if (hasDisplay)
    {
        // A preset folder that cannot exist (its parent is a file): the save fails and says why.
        const auto blocker = presets.folder.getChildFile ("not-a-folder");
        blocker.replaceWithText ("");
        KorvaneAudioProcessor processor;
        setParameter (processor, ParamIDs::feedback, 0.6f);
        Editor editor (processor, KorvaneEditorSurroundings::offline (blocker.getChildFile ("Presets")));

        editor.showSaveNameDialog();
        if (auto* saveButton = editor.getSaveDialog() != nullptr ? editor.getSaveDialog()->getButton ("Save") : nullptr)
            saveButton->triggerClick();

        if (runMessageLoopUntil ([&editor] { return editor.getSaveFailedMessage() != nullptr; }))
            gallery.saveWindow ("save-failed", editor, editor.getSaveFailedMessage());
        else
        {
            std::cerr << "korvane-gallery: no message after a failed save" << std::endl;
            allDone = false;
        }
    }

    return allDone;
}

} // namespace

int main (int argc, char** argv)
{
    const auto hasDisplay = prepareBareXServer();
    juce::ScopedJuceInitialiser_GUI framework;

    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");
    if (! outputFolder.createDirectory())
    {
        std::cerr << "korvane-gallery: cannot create " << outputFolder.getFullPathName() << std::endl;
        return 1;
    }

    // The editor installs the look-and-feel on itself; here every component
    // inherits it as the default.
    KorvaneLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    bool allDone = true;

    {
        Gallery gallery (outputFolder);
        KorvaneAudioProcessor processor;

        saveLegendKnobs (gallery, processor);
        saveFilterSelectors (gallery, processor);
        saveDials (gallery);
        saveSwitches (gallery);
        saveOtherStandardControls (gallery);
        saveLogo (gallery);

        KorvaneAudioProcessor processorAtDefaults;
        saveTimelines (gallery, processorAtDefaults);

        allDone = saveWindows (gallery, hasDisplay) && allDone;

        if (! hasDisplay)
        {
            std::cerr << "korvane-gallery: no display, so no picture of the open menus" << std::endl;
        }
        else if (! saveOpenMenus (gallery))
        {
            std::cerr << "korvane-gallery: a menu did not open" << std::endl;
            allDone = false;
        }

        allDone = allDone && gallery.getNumFailed() == 0;
        std::cout << "korvane-gallery: " << gallery.getNumWritten() << " pictures in " << outputFolder.getFullPathName() << std::endl;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return allDone ? 0 : 1;
}
