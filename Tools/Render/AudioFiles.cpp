// SPDX-License-Identifier: AGPL-3.0-or-later
#include "AudioFiles.h"

#include "ValueParser.h"

#include <sndfile.h>

#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace RenderTool
{
namespace
{
// The rates audio files are written at in practice; outside them the
// engine's filters and line sizes stop making sense.
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

// Paths are wrapped in single quotes in messages, so spaces and empty names stay visible.
juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

std::optional<juce::String> realPath (const juce::File& file)
{
    // realpath with a null buffer allocates the result, which is released with free after copying.
    // It fails, giving nullopt, when the path cannot be resolved.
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

// libsndfile's own words for the last failure, without its full stop.
juce::String libraryError (SNDFILE* file)
{
    // Called with null, sf_strerror gives the error of the last failed sf_open, which is how the
    // open failures here are described.
    return juce::String::fromUTF8 (sf_strerror (file)).trimCharactersAtEnd (".").trim();
}

// Streams a file through libsndfile, block by block, in order.
class SoundFileSource final : public RenderSource
{
public:
    SoundFileSource (SNDFILE* fileToUse, const SF_INFO& fileInfo) : file (fileToUse), info (fileInfo) {}
    ~SoundFileSource() override { sf_close (file); }

    int getNumChannels() const override { return info.channels; }
    double getSampleRate() const override { return (double) info.samplerate; }
    juce::int64 getLengthInSamples() const override { return (juce::int64) info.frames; }

    bool read (juce::AudioBuffer<float>& destination, juce::int64 start, int numSamples) override
    {
        // Clearing first means that any frames not read stay silent.
        destination.clear (0, numSamples);

        // Only the frames left in the file are read. With a length of 1000, a start of 900 and 256
        // samples wanted, 100 frames are read and 156 stay silent. A start at or past the end
        // reads nothing and succeeds.
        const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, getLengthInSamples() - start);
        if (available == 0)
            return true;

        if (start != position && sf_seek (file, (sf_count_t) start, SEEK_SET) < 0)
            return false;

        // The buffer holds frames times channels and is reused from call to call.
        interleaved.resize ((size_t) (available * info.channels));
        const auto framesRead = (juce::int64) sf_readf_float (file, interleaved.data(), (sf_count_t) available);
        position = start + framesRead;

        // A decoder may find a frame or two fewer than it announced; the rest
        // stays silent. Anything else that stops the read is a failure.
        if (framesRead < available && sf_error (file) != SF_ERR_NO_ERROR)
            return false;

        // jmin maps every destination channel beyond the file's last channel onto that last
        // channel. A mono file therefore fills both channels of a stereo buffer, while a stereo
        // file read into a mono buffer gives only its first channel.
        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            auto* samples = destination.getWritePointer (channel);
            const auto sourceChannel = juce::jmin (channel, info.channels - 1);
            for (juce::int64 i = 0; i < framesRead; ++i)
                samples[i] = interleaved[(size_t) (i * info.channels + sourceChannel)];
        }
        return true;
    }

private:
    SNDFILE* file;
    SF_INFO info;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};

// FLAC takes 16 bits, and otherwise 24. WAV takes 16 or 24, and any other value writes float
// samples.
int libraryFormat (OutputFormat format, int bitsPerSample)
{
    if (format == OutputFormat::flac)
        return SF_FORMAT_FLAC | (bitsPerSample == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);

    const auto encoding = bitsPerSample == 16 ? SF_FORMAT_PCM_16 : bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    return SF_FORMAT_WAV | encoding;
}

juce::uint32 readLittleEndian32 (const juce::uint8* bytes) { return juce::ByteOrder::littleEndianInt (bytes); }

// The lowest byte goes first, so 18 is written as 0x12 followed by three zero bytes.
void writeLittleEndian32 (juce::uint8* bytes, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (value >> (8 * i));
}

// libsndfile writes a float WAV's format chunk in its 16-byte form, without
// the size of an extension (cbSize) that every format but integer PCM
// carries, and sox warns about each such file. The chunks between the format
// chunk and the samples (the "fact" chunk and the optional "PEAK" chunk)
// leave room for it: the header becomes the 18-byte format chunk with a
// cbSize of 0, the "fact" chunk, and a "JUNK" chunk over the rest, which
// every reader skips. The samples do not move. An empty string or why not.
juce::String addFormatExtensionSize (const juce::File& file)
{
    // Every chunk touched here must lie within the first 512 bytes read.
    constexpr size_t headerBytes = 512;
    const auto path = file.getFullPathName().toRawUTF8();
    const auto descriptor = ::open (path, O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return std::strerror (errno);

    juce::uint8 header[headerBytes] {};
    // A failed or short read leaves length too small for the chunk checks, since a negative length
    // counts as 0, so the layout is reported as unknown and nothing is written.
    const auto length = ::pread (descriptor, header, headerBytes, 0);
    juce::String error;

    // RIFF, WAVE, "fmt " of 16 bytes for IEEE float, "fact" of 4 bytes, then
    // more chunks up to "data".
    auto isChunk = [&] (size_t at, const char* id) { return at + 8 <= (size_t) juce::jmax ((ssize_t) 0, length) && std::memcmp (header + at, id, 4) == 0; };
    // The format chunk follows the 12-byte RIFF header, so the old fact chunk sits at 12 + 8 + 16
    // = 36.
    constexpr size_t formatAt = 12, factAt = formatAt + 8 + 16;
    size_t dataAt = factAt;
    // Chunks are walked from fact onwards, each size padded to an even count by (n + 1) & ~1,
    // until "data" is found or the bytes read run out. A fact chunk of 4 bytes at 36 puts the next
    // chunk at 48.
    while (dataAt + 8 <= (size_t) juce::jmax ((ssize_t) 0, length) && ! isChunk (dataAt, "data"))
        dataAt += 8 + ((readLittleEndian32 (header + dataAt + 4) + 1) & ~1u);

    // The longer format chunk moves fact to 38, and JUNK starts at 38 + 12 = 50.
    constexpr size_t newFactAt = formatAt + 8 + 18, junkAt = newFactAt + 12;
    // Format code 3 is IEEE float. The check that data starts at or after 58 leaves room for the
    // JUNK chunk's own 8-byte header. With the fact chunk alone, data would sit at 48 and fail
    // this check, which is why open() asks for the PEAK chunk.
    const auto layoutIsKnown = isChunk (0, "RIFF") && std::memcmp (header + 8, "WAVE", 4) == 0 && isChunk (formatAt, "fmt ")
                               && readLittleEndian32 (header + formatAt + 4) == 16 && juce::ByteOrder::littleEndianShort (header + formatAt + 8) == 3
                               && isChunk (factAt, "fact") && readLittleEndian32 (header + factAt + 4) == 4 && isChunk (dataAt, "data")
                               && dataAt >= junkAt + 8;

    if (! layoutIsKnown)
    {
        error = "unexpected WAV header from libsndfile";
    }
    else
    {
        juce::uint8 fact[12];
        // Fact is copied aside first, because the format chunk's two new bytes overwrite its old
        // first bytes.
        std::memcpy (fact, header + factAt, sizeof (fact));
        writeLittleEndian32 (header + formatAt + 4, 18);
        // Bytes 36 and 37 become the cbSize of 0.
        header[formatAt + 8 + 16] = header[formatAt + 8 + 17] = 0;
        std::memcpy (header + newFactAt, fact, sizeof (fact));
        std::memcpy (header + junkAt, "JUNK", 4);
        // JUNK covers everything up to the data. With data at 120, JUNK declares 62 bytes of
        // zeros, from 58 to 120.
        writeLittleEndian32 (header + junkAt + 4, (juce::uint32) (dataAt - junkAt - 8));
        std::memset (header + junkAt + 8, 0, dataAt - junkAt - 8);

        // Only the bytes from the format chunk up to the data are written back. The file's total
        // length does not change, so the RIFF size stays right.
        if (::pwrite (descriptor, header + formatAt, dataAt - formatAt, (off_t) formatAt) != (ssize_t) (dataAt - formatAt))
            error = std::strerror (errno);
    }

    // A close failure is reported only if nothing failed before it.
    if (::close (descriptor) != 0 && error.isEmpty())
        error = std::strerror (errno);
    return error;
}
} // namespace

juce::File fileFromArgument (const juce::String& path)
{
    // Relative paths resolve against the working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Canonical paths are compared first. Device and inode then catch hard links. If either file
// cannot be stat'ed, for example an output not yet written, only the path comparison can match.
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

    // These checks come before libsndfile, so a message can name the cause instead of a generic
    // open failure.
    if (file.isDirectory())
        return Result::failure ("cannot read " + name + ": it is a folder, not an audio file");
    if (! file.existsAsFile())
        return Result::failure ("cannot read " + name + ": no such file");
    if (! file.hasReadAccess())
        return Result::failure ("cannot read " + name + ": permission denied");

    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle == nullptr)
        return Result::failure (name + " is not an audio file korvane-render can read (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3): "
                                + libraryError (nullptr));

    // The source owns the handle from here on, so the channel and rate failures below close the
    // file when it is destroyed.
    auto source = std::make_unique<SoundFileSource> (handle, info);

    if (info.channels < 1 || info.channels > 2)
        return Result::failure (name + " has " + juce::String (info.channels) + " channels; korvane-render takes mono or stereo files");

    // A rate outside 8000 to 384000 Hz is rejected.
    if (! (info.samplerate >= minSampleRate && info.samplerate <= maxSampleRate))
        return Result::failure (name + " has a sample rate of " + formatNumber (info.samplerate) + " Hz; korvane-render takes "
                                + formatNumber (minSampleRate) + " to " + formatNumber (maxSampleRate) + " Hz");

    return std::unique_ptr<RenderSource> (std::move (source));
}

