// SPDX-License-Identifier: AGPL-3.0-or-later
// The section controls of the window: creation, placement inside the
// sections, and the dimming of what a bypass or Sync makes irrelevant.

#include "Editor/PluginEditor.h"

#include "Core/ParamIDs.h"
#include "Core/PluginProcessor.h"
#include "Core/TypedNumber.h"
#include "Style/KorvaneColours.h"

namespace
{
using Editor = KorvaneAudioProcessorEditor;

// Pixel sizes. Each section's bounds lose sectionInset on every side, then titleBandHeight at the
// top, before controls are placed.
constexpr int sectionInset = 4;
constexpr int titleBandHeight = 44;
constexpr int columnGap = 8;

constexpr int captionHeight = 20;
constexpr float captionFontHeight = 20.0f;
constexpr float captionKerning = 0.03f;

// A knob's caption sits at the top of its slot and its slider 26 below, ending at 102. The next
// entry starts 114 down, which leaves 12 spare.
constexpr int knobSliderOffsetY = 26;
constexpr int knobSliderHeight = 76;
constexpr int knobStep = 114;
constexpr int knobTextBoxWidth = 90;
constexpr int knobTextBoxHeight = 24;

// comboDividerSpace is added only in the delay section, between the divider line and a combo's
// caption.
constexpr int comboDividerSpace = 10;
constexpr int comboBoxOffsetY = 27;
constexpr int comboBoxMaxWidth = 150;
constexpr int comboBoxHeight = 40;
// A combo slot ends at 27 + 40 = 67, and the step of 80 leaves 13.
constexpr int comboStep = 80;

constexpr int divisionLabelOffsetY = 10;
constexpr int divisionKnobOffsetY = 36;
constexpr int divisionKnobHeight = 150;
// The division knob ends at 36 + 150 = 186, and the step of 198 leaves 12.
constexpr int divisionStep = 198;

constexpr int filterSelectorOffsetY = 26;
constexpr int filterSelectorHeight = 42;
constexpr int filterStep = 80;

// A full-size switch: 54-pixel track, 10-pixel gap before the caption, 2 to spare.
constexpr int switchExtraWidth = 66;
constexpr int switchHeight = 36;
// A switch is 36 high, and the step of 48 leaves 12.
constexpr int switchStep = 48;

// Section numbers as ints, to compare with ControlEntry::section and to index sections.
constexpr int delaySection = (int) Editor::SectionIndex::delay;
constexpr int toneSection = (int) Editor::SectionIndex::tone;
constexpr int characterSection = (int) Editor::SectionIndex::character;
constexpr int reverbSection = (int) Editor::SectionIndex::reverb;
constexpr int outputSection = (int) Editor::SectionIndex::output;

// Empty when the id names no choice parameter. addCombo then adds no items, and the legend knob
// and the selector get no names.
juce::StringArray choiceNamesOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (parameterId)))
        return choice->choices;

    return {};
}
} // namespace

//==============================================================================
void KorvaneAudioProcessorEditor::addCaption (juce::Label& label, const juce::String& caption)
{
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (KorvaneLookAndFeel::makeFont (lookAndFeel.regularTypeface, captionFontHeight, captionKerning));
    label.setColour (juce::Label::textColourId, KorvaneColours::accentCool);
    addAndMakeVisible (label);
}

// Replaces the attachment's reading of typed text, which takes "nan" for a
// value and anything else for the minimum: text that gives no number leaves
// the knob as it is, a number (with "k" or the unit the box shows) is clamped
// to the range.
void KorvaneAudioProcessorEditor::acceptOnlyNumbersInTextBox (juce::Slider& slider, const juce::RangedAudioParameter& parameter)
{
    // Captures both by reference: the slider holds this function itself, and the parameter belongs
    // to the processor's tree.
    slider.valueFromTextFunction = [&slider, &parameter] (const juce::String& text)
    {
        // The unit of the current display is accepted too: with "50.0%" shown, typing "40%" reads
        // as 40.
        const auto shown = slider.getTextFromValue (slider.getValue());
        // Text that gives no number returns the slider's current value, so the knob stays where it
        // is.
        return (double) TypedNumber::typedRawValue (parameter, text, shown).value_or ((float) slider.getValue());
    };
}

