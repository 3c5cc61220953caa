#pragma once

#include "OfflineRender.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace RenderTool
{
// A path as typed, relative to the working folder unless it is absolute.
juce::File fileFromArgument (const juce::String& path);

// True when both name the same file on disk, through links, "..", or a
// second hard link included. The output may not exist yet.
bool isSameFile (const juce::File& a, const juce::File& b);

// Opens a mono or stereo WAV or AIFF file for streaming.
Outcome<std::unique_ptr<RenderSource>> openInput (const juce::File& file, const juce::String& typedPath);

// Why the output cannot be written there, or an empty string. input is
// null when the audio does not come from a file.
juce::String checkOutputPath (const juce::File& output, const juce::String& typedPath, const juce::File* input);

// A WAV file written to a temporary file beside the target and renamed into
// place by commit(); dropped without a trace when destroyed uncommitted.
class WavOutput
{
public:
    explicit WavOutput (const juce::File& target);
    ~WavOutput();

    // Starts the file; an error message or an empty string.
    juce::String open (double sampleRate, int numChannels, int bitsPerSample);
    bool write (const juce::AudioBuffer<float>& block, int numSamples);
    juce::String commit();

    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    int bytesPerFrame = 0;
};
} // namespace RenderTool
