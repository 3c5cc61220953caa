// SPDX-License-Identifier: AGPL-3.0-or-later
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "OfflineRender.h"
#include "ParameterListing.h"
#include "ProgressBar.h"
#include "ValueParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace RenderTool;

namespace
{
// Renders silence and records, after every block, what the processor held
// during it.
struct RecordingRender
{
    // Defaults to 4096 samples of stereo silence at 48 kHz; a block size of 256 lets the tests
    // index the recorded vectors by block (index 2 is the block from sample 512).
    explicit RecordingRender (int numChannels = 2, double rate = 48000.0, int numSamples = 4096)
        : source (silence (numChannels, numSamples), rate)
    {
        settings.blockSize = 256;
    }

    // A cleared buffer, since a new juce::AudioBuffer is not zeroed.
    static juce::AudioBuffer<float> silence (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        return buffer;
    }

    // The writer callback runs once per block after processing; it records the block's length and
    // reads the processor's current delay, raw feedback and tap 3 time. Returning true reports a
    // successful write; returning false makes renderOffline stop with a failure.
    RenderResult run (const RenderHooks& hooks = {})
    {
        return renderOffline (processor, source, settings, [this] (const juce::AudioBuffer<float>& block, int numSamples) {
            blockLengths.push_back (numSamples);
            // The block handed to the writer must be exactly as long as the count passed with it,
            // including the short last block.
            EXPECT_EQ (block.getNumSamples(), numSamples);
            delayMsPerBlock.push_back (processor.currentDelayMs.load());
            feedbackPerBlock.push_back (processor.parameters.getRawParameterValue ("feedback")->load());
            tap3TimePerBlock.push_back (processor.getTapRawValue ("tap3TimeMs"));
            return true;
        }, hooks);
    }

    // The callback captures this, so the recorded vectors live as long as the render does.
    KorvaneAudioProcessor processor;
    BufferSource source;
    RenderSettings settings;
    std::vector<int> blockLengths;
    std::vector<float> delayMsPerBlock, feedbackPerBlock, tap3TimePerBlock;
};

// Builds a ParameterChange from an id and a value in the parameter's own units.
ParameterChange parameter (const char* id, float value) { return { id, value }; }
} // namespace