KorvaneAudioProcessorEditor::KnobControl* KorvaneAudioProcessorEditor::addKnob (const juce::String& parameterId, const juce::String& caption,
                                                                               int section, const juce::String& tooltip, int column)
{
    auto control = std::make_unique<KnobControl>();
    control->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    control->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);
    control->slider.setTooltip (tooltip);
    addAndMakeVisible (control->slider);
    addCaption (control->label, caption);
    control->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters, parameterId,
                                                                                                   control->slider);
    // Must come after the attachment is made, because the comment above has the attachment
    // supplying its own reading of text, which this one replaces. parameterId must name a
    // parameter in the tree, since the result is dereferenced.
    acceptOnlyNumbersInTextBox (control->slider, *processorRef.parameters.getParameter (parameterId));

    // The entry records the knob's position before the push, so entry.index addresses knobs[index]
    // afterwards. Column 0 is the left column and 1 the right one.
    controlEntries.push_back ({ ControlKind::knob, (int) knobs.size(), section, column, ReverbVariant::always });
    knobs.push_back (std::move (control));
    // The pointer stays valid as knobs grows, since the vector holds unique_ptrs and only they
    // move.
    return knobs.back().get();
}

void KorvaneAudioProcessorEditor::addCombo (const juce::String& parameterId, const juce::String& caption, int section,
                                            const juce::String& tooltip, int column)
{
    auto control = std::make_unique<ComboControl>();
    control->combo.setTooltip (tooltip);
    addAndMakeVisible (control->combo);
    addCaption (control->label, caption);

    // Item id = choice index + 1, which is what the attachment selects by.
    const auto choices = choiceNamesOf (processorRef.parameters, parameterId);
    for (int i = 0; i < choices.size(); ++i)
        control->combo.addItem (choices[i], i + 1);

    control->attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processorRef.parameters, parameterId,
                                                                                                     control->combo);

    // As for knobs, index is the combo's position in combos.
    controlEntries.push_back ({ ControlKind::comboBox, (int) combos.size(), section, column, ReverbVariant::always });
    combos.push_back (std::move (control));
}

KorvaneAudioProcessorEditor::ToggleControl* KorvaneAudioProcessorEditor::addToggle (const juce::String& parameterId,
                                                                                   const juce::String& caption, int section,
                                                                                   const juce::String& tooltip, int column)
{
    auto control = std::make_unique<ToggleControl>();
    control->button.setButtonText (caption);
    control->button.setTooltip (tooltip);
    addAndMakeVisible (control->button);
    control->attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.parameters, parameterId,
                                                                                                   control->button);

    // As for knobs, index is the toggle's position in toggles.
    controlEntries.push_back ({ ControlKind::toggle, (int) toggles.size(), section, column, ReverbVariant::always });
    toggles.push_back (std::move (control));
    return toggles.back().get();
}

// Changes the entry pushed by the most recent add call, so it must follow that call directly.
// controlEntries must not be empty.
void KorvaneAudioProcessorEditor::setReverbVariantOfLastEntry (ReverbVariant variant)
{
    controlEntries.back().reverbVariant = variant;
}

