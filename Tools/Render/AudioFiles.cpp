#include "AudioFiles.h"

#include "ValueParser.h"

#include <cstdlib>
#include <sys/stat.h>

namespace RenderTool
{
namespace
{
// The rates WAV files are written at in practice; outside them the engine's
// filters and line sizes stop making sense.
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

std::optional<juce::String> realPath (const juce::File& file)
{
    if (char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
    {
        const auto path = juce::String::fromUTF8 (resolved);
        std::free (resolved);
        return path;
    }
    return std::nullopt;
}

// The canonical path of a file that may not exist yet: its folder resolved.
juce::String canonicalPath (const juce::File& file)
{
    if (const auto path = realPath (file))
        return *path;
    if (const auto folder = realPath (file.getParentDirectory()))
        return juce::File (*folder).getChildFile (file.getFileName()).getFullPathName();
    return file.getFullPathName();
}

juce::String describeChannels (int numChannels) { return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo" : juce::String (numChannels) + " channels"; }
} // namespace

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (canonicalPath (a) == canonicalPath (b))
        return true;

    struct stat statA {}, statB {};
    return ::stat (a.getFullPathName().toRawUTF8(), &statA) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &statB) == 0
           && statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

Outcome<std::unique_ptr<RenderSource>> openInput (const juce::File& file, const juce::String& typedPath)
{
    using Result = Outcome<std::unique_ptr<RenderSource>>;
    const auto name = quoted (typedPath);

    if (file.isDirectory())
        return Result::failure ("cannot read " + name + ": it is a folder, not an audio file");
    if (! file.existsAsFile())
        return Result::failure ("cannot read " + name + ": no such file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return Result::failure ("cannot read " + name + ": " + stream->getStatus().getErrorMessage());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return Result::failure (name + " is not a WAV or AIFF audio file");

    const auto numChannels = (int) reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        return Result::failure (name + " has " + juce::String (numChannels) + " channels; korvane-render takes mono or stereo files");

    if (! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate))
        return Result::failure (name + " has a sample rate of " + formatNumber (reader->sampleRate) + " Hz; korvane-render takes "
                                + formatNumber (minSampleRate) + " to " + formatNumber (maxSampleRate) + " Hz");

    return std::unique_ptr<RenderSource> (std::make_unique<ReaderSource> (std::move (reader)));
}

juce::String checkOutputPath (const juce::File& output, const juce::String& typedPath, const juce::File* input)
{
    const auto name = quoted (typedPath);

    if (input != nullptr && isSameFile (*input, output))
        return "output " + name + " is the input file; choose another name for the output";
    if (output.isDirectory())
        return "cannot write " + name + ": it is a folder";
    if (! output.getParentDirectory().isDirectory())
        return "cannot write " + name + ": the folder " + quoted (output.getParentDirectory().getFullPathName()) + " does not exist";
    return {};
}

//==============================================================================
WavOutput::WavOutput (const juce::File& target) : temporary (target) {}

// The writer goes first so the file is closed before the temporary file's
// destructor deletes it.
WavOutput::~WavOutput() { writer.reset(); }

juce::String WavOutput::open (double sampleRate, int numChannels, int bitsPerSample)
{
    const auto target = quoted (temporary.getTargetFile().getFullPathName());
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        return "cannot write " + target + ": " + stream->getStatus().getErrorMessage();

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return "cannot write a " + juce::String (bitsPerSample) + "-bit " + describeChannels (numChannels) + " WAV file to " + target;

    stream.release(); // the writer owns it now
    bytesPerFrame = numChannels * bitsPerSample / 8;
    return {};
}

bool WavOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        return false;
    framesWritten += numSamples;
    return true;
}

juce::String WavOutput::commit()
{
    const auto target = quoted (temporary.getTargetFile().getFullPathName());
    if (writer == nullptr)
        return "nothing was rendered for " + target;

    // Closing writes the header and flushes; a short file means the disk
    // refused part of it.
    writer.reset();
    if (temporary.getFile().getSize() < framesWritten * bytesPerFrame)
        return "cannot write " + target + ": the disk took only part of the file";

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the finished file into place at " + target;
    return {};
}
} // namespace RenderTool
