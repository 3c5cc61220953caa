// SPDX-License-Identifier: AGPL-3.0-or-later
#include "OfflineRender.h"

#include "ValueParser.h"

#include "Core/TapIds.h"

#include <algorithm>
#include <cmath>

namespace RenderTool
{
namespace
{
// A time given in seconds is meant to the sample; this keeps 0.1 s at
// 44.1 kHz (4410.000000000001 in doubles) on sample 4410.
constexpr double sampleRoundingSlack = 1.0e-6;

// Subtracting the slack before ceil is what keeps a time on its intended sample rather than the
// next one. Negative times give zero or negative samples, and blockBoundaryAtOrAfter clamps those
// to 0.
juce::int64 firstSampleAtOrAfter (double seconds, double sampleRate)
{
    return (juce::int64) std::ceil (seconds * sampleRate - sampleRoundingSlack);
}

// Points into the automation vector that was passed to schedule, so that vector must outlive the
// schedule. In renderOffline it is settings.automation.
struct ScheduledChange
{
    juce::int64 boundary;
    const Change* change;
};

// Turns each timed change into the block boundary at which renderOffline's loop will apply it. The
// result is in boundary order, so the loop can consume it with a single forward iterator.
std::vector<ScheduledChange> schedule (const std::vector<TimedChange>& automation, double sampleRate, int blockSize)
{
    std::vector<ScheduledChange> scheduled;
    for (const auto& timed : automation)
        scheduled.push_back ({ blockBoundaryAtOrAfter (timed.seconds, sampleRate, blockSize), &timed.change });

    // Stable, so that changes at the same boundary keep the order given.
    std::stable_sort (scheduled.begin(), scheduled.end(), [] (const auto& a, const auto& b) { return a.boundary < b.boundary; });
    return scheduled;
}

// Any count other than 1 maps to stereo; renderOffline refuses counts outside 1..2 before this
// choice matters.
juce::AudioChannelSet channelSetFor (int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

//==============================================================================
BufferSource::BufferSource (juce::AudioBuffer<float> audio, double sampleRate) : buffer (std::move (audio)), rate (sampleRate) {}

// Clears the first numSamples of every destination channel, then copies only what lies before the
// end of the buffer. Example: a 1000-sample buffer with start 900 and numSamples 512 gives
// available = 100, so samples 100..511 stay silent. A start past the end gives a negative count,
// clamped to 0, so the whole block is silence. Destination channels beyond the buffer's channel
// count also stay silent.
bool BufferSource::read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples)
{
    destination.clear (0, numSamples);
    const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, (juce::int64) buffer.getNumSamples() - start);
    if (available > 0)
        for (int c = 0; c < juce::jmin (destination.getNumChannels(), buffer.getNumChannels()); ++c)
            destination.copyFrom (c, 0, buffer, c, (int) start, (int) available);
    return true;
}

ReaderSource::ReaderSource (std::unique_ptr<juce::AudioFormatReader> fileReader) : reader (std::move (fileReader)) {}

// Passes the reader's own success flag straight back to renderOffline, which stops with a failure
// when it is false.
bool ReaderSource::read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples)
{
    return reader->read (destination.getArrayOfWritePointers(), destination.getNumChannels(), start, numSamples);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    // Everything is derived from the sample position alone. Example: at 48 kHz and 120 bpm,
    // position 96000 gives 2 s, 4 quarter notes, the last bar starting at quarter note 4, and a
    // bar count of 1.
    const auto seconds = (double) position / rate;
    const auto quarterNotes = seconds * bpm / 60.0;
    constexpr double quarterNotesPerBar = 4.0;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / quarterNotesPerBar) * quarterNotesPerBar);
    info.setBarCount ((juce::int64) std::floor (quarterNotes / quarterNotesPerBar));
    info.setIsPlaying (true);
    return info;
}

//==============================================================================
juce::int64 renderLengthInSamples (juce::int64 inputSamples, double sampleRate, double tailSeconds)
{
    // A negative input length counts as zero, and the tail is rounded to the nearest sample.
    // Example: 1.5 s at 44.1 kHz adds 66150 samples.
    return juce::jmax ((juce::int64) 0, inputSamples) + (juce::int64) std::llround (tailSeconds * sampleRate);
}

// Rounds the sample up to a multiple of blockSize. Example: 0.1 s at 44.1 kHz is sample 4410; with
// 512-sample blocks, (4410 + 511) / 512 = 9, so the boundary is 4608.
juce::int64 blockBoundaryAtOrAfter (double seconds, double sampleRate, int blockSize)
{
    const auto sample = juce::jmax ((juce::int64) 0, firstSampleAtOrAfter (seconds, sampleRate));
    return (sample + blockSize - 1) / blockSize * blockSize;
}