//==============================================================================
void KorvaneAudioProcessorEditor::setUpBypassSwitches()
{
    // The three section bypass switches, each of which is drawn small and without text.
    for (auto* bypass : { &toneOnToggle, &characterOnToggle, &reverbOnToggle })
    {
        // Drawn as the small switch without text.
        bypass->getProperties().set ("compact", true);
        addAndMakeVisible (*bypass);
    }

    using Attachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    toneOnAttachment = std::make_unique<Attachment> (processorRef.parameters, ParamIDs::toneOn, toneOnToggle);
    characterOnAttachment = std::make_unique<Attachment> (processorRef.parameters, ParamIDs::characterOn, characterOnToggle);
    reverbOnAttachment = std::make_unique<Attachment> (processorRef.parameters, ParamIDs::reverbOn, reverbOnToggle);

    toneOnToggle.setTooltip ("Bypass the Tone section (filter + drive) without resetting its settings.");
    characterOnToggle.setTooltip ("Bypass Wow/Flutter, Reverse, Freeze, and Duck without resetting their settings.");
    reverbOnToggle.setTooltip ("Bypass the reverb send (either mode) without resetting its settings.");
}

void KorvaneAudioProcessorEditor::createDivisionKnob()
{
    divisionKnob = std::make_unique<LegendKnob> (processorRef.parameters, ParamIDs::noteDivision,
                                                 choiceNamesOf (processorRef.parameters, ParamIDs::noteDivision));
    divisionKnob->setTooltip ("Note division for the delay time when Sync is on.");
    addAndMakeVisible (*divisionKnob);
    addCaption (divisionLabel, "DIVISION");

    // Index 0, as there is only one division knob. getEntryComponents ignores the index for this
    // kind.
    controlEntries.push_back ({ ControlKind::divisionKnob, 0, delaySection, 0, ReverbVariant::always });
}

void KorvaneAudioProcessorEditor::createFilterTypeSelector()
{
    filterTypeSelector = std::make_unique<FilterTypeSelector> (processorRef.parameters, ParamIDs::filterType,
                                                               choiceNamesOf (processorRef.parameters, ParamIDs::filterType));
    filterTypeSelector->setTooltip ("Filter type applied inside the feedback loop.");
    addAndMakeVisible (*filterTypeSelector);
    addCaption (filterTypeLabel, "FILTER");

    // Index 0, as there is only one filter selector.
    controlEntries.push_back ({ ControlKind::filterTypeSelector, 0, toneSection, 0, ReverbVariant::always });
}