// An empty result means the path can be written. A null input skips the same-file check.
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

// The extension is matched without regard to case, so "OUT.FLAC" gives FLAC. Any other ending
// gives nullopt.
std::optional<OutputFormat> outputFormatFor (const juce::String& path)
{
    if (path.endsWithIgnoreCase (".wav"))
        return OutputFormat::wav;
    if (path.endsWithIgnoreCase (".flac"))
        return OutputFormat::flac;
    return std::nullopt;
}

int defaultBitsFor (OutputFormat format) { return format == OutputFormat::flac ? 24 : 32; }

// Only 32-bit FLAC is rejected here. Other bit depths are not checked.
juce::String checkBitsFor (OutputFormat format, int bitsPerSample)
{
    if (format == OutputFormat::flac && bitsPerSample == 32)
        return "FLAC holds 16 or 24-bit samples; use --bits 16 or 24, or a .wav output for 32-bit float";
    return {};
}

juce::String describeOutputFormat (OutputFormat format, int bitsPerSample)
{
    // For example, 24-bit FLAC reads "24-bit FLAC", and 32 bits in WAV reads "32-bit float WAV".
    return (bitsPerSample == 32 ? juce::String ("32-bit float") : juce::String (bitsPerSample) + "-bit")
           + (format == OutputFormat::flac ? " FLAC" : " WAV");
}

