// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/PluginProcessor.h"

#include "Core/TapIds.h"
#include "Editor/PluginEditor.h"
#include "Engine/DelayTime.h"

// Stereo input and output are the default layout. The tree gets no undo manager and "PARAMETERS"
// as its state type.
KorvaneAudioProcessor::KorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // The taps are not parameters in the tree but live in tapStore, so their defaults are written
    // here at construction.
    writeDefaultTapPattern();
}

KorvaneAudioProcessor::~KorvaneAudioProcessor() = default;

// Stores each slot's default field by field; defaultTapPattern needs at least as many entries as
// tapStore has slots.
void KorvaneAudioProcessor::writeDefaultTapPattern()
{
    for (size_t i = 0; i < tapStore.size(); ++i)
        tapStore[i].store (defaultTapPattern[i]);
}

const juce::String KorvaneAudioProcessor::getName() const { return "Korvane"; }

//==============================================================================
void KorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The engine and output stage are sized for the output channel count. wetBuffer is reserved at
    // the announced block size, so processBlock's resize normally keeps the same memory.
    const auto numOutputChannels = getTotalNumOutputChannels();

    engine.prepare (sampleRate, numOutputChannels);
    outputStage.prepare (sampleRate, numOutputChannels, maximumExpectedSamplesPerBlock);
    wetBuffer.setSize (numOutputChannels, maximumExpectedSamplesPerBlock, false, false, true);
}

void KorvaneAudioProcessor::releaseResources() {}

// When the host has no play head, no position or no tempo, hostBpm keeps its last value rather
// than being reset.
void KorvaneAudioProcessor::updateHostTempo()
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm = *bpm;
}

// Gathers the delay's parameters into one struct per block, so the engine sees a single set of
// values for the whole block. Each choice value passes through DelayTime::choiceIndex with its
// enum's count before the cast.
DubDelayBlockSettings KorvaneAudioProcessor::readDelaySettings (float delayMs)
{
    using P = ParameterReferences;
    DubDelayBlockSettings settings;
    settings.delayMs = delayMs;
    settings.delayTimeMode = static_cast<DelayTimeMode> (DelayTime::choiceIndex (P::get (params.delayTimeMode), numDelayTimeModes));
    settings.glideMs = P::get (params.delayGlideMs);
    settings.feedback = P::get (params.feedback);
    settings.toneHz = P::get (params.toneHz);
    settings.filterType = static_cast<FilterType> (DelayTime::choiceIndex (P::get (params.filterType), numFilterTypes));
    settings.drive = P::get (params.drive);
    settings.pingPong = P::isOn (params.pingPong);
    settings.toneOn = P::isOn (params.toneOn);
    settings.characterOn = P::isOn (params.characterOn);
    settings.wowFlutterAmount = P::get (params.wowFlutterAmount);
    settings.reverseEnabled = P::isOn (params.reverseEnabled);
    settings.freeze = P::isOn (params.freeze);

    // The tap snapshot: each field once per block. A tap edited meanwhile may
    // mix old and new fields for one block, which is harmless.
    for (size_t i = 0; i < tapStore.size(); ++i)
        settings.taps[i] = tapStore[i].load();
    return settings;
}

OutputStageSettings KorvaneAudioProcessor::readOutputSettings()
{
    using P = ParameterReferences;
    OutputStageSettings settings;
    settings.reverbOn = P::isOn (params.reverbOn);
    settings.springMode = P::isOn (params.reverbMode);
    settings.reverbSize = P::get (params.reverbSize);
    settings.reverbDamp = P::get (params.reverbDamp);
    // The raw choice index, not a count.
    settings.springCountIndex = P::get (params.springCount);
    settings.springTension = P::get (params.springTension);
    settings.reverbMix = P::get (params.reverbMix);
    settings.springMix = P::get (params.springMix);
    settings.dryWet = P::get (params.dryWet);
    settings.outputGainDb = P::get (params.outputGainDb);
    // Ducking is tied to the Character switch: with characterOn off, the duck amount is 0 whatever
    // its parameter holds.
    settings.duckAmount = P::isOn (params.characterOn) ? P::get (params.duckAmount) : 0.0f;
    return settings;
}