TEST (OfflineRender, ChangeTimesRoundUpToTheNextBlockBoundary)
{
    struct Case { double seconds, rate; int block; juce::int64 boundary; };
    const Case cases[] {
        { 0.0, 48000.0, 512, 0 },
        { 0.25, 48000.0, 512, 12288 },     // sample 12000 falls inside the block from 11776
        { 0.256, 48000.0, 512, 12288 },    // sample 12288 is a boundary itself
        { 0.1, 44100.0, 441, 4410 },       // 0.1 s is sample 4410, despite binary fractions
        { 0.1, 44100.0, 512, 4608 },
        { 1.0e-3, 48000.0, 1, 48 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (blockBoundaryAtOrAfter (c.seconds, c.rate, c.block), c.boundary) << c.seconds << " s at " << c.rate;

    // Input length plus tail: 1000 + 0.5 × 48000 = 25000, and 0 + 4 × 44100 = 176400.
    EXPECT_EQ (renderLengthInSamples (1000, 48000.0, 0.5), 25000);
    EXPECT_EQ (renderLengthInSamples (0, 44100.0, 4.0), 176400);
}

TEST (OfflineRender, RunsEveryBlockWithTheTailAndAShortLastBlock)
{
    // 1000 samples plus 100 of tail make 1100, split into four full blocks of 256 (1024) and a
    // last block of 76.
    RecordingRender render (1, 48000.0, 1000);
    render.settings.tailSamples = 100;
    const auto result = render.run();

    EXPECT_EQ (result.status, RenderResult::Status::done);
    EXPECT_EQ (result.samplesRendered, 1100);
    EXPECT_EQ (render.blockLengths, (std::vector<int> { 256, 256, 256, 256, 76 }));
    // The processor is laid out with as many input and output channels as the source holds.
    EXPECT_EQ (render.processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (render.processor.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (render.processor.getPlayHead(), nullptr); // the play head does not outlive the render
}

TEST (OfflineRender, AppliesChangesAtTheirBlockInTheOrderGiven)
{
    RecordingRender render;
    // These apply before the first block; syncEnabled off lets delayTimeMs, rather than the tempo,
    // set the delay.
    render.settings.initialChanges = { parameter ("syncEnabled", 0.0f), parameter ("delayTimeMs", 300.0f), parameter ("feedback", 0.1f) };

    // 0.01 s is sample 480: applied before the block that starts at 512.
    render.settings.automation = {
        { 0.01, parameter ("feedback", 0.2f), {} },
        { 0.02, parameter ("delayTimeMs", 120.0f), {} }, // sample 960: block at 1024
        { 0.01, parameter ("feedback", 0.9f), {} },      // same boundary, given later: wins
        { 0.0, TapChange { 3, { true, 777.0f, 0.5f, 0.0f } }, {} },
    };
    ASSERT_EQ (render.run().status, RenderResult::Status::done);

    // Blocks of 256: 0, 256, 512, 768, 1024, ...
    EXPECT_FLOAT_EQ (render.feedbackPerBlock[1], 0.1f);
    EXPECT_FLOAT_EQ (render.feedbackPerBlock[2], 0.9f);
    EXPECT_FLOAT_EQ (render.feedbackPerBlock.back(), 0.9f);

    // The engine itself saw the new delay time from its block on.
    EXPECT_FLOAT_EQ (render.delayMsPerBlock[3], 300.0f);
    EXPECT_FLOAT_EQ (render.delayMsPerBlock[4], 120.0f);

    // A tap change at 0 s rounds to boundary 0 and so is in place for the very first block.
    EXPECT_EQ (render.tap3TimePerBlock[0], 777.0f);
}

TEST (OfflineRender, TheHostTempoReachesTheProcessor)
{
    RecordingRender render;
    // With sync on and division index 6 (1/4), one beat at 100 bpm lasts 60 / 100 = 0.6 s, so the
    // engine should hold 600 ms from the first block.
    render.settings.bpm = 100.0;
    render.settings.initialChanges = { parameter ("syncEnabled", 1.0f), parameter ("noteDivision", 6.0f) }; // 1/4
    ASSERT_EQ (render.run().status, RenderResult::Status::done);
    EXPECT_FLOAT_EQ (render.delayMsPerBlock.front(), 600.0f);

    // The play head turns a sample position into musical time: 96000 / 48000 = 2 s, and 2 s × 90 /
    // 60 = 3 beats.
    RenderPlayHead playHead (90.0, 48000.0);
    playHead.setPosition (96000); // two seconds: three beats at 90 bpm
    const auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getBpm(), 90.0);
    EXPECT_EQ (*position->getTimeInSamples(), 96000);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 3.0);
    EXPECT_TRUE (position->getIsPlaying());
}

TEST (OfflineRender, ChangesNotifyTheHost)
{
    // Records every parameter notification as the parameter's index and its normalised 0..1 value.
    struct HostListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    };

    KorvaneAudioProcessor processor;
    HostListener host;
    processor.addListener (&host);
    // applyChange notifies listeners, so a host sees each change; the first arrives as
    // delayTimeMs's normalised form of 250 ms.
    applyChange (processor, parameter ("delayTimeMs", 250.0f));
    applyChange (processor, parameter ("noteDivision", 5.0f));
    processor.removeListener (&host);

    auto* delay = processor.parameters.getParameter ("delayTimeMs");
    auto* division = processor.parameters.getParameter ("noteDivision");
    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_EQ (host.changes[0].first, delay->getParameterIndex());
    EXPECT_FLOAT_EQ (host.changes[0].second, delay->convertTo0to1 (250.0f));
    EXPECT_EQ (host.changes[1].first, division->getParameterIndex());
    // The raw value of a choice parameter is its index.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("noteDivision")->load(), 5.0f);

    // A tap change sets all four tap values, read back through getTapRawValue.
    applyChange (processor, TapChange { 8, { true, 1999.0f, 0.25f, -1.0f } });
    EXPECT_EQ (processor.getTapRawValue ("tap8Enabled"), 1.0f);
    EXPECT_EQ (processor.getTapRawValue ("tap8TimeMs"), 1999.0f);
    EXPECT_EQ (processor.getTapRawValue ("tap8Level"), 0.25f);
    EXPECT_EQ (processor.getTapRawValue ("tap8Pan"), -1.0f);
}

TEST (OfflineRender, StopsWhenCancelledOrWhenTheOutputFails)
{
    // The flag is set before the render starts, so no block is ever written.
    RecordingRender cancelled;
    std::atomic<bool> cancel { true };
    RenderHooks hooks;
    hooks.cancel = &cancel;
    const auto stopped = cancelled.run (hooks);
    EXPECT_EQ (stopped.status, RenderResult::Status::cancelled);
    EXPECT_TRUE (cancelled.blockLengths.empty());

    KorvaneAudioProcessor processor;
    BufferSource source (RecordingRender::silence (2, 2048), 48000.0);
    int blocksTaken = 0;
    // The writer succeeds once and fails on the second call (++blocksTaken reaches 2, and 2 < 2 is
    // false); the count staying at 2 shows that no further block is written after the failure.
    const auto failed = renderOffline (processor, source, {}, [&] (const auto&, int) { return ++blocksTaken < 2; });
    EXPECT_EQ (failed.status, RenderResult::Status::failed);
    EXPECT_EQ (failed.error, "could not write the output");
    EXPECT_EQ (blocksTaken, 2);
}

TEST (OfflineRender, ReportsProgressUpToTheEnd)
{
    // 1000 samples in blocks of 256 end at 256, 512, 768 and 1000, so four progress reports, from
    // 0.256 up to 1.0.
    RecordingRender render (2, 48000.0, 1000);
    std::vector<double> fractions;
    RenderHooks hooks;
    hooks.progress = [&] (double fraction) { fractions.push_back (fraction); };
    render.run (hooks);

    ASSERT_EQ (fractions.size(), 4u);
    EXPECT_DOUBLE_EQ (fractions.front(), 256.0 / 1000.0);
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);

    // A false first argument suppresses the bar whatever the length; with true, the length must be
    // strictly above minSecondsForProgress.
    EXPECT_FALSE (shouldShowProgress (false, 60.0));
    EXPECT_FALSE (shouldShowProgress (true, minSecondsForProgress));
    EXPECT_TRUE (shouldShowProgress (true, minSecondsForProgress + 0.1));
    // Each frame starts with a carriage return so it overwrites the last; 0.5 of a width of 10
    // fills 5 cells, and 1.2 is held to a full bar and 100%.
    EXPECT_EQ (progressFrame (0.5, 10), "\rrendering [#####.....]  50%");
    EXPECT_EQ (progressFrame (1.2, 4), "\rrendering [####] 100%");
}