//==============================================================================
AudioFileOutput::AudioFileOutput (const juce::File& target) : temporary (target) {}

// The file is closed before the temporary file's destructor deletes it.
AudioFileOutput::~AudioFileOutput() { close(); }

// Resetting to null makes repeated calls harmless, including the one from the destructor after
// commit.
void AudioFileOutput::close()
{
    if (file != nullptr)
        sf_close (file);
    file = nullptr;
}

// libsndfile is asked whether the combination can be written before anything is opened. The
// samples go to the temporary file, while messages name the target.
juce::String AudioFileOutput::open (double sampleRate, int channels, OutputFormat fileFormat, int bits)
{
    const auto target = quoted (temporary.getTargetFile().getFullPathName());

    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = channels;
    info.format = libraryFormat (fileFormat, bits);

    if (! sf_format_check (&info))
        return "cannot write a " + describeOutputFormat (fileFormat, bits) + " " + describeChannels (channels) + " file to " + target;

    file = sf_open (temporary.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (file == nullptr)
        return "cannot write " + target + ": " + libraryError (nullptr);

    // Integer samples beyond full scale are clipped rather than wrapped round.
    clips = bits != 32;
    format = fileFormat;
    bitsPerSample = bits;
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The "PEAK" chunk of a float WAV makes the room addFormatExtensionSize needs.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_TRUE);
    // write interleaves exactly this many channels from each block it is given.
    numChannels = channels;
    return {};
}

// Returns false before open and after commit. Each sample beyond full scale is counted per
// channel, so a stereo frame over on both sides counts twice. The result is whether every frame
// was written.
bool AudioFileOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (file == nullptr)
        return false;

    interleaved.resize ((size_t) (numSamples * numChannels));
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = samples[i];
            interleaved[(size_t) (i * numChannels + channel)] = sample;

            if (clips && std::abs (sample) > 1.0f)
            {
                ++clippedSamples;
                peakMagnitude = std::max (peakMagnitude, std::abs (sample));
            }
        }
    }

    return sf_writef_float (file, interleaved.data(), numSamples) == numSamples;
}

// The order matters. Closing writes the final header, so the float WAV patch can only follow it.
// The target is replaced only at the last step, so any earlier failure leaves it as it was.
juce::String AudioFileOutput::commit()
{
    const auto target = quoted (temporary.getTargetFile().getFullPathName());
    if (file == nullptr)
        return "nothing was rendered for " + target;

    // Closing writes the header and flushes.
    sf_write_sync (file);
    const auto closeError = sf_close (file);
    file = nullptr;
    if (closeError != 0)
        return "cannot write " + target + ": " + juce::String::fromUTF8 (sf_error_number (closeError));

    if (format == OutputFormat::wav && bitsPerSample == 32)
        if (const auto error = addFormatExtensionSize (temporary.getFile()); error.isNotEmpty())
            return "cannot write " + target + ": " + error;

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the finished file into place at " + target;
    return {};
}

// Samples are counted only above a magnitude of 1, so the peak is above 1 and peakDb is positive.
// A peak of 1.5 gives 20 * log10 (1.5), about 3.52 dB, shown as "+3.5 dBFS". The advised reduction
// rounds up to 3.6 dB.
juce::String describeClipping (const AudioFileOutput& output, int bitsPerSample)
{
    const auto clipped = output.getNumClippedSamples();
    if (clipped == 0)
        return {};

    const auto peakDb = 20.0 * std::log10 ((double) output.getPeakMagnitude());
    return juce::String (clipped) + (clipped == 1 ? " sample" : " samples") + " went beyond full scale (peak "
           + formatNumber (output.getPeakMagnitude()) + ", +" + juce::String (peakDb, 1) + " dBFS) and "
           + (clipped == 1 ? "was" : "were") + " clipped in the " + juce::String (bitsPerSample)
           + "-bit output; to keep them, render with --bits 32 (float WAV) or lower outputGainDb by at least "
           + juce::String (std::ceil (peakDb * 10.0) / 10.0, 1) + " dB";
}
} // namespace RenderTool