void KorvaneAudioProcessorEditor::createSectionControls()
{
    // Added before the delay controls, but layout keeps each section's order. Its entry is
    // therefore the first of the reverb section and it sits at the top of that column.
    reverbModeToggle = addToggle (ParamIDs::reverbMode, "Normal", reverbSection,
                                  "Choose which reverb engine REVERB runs: Normal (algorithmic) or Spring (spring-tank).", 0);
    // Switching the reverb mode swaps which reverb entries are shown, so the flag is updated and
    // the window is laid out again.
    reverbModeToggle->button.onStateChange = [this]
    {
        reverbModeIsSpring = reverbModeToggle->button.getToggleState();
        resized();
    };

    // DELAY
    syncToggle = addToggle (ParamIDs::syncEnabled, "SYNC", delaySection,
                            "Tempo-sync the delay time to the host's BPM instead of using Delay Time directly.", 0);
    // Kept so that updateSectionBypassVisuals can dim it while Sync is on. Column 0 stacks SYNC,
    // DELAY TIME and DIVISION in that order.
    delayTimeKnob = addKnob (ParamIDs::delayTimeMs, "DELAY TIME", delaySection, "Delay time in milliseconds. Used when Sync is off.", 0);
    createDivisionKnob();
    // Column 1 of the delay section stacks FEEDBACK, PING PONG, MODE and GLIDE in the order they
    // are added here.
    addKnob (ParamIDs::feedback, "FEEDBACK", delaySection,
             "Amount of signal fed back into the delay loop. 100% is the infinite/self-sustaining point; goes up to 130% for "
             "self-oscillation.",
             1);
    addToggle (ParamIDs::pingPong, "PING PONG", delaySection, "Cross-feeds left/right delay taps for an alternating stereo bounce.", 1);
    addCombo (ParamIDs::delayTimeMode, "MODE", delaySection,
              "How the delay time responds to a change: Repitch glides the read speed (pitch-bends), Fade crossfades old/new taps (no "
              "pitch shift), Jump snaps instantly (can click).",
              1);
    addKnob (ParamIDs::delayGlideMs, "GLIDE", delaySection,
             "How long a Repitch glide or Fade crossfade takes once the delay time changes -- short for a subtle blend, long for a "
             "dramatic pitch-sweep. No effect in Jump mode. Automate Division or Delay Time with this dialed in for tempo-synced "
             "sweep/stutter effects.",
             1);

    // TONE
    createFilterTypeSelector();
    addKnob (ParamIDs::toneHz, "TONE", toneSection,
             "Cutoff frequency of the in-loop filter. Repeats darken or brighten as they recirculate.", 0);
    addKnob (ParamIDs::drive, "DRIVE", toneSection,
             "Saturation inside the feedback loop, for tape-style warmth. Also softly limits high feedback levels when above 0.", 0);

    // CHARACTER
    addKnob (ParamIDs::wowFlutterAmount, "WOW/FLUTTER", characterSection, "Tape-style delay-time wobble, for analog pitch instability.", 0);
    addToggle (ParamIDs::reverseEnabled, "REVERSE", characterSection, "Reversed-grain playback of the delay signal.", 0);
    addToggle (ParamIDs::freeze, "FREEZE", characterSection, "Holds and loops the current delay buffer indefinitely, ignoring new input.", 0);
    addKnob (ParamIDs::duckAmount, "DUCK", characterSection, "Attenuates the wet signal while the dry input is playing.", 0);

    // REVERB: the algorithmic reverb's controls, then the spring tank's.
    addKnob (ParamIDs::reverbSize, "SIZE", reverbSection, "Reverb room size.", 0);
    // Both reverb sets stack in column 0, but hidden entries take no space. Whichever set is shown
    // therefore starts right below the mode switch.
    setReverbVariantOfLastEntry (ReverbVariant::normalOnly);
    addKnob (ParamIDs::reverbDamp, "DAMPING", reverbSection, "Reverb high-frequency damping.", 0);
    setReverbVariantOfLastEntry (ReverbVariant::normalOnly);
    addKnob (ParamIDs::reverbMix, "MIX", reverbSection, "Reverb send level mixed into the delay's wet signal.", 0);
    setReverbVariantOfLastEntry (ReverbVariant::normalOnly);
    addCombo (ParamIDs::springCount, "SPRINGS", reverbSection,
              "Number of parallel spring chains -- more springs add density and beating, like a multi-spring hardware tank.", 0);
    setReverbVariantOfLastEntry (ReverbVariant::springOnly);
    addKnob (ParamIDs::springTension, "TENSION", reverbSection,
             "Spring tightness: higher is a shorter, higher-pitched \"boing\"; lower is a longer, looser one.", 0);
    setReverbVariantOfLastEntry (ReverbVariant::springOnly);
    addKnob (ParamIDs::springMix, "MIX", reverbSection, "Spring reverb level mixed into the signal.", 0);
    setReverbVariantOfLastEntry (ReverbVariant::springOnly);

    // OUTPUT
    addKnob (ParamIDs::dryWet, "DRY/WET", outputSection, "Balance between the dry input and the processed (delay + reverb) signal.", 0);
    addKnob (ParamIDs::outputGainDb, "OUTPUT", outputSection, "Output gain trim, -24 to +12 dB.", 0);

    // Read once here from the attached switch. After that, the onStateChange handler keeps it
    // current.
    reverbModeIsSpring = reverbModeToggle->button.getToggleState();
}