TEST (DemoSignal, IsTheSameEveryTimeAndFollowsTheTempo)
{
    const auto demo = makeDemoSignal (demoSampleRate, 120.0);
    const auto again = makeDemoSignal (demoSampleRate, 120.0);

    // Two bars and a half beat at 120 bpm.
    ASSERT_EQ (demo.getNumChannels(), 2);
    // 8.5 beats at 0.5 s per beat is 4.25 s, rounded up to whole samples.
    EXPECT_EQ (demo.getNumSamples(), (int) std::ceil (8.5 * 0.5 * demoSampleRate));
    for (int c = 0; c < 2; ++c)
    {
        // Byte-for-byte equality: two calls must make identical audio, so no randomness or hidden
        // state may enter the signal.
        EXPECT_EQ (std::memcmp (demo.getReadPointer (c), again.getReadPointer (c), sizeof (float) * (size_t) demo.getNumSamples()), 0);
        EXPECT_GT (demo.getRMSLevel (c, 0, demo.getNumSamples()), 0.01f) << "channel " << c;
    }
    // The loudest sample across both channels is 0.7.
    EXPECT_NEAR (demo.getMagnitude (0, demo.getNumSamples()), 0.7f, 1.0e-6f);

    // The first kick starts at once, the second on beat 3.
    EXPECT_GT (demo.getMagnitude (0, 0, 2400), 0.1f);
    // The second window starts at sample 48000, where beat 3 falls.
    EXPECT_GT (demo.getMagnitude (0, 48000, 2400), 0.1f);

    // At 80 bpm a beat lasts 60 / 80 = 0.75 s.
    EXPECT_EQ (makeDemoSignal (demoSampleRate, 80.0).getNumSamples(), (int) std::ceil (8.5 * 0.75 * demoSampleRate));
    EXPECT_EQ (makeDemoSignal (demoSampleRate, 1.0).getNumSamples(), (int) std::ceil (8.5 * 60.0 / 70.0 * demoSampleRate)); // held at 70
}

