// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the built korvane-render program on small generated files and checks
// what it writes, what it says and what it leaves behind.

#include "ChildProcess.h"
#include "DelayTimeModeName.h"
#include "DemoSignal.h"

#include "Core/PluginProcessor.h"
#include "Engine/DcBlocker.h"
#include "Presets/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>

#include <sndfile.h>

namespace
{
// All written inputs use this rate, so 250 ms is 12000 samples and 100 ms is 4800.
constexpr double rate = 48000.0;
// Short names for the three change styles, used as test parameters and in plainEcho.
constexpr auto repitch = DelayTimeMode::repitch, fade = DelayTimeMode::fade, jump = DelayTimeMode::jump;

// What read() returns; zero rate and bits with an empty buffer mean the file could not be read.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

class RenderEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh root holding work, the child's working folder where inputs and
        // outputs live, and logs for the child's captured output; TearDown removes all of it.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-render-e2e-" + juce::Uuid().toString());
        work = root.getChildFile ("work");
        logs = root.getChildFile ("logs");
        ASSERT_TRUE (work.createDirectory());
        ASSERT_TRUE (logs.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    static juce::AudioBuffer<float> silence (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        return buffer;
    }

    // Writes a WAV, or an AIFF if asked, into work; 32 bits by default, which the WAV writer
    // stores as float.
    void write (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = rate, int bits = 32, bool aiff = false)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (work.getChildFile (name));
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormat> format;
        if (aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream only once it exists, so the unique_ptr lets go only after the
        // writer check; on an early return it still deletes the stream.
        stream.release();
        // The writer flushes and closes the file when it goes out of scope at the end of this
        // method.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    Audio read (const juce::String& name) const
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The formats are chosen from the file's content and extension; a null reader leaves the
        // default Audio.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (work.getChildFile (name)));
        Audio audio;
        if (reader == nullptr)
            return audio;
        audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads every sample from the start into both channel slots of the buffer.
        reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = (int) reader->bitsPerSample;
        audio.isFloat = reader->usesFloatingPointData;
        return audio;
    }

    // Runs the built program with work as its folder, so the relative paths in args resolve there;
    // Output::terminal is used only where a test needs the program to see a terminal.
    ChildProcess::Result render (const std::vector<juce::String>& args, ChildProcess::Output output = ChildProcess::Output::files)
    {
        ChildProcess child (KORVANE_RENDER_PATH, args, work, logs, output);
        return child.wait();
    }

    // File names directly inside work, sorted with case, so comparisons with literal arrays do not
    // depend on directory order.
    juce::StringArray workFiles() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (work, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    // A wet-only echo of one delay with nothing else in the wet signal: no
    // feedback, no reverb, no tone section and the default taps off.
    static std::vector<juce::String> plainEcho (double delayMs, DelayTimeMode style)
    {
        // The mode is passed by name, as users type it; the loop then switches off all eight taps,
        // so only the main delay is heard.
        std::vector<juce::String> args { "--set", "syncEnabled=off", "--set", "delayTimeMs=" + juce::String (delayMs),
                                         "--set", "delayTimeMode=" + juce::String (delayTimeModeName (style)),
                                         "--set", "feedback=0", "--set", "dryWet=1", "--set", "reverbOn=off", "--set", "toneOn=off" };
        for (int tap = 1; tap <= 8; ++tap)
            args.insert (args.end(), { "--tap", juce::String (tap) + "=off,0,0,0" });
        return args;
    }

    // Takes the first list by value, appends the second and returns the result, leaving the
    // callers' lists untouched.
    static std::vector<juce::String> concat (std::vector<juce::String> a, const std::vector<juce::String>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    juce::File root, work, logs;
};

// Index of the largest absolute sample in [from, to); a negative to means the end. The strict
// comparison keeps the earliest of equal peaks.
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int from = 0, int to = -1)
{
    to = to < 0 ? buffer.getNumSamples() : to;
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}
} // namespace

//==============================================================================
class EchoInEveryLayout : public RenderEndToEnd, public testing::WithParamInterface<int>
{
};

TEST_P (EchoInEveryLayout, ImpulseEchoesAtTheDelay)
{
    const auto numChannels = GetParam();
    auto input = silence (numChannels, 16000);
    // The impulse is placed on channel 0; in stereo, channel 1 gets a different time and level.
    input.setSample (0, 1000, 1.0f);
    if (numChannels == 2)
        input.setSample (1, 3000, 0.8f); // a different place, so swapped channels would show
    write ("in.wav", input);

    // 0.1 s of tail is 4800 samples at 48 kHz.
    const auto result = render (concat ({ "in.wav", "out.wav", "--tail", "0.1" }, plainEcho (250.0, jump)));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_TRUE (result.out.contains ("wrote " + work.getChildFile ("out.wav").getFullPathName())) << result.out;
    EXPECT_EQ (workFiles(), juce::StringArray ({ "in.wav", "out.wav" })); // no temporary file left

    const auto output = read ("out.wav");
    ASSERT_EQ (output.buffer.getNumChannels(), numChannels);
    EXPECT_EQ (output.buffer.getNumSamples(), 16000 + 4800); // input and tail
    EXPECT_EQ (output.sampleRate, rate);
    // With no --bits, a WAV output is 32-bit float.
    EXPECT_EQ (output.bitsPerSample, 32);
    EXPECT_TRUE (output.isFloat);

    // 250 ms at 48 kHz is 12000 samples.
    EXPECT_EQ (peakIndex (output.buffer, 0), 13000);
    // With jump, no feedback and a wet-only mix, the impulse comes back at full level; 1e-5 leaves
    // room for the output's DC blocker.
    EXPECT_NEAR (output.buffer.getSample (0, 13000), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.buffer.getSample (0, 1000), 0.0f, 1.0e-6f); // wet only
    if (numChannels == 2)
    {
        EXPECT_EQ (peakIndex (output.buffer, 1), 15000);
        EXPECT_NEAR (output.buffer.getSample (1, 15000), 0.8f, 1.0e-5f);
        EXPECT_NEAR (output.buffer.getSample (0, 15000), 0.0f, 1.0e-4f); // the DC blocker's tail of the left echo
    }
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, EchoInEveryLayout, testing::Values (1, 2),
                          [] (const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

TEST_F (RenderEndToEnd, ReadsAiffAtItsOwnRateAndReplacesAnExistingOutput)
{
    auto input = silence (1, 20000);
    input.setSample (0, 500, 0.5f);
    // A 24-bit AIFF at 44.1 kHz: the render should run and write at that rate, not at 48 kHz.
    write ("in.aiff", input, 44100.0, 24, true);
    // A plain text file already stands at the output path, and the render must replace it.
    ASSERT_TRUE (work.getChildFile ("out.wav").replaceWithText ("an old file"));

    const auto result = render (concat ({ "in.aiff", "out.wav", "--tail", "0" }, plainEcho (250.0, jump)));
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto output = read ("out.wav");
    EXPECT_EQ (output.sampleRate, 44100.0);
    ASSERT_EQ (output.buffer.getNumSamples(), 20000);
    // 250 ms at 44.1 kHz is 11025 samples.
    EXPECT_EQ (peakIndex (output.buffer, 0), 500 + 11025);
    EXPECT_NEAR (output.buffer.getSample (0, 500 + 11025), 0.5f, 1.0e-5f);
    // Only the input and the new output remain: no leftover temporary file.
    EXPECT_EQ (workFiles(), juce::StringArray ({ "in.aiff", "out.wav" }));
}

class IntegerOutput : public RenderEndToEnd, public testing::WithParamInterface<int>
{
};

TEST_P (IntegerOutput, WritesTheRequestedBitDepth)
{
    const auto bits = GetParam();
    // After the first 20 ms, in which the mix glides from its initial
    // dry/wet to wet only.
    constexpr int at = 2000;
    auto input = silence (2, 8000);
    input.setSample (0, at, 0.5f);
    input.setSample (1, at, -0.25f);
    write ("in.wav", input);

    const auto result = render (concat ({ "in.wav", "out.wav", "--tail", "0", "--bits", juce::String (bits) }, plainEcho (100.0, jump)));
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto output = read ("out.wav");
    EXPECT_EQ (output.bitsPerSample, bits);
    EXPECT_FALSE (output.isFloat);
    // One step of a signed integer sample: 1 / 2^(bits-1), so 2^-15 for 16 bits; each check allows
    // one quantisation step.
    const auto step = 1.0f / (float) (1 << (bits - 1));
    // 100 ms at 48 kHz puts the echo 4800 samples after the impulse.
    EXPECT_NEAR (output.buffer.getSample (0, at + 4800), 0.5f, step);
    EXPECT_NEAR (output.buffer.getSample (1, at + 4800), -0.25f, step);
    // Wet only: nothing of the dry impulse remains at its own position.
    EXPECT_NEAR (output.buffer.getSample (0, at), 0.0f, step);
}

INSTANTIATE_TEST_SUITE_P (SixteenAndTwentyFour, IntegerOutput, testing::Values (16, 24));

//==============================================================================
// A delay change from 250 ms to 100 ms at 0.3 s, in each change style. The
// left input is a slow ramp from rampStart on, which third-order Lagrange
// reads back exactly, so every wet sample tells the delay it was read at:
// delay(n) = n - rampStart - wet(n) / slope. The right input is one impulse,
// heard during the change once (Repitch, Jump) or from both positions (Fade).
class DelayChangeDuringTheRender : public RenderEndToEnd, public testing::WithParamInterface<DelayTimeMode>
{
protected:
    // Ramp slope per sample: by the last sample, (36000 - 2000) × 1e-5 = 0.34, well inside full
    // scale.
    static constexpr float slope = 1.0e-5f;
    static constexpr int boundary = 14848;    // 0.3 s is sample 14400, inside the block at 14336
    // 250 ms and 100 ms at 48 kHz, in samples.
    static constexpr int before = 12000, after = 4800;
    static constexpr int glide = 19200;      // 400 ms
    static constexpr int impulseAt = 16000;
    static constexpr int rampStart = 2000; // after the dry signal has left the mix

    // The output's DC blocker turns the ramp into a near-constant; undoing it
    // (x[n] = y[n] - R y[n-1] + x[n-1], in double) gives the echoed ramp back.
    // It starts once the dry signal has left the mix and before the first
    // echo of the ramp, where the wet signal and the blocker's state are 0.
    // The mix adds the dry ramp and takes it away again in single precision,
    // and undoing the blocker sums those roundings: far into the glide the
    // delay read back is good to about a sample (the glide's own precision is
    // tested on the engine).
    void undoDcBlocker (const juce::AudioBuffer<float>& output)
    {
        // Undoing starts at rampStart, where the output and the blocker's state are still 0, so
        // starting from zero state is exact.
        constexpr int wetOnlyFrom = rampStart;
        DcBlocker blocker;
        blocker.prepare (rate);
        // The pole R of a blocker prepared at the same rate as the output's.
        const auto pole = (double) blocker.getPole();
        unblocked.assign ((size_t) output.getNumSamples(), 0.0);
        double previousInput = 0.0, previousOutput = 0.0;
        for (int n = wetOnlyFrom; n < output.getNumSamples(); ++n)
        {
            const auto y = (double) output.getSample (0, n);
            // x[n] = y[n] - R y[n-1] + x[n-1]: previousInput still holds x[n-1] and previousOutput
            // y[n-1], so previousOutput is updated only after it has been used.
            previousInput = y - pole * previousOutput + previousInput;
            previousOutput = y;
            unblocked[(size_t) n] = previousInput;
        }
    }

    // The wet sample is the ramp read delay(n) samples back, (n - delay - rampStart) × slope;
    // solving for the delay gives this. The buffer argument is not used.
    float delayAt (const juce::AudioBuffer<float>&, int n) const { return (float) ((double) (n - rampStart) - unblocked[(size_t) n] / slope); }

    std::vector<double> unblocked;
};

TEST_P (DelayChangeDuringTheRender, TakesEffectAtTheFirstBlockBoundaryAfterItsTime)
{
    const auto style = GetParam();
    // 36000 samples is 0.75 s, long enough for the 400 ms glide that starts at 14848 to finish at
    // 34048.
    auto input = silence (2, 36000);
    for (int n = rampStart; n < input.getNumSamples(); ++n)
        input.setSample (0, n, (float) (n - rampStart) * slope);
    input.setSample (1, impulseAt, 1.0f);
    write ("in.wav", input);

    // The longer glide arrives with the new time, in the order given.
    const auto result = render (concat ({ "in.wav", "out.wav", "--tail", "0", "--at", "0.3", "delayGlideMs=400", "--at", "0.3",
                                          "delayTimeMs=100" },
                                        plainEcho (250.0, style)));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto output = read ("out.wav").buffer;
    ASSERT_EQ (output.getNumSamples(), 36000);
    undoDcBlocker (output);

    // Unchanged through the whole block that holds 0.3 s.
    EXPECT_NEAR (delayAt (output, boundary - 512), (float) before, 0.02f);
    EXPECT_NEAR (delayAt (output, boundary - 1), (float) before, 0.02f);

    const auto& right = output;
    if (style == jump)
    {
        // Jump switches at once: the new delay holds from the boundary through the rest of its
        // block.
        EXPECT_NEAR (delayAt (output, boundary), (float) after, 0.02f);
        EXPECT_NEAR (delayAt (output, boundary + 511), (float) after, 0.02f);
        // The impulse at 16000 comes after the boundary, so it is heard only at the new delay, at
        // full level.
        EXPECT_NEAR (right.getSample (1, impulseAt + after), 1.0f, 1.0e-5f);
        EXPECT_EQ (peakIndex (right, 1), impulseAt + after);
        return;
    }

    // Repitch and Fade both move the delay heard in a straight line over the glide.
    const auto stepPerSample = (float) (after - before) / (float) glide;
    // The glide is already one step along at the boundary sample itself.
    EXPECT_NEAR (delayAt (output, boundary), (float) before + stepPerSample, 0.02f);
    EXPECT_NEAR (delayAt (output, boundary + glide / 2 - 1), (float) before + stepPerSample * (float) glide / 2.0f, 1.0f);
    // A tolerance of one sample, since precision far into the glide is about a sample.
    EXPECT_NEAR (delayAt (output, boundary + glide - 1), (float) after, 1.0f);

    // Crossfade progress at sample n of the glide.
    const auto progress = [] (int n) { return (float) (n - boundary + 1) / (float) glide; };

    if (style == fade)
    {
        // Both read positions sound: the new one fading in, the old one out.
        EXPECT_NEAR (right.getSample (1, impulseAt + after), progress (impulseAt + after), 1.0e-4f);
        // At n = 28000 the progress is (28000 - 14848 + 1) / 19200 ≈ 0.685, so the old read
        // position is heard at about 0.315.
        EXPECT_NEAR (right.getSample (1, impulseAt + before), 1.0f - progress (impulseAt + before), 1.0e-4f);
    }
    else
    {
        // One gliding read: the impulse is met once, where n - delay(n) = impulseAt.
        const auto metAt = (impulseAt + before - stepPerSample * (float) (boundary - 1)) / (1.0f - stepPerSample);
        EXPECT_NEAR ((float) peakIndex (right, 1), metAt, 2.0f);
        // A single gliding read passes neither fixed position, so nothing is heard at either delay
        // of the impulse.
        EXPECT_LT (right.getMagnitude (1, impulseAt + after - 10, 20), 1.0e-4f);
        EXPECT_LT (right.getMagnitude (1, impulseAt + before - 10, 20), 1.0e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (AllStyles, DelayChangeDuringTheRender, testing::Values (repitch, fade, jump),
                          [] (const auto& info) { return std::string (delayTimeModeName (info.param)); });

//==============================================================================
TEST_F (RenderEndToEnd, DemoNeedsNoInputFile)
{
    // The output is the demo at 120 bpm plus 0.5 s of tail, which the check below counts as 24000
    // samples.
    const auto result = render ({ "--demo", "demo.wav", "--tail", "0.5" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto output = read ("demo.wav");
    ASSERT_EQ (output.buffer.getNumChannels(), 2);
    EXPECT_EQ (output.sampleRate, RenderTool::demoSampleRate);
    EXPECT_EQ (output.buffer.getNumSamples(), RenderTool::makeDemoSignal (RenderTool::demoSampleRate, 120.0).getNumSamples() + 24000);
    EXPECT_GT (output.buffer.getRMSLevel (0, 0, output.buffer.getNumSamples()), 0.01f);
    EXPECT_GT (output.buffer.getRMSLevel (1, 0, output.buffer.getNumSamples()), 0.01f);
}

TEST_F (RenderEndToEnd, ListsParametersAndShowsHelp)
{
    const auto list = render ({ "--list-params" });
    EXPECT_EQ (list.exitCode, 0);
    KorvaneAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            EXPECT_TRUE (list.out.contains ("\n" + ranged->getParameterID() + " ")) << ranged->getParameterID();

    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.contains ("korvane-render INPUT OUTPUT [options]"));
    EXPECT_TRUE (help.out.contains ("--tap N=on|off,TIME_MS,LEVEL,PAN"));
    EXPECT_TRUE (help.out.contains ("time 0 to 2000 ms, level 0 to 1, pan -1 (left) to 1 (right)"));
    // Neither listing nor help may create files in the working folder.
    EXPECT_EQ (workFiles(), juce::StringArray());
}

//==============================================================================
struct BadInvocation
{
    // Name used for the test instance and by PrintTo.
    const char* name;
    std::vector<juce::String> args;
    // A fragment the one-line error must contain.
    const char* message;
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo (const BadInvocation& invocation, std::ostream* out) { *out << invocation.name; }

class BadInvocations : public RenderEndToEnd, public testing::WithParamInterface<BadInvocation>
{
};

TEST_P (BadInvocations, FailWithOneLineAndLeaveNothingBehind)
{
    auto stereo = silence (2, 4800); // 0.1 s
    stereo.setSample (0, 10, 0.5f);
    write ("in.wav", stereo);
    // Fixtures for the failure rows: a 3-channel file, a 4000 Hz file, text under a .wav name, a
    // folder, a link to in.wav and an earlier output.
    write ("three.wav", silence (3, 100));
    write ("slow.wav", silence (1, 100), 4000.0);
    ASSERT_TRUE (work.getChildFile ("notaudio.wav").replaceWithText ("not a sound"));
    ASSERT_TRUE (work.getChildFile ("folder").createDirectory());
    ASSERT_TRUE (work.getChildFile ("in.wav").createSymbolicLink (work.getChildFile ("link.wav"), true));
    // Rows that fail after the options parse still name old.wav as their output, and its text must
    // survive.
    ASSERT_TRUE (work.getChildFile ("old.wav").replaceWithText ("an earlier render"));
    const auto filesBefore = workFiles();

    const auto result = render (GetParam().args);

    // Every rejected invocation exits 2 with one prefixed line on stderr, nothing on stdout and
    // the work folder unchanged.
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.err.startsWith ("korvane-render: ")) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().message)) << result.err;
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (workFiles(), filesBefore);
    EXPECT_EQ (work.getChildFile ("old.wav").loadFileAsString(), "an earlier render");
}

// in.wav is 4800 samples, 0.1 s, so with no tail a change at 5 s lies past the end.
INSTANTIATE_TEST_SUITE_P (
    Errors, BadInvocations,
    testing::Values (
        BadInvocation { "NoFiles", {}, "missing INPUT and OUTPUT" },
        BadInvocation { "MissingInput", { "nosuch.wav", "out.wav" }, "cannot read 'nosuch.wav': no such file" },
        BadInvocation { "FolderAsInput", { "folder", "out.wav" }, "cannot read 'folder': it is a folder, not an audio file" },
        BadInvocation { "NotAudio", { "notaudio.wav", "out.wav" }, "'notaudio.wav' is not an audio file korvane-render can read" },
        BadInvocation { "ThreeChannels", { "three.wav", "out.wav" }, "'three.wav' has 3 channels; korvane-render takes mono or stereo files" },
        BadInvocation { "UnusableRate", { "slow.wav", "out.wav" }, "'slow.wav' has a sample rate of 4000 Hz; korvane-render takes 8000 to 384000 Hz" },
        BadInvocation { "OutputIsInput", { "in.wav", "in.wav" }, "output 'in.wav' is the input file" },
        BadInvocation { "OutputIsInputByAnotherPath", { "in.wav", "folder/../in.wav" }, "output 'folder/../in.wav' is the input file" },
        BadInvocation { "OutputIsInputThroughALink", { "in.wav", "link.wav" }, "output 'link.wav' is the input file" },
        BadInvocation { "OutputFolderMissing", { "in.wav", "nofolder/out.wav" }, "cannot write 'nofolder/out.wav': the folder" },
        BadInvocation { "OutputNotWavOrFlac", { "in.wav", "out.aiff" }, "output 'out.aiff' must end in .wav or .flac" },
        BadInvocation { "FloatFlac", { "in.wav", "out.flac", "--bits", "32" }, "--bits 32: FLAC holds 16 or 24-bit samples" },
        BadInvocation { "ValueOutOfRange", { "in.wav", "old.wav", "--set", "delayTimeMs=5000" },
                        "--set delayTimeMs=5000: 5000 is out of range; delayTimeMs takes 1 to 2000 ms" },
        BadInvocation { "UnknownParameter", { "in.wav", "out.wav", "--set", "delaytime=250" },
                        "unknown parameter 'delaytime'; did you mean 'delayTimeMs'?" },
        BadInvocation { "UnknownChoice", { "in.wav", "out.wav", "--set", "noteDivision=1/7" },
                        "use one of 1/16T, 1/16, 1/16D, 1/8T, 1/8, 1/8D, 1/4, 1/2, 1/1 or an index 0 to 8" },
        BadInvocation { "BadSwitch", { "in.wav", "out.wav", "--at", "0", "freeze=maybe" }, "freeze takes on/off, true/false or 1/0" },
        BadInvocation { "BadTapNumber", { "in.wav", "out.wav", "--tap", "9=on,100,0.5,0" }, "tap number 9 is out of range; taps are 1 to 8" },
        BadInvocation { "BadTapField", { "in.wav", "out.wav", "--tap", "3=on,550,2,0" }, "level 2 is out of range; a tap level is 0 to 1" },
        BadInvocation { "UnknownOption", { "in.wav", "out.wav", "--bmp", "120" }, "unknown option '--bmp'; did you mean '--bpm'?" },
        BadInvocation { "MissingOptionArgument", { "in.wav", "out.wav", "--bpm" }, "--bpm needs a tempo in beats per minute" },
        BadInvocation { "ChangeAfterTheEnd", { "in.wav", "old.wav", "--tail", "0", "--at", "5", "freeze=on" },
                        "--at 5 freeze=on: the render (input and tail) ends at 0.1 s" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (RenderEndToEnd, AnInterruptedRenderLeavesNothingBehind)
{
    // 0.1 s of stereo silence.
    write ("in.wav", silence (2, 4800));

    // Ten minutes of tail keep it busy long enough to be interrupted.
    ChildProcess child (KORVANE_RENDER_PATH, { "in.wav", "out.wav", "--tail", "600", "--bits", "16" }, work, logs);
    // The child runs while the test watches for its temporary output.
    ASSERT_TRUE (child.started());

    // The signal handler is in place before the temporary file appears.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (workFiles().size() < 2 && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (workFiles().size(), 2) << "no temporary file appeared";
    // Sorted, in.wav comes first, so entry 1 is the temporary file, whose name starts with "out".
    EXPECT_TRUE (workFiles()[1].startsWith ("out")) << workFiles()[1];
    child.signal (SIGINT);

    const auto result = child.wait();
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ (result.exitCode, 130);
    EXPECT_TRUE (result.err.contains ("interrupted; 'out.wav' was not written")) << result.err;
    // The temporary file is removed and no out.wav is left.
    EXPECT_EQ (workFiles(), juce::StringArray ({ "in.wav" }));
}

TEST_F (RenderEndToEnd, ShowsProgressOnlyOnATerminalForLongerRenders)
{
    // The demo is 4.25 s: with 2 s of tail it is long enough for a bar.
    const auto onTerminal = render ({ "--demo", "long.wav", "--tail", "2" }, ChildProcess::Output::terminal);
    // 4.25 s of demo plus 2 s of tail is 6.25 s.
    EXPECT_EQ (onTerminal.exitCode, 0) << onTerminal.out;
    EXPECT_TRUE (onTerminal.out.contains ("\rrendering [")) << onTerminal.out;
    EXPECT_TRUE (onTerminal.out.contains ("] 100%")) << onTerminal.out;

    // With no tail, the 4.25 s demo alone is short enough that no bar is shown.
    const auto shortOnTerminal = render ({ "--demo", "short.wav", "--tail", "0" }, ChildProcess::Output::terminal);
    EXPECT_EQ (shortOnTerminal.exitCode, 0) << shortOnTerminal.out;
    EXPECT_FALSE (shortOnTerminal.out.contains ("rendering [")) << shortOnTerminal.out;

    // With output captured to files the program sees no terminal, and must print nothing on
    // stderr.
    const auto toFile = render ({ "--demo", "piped.wav", "--tail", "2" });
    EXPECT_EQ (toFile.exitCode, 0);
    EXPECT_EQ (toFile.err, "");
}

//==============================================================================
namespace
{
// Finds a value by id with a linear search; a missing id records a non-fatal failure and gives 0.
float presetValue (const PresetValues& preset, const juce::String& id)
{
    for (const auto& [valueId, value] : preset.values)
        if (valueId == id)
            return value;
    ADD_FAILURE() << "no " << id << " in " << preset.name;
    return 0.0f;
}
} // namespace

TEST_F (RenderEndToEnd, PresetsLoadListAndSaveFromTheCommandLine)
{
    // The folder does not exist yet; saving must create it.
    const auto folder = root.getChildFile ("presets");
    const auto folderArgs = std::vector<juce::String> { "--preset-folder", folder.getFullPathName() };
    write ("in.wav", silence (2, 4800));

    const auto listed = render (concat ({ "--list-presets" }, folderArgs));
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    // With no user presets, the listing holds 65 lines, in the form "factory  Default".
    EXPECT_EQ (juce::StringArray::fromLines (listed.out.trimEnd()).size(), 65);
    EXPECT_TRUE (listed.out.contains ("factory  Default\n"));

    // A misspelt name is refused with a suggestion, and no output is written.
    const auto unknown = render (concat ({ "in.wav", "out.wav", "--preset", "Defualt" }, folderArgs));
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.err.contains ("unknown preset 'Defualt'; did you mean 'Default'?")) << unknown.err;
    EXPECT_FALSE (work.getChildFile ("out.wav").exists());

    // A factory preset, --set on top, automation during the render: the saved
    // preset holds what the render started with.
    const auto& factory = PresetManager::getFactoryPresets()[1];
    // The saved preset must hold the factory values with --set applied, but not the --at 0.05
    // change made during the render.
    const auto saved = render (concat ({ "in.wav", "out.wav", "--tail", "0.1", "--preset", factory.name, "--set", "feedback=0.9",
                                         "--at", "0.05", "feedback=0.2", "--save-preset", "My Dub" },
                                       folderArgs));
    ASSERT_EQ (saved.exitCode, 0) << saved.err;
    EXPECT_TRUE (saved.out.contains ("saved preset 'My Dub'"));
    EXPECT_TRUE (work.getChildFile ("out.wav").existsAsFile());

    // Saving under a name already taken gives the next free name with a number.
    const auto again = render (concat ({ "in.wav", "out2.wav", "--tail", "0", "--save-preset", "My Dub" }, folderArgs));
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_TRUE (again.out.contains ("saved preset 'My Dub (2)'")) << again.out;

    KorvaneAudioProcessor processor;
    // Reads the same folder the child wrote, through the plug-in's own manager.
    PresetManager presets (processor, folder);
    const auto* mine = presets.findPreset ("My Dub");
    ASSERT_NE (mine, nullptr);
    EXPECT_NEAR (presetValue (*mine, "feedback"), 0.9f, 1.0e-4f);
    // Values not set on the command line keep the factory preset's.
    EXPECT_NEAR (presetValue (*mine, "delayTimeMs"), presetValue (factory, "delayTimeMs"), 1.0e-3f);
    EXPECT_NEAR (presetValue (*mine, "tap1TimeMs"), presetValue (factory, "tap1TimeMs"), 1.0e-3f);

    const auto fromUser = render (concat ({ "in.wav", "out3.wav", "--tail", "0", "--preset", "My Dub" }, folderArgs));
    EXPECT_EQ (fromUser.exitCode, 0) << fromUser.err;
}

//==============================================================================
namespace
{
// Sets an environment variable for one scope; child processes inherit it.
struct ScopedEnvironment
{
    // getenv's pointer may not outlive the setenv call, so the old value is copied into a String
    // first; the third argument to setenv makes it overwrite.
    ScopedEnvironment (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);
        ::setenv (name, value.toRawUTF8(), 1);
    }

    // Restores the previous value or, if there was none, removes the variable.
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<juce::String> previous;
};
} // namespace

TEST_F (RenderEndToEnd, ListingPresetsSortsThemAndCreatesNothing)
{
    const auto folder = root.getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Files get random names so listing order can only come from the preset names held inside.
    for (const auto* name : { "User 377", "user 43", "User 2", "Alpha" })
        ASSERT_TRUE (folder.getChildFile (juce::Uuid().toString() + ".xml").replaceWithText ("<KorvanePreset name=\"" + juce::String (name) + "\"/>"));

    // HOME points to a folder that does not exist; creating the default preset folder would make
    // it appear.
    const ScopedEnvironment home ("HOME", root.getChildFile ("home").getFullPathName());
    const auto listed = render ({ "--list-presets", "--preset-folder", folder.getFullPathName() });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    // Everything from the first user line on.
    const auto userLines = juce::StringArray::fromLines (listed.out.fromFirstOccurrenceOf ("user ", true, false).trimEnd());
    // Sorted ignoring case and by the value of numbers: 2 before 43 before 377, with "user 43"
    // among the rest.
    EXPECT_EQ (userLines, juce::StringArray ({ "user     Alpha", "user     User 2", "user     user 43", "user     User 377" }));

    const auto mistyped = root.getChildFile ("presest");
    // Listing a missing folder still succeeds and must not create it.
    const auto missing = render ({ "--list-presets", "--preset-folder", mistyped.getFullPathName() });
    EXPECT_EQ (missing.exitCode, 0) << missing.err;
    EXPECT_FALSE (mistyped.exists());
    EXPECT_FALSE (root.getChildFile ("home").exists()) << "nor the default folder";
}

//==============================================================================
namespace
{
struct PresetInvocation
{
    const char* name;
    std::vector<juce::String> args; // the preset folder is added to every row
    // Expected exit code.
    int exitCode;
    std::vector<const char*> outLines; // lines the output holds
    const char* errFragment;           // empty: nothing on stderr
    // Whether out.wav must exist in work afterwards.
    bool writesOutput;
};

void PrintTo (const PresetInvocation& invocation, std::ostream* out) { *out << invocation.name; }

class PresetOptions : public RenderEndToEnd, public testing::WithParamInterface<PresetInvocation>
{
protected:
    // Lives beside work, not inside it.
    juce::File presetFolder() const { return root.getChildFile ("presets"); }

    // Writes a preset XML with a name attribute and the given PARAM entries, making the folder if
    // it is missing.
    void writePreset (const juce::String& fileName, const juce::String& name, const juce::String& entries)
    {
        ASSERT_TRUE (presetFolder().createDirectory().wasOk());
        ASSERT_TRUE (presetFolder().getChildFile (fileName).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvanePreset name=\""
                                                                             + name + "\">" + entries + "</KorvanePreset>\n"));
    }
};

// A user preset that makes a plain 100 ms echo, wet only.
juce::String plainEchoEntries()
{
    // Raw values: delayTimeMode 2 is the third choice, Jump, so the echo lands at a fixed 100 ms.
    juce::String entries;
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "syncEnabled", 0.0f }, { "delayTimeMs", 100.0f }, { "delayTimeMode", 2.0f }, { "feedback", 0.0f }, { "dryWet", 1.0f },
             { "reverbOn", 0.0f }, { "toneOn", 0.0f } })
        entries << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    // All eight taps off, so only the main delay is heard.
    for (int tap = 1; tap <= 8; ++tap)
        entries << "<PARAM id=\"tap" << tap << "Enabled\" value=\"0\"/>";
    return entries;
}
} // namespace

TEST_P (PresetOptions, BehaveAsDocumented)
{
    const auto& row = GetParam();
    auto input = silence (1, 9600);
    input.setSample (0, 1200, 0.5f);
    write ("in.wav", input);
    writePreset ("mine.xml", "Mine", plainEchoEntries());
    // A preset whose dryWet value is NaN, which loading must refuse.
    writePreset ("broken.xml", "Broken", "<PARAM id=\"feedback\" value=\"0.2\"/><PARAM id=\"dryWet\" value=\"NaN\"/>");
    // A file named blocker; FailedSaveExitsOne's folder "../blocker/presets", from work, runs
    // through it and cannot be created.
    ASSERT_TRUE (root.getChildFile ("blocker").replaceWithText ("a file where a folder should be"));

    // Deleted presets go to a trash inside the test's folder; the child inherits it.
    const auto trash = root.getChildFile ("share/Trash");
    // The trash location follows XDG_DATA_HOME, so deletes land in root/share/Trash.
    const ScopedEnvironment dataHome ("XDG_DATA_HOME", root.getChildFile ("share").getFullPathName());

    auto args = row.args;
    // Every row gets the test's preset folder unless it starts with its own.
    if (! row.args.empty() && row.args.front() != "--preset-folder")
        args.insert (args.end(), { "--preset-folder", presetFolder().getFullPathName() });
    const auto result = render (args);

    EXPECT_EQ (result.exitCode, row.exitCode) << result.err;
    const auto outLines = juce::StringArray::fromLines (result.out);
    for (const auto* line : row.outLines)
        EXPECT_TRUE (outLines.contains (line)) << line << " not in:\n" << result.out;
    if (juce::String (row.errFragment).isEmpty())
        EXPECT_EQ (result.err, "");
    else
        EXPECT_TRUE (result.err.contains (row.errFragment)) << result.err;
    EXPECT_EQ (work.getChildFile ("out.wav").existsAsFile(), row.writesOutput);

    const auto mineWas = juce::String (row.name);
    if (mineWas == "RenameAUserPreset")
    {
        EXPECT_FALSE (presetFolder().getChildFile ("mine.xml").exists());
        // The new file is named after the trimmed new name, and its name attribute is "Yours".
        EXPECT_EQ (UserPresetFolder::readPresetFile (presetFolder().getChildFile ("Yours.xml"))->name, "Yours");
    }
    else if (mineWas == "DeleteAUserPreset")
    {
        EXPECT_FALSE (presetFolder().getChildFile ("mine.xml").exists());
        EXPECT_TRUE (trash.getChildFile ("files/mine.xml").existsAsFile());
        // A trash in the freedesktop layout: the file under files/ and a .trashinfo under info/
        // starting with its header and an absolute path.
        EXPECT_TRUE (trash.getChildFile ("info/mine.xml.trashinfo").loadFileAsString().startsWith ("[Trash Info]\nPath=/"));
    }
    else
    {
        EXPECT_TRUE (presetFolder().getChildFile ("mine.xml").existsAsFile()) << "only a rename or a delete touches a preset";
    }

    if (row.writesOutput && juce::String (row.name) == "UserPresetApplied")
    {
        // Mine is a plain 100 ms echo: 4800 samples after the impulse.
        const auto output = read ("out.wav");
        // 100 ms at 48 kHz is 4800 samples.
        EXPECT_EQ (peakIndex (output.buffer, 0), 1200 + 4800);
        EXPECT_NEAR (output.buffer.getSample (0, 1200 + 4800), 0.5f, 1.0e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Presets, PresetOptions,
    testing::Values (
        PresetInvocation { "ListsUserPresetsAfterTheFactoryOnes", { "--list-presets" }, 0, { "factory  Default", "user     Mine", "user     Broken" }, "", false },
        PresetInvocation { "RenameAUserPreset", { "--rename-preset", "Mine", " Yours " }, 0, { "korvane-render: renamed preset 'Mine' to 'Yours'" }, "", false },
        PresetInvocation { "RenameToATakenName", { "--rename-preset", "Mine", "Broken" }, 2, {},
                           "preset 'Mine' was not renamed: A template named \"Broken\" exists already.", false },
        PresetInvocation { "RenameToAFactoryName", { "--rename-preset", "Mine", "Default" }, 2, {}, "\"Default\" is the name of a factory template", false },
        PresetInvocation { "RenameToTheSameName", { "--rename-preset", "Mine", "Mine" }, 2, {}, "has that name already", false },
        PresetInvocation { "RenameToAnEmptyName", { "--rename-preset", "Mine", " " }, 2, {}, "needs a name", false },
        PresetInvocation { "RenameAFactoryPreset", { "--rename-preset", "Default", "Mine Now" }, 2, {},
                           "'Default' is a factory preset; only your user presets can be renamed or deleted", false },
        PresetInvocation { "RenameAnUnknownPreset", { "--rename-preset", "Mien", "X" }, 2, {}, "no user preset is named 'Mien'; did you mean 'Mine'?", false },
        PresetInvocation { "RenameNeedsTwoNames", { "--rename-preset", "Mine" }, 2, {}, "--rename-preset needs OLD and NEW", false },
        PresetInvocation { "DeleteAUserPreset", { "--delete-preset", "Mine" }, 0, { "korvane-render: moved preset 'Mine' to the trash" }, "", false },
        PresetInvocation { "DeleteAFactoryPreset", { "--delete-preset", "Default" }, 2, {}, "'Default' is a factory preset", false },
        PresetInvocation { "DeleteAnUnknownPreset", { "--delete-preset", "Nobody" }, 2, {}, "no user preset is named 'Nobody'", false },
        PresetInvocation { "UserPresetApplied", { "in.wav", "out.wav", "--tail", "0", "--preset", "Mine" }, 0, {}, "", true },
        PresetInvocation { "UnknownPreset", { "in.wav", "out.wav", "--preset", "Mien" }, 2, {}, "unknown preset 'Mien'; did you mean 'Mine'?", false },
        PresetInvocation { "PresetWithAValueThatIsNotANumber", { "in.wav", "out.wav", "--preset", "Broken" }, 2, {},
                           "preset 'Broken' holds values that are not finite numbers for dryWet", false },
        PresetInvocation { "EmptySaveName", { "in.wav", "out.wav", "--save-preset", "" }, 2, {}, "--save-preset: expected a name", false },
        PresetInvocation { "BlankSaveName", { "in.wav", "out.wav", "--save-preset", " \t " }, 2, {}, "--save-preset: expected a name", false },
        PresetInvocation { "SaveTakesTheNextFreeName", { "in.wav", "out.wav", "--tail", "0", "--save-preset", "Mine" }, 0,
                           { "korvane-render: saved preset 'Mine (2)'" }, "", true },
        PresetInvocation { "FailedSaveExitsOne",
                           { "--preset-folder", "../blocker/presets", "in.wav", "out.wav", "--tail", "0", "--save-preset", "Lost" }, 1, {},
                           "wrote 'out.wav', but the preset was not saved", true }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Reuses PresetOptions's folder and writePreset.
class TapsOutOfRange : public PresetOptions
{
protected:
    // Mine's plain echo with tap 1 sounding as given.
    void writeTapPreset (const juce::String& name, const juce::String& timeMs, const juce::String& level, const juce::String& pan)
    {
        // plainEchoEntries already sets tap1Enabled to 0; the later entry set to 1 must win for
        // the tap to sound.
        writePreset (name + ".xml", name,
                     plainEchoEntries() + "<PARAM id=\"tap1Enabled\" value=\"1\"/><PARAM id=\"tap1TimeMs\" value=\"" + timeMs
                         + "\"/><PARAM id=\"tap1Level\" value=\"" + level + "\"/><PARAM id=\"tap1Pan\" value=\"" + pan + "\"/>");
    }
};
} // namespace

// A preset's tap beyond its ranges sounds as the nearest tap within them: no
// louder than level 1, no further than full right, no later than 2000 ms.
TEST_F (TapsOutOfRange, InAUserPresetSoundAsTheNearestValuesInRange)
{
    auto input = silence (2, 9600);
    input.setSample (0, 1200, 0.5f);
    input.setSample (1, 1200, 0.5f);
    write ("in.wav", input);

    struct Case
    {
        const char* name;
        const char* timeMs;
        const char* level;
        const char* pan;
    };
    // Each value beyond its range is paired with the range limit it should sound as: Beyond with
    // Limits, Below with LowerLimits.
    const Case beyond { "Beyond", "99999", "12", "7" };
    const Case limits { "Limits", "2000", "1", "1" };
    const Case below { "Below", "-50", "-3", "-7" };
    const Case lowerLimits { "LowerLimits", "0", "0", "-1" };

    std::map<juce::String, juce::AudioBuffer<float>> outputs;
    for (const auto& c : { beyond, limits, below, lowerLimits })
    {
        writeTapPreset (c.name, c.timeMs, c.level, c.pan);
        const auto output = juce::String (c.name) + ".wav";
        // 2.5 s of tail makes room for a tap at 2000 ms: 9600 + 120000 samples.
        const auto result = render ({ "in.wav", output, "--tail", "2.5", "--preset", c.name, "--preset-folder", presetFolder().getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
        outputs[c.name] = read (output).buffer;
    }

    // Exact sample equality: a held value must give bit-identical audio to the limit itself.
    const auto sameSamples = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! juce::exactlyEqual (a.getSample (channel, i), b.getSample (channel, i)))
                    return false;
        return true;
    };
    EXPECT_TRUE (sameSamples (outputs["Beyond"], outputs["Limits"]));
    EXPECT_TRUE (sameSamples (outputs["Below"], outputs["LowerLimits"]));

    // The tap at 2000 ms, full right, at level 1: the impulse again (within
    // the interpolation's sample or two), on the right only.
    const auto& heard = outputs["Limits"];
    // 2000 ms at 48 kHz is 96000 samples.
    const auto tapIndex = 1200 + 96000;
    ASSERT_GT (heard.getNumSamples(), tapIndex + 2);
    // The search starts 100 samples past the 100 ms echo at 6000, so the main delay's echo is
    // skipped.
    const auto peak = peakIndex (heard, 1, 1200 + 4800 + 100);
    EXPECT_NEAR (peak, tapIndex, 2);
    EXPECT_GT (std::abs (heard.getSample (1, peak)), 0.25f);
    // Full right pan leaves the left channel silent around the tap.
    EXPECT_LT (heard.getMagnitude (0, tapIndex - 50, 100), 1.0e-4f);
}

//==============================================================================
namespace
{
// A file read through libsndfile: what the renderer writes and other
// programs read, whatever the container.
struct SoundFile
{
    SF_INFO info {};
    juce::AudioBuffer<float> buffer;
};

// sf_open fills info with frames and channels; the samples are read interleaved and split per
// channel, and the buffer takes the count actually read. Returns nullopt when the file cannot be
// opened.
std::optional<SoundFile> readSoundFile (const juce::File& file)
{
    SoundFile sound;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &sound.info);
    if (handle == nullptr)
        return std::nullopt;
    std::vector<float> interleaved ((size_t) (sound.info.frames * sound.info.channels));
    const auto frames = sf_readf_float (handle, interleaved.data(), sound.info.frames);
    sf_close (handle);
    sound.buffer.setSize (sound.info.channels, (int) frames);
    for (int channel = 0; channel < sound.info.channels; ++channel)
        for (int i = 0; i < (int) frames; ++i)
            sound.buffer.setSample (channel, i, interleaved[(size_t) (i * sound.info.channels + channel)]);
    return sound;
}

// Interleaves the buffer and writes it in the given libsndfile format code; succeeds only if every
// frame was written and the file closed cleanly.
bool writeSoundFile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = audio.getNumChannels();
    info.format = format;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return false;
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * audio.getNumChannels()));
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[(size_t) (i * audio.getNumChannels() + channel)] = audio.getSample (channel, i);
    const auto written = sf_writef_float (handle, interleaved.data(), audio.getNumSamples());
    return sf_close (handle) == 0 && written == audio.getNumSamples();
}

// sox is looked for at this path alone; without it the sox checks are skipped.
const juce::File soxProgram ("/usr/bin/sox");

struct OutputFormatCase
{
    // Test instance name used by PrintTo and the suite.
    const char* name;
    const char* output;
    std::vector<juce::String> bitsArgs;
    const char* described;      // as the renderer reports it
    const char* soxEncoding;    // "Sample Encoding" as sox --i reports it
    // Bit depth expected in the file, which also sets the tolerance.
    int bits;
};

void PrintTo (const OutputFormatCase& c, std::ostream* out) { *out << c.name; }

class OutputFormats : public RenderEndToEnd, public testing::WithParamInterface<OutputFormatCase>
{
};
} // namespace

// Each output is read by sox without a warning and holds the echo; WAV files
// also by the framework's reader, FLAC files by libsndfile.
TEST_P (OutputFormats, AreReadBySoxWithoutWarningsAndHoldTheEcho)
{
    const auto& c = GetParam();
    auto input = silence (2, 9600);
    input.setSample (0, 2000, 0.5f);
    input.setSample (1, 2000, -0.25f);
    write ("in.wav", input);

    // bitsArgs may be empty, leaving the default depth for the extension.
    const auto result = render (concat (concat ({ "in.wav", c.output, "--tail", "0" }, c.bitsArgs), plainEcho (100.0, jump)));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    // The renderer's report names the layout and the format, as in "stereo, 24-bit WAV)".
    EXPECT_TRUE (result.out.contains (juce::String ("stereo, ") + c.described + ")")) << result.out;

    // Float output must match to 1e-6; integer output within one step, 2^(1 - bits).
    const auto step = c.bits == 32 ? 1.0e-6f : std::ldexp (1.0f, 1 - c.bits);
    auto expectEcho = [&] (const juce::AudioBuffer<float>& output, const char* reader)
    {
        ASSERT_EQ (output.getNumSamples(), 9600) << reader;
        EXPECT_EQ (peakIndex (output, 0), 2000 + 4800) << reader;
        EXPECT_NEAR (output.getSample (0, 2000 + 4800), 0.5f, step) << reader;
        EXPECT_NEAR (output.getSample (1, 2000 + 4800), -0.25f, step) << reader;
    };

    // libsndfile reads both WAV and FLAC, so every case is checked here.
    const auto sound = readSoundFile (work.getChildFile (c.output));
    ASSERT_TRUE (sound.has_value());
    EXPECT_EQ (sound->info.samplerate, 48000);
    expectEcho (sound->buffer, "libsndfile");

    // The framework's reader is used for WAV only.
    if (juce::String (c.output).endsWith (".wav"))
    {
        const auto audio = read (c.output);
        EXPECT_EQ (audio.bitsPerSample, c.bits);
        EXPECT_EQ (audio.isFloat, c.bits == 32);
        expectEcho (audio.buffer, "the framework's reader");
    }

    // Skipped rather than failed when sox is absent.
    if (! soxProgram.existsAsFile())
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";

    // "sox --i" prints the header; anything on stderr counts as a warning.
    ChildProcess info (soxProgram.getFullPathName(), { "--i", c.output }, work, logs);
    const auto described = info.wait();
    EXPECT_EQ (described.exitCode, 0) << described.err;
    EXPECT_EQ (described.err, "") << "sox warns";
    EXPECT_TRUE (described.out.contains (c.soxEncoding)) << described.out;
    EXPECT_TRUE (described.out.contains ("Sample Rate    : 48000")) << described.out;

    // Decoding every sample to the null output; sox writes stat's figures to stderr.
    ChildProcess stat (soxProgram.getFullPathName(), { c.output, "-n", "stat" }, work, logs);
    const auto statistics = stat.wait();
    EXPECT_EQ (statistics.exitCode, 0);
    EXPECT_FALSE (statistics.err.containsIgnoreCase ("warn")) << statistics.err;
    EXPECT_TRUE (statistics.err.contains ("Maximum amplitude")) << statistics.err;
}

INSTANTIATE_TEST_SUITE_P (
    WavAndFlac, OutputFormats,
    testing::Values (OutputFormatCase { "FloatWavByDefault", "out.wav", {}, "32-bit float WAV", "32-bit Floating Point PCM", 32 },
                     OutputFormatCase { "Wav24", "out.wav", { "--bits", "24" }, "24-bit WAV", "24-bit Signed Integer PCM", 24 },
                     OutputFormatCase { "Wav16", "OUT.WAV", { "--bits", "16" }, "16-bit WAV", "16-bit Signed Integer PCM", 16 },
                     OutputFormatCase { "Flac24ByDefault", "out.flac", {}, "24-bit FLAC", "24-bit FLAC", 24 },
                     OutputFormatCase { "Flac16", "out.FLAC", { "--bits=16" }, "16-bit FLAC", "16-bit FLAC", 16 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Inputs in the formats libsndfile reads, lossless and lossy.
TEST_F (RenderEndToEnd, ReadsFlacAndOggVorbisInput)
{
    // 480 samples of a 1 kHz sine at 48 kHz: ten cycles, 10 ms.
    auto input = silence (1, 24000);
    for (int i = 0; i < 480; ++i) // a 10 ms burst: a lossy codec keeps its place
        input.setSample (0, 4000 + i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f));

    // The echo is the burst as the output's DC blocker passes it.
    auto echoed = input;
    // The reference runs the input through a DC blocker prepared at the same rate as the output's.
    DcBlocker blocker;
    blocker.prepare (rate);
    for (int i = 0; i < echoed.getNumSamples(); ++i)
        echoed.setSample (0, i, blocker.processSample (0, input.getSample (0, i)));

    struct Case { const char* file; int format; float tolerance; };
    const Case cases[] {
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0e-5f },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_TRUE (writeSoundFile (work.getChildFile (c.file), c.format, input, rate));

        const auto result = render (concat ({ c.file, "out.wav", "--tail", "0" }, plainEcho (250.0, jump)));
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = read ("out.wav");
        ASSERT_EQ (output.buffer.getNumChannels(), 1);
        // A lossy stream may differ in length by up to 1100 samples.
        EXPECT_NEAR (output.buffer.getNumSamples(), 24000, 1100); // a lossy stream may carry its codec's padding
        // Every 40th sample of the burst, 12000 samples (250 ms) later.
        for (int i = 0; i < 480; i += 40)
            EXPECT_NEAR (output.buffer.getSample (0, 4000 + 12000 + i), echoed.getSample (0, 4000 + i), c.tolerance) << i;
    }
}

// Integer samples cannot hold a peak beyond full scale: the renderer says
// how many were clipped and how to keep them; a float file keeps them.
TEST_F (RenderEndToEnd, SaysHowManySamplesWereClipped)
{
    auto input = silence (1, 9600);
    for (int i = 0; i < 5; ++i)
        input.setSample (0, 2000 + i, 0.9f);
    write ("in.wav", input);
    // +12 dB multiplies by 10^(12/20) ≈ 3.98, so 0.9 becomes about 3.58.
    const auto loud = concat (plainEcho (100.0, jump), { "--set", "outputGainDb=12" }); // 0.9 becomes 3.58

    const auto clipped = render (concat ({ "in.wav", "out16.wav", "--tail", "0", "--bits", "16" }, loud));
    ASSERT_EQ (clipped.exitCode, 0) << clipped.err;
    EXPECT_TRUE (clipped.err.startsWith ("korvane-render: 5 samples went beyond full scale (peak 3.5")) << clipped.err;
    EXPECT_TRUE (clipped.err.contains ("clipped in the 16-bit output; to keep them, render with --bits 32")) << clipped.err;
    // 20 log10(3.58) ≈ 11.08 dB over full scale, reported as at least 11.1 dB.
    EXPECT_TRUE (clipped.err.contains ("or lower outputGainDb by at least 11.1 dB")) << clipped.err;
    // The 16-bit file holds the clipped peak at full scale.
    EXPECT_NEAR (read ("out16.wav").buffer.getMagnitude (0, 9600), 1.0f, 1.0e-4f);

    // FLAC defaults to 24 bits and clips too.
    const auto flac = render (concat ({ "in.wav", "out.flac", "--tail", "0" }, loud));
    ASSERT_EQ (flac.exitCode, 0) << flac.err;
    EXPECT_TRUE (flac.err.contains ("5 samples went beyond full scale")) << flac.err;
    EXPECT_TRUE (flac.err.contains ("in the 24-bit output")) << flac.err;

    const auto kept = render (concat ({ "in.wav", "out32.wav", "--tail", "0" }, loud));
    ASSERT_EQ (kept.exitCode, 0) << kept.err;
    EXPECT_EQ (kept.err, "");
    // The float file keeps the 3.58 peak.
    EXPECT_NEAR (read ("out32.wav").buffer.getMagnitude (0, 9600), 0.9f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-3f);
}