//==============================================================================
std::vector<juce::Component*> KorvaneAudioProcessorEditor::getEntryComponents (const ControlEntry& entry)
{
    // Gives the components one entry places or dims: a control with its caption label, or a toggle
    // alone, whose text is its caption.
    switch (entry.kind)
    {
        case ControlKind::knob:
        {
            auto& knob = *knobs[(size_t) entry.index];
            return { &knob.slider, &knob.label };
        }
        case ControlKind::comboBox:
        {
            auto& combo = *combos[(size_t) entry.index];
            return { &combo.combo, &combo.label };
        }
        case ControlKind::toggle:
            return { &toggles[(size_t) entry.index]->button };
        case ControlKind::divisionKnob:
            return { divisionKnob.get(), &divisionLabel };
        case ControlKind::filterTypeSelector:
            return { filterTypeSelector.get(), &filterTypeLabel };
    }

    // Reached only for a value outside ControlKind.
    return {};
}

bool KorvaneAudioProcessorEditor::isEntryShown (const ControlEntry& entry, bool springMode) const
{
    switch (entry.reverbVariant)
    {
        case ReverbVariant::always:
            return true;
        case ReverbVariant::normalOnly:
            return ! springMode;
        case ReverbVariant::springOnly:
            return springMode;
    }

    // Reached only for a value outside ReverbVariant.
    return true;
}

int KorvaneAudioProcessorEditor::switchWidthFor (const juce::String& caption, int columnWidth) const
{
    // Measured in the font the look-and-feel draws the caption with, trailing spaces included.
    const auto textWidth = juce::GlyphArrangement::getStringWidthInt (lookAndFeel.getSwitchLabelFont(), caption);
    // The text width plus room for the track and the gap, capped at the column width. For example,
    // a 40-pixel caption in a 120-pixel column gets 106.
    return juce::jmin (columnWidth, textWidth + switchExtraWidth);
}