TEST (ParameterListing, ListsEveryParameterAndTapFromTheProcessor)
{
    KorvaneAudioProcessor processor;
    // A changed tap 8 time shows whether the listing reads current values or defaults.
    processor.setTapRawValue ("tap8TimeMs", 1234.0f);

    // Columns are padded to fit; compare with single spaces.
    juce::StringArray lines;
    // Runs of spaces shrink to one, so expected lines need not know the column widths.
    for (auto line : juce::StringArray::fromLines (listParameters (processor)))
    {
        while (line.contains ("  "))
            line = line.replace ("  ", " ");
        lines.add (line);
    }

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        // The row is found as a newline, the id and a space, so the id must be a whole first
        // column and cannot match on the listing's first line.
        const auto row = lines.joinIntoString ("\n").fromFirstOccurrenceOf ("\n" + id + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        ASSERT_TRUE (row.isNotEmpty()) << id;
        // After the id, each row holds the display name (up to 64 characters) and later the
        // default as describeDefault writes it.
        EXPECT_TRUE (row.startsWith (ranged->getName (64) + " ")) << row;
        EXPECT_TRUE (row.contains (" " + describeDefault (*ranged) + " ")) << row;
    }

    EXPECT_TRUE (lines.contains ("delayTimeMs Delay Time 1 to 2000 350 ms"));
    EXPECT_TRUE (lines.contains ("feedback Feedback 0 to 1.3 0.5 amount"));
    EXPECT_TRUE (lines.contains ("filterType Filter Type Low Pass|High Pass|Band Pass|Notch Low Pass choice"));
    EXPECT_TRUE (lines.contains ("pingPong Ping Pong off/on off switch"));
    // Tap rows list number, on or off, time, level and pan.
    EXPECT_TRUE (lines.contains ("1 on 150 0.7 -0.3"));
    EXPECT_TRUE (lines.contains ("8 off 1234 0.5 0")); // the store as it stands
}

TEST (OutputPaths, RecognisesTheInputUnderAnyName)
{
    // A unique name keeps concurrent runs from sharing the folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-paths-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("in.wav");
    ASSERT_TRUE (input.replaceWithText ("x"));
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (input.createSymbolicLink (link, true));
    const auto hardLink = folder.getChildFile ("hard.wav");
    // ::link makes a POSIX hard link and returns 0 on success.
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    // The hard link shares no path with the input, so it passes only if isSameFile compares the
    // files themselves rather than their names; ".." is resolved as well.
    EXPECT_TRUE (isSameFile (input, folder.getChildFile ("sub/../in.wav")));
    EXPECT_TRUE (isSameFile (input, link));
    EXPECT_TRUE (isSameFile (input, hardLink));
    EXPECT_FALSE (isSameFile (input, folder.getChildFile ("new.wav")));

    // checkOutputPath returns an empty string when the output is acceptable, otherwise a message
    // naming the path as typed; the input may be null, as for the demo.
    EXPECT_TRUE (checkOutputPath (link, "link.wav", &input).contains ("'link.wav' is the input file"));
    EXPECT_TRUE (checkOutputPath (folder.getChildFile ("new.wav"), "new.wav", &input).isEmpty());
    EXPECT_TRUE (checkOutputPath (folder.getChildFile ("none/x.wav"), "none/x.wav", nullptr).contains ("does not exist"));
    folder.deleteRecursively();
}
