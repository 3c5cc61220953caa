#include "Core/PluginProcessor.h"

#include "Core/TapIds.h"
#include "Editor/PluginEditor.h"
#include "Engine/DelayTime.h"

#include <limits>

namespace
{
constexpr double outputRampSeconds = 0.02;
constexpr double duckAttackSeconds = 0.005;
constexpr double duckReleaseSeconds = 0.2;

// Full ducking leaves the wet signal at this gain (about -26 dB), never silent.
constexpr float duckFloor = 0.05f;

} // namespace

KorvaneAudioProcessor::KorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    writeDefaultTapPattern();
}

KorvaneAudioProcessor::~KorvaneAudioProcessor() = default;

void KorvaneAudioProcessor::writeDefaultTapPattern()
{
    for (size_t i = 0; i < tapStore.size(); ++i)
        tapStore[i].store (defaultTapPattern[i]);
}

const juce::String KorvaneAudioProcessor::getName() const { return "Korvane"; }

//==============================================================================
void KorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numOutputChannels = getTotalNumOutputChannels();

    engine.prepare (sampleRate, numOutputChannels);

    reverb.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), (juce::uint32) juce::jmax (1, numOutputChannels) });
    reverb.reset();
    springReverb.prepare (sampleRate, numOutputChannels);

    prepareScratchBuffers (numOutputChannels, maximumExpectedSamplesPerBlock);

    for (auto* smoother : { &smoothedOutputGain, &smoothedDryWet, &smoothedReverbMix, &smoothedSpringMix })
        smoother->reset (sampleRate, outputRampSeconds);

    wetDcBlocker.prepare (sampleRate);

    duckEnvelope = 0.0f;
    duckAttackCoeff = (float) std::exp (-1.0 / (duckAttackSeconds * sampleRate));
    duckReleaseCoeff = (float) std::exp (-1.0 / (duckReleaseSeconds * sampleRate));
}

void KorvaneAudioProcessor::releaseResources() {}

void KorvaneAudioProcessor::prepareScratchBuffers (int numChannels, int numSamples)
{
    // Keeps the memory when it is large enough, so the audio thread only
    // allocates when a host exceeds the block size it announced.
    wetBuffer.setSize (numChannels, numSamples, false, false, true);
    reverbBuffer.setSize (numChannels, numSamples, false, false, true);
}

void KorvaneAudioProcessor::updateHostTempo()
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm = *bpm;
}

DubDelayBlockSettings KorvaneAudioProcessor::readDelaySettings()
{
    using P = ParameterReferences;
    DubDelayBlockSettings settings;
    settings.delayMs = currentDelayMs.load (std::memory_order_relaxed);
    settings.delayTimeMode = DelayTime::choiceIndex (P::get (params.delayTimeMode), 3);
    settings.glideMs = P::get (params.delayGlideMs);
    settings.feedback = P::get (params.feedback);
    settings.toneHz = P::get (params.toneHz);
    settings.filterType = DelayTime::choiceIndex (P::get (params.filterType), 4);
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

void KorvaneAudioProcessor::readReverbSettings()
{
    using P = ParameterReferences;

    // Wet only: the reverb's output replaces its input.
    juce::dsp::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = P::get (params.reverbSize);
    reverbParameters.damping = P::get (params.reverbDamp);
    reverbParameters.wetLevel = 1.0f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverb.setParameters (reverbParameters);

    springReverb.setControls (P::get (params.springCount), P::get (params.springTension));
}

void KorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    using P = ParameterReferences;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto engineChannels = juce::jmin (numChannels, DubDelayEngine::maxChannels);

    updateHostTempo();
    currentDelayMs.store (DelayTime::delayMs (P::isOn (params.syncEnabled), hostBpm, P::get (params.noteDivision), P::get (params.delayTimeMs)),
                          std::memory_order_relaxed);

    const auto reverbOn = P::isOn (params.reverbOn);
    const auto springMode = P::isOn (params.reverbMode);

    engine.beginBlock (readDelaySettings());

    const auto duckAmount = P::isOn (params.characterOn) ? P::get (params.duckAmount) : 0.0f;
    readReverbSettings();

    smoothedDryWet.setTargetValue (P::get (params.dryWet));
    smoothedReverbMix.setTargetValue (P::get (params.reverbMix));
    smoothedSpringMix.setTargetValue (P::get (params.springMix));
    const auto gainDb = P::get (params.outputGainDb);
    smoothedOutputGain.setTargetValue (gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f);

    prepareScratchBuffers (numChannels, numSamples);

    float wetPeak = 0.0f;
    if (engineChannels > 0)
        wetPeak = engine.process (buffer.getArrayOfReadPointers(), wetBuffer.getArrayOfWritePointers(), engineChannels, numSamples);

    // Channels beyond the engine's two carry no echo.
    for (int c = engineChannels; c < numChannels; ++c)
        wetBuffer.clear (c, 0, numSamples);

    engine.updateTapMeters (numSamples);
    engine.updateWetMeter (wetPeak, numSamples);

    for (int c = 0; c < numChannels; ++c)
        reverbBuffer.copyFrom (c, 0, wetBuffer, c, 0, numSamples);

    if (reverbOn)
        runReverbStage (springMode, numChannels, numSamples);

    mixToOutput (buffer, springMode, duckAmount);
}