// The render loop only starts blocks below totalSamples, so a boundary at or past it would never
// be reached. Only the first such change, in the order given, is reported.
juce::String findChangeAfterEnd (const std::vector<TimedChange>& automation, juce::int64 totalSamples, double sampleRate, int blockSize)
{
    for (const auto& timed : automation)
        if (blockBoundaryAtOrAfter (timed.seconds, sampleRate, blockSize) >= totalSamples)
            return timed.text + ": the render (input and tail) ends at " + formatNumber ((double) totalSamples / sampleRate)
                   + " s, before any block starts at or after " + formatNumber (timed.seconds) + " s";
    return {};
}

void applyChange (KorvaneAudioProcessor& processor, const Change& change)
{
    // A parameter takes a raw value, which convertTo0to1 maps into the normalised range that
    // setValueNotifyingHost expects.
    if (const auto* parameterChange = std::get_if<ParameterChange> (&change))
    {
        if (auto* parameter = processor.parameters.getParameter (parameterChange->parameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameterChange->rawValue));
        else
            jassertfalse; // the command line only lets known identifiers through
        return;
    }

    // Anything that is not a parameter change is handled as a tap change, and every field in
    // tapFields is written.
    const auto& tap = std::get<TapChange> (change);
    for (const auto field : tapFields)
        processor.setTapRawValue (TapIds::tapId (tap.tapNumber, field), fieldValue (tap.values, field));
}

RenderResult renderOffline (KorvaneAudioProcessor& processor,
                            RenderSource& source,
                            const RenderSettings& settings,
                            const BlockSink& sink,
                            const RenderHooks& hooks)
{
    using Status = RenderResult::Status;
    RenderResult result;

    const auto numChannels = source.getNumChannels();
    const auto sampleRate = source.getSampleRate();
    const auto blockSize = settings.blockSize;
    const auto inputSamples = source.getLengthInSamples();
    // The tail is silence read past the end of the source; RenderSource reads there give zeros.
    const auto totalSamples = inputSamples + settings.tailSamples;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (numChannels));
    layout.outputBuses.add (channelSetFor (numChannels));
    // This returns before the play head is installed, so nothing needs undoing and samplesRendered
    // is 0.
    if (numChannels < 1 || numChannels > 2 || ! processor.setBusesLayout (layout))
        return { Status::failed, "the plug-in does not accept " + juce::String (numChannels) + " channels", 0 };

    RenderPlayHead playHead (settings.bpm, sampleRate);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    // Initial changes go in before prepareToPlay, so the processor prepares with them already set.
    for (const auto& change : settings.initialChanges)
        applyChange (processor, change);

    processor.prepareToPlay (sampleRate, blockSize);

    // Holds pointers into settings.automation, which outlives this call.
    const auto scheduled = schedule (settings.automation, sampleRate, blockSize);
    auto nextChange = scheduled.begin();

    // Allocated once. Each block wraps these channel pointers with its own length, so a short last
    // block needs no new allocation.
    juce::AudioBuffer<float> blockBuffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < totalSamples; start += blockSize)
    {
        if (hooks.cancel != nullptr && hooks.cancel->load())
        {
            result.status = Status::cancelled;
            break;
        }

        // Applies every change whose boundary has been reached. Because each boundary is a
        // multiple of blockSize, a change always lands exactly on a block start.
        for (; nextChange != scheduled.end() && nextChange->boundary <= start; ++nextChange)
            applyChange (processor, *nextChange->change);

        // Only the last block can be short. Example: with 1000 samples in total and blocks of 512,
        // the blocks start at 0 (512 samples) and 512 (488 samples).
        const auto length = (int) juce::jmin ((juce::int64) blockSize, totalSamples - start);
        juce::AudioBuffer<float> block (blockBuffer.getArrayOfWritePointers(), numChannels, length);

        if (! source.read (block, start, length))
        {
            result = { Status::failed, "could not read the input at sample " + juce::String (start), start };
            break;
        }

        // Set before processBlock so the processor sees the start of the block it is processing.
        playHead.setPosition (start);
        processor.processBlock (block, midi);

        if (! sink (block, length))
        {
            result = { Status::failed, "could not write the output", start };
            break;
        }

        // Advances only once the sink has taken the block. A failure records start, which equals
        // the end of the last block written.
        result.samplesRendered = start + length;
        if (hooks.progress)
            hooks.progress ((double) result.samplesRendered / (double) totalSamples);
    }

    // Reached on every path after setup, including cancel and failure; the play head is a local,
    // so the processor must stop pointing at it.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}
} // namespace RenderTool