// Order per block: read the tempo, work out the delay time, hand both settings structs to their
// stages, run the engine into wetBuffer, silence the extra channels, update the meters, then let
// the output stage combine buffer and wetBuffer.
void KorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormal floats are flushed to zero for the length of the block.
    juce::ScopedNoDenormals noDenormals;
    using P = ParameterReferences;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // The engine handles at most DubDelayEngine::maxChannels channels: a mono layout gives 1, and
    // stereo is capped at the engine's limit.
    const auto engineChannels = juce::jmin (numChannels, DubDelayEngine::maxChannels);

    updateHostTempo();
    // The delay time is worked out once per block from sync, host tempo, note division and the
    // free time.
    const auto delayMs = DelayTime::delayMs (P::isOn (params.syncEnabled), hostBpm, P::get (params.noteDivision), P::get (params.delayTimeMs));
    // Published with a relaxed store, since only this one value is shared and no other data is
    // read in step with it.
    currentDelayMs.store (delayMs, std::memory_order_relaxed);

    // Both stages receive their settings before any processing, so the whole block uses one
    // snapshot.
    engine.beginBlock (readDelaySettings (delayMs));
    outputStage.beginBlock (readOutputSettings());

    // Keeps the memory when it is large enough, so the audio thread only
    // allocates when a host exceeds the block size it announced.
    wetBuffer.setSize (numChannels, numSamples, false, false, true);

    float wetPeak = 0.0f;
    // A buffer with no channels skips the engine; wetPeak then stays 0 for the meters.
    if (engineChannels > 0)
        wetPeak = engine.process (buffer.getArrayOfReadPointers(), wetBuffer.getArrayOfWritePointers(), engineChannels, numSamples);

    // Channels beyond the engine's two carry no echo.
    for (int c = engineChannels; c < numChannels; ++c)
        wetBuffer.clear (c, 0, numSamples);

    // The meters are fed the block's wet peak and length after the engine has run.
    engine.updateMeters (wetPeak, numSamples);
    outputStage.process (buffer, wetBuffer);
}

//==============================================================================
double KorvaneAudioProcessor::getTailLengthSeconds() const { return 4.0; }
bool KorvaneAudioProcessor::acceptsMidi() const { return false; }
bool KorvaneAudioProcessor::producesMidi() const { return false; }
bool KorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KorvaneAudioProcessor::createEditor()
{
    return new KorvaneAudioProcessorEditor (*this);
}

bool KorvaneAudioProcessor::hasEditor() const { return true; }

// One fixed program: presets are the preset manager's business, not the host's.
int KorvaneAudioProcessor::getNumPrograms() { return 1; }
// Program 0 is the only one; switching or renaming programs does nothing.
int KorvaneAudioProcessor::getCurrentProgram() { return 0; }
void KorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String KorvaneAudioProcessor::getProgramName (int) { return {}; }
void KorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

// Input and output must match and be mono or stereo, so mono in with stereo out is refused.
bool KorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void KorvaneAudioProcessor::setTapRawValue (const juce::String& id, float value)
{
    // An identifier that TapIds::parse does not accept is ignored. Otherwise the identifier gives
    // the slot and the field to write.
    if (const auto address = TapIds::parse (id))
        tapStore[(size_t) address->tapIndex].storeField (address->field, value);
}

float KorvaneAudioProcessor::getTapRawValue (const juce::String& id) const
{
    if (const auto address = TapIds::parse (id))
        return tapStore[(size_t) address->tapIndex].loadField (address->field);
    // An identifier that is not recognised reads as 0.
    return 0.0f;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host takes the new processor from here.
    return new KorvaneAudioProcessor();
}