void KorvaneAudioProcessorEditor::layOutSectionControls (int sectionIndex, bool springMode)
{
    const auto& bounds = sections[(size_t) sectionIndex].bounds;
    // For example, 312 × 400 bounds give content 304 wide and 348 high, starting 4 in from the
    // left and 48 down from the top.
    const auto content = bounds.reduced (sectionInset).withTrimmedTop (titleBandHeight);

    // A section has two columns when any of its entries names column 1. The delay section does,
    // and the others use one full-width column.
    int numColumns = 1;
    for (const auto& entry : controlEntries)
        if (entry.section == sectionIndex)
            numColumns = juce::jmax (numColumns, entry.column + 1);

    struct Column
    {
        int x, width, y;
    };
    std::array<Column, 2> columns {};

    if (numColumns > 1)
    {
        // For content 301 wide: right = (301 - 8) / 2 = 146 and left = 301 - 8 - 146 = 147, so the
        // odd pixel goes left. Content narrower than the gap gives both columns width 0 rather
        // than a negative width.
        const auto rightWidth = juce::jlimit (0, content.getWidth(), (content.getWidth() - columnGap) / 2);
        const auto leftWidth = juce::jmax (0, content.getWidth() - columnGap - rightWidth);
        columns[0] = { content.getX(), leftWidth, content.getY() };
        columns[1] = { content.getRight() - rightWidth, rightWidth, content.getY() };
    }
    else
    {
        columns[0] = { content.getX(), content.getWidth(), content.getY() };
    }

    for (const auto& entry : controlEntries)
    {
        if (entry.section != sectionIndex)
            continue;

        const auto shown = isEntryShown (entry, springMode);
        // Only knob and combo entries are shown or hidden here. Every reverb entry that depends on
        // the mode is a knob or a combo.
        if (entry.kind == ControlKind::knob || entry.kind == ControlKind::comboBox)
            for (auto* component : getEntryComponents (entry))
                component->setVisible (shown);

        // A hidden entry takes no space: its column's y does not advance.
        if (! shown)
            continue;

        // A column number above 1 goes to the right column and one below 0 to the left. With one
        // column, only entries in column 0 exist.
        auto& column = columns[(size_t) juce::jlimit (0, 1, entry.column)];
        const auto x = column.x;
        const auto width = column.width;
        auto y = column.y;

        switch (entry.kind)
        {
            case ControlKind::knob:
            {
                auto& knob = *knobs[(size_t) entry.index];
                knob.label.setBounds (x, y, width, captionHeight);
                knob.slider.setBounds (x, y + knobSliderOffsetY, width, knobSliderHeight);
                y += knobStep;
                break;
            }
            case ControlKind::comboBox:
            {
                // The divider line's y is kept as the largest top of the delay section's combo and
                // division knob. The combo's caption then starts 10 below it.
                if (sectionIndex == delaySection)
                {
                    delayDividerY = juce::jmax (delayDividerY, y);
                    y += comboDividerSpace;
                }

                auto& combo = *combos[(size_t) entry.index];
                const auto boxWidth = juce::jmin (width, comboBoxMaxWidth);
                combo.label.setBounds (x, y, width, captionHeight);
                // Box width is capped at 150 and centred. In a 146-wide column the box fills it,
                // and in a 300-wide column it starts 75 in.
                combo.combo.setBounds (x + (width - boxWidth) / 2, y + comboBoxOffsetY, boxWidth, comboBoxHeight);
                y += comboStep;
                break;
            }
            case ControlKind::divisionKnob:
                // Shares delayDividerY with the delay combo, and jmax keeps the lower of the two.
                delayDividerY = juce::jmax (delayDividerY, y);
                divisionLabel.setBounds (x, y + divisionLabelOffsetY, width, captionHeight);
                divisionKnob->setBounds (x, y + divisionKnobOffsetY, width, divisionKnobHeight);
                y += divisionStep;
                break;
            case ControlKind::filterTypeSelector:
                filterTypeLabel.setBounds (x, y, width, captionHeight);
                filterTypeSelector->setBounds (x, y + filterSelectorOffsetY, width, filterSelectorHeight);
                y += filterStep;
                break;
            case ControlKind::toggle:
            {
                auto& button = toggles[(size_t) entry.index]->button;
                const auto switchWidth = switchWidthFor (button.getButtonText(), width);
                // Centred in its column, so a 106-wide switch in a 120-wide column starts 7 in.
                button.setBounds (x + (width - switchWidth) / 2, y, switchWidth, switchHeight);
                y += switchStep;
                break;
            }
        }

        // Writes the advanced y back, so the next entry in this column stacks below this one.
        column.y = y;
    }
}

//==============================================================================
void KorvaneAudioProcessorEditor::updateSectionBypassVisuals()
{
    // A control that does not apply is both disabled and dimmed, not hidden, so the layout does
    // not move.
    const auto setActive = [] (juce::Component& component, bool active)
    {
        component.setEnabled (active);
        component.setAlpha (active ? 1.0f : dimmedAlpha);
    };

    for (const auto sectionIndex : { toneSection, characterSection, reverbSection })
    {
        // A section counts as on while its bypass switch is down. The three sections' bypassToggle
        // pointers must be set before this runs.
        const auto on = sections[(size_t) sectionIndex].bypassToggle->getToggleState();

        // Hidden entries too, so that they appear right when the reverb mode changes.
        for (const auto& entry : controlEntries)
            if (entry.section == sectionIndex)
                for (auto* component : getEntryComponents (entry))
                    setActive (*component, on);
    }

    // Both are set only in createSectionControls, so before that the Sync dimming is skipped.
    if (syncToggle != nullptr && delayTimeKnob != nullptr)
    {
        const auto sync = syncToggle->button.getToggleState();
        // With Sync on, the delay time comes from the division, so the Delay Time knob and its
        // caption are dimmed.
        setActive (delayTimeKnob->slider, ! sync);
        setActive (delayTimeKnob->label, ! sync);
    }
}
