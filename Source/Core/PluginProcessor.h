// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/ParameterReferences.h"
#include "Core/TapState.h"
#include "Engine/DubDelayEngine.h"
#include "Engine/OutputStage.h"
#include "Undo/EditHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// Owns the parameter tree, the tap store, the engine and the output stage. getStateInformation and
// setStateInformation save and restore the parameters and all the tap fields together in one blob.
class KorvaneAudioProcessor final : public juce::AudioProcessor
{
public:
    KorvaneAudioProcessor();
    ~KorvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Writes nothing when the tree gives no XML. A parameter holding a non-finite value is saved
    // at its default.
    void getStateInformation (juce::MemoryBlock& destData) override;
    // A blob that cannot be read, or whose root is not PARAMETERS in any case, changes nothing.
    // Taps are restored only from the blob's first TapStates element.
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Tap fields by identifier ("tap1Enabled" .. "tap8Pan"); message thread only.
    void setTapRawValue (const juce::String& id, float value);
    float getTapRawValue (const juce::String& id) const;

    // The published engine values (meters) for the editor.
    const DubDelayEngine& getEngine() const noexcept { return engine; }

    // Declared before params, which is built from it. Members are built in declaration order, so
    // moving this lower would bind params to a tree not yet built.
    juce::AudioProcessorValueTreeState parameters;
    // Declared before editHistory, which takes a reference to it when it is built.
    TapStore tapStore;
    std::atomic<float> currentDelayMs { 500.0f };

    // The window's undo and redo; kept here so that it outlives any one window.
    EditHistory editHistory { *this, tapStore };

private:
    void writeDefaultTapPattern();
    void updateHostTempo();
    DubDelayBlockSettings readDelaySettings (float delayMs);
    OutputStageSettings readOutputSettings();

    // Must stay declared after parameters, whose reference it keeps.
    ParameterReferences params { parameters };

    DubDelayEngine engine;
    juce::AudioBuffer<float> wetBuffer; // the loop's wet output of the current block
    OutputStage outputStage;
    double hostBpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessor)
};