void KorvaneAudioProcessor::runReverbStage (bool springMode, int numChannels, int numSamples)
{
    auto* const* channels = reverbBuffer.getArrayOfWritePointers();

    if (springMode)
    {
        springReverb.process (channels, numChannels, numSamples);
        return;
    }

    // The plain reverb runs on a mono or a stereo pair only.
    if (numChannels == 1 || numChannels == 2)
    {
        juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void KorvaneAudioProcessor::mixToOutput (juce::AudioBuffer<float>& buffer, bool springMode, float duckAmount)
{
    const auto numChannels = buffer.getNumChannels();
    auto* const* out = buffer.getArrayOfWritePointers();
    const auto* const* wet = wetBuffer.getArrayOfReadPointers();
    const auto* const* rev = reverbBuffer.getArrayOfReadPointers();
    auto& reverbMixSmoother = springMode ? smoothedSpringMix : smoothedReverbMix;

    for (int s = 0; s < buffer.getNumSamples(); ++s)
    {
        const auto mix = reverbMixSmoother.getNextValue();
        const auto dryWet = smoothedDryWet.getNextValue();
        const auto gain = smoothedOutputGain.getNextValue();

        // The ducker follows the loudest dry sample of this position. A
        // non-finite input sample is not measured: it would poison the
        // envelope, and with it the wet signal, for good.
        float dryPeak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const auto level = std::abs (out[c][s]);
            if (level > dryPeak && level <= std::numeric_limits<float>::max())
                dryPeak = level;
        }
        const auto duckCoeff = dryPeak > duckEnvelope ? duckAttackCoeff : duckReleaseCoeff;
        duckEnvelope = dryPeak + (duckEnvelope - dryPeak) * duckCoeff;
        const auto duckGain = std::max (1.0f - duckEnvelope * duckAmount, duckFloor);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto dry = out[c][s];
            const auto wetSample = wet[c][s];
            auto withReverb = (rev[c][s] - wetSample) * mix + wetSample;
            // Channels beyond the engine's two carry no wet signal to block.
            if (c < DcBlocker::maxChannels)
                withReverb = wetDcBlocker.processSample (c, withReverb);
            out[c][s] = ((withReverb * duckGain - dry) * dryWet + dry) * gain;
        }
    }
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
int KorvaneAudioProcessor::getCurrentProgram() { return 0; }
void KorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String KorvaneAudioProcessor::getProgramName (int) { return {}; }
void KorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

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
    if (const auto address = TapIds::parse (id))
        tapStore[(size_t) address->tapIndex].storeField (address->field, value);
}

float KorvaneAudioProcessor::getTapRawValue (const juce::String& id) const
{
    if (const auto address = TapIds::parse (id))
        return tapStore[(size_t) address->tapIndex].loadField (address->field);
    return 0.0f;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneAudioProcessor();
}
