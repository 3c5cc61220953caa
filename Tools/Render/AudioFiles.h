// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "OfflineRender.h"
#include "RenderOptions.h"

#include <memory>
#include <optional>
#include <vector>

struct sf_private_tag; // libsndfile's handle, kept out of this header

namespace RenderTool
{
// A path as typed, relative to the working folder unless it is absolute.
juce::File fileFromArgument (const juce::String& path);

// True when both name the same file on disk, through links, "..", or a
// second hard link included. The output may not exist yet.
bool isSameFile (const juce::File& a, const juce::File& b);

// Opens a mono or stereo audio file for streaming: anything the installed
// libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more).
Outcome<std::unique_ptr<RenderSource>> openInput (const juce::File& file, const juce::String& typedPath);

// Why the output cannot be written there, or an empty string. input is
// null when the audio does not come from a file.
juce::String checkOutputPath (const juce::File& output, const juce::String& typedPath, const juce::File* input);

// The file written, chosen by the output name's extension.
enum class OutputFormat
{
    wav,
    flac
};

// ".wav" or ".flac" in any case; nothing for other names.
std::optional<OutputFormat> outputFormatFor (const juce::String& path);

// The sample format a file gets without --bits: 32-bit float for WAV, 24-bit for FLAC.
int defaultBitsFor (OutputFormat format);

// Why the format cannot hold samples of that many bits, or an empty string.
juce::String checkBitsFor (OutputFormat format, int bitsPerSample);

// "32-bit float WAV", "24-bit FLAC".
juce::String describeOutputFormat (OutputFormat format, int bitsPerSample);

// An audio file written to a temporary file beside the target and renamed
// into place by commit(); dropped without a trace when destroyed uncommitted.
class AudioFileOutput
{
public:
    explicit AudioFileOutput (const juce::File& target);
    ~AudioFileOutput();

    // Starts the file; an error message or an empty string.
    juce::String open (double sampleRate, int numChannels, OutputFormat format, int bitsPerSample);
    bool write (const juce::AudioBuffer<float>& block, int numSamples);
    juce::String commit();

    // Integer samples cannot go beyond full scale: how many were clipped, and
    // the largest magnitude asked for.
    juce::int64 getNumClippedSamples() const noexcept { return clippedSamples; }
    float getPeakMagnitude() const noexcept { return peakMagnitude; }

    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

private:
    void close();

    juce::TemporaryFile temporary;
    sf_private_tag* file = nullptr;
    std::vector<float> interleaved;
    int numChannels = 0;
    OutputFormat format = OutputFormat::wav;
    int bitsPerSample = 32;
    bool clips = false;
    juce::int64 clippedSamples = 0;
    float peakMagnitude = 0.0f;
};

// The one line that tells about clipped samples and how to keep them, or an
// empty string when nothing was clipped.
juce::String describeClipping (const AudioFileOutput& output, int bitsPerSample);
} // namespace RenderTool
