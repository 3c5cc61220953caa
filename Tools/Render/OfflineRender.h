// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "RenderOptions.h"

#include "Core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

namespace RenderTool
{
// Where the dry audio comes from. Reads beyond the end give silence.
class RenderSource
{
public:
    virtual ~RenderSource() = default;
    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInSamples() const = 0;

    // Fills the first numSamples of every channel of destination, from
    // position start on; false when the source could not be read.
    virtual bool read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) = 0;
};

// Audio held in memory: the demo material and tests.
class BufferSource final : public RenderSource
{
public:
    BufferSource (juce::AudioBuffer<float> audio, double sampleRate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return rate; }
    juce::int64 getLengthInSamples() const override { return buffer.getNumSamples(); }
    bool read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) override;

private:
    juce::AudioBuffer<float> buffer;
    double rate;
};

// Audio streamed from a file reader, block by block.
class ReaderSource final : public RenderSource
{
public:
    explicit ReaderSource (std::unique_ptr<juce::AudioFormatReader> fileReader);

    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const override { return reader->lengthInSamples; }
    bool read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Receives each rendered block; returns false when it could not take it.
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

struct RenderSettings
{
    double bpm = 120.0;
    int blockSize = 512;
    juce::int64 tailSamples = 0;
    std::vector<Change> initialChanges;
    std::vector<TimedChange> automation;
};

struct RenderHooks
{
    std::function<void (double fractionDone)> progress; // after every block
    const std::atomic<bool>* cancel = nullptr;            // checked before every block
};

struct RenderResult
{
    enum class Status
    {
        done,
        cancelled,
        failed
    };

    Status status = Status::done;
    juce::String error;
    juce::int64 samplesRendered = 0;
};

// A play head as a host's transport would report it while playing from the
// start at a fixed tempo in 4/4.
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double tempoBpm, double sampleRate) : bpm (tempoBpm), rate (sampleRate) {}

    void setPosition (juce::int64 samplePosition) noexcept { position = samplePosition; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, rate;
    juce::int64 position = 0;
};

// Input length plus tail, in samples.
juce::int64 renderLengthInSamples (juce::int64 inputSamples, double sampleRate, double tailSeconds);

// The first multiple of blockSize at or after the time, in samples.
juce::int64 blockBoundaryAtOrAfter (double seconds, double sampleRate, int blockSize);

// An --at change that would fall at or after the end of the render cannot
// take effect; says which one, or returns an empty string when all fit.
juce::String findChangeAfterEnd (const std::vector<TimedChange>& automation, juce::int64 totalSamples, double sampleRate, int blockSize);

// Sets one parameter or tap, as host automation or an editor would: a
// parameter through its normalised value with host notification, a tap
// through the tap store's identifiers.
void applyChange (KorvaneAudioProcessor& processor, const Change& change);

// Runs the processor over the source and its tail, block by block, the way
// a host does: bus layout, rate and block size, the initial changes,
// prepareToPlay, then processBlock with the play head and the automation
// applied at block boundaries. The processor must be freshly constructed or
// at least not be playing.
RenderResult renderOffline (KorvaneAudioProcessor& processor,
                            RenderSource& source,
                            const RenderSettings& settings,
                            const BlockSink& sink,
                            const RenderHooks& hooks = {});
} // namespace RenderTool
