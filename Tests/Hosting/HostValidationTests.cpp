// SPDX-License-Identifier: AGPL-3.0-or-later
// What a demanding host checks of the shipped VST3 and LV2 plug-ins: bus
// layouts, programs, tail and latency, the state through the host interface,
// processing at every common rate and block size while another thread
// automates, a change of rate in the middle of a session, and instances that
// share nothing.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef Status
#undef Bool
#undef None

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Hosting;

namespace juce::detail
{
// The framework's own step of the message loop, as its plug-in wrappers use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// The most any output sample can reach: each line is held within +-64, the
// main read and eight taps of level 1 add up, and the output gain tops out
// at +12 dB.
constexpr float maxOutputPeak = 64.0f * 9.0f * 4.0f;

namespace
{
class EachFormat : public testing::TestWithParam<ShippedFormat>
{
protected:
    const ShippedFormat& format() const { return GetParam(); }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512) const
    {
        auto plugin = format().load (sampleRate, blockSize);
        EXPECT_NE (plugin, nullptr) << format().name;
        return plugin;
    }
};

std::string formatName (const testing::TestParamInfo<ShippedFormat>& info) { return info.param.name; }

void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.enableAllBuses();
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

// Runs one (possibly empty) block in place.
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int start, int length)
{
    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
}

// Some formats hand parameter changes and restored state over on the audio thread.
void runSilentBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    process (plugin, silence, 0, 64);
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

//==============================================================================
// The plug-in's document: every "PARAM" by identifier, for the parameters and
// for the taps.
struct Document
{
    std::map<juce::String, double> parameters, taps;
};

Document readDocument (const juce::XmlElement& root)
{
    Document document;

    for (auto* entry : root.getChildWithTagNameIterator ("PARAM"))
        document.parameters[entry->getStringAttribute ("id")] = entry->getDoubleAttribute ("value");

    if (auto* taps = root.getChildByName ("TapStates"))
        for (auto* entry : taps->getChildWithTagNameIterator ("PARAM"))
            document.taps[entry->getStringAttribute ("id")] = entry->getDoubleAttribute ("value");

    return document;
}

// Parameters travel to the host as normalised floats: a raw value may come
// back one float step of its normalised value away (spans of up to 8000,
// skews down to 0.3). Taps travel untouched.
void expectSameDocument (const Document& actual, const Document& expected, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    ASSERT_EQ (actual.parameters.size(), expected.parameters.size());
    ASSERT_EQ (actual.taps.size(), expected.taps.size());

    for (const auto& [id, value] : expected.parameters)
    {
        ASSERT_EQ (actual.parameters.count (id), 1u) << id;
        const auto tolerance = 8000.0 / 0.3 * std::ldexp (1.0, -24) + std::abs (value) * std::ldexp (1.0, -23);
        EXPECT_NEAR (actual.parameters.at (id), value, tolerance) << id;
    }

    for (const auto& [id, value] : expected.taps)
    {
        ASSERT_EQ (actual.taps.count (id), 1u) << id;
        EXPECT_EQ (actual.taps.at (id), value) << id;
    }
}

Document documentIn (const ShippedFormat& format, const juce::MemoryBlock& hostState)
{
    const auto xml = documentOf (pluginBlobIn (format, hostState));
    return xml != nullptr ? readDocument (*xml) : Document {};
}

// A host state carrying the document of hostState with every tap field drawn at random.
juce::MemoryBlock withRandomTaps (const ShippedFormat& format, const juce::MemoryBlock& hostState, juce::Random& random)
{
    auto xml = documentOf (pluginBlobIn (format, hostState));
    if (xml == nullptr)
        return {};

    if (auto* taps = xml->getChildByName ("TapStates"))
    {
        for (auto* entry : taps->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = entry->getStringAttribute ("id");
            const auto value = id.endsWith ("Enabled") ? (random.nextBool() ? 1.0f
                                                                            : 0.0f)
                             : id.endsWith ("TimeMs")  ? random.nextFloat() * 1500.0f
                             : id.endsWith ("Level")   ? random.nextFloat()
                                                       : random.nextFloat() * 2.0f - 1.0f;
            entry->setAttribute ("id", id);
            entry->setAttribute ("value", (double) value);
        }
    }

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return hostStateWith (format, hostState, blob);
}
} // namespace

//==============================================================================
// What each format's host can see of the plug-in's answers differs: the
// expectations say where, and why.
TEST_P (EachFormat, AcceptsMonoAndStereoOnlyAndReportsItsProgramTailAndLatency)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));

    // An LV2 plug-in's ports are fixed in its bundle: stereo only there. A
    // VST3 host may deactivate both buses, which the framework's wrapper allows.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())), format().isVst3());
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (Set::disabled(), Set::disabled())), format().isVst3());

    // The single nameless program: the VST3 wrapper lists programs only when
    // there are several; LV2 publishes it as one preset without a label.
    EXPECT_EQ (plugin->getNumPrograms(), format().isVst3() ? 0 : 1);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_EQ (plugin->getProgramName (0), "");

    // LV2 has no notion of a tail.
    prepare (*plugin, 48000.0, 512);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), format().isVst3() ? 4.0 : 0.0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_P (EachFormat, StateRoundTripsThroughTheHostAndIntoTheOtherFormat)
{
    juce::Random random (8);

    // Random parameters through the host, random taps through the plug-in's own state.
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    for (auto* parameter : pluginParameters (*first))
        parameter->setValueNotifyingHost (random.nextFloat());
    runSilentBlock (*first);

    const auto written = withRandomTaps (format(), saveState (*first), random);
    const auto writtenDocument = documentIn (format(), written);
    ASSERT_EQ (writtenDocument.parameters.size(), 27u);
    ASSERT_EQ (writtenDocument.taps.size(), 32u);

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (written.getData(), (int) written.getSize());
    runSilentBlock (*restored);
    const auto saved = saveState (*restored);
    expectSameDocument (documentIn (format(), saved), writtenDocument, "restored and saved");

    auto again = loadPlugin();
    again->setStateInformation (saved.getData(), (int) saved.getSize());
    runSilentBlock (*again);
    expectSameDocument (documentIn (format(), saveState (*again)), writtenDocument, "saved a second time");

    // What the host shows: the values as the plug-in took them (switches and choices snapped).
    for (size_t i = 0; i < pluginParameters (*restored).size(); ++i)
        EXPECT_NEAR (pluginParameters (*again)[i]->getValue(), pluginParameters (*restored)[i]->getValue(), 1.0e-6f) << i;

    // The same plug-in blob in the other format's host state.
    for (const auto& other : shippedFormats())
    {
        if (juce::String (other.name) == format().name)
            continue;

        auto target = other.load();
        ASSERT_NE (target, nullptr);
        const auto carried = hostStateWith (other, saveState (*target), pluginBlobIn (format(), saved));
        target->setStateInformation (carried.getData(), (int) carried.getSize());
        runSilentBlock (*target);
        expectSameDocument (documentIn (other, saveState (*target)), writtenDocument, juce::String ("restored by ") + other.name);
    }
}

namespace
{
// A second thread that changes random parameters while the audio thread waits
// between two blocks, as a host's automation or a control surface would. The
// changes follow its seed, so that a second run gets the same automation.
class AutomationThread
{
public:
    AutomationThread (juce::AudioPluginInstance& plugin, juce::int64 seed)
        : parameters (pluginParameters (plugin)), random (seed), thread ([this] { run(); })
    {
    }

    ~AutomationThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Called by the audio thread between blocks; returns once the changes are made.
    void betweenBlocks()
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++requested;
        changed.notify_all();
        changed.wait (lock, [this] { return done == requested; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            changed.wait (lock, [this] { return quit || requested > done; });
            if (quit)
                return;

            for (int n = 1 + random.nextInt (3); --n >= 0;)
                parameters[(size_t) random.nextInt ((int) parameters.size())]->setValueNotifyingHost (random.nextFloat());

            ++done;
            changed.notify_all();
        }
    }

    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::Random random;
    std::mutex mutex;
    std::condition_variable changed;
    int requested = 0, done = 0;
    bool quit = false;
    std::thread thread;
};

// Noise bursts and clicks, then silence.
juce::AudioBuffer<float> testSignal (double sampleRate, double seconds, juce::int64 seed)
{
    juce::AudioBuffer<float> signal (2, (int) (sampleRate * seconds));
    signal.clear();
    juce::Random random (seed);
    const auto loudSamples = signal.getNumSamples() * 2 / 5;

    for (int i = 0; i < loudSamples; ++i)
        for (int c = 0; c < 2; ++c)
            signal.setSample (c, i, (i / 256) % 3 == 0 ? random.nextFloat() - 0.5f : 0.0f);

    for (int i = 0; i < loudSamples; i += (int) (sampleRate / 20.0))
        signal.setSample (0, i, 1.0f);

    return signal;
}

// The length of block i: mostly as announced, sometimes shorter, empty, or
// longer than announced where the format allows it. VST3 forbids a host to
// exceed the announced size, and the framework's VST3 wrapper trusts that: it
// copies such a block past the end of its own buffers.
int blockLength (int i, int announced, bool longerAllowed, juce::Random& random)
{
    if (i % 7 == 3)
        return 0;
    if (longerAllowed && i % 11 == 5)
        return 2 * announced + 3;
    if (i % 3 == 0)
        return 1 + random.nextInt (announced);
    return announced;
}

struct Session
{
    juce::AudioBuffer<float> output;
    bool loaded = false;
};

// One session at sampleRate and announced block size, with automation.
Session runSession (const ShippedFormat& format, double sampleRate, int announced, double seconds, juce::int64 seed)
{
    Session session;
    auto plugin = format.load (sampleRate, announced);
    if (plugin == nullptr)
        return session;

    session.loaded = true;
    prepare (*plugin, sampleRate, announced);
    session.output = testSignal (sampleRate, seconds, seed);

    AutomationThread automation (*plugin, seed);
    juce::Random lengths (seed + 1);
    const auto total = session.output.getNumSamples();

    for (int start = 0, i = 0; start < total; ++i)
    {
        const auto length = juce::jmin (blockLength (i, announced, ! format.isVst3(), lengths), total - start);
        process (*plugin, session.output, start, length);
        start += length;
        automation.betweenBlocks();
    }

    plugin->releaseResources();
    return session;
}

struct OutputCheck
{
    int nonFinite = 0, subnormal = 0;
    float peak = 0.0f;
};

OutputCheck check (const juce::AudioBuffer<float>& output)
{
    OutputCheck result;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto x = output.getSample (c, i);
            result.nonFinite += std::isfinite (x) ? 0 : 1;
            result.subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
            result.peak = std::isfinite (x) ? juce::jmax (result.peak, std::abs (x)) : result.peak;
        }
    return result;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

// Every common rate and block size in one process, each session run twice.
TEST_P (EachFormat, ProcessesEveryRateAndBlockSizeWhileAnotherThreadAutomates)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto announced : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, blocks of " << announced);
            const auto seed = (juce::int64) sampleRate + announced;
            const auto first = runSession (format(), sampleRate, announced, 0.25, seed);
            ASSERT_TRUE (first.loaded);

            const auto result = check (first.output);
            EXPECT_EQ (result.nonFinite, 0);
            EXPECT_EQ (result.subnormal, 0);
            EXPECT_LE (result.peak, maxOutputPeak);

            const auto second = runSession (format(), sampleRate, announced, 0.25, seed);
            EXPECT_TRUE (sameSamples (first.output, second.output)) << "a second run differs";
        }
    }
}

namespace
{
// A click at the start of a stereo buffer of the given length.
juce::AudioBuffer<float> click (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    signal.clear();
    signal.setSample (0, 0, 1.0f);
    signal.setSample (1, 0, 1.0f);
    return signal;
}

void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        process (plugin, audio, start, juce::jmin (blockSize, audio.getNumSamples() - start));
}

// Where the default echo of a click lands: synced 1/8 at the 120 bpm assumed
// without a host tempo, 250 ms.
void expectEchoAt (const juce::AudioBuffer<float>& output, int echoSample)
{
    for (int c = 0; c < 2; ++c)
    {
        const auto aroundEcho = output.getMagnitude (c, echoSample - 5, 10);
        const auto beforeEcho = output.getMagnitude (c, echoSample - 100, 90);
        EXPECT_GT (aroundEcho, 0.2f) << "channel " << c;
        EXPECT_GT (aroundEcho, 2.0f * beforeEcho) << "channel " << c;
    }
}
} // namespace

TEST_P (EachFormat, ANewRateInTheMiddleOfASessionMovesTheEchoesAndTheTailEnds)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    prepare (*plugin, 48000.0, 512);
    auto before = click (24000);
    processInBlocks (*plugin, before, 512);
    expectEchoAt (before, 12000);

    plugin->releaseResources();
    prepare (*plugin, 96000.0, 1024);

    // The click, then silence well past the 4 s tail.
    auto after = click (96000 * 6);
    processInBlocks (*plugin, after, 1024);
    expectEchoAt (after, 24000);

    const auto pastTail = after.getNumSamples() - 96000;
    EXPECT_LT (after.getMagnitude (0, pastTail, 96000), 1.0e-3f);
    EXPECT_LT (after.getMagnitude (1, pastTail, 96000), 1.0e-3f);
}

// Loud input with long feedback, reverb and springs, then a long silence: the
// decaying loop must not produce subnormal numbers (they make processing many
// times slower on common processors), and it dies away.
TEST_P (EachFormat, ALongSilenceAfterLoudInputStaysFreeOfSubnormalNumbers)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Normalised: feedback 0.65, the reverb fully in, only the wet signal out.
    for (const auto& [name, value] : { std::pair ("Feedback", 0.5f), std::pair ("Reverb Mix", 1.0f), std::pair ("Dry/Wet", 1.0f) })
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);

    prepare (*plugin, 48000.0, 512);
    juce::AudioBuffer<float> audio (2, 48000 * 20);
    audio.clear();
    juce::Random random (6);
    for (int i = 0; i < 48000; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

    processInBlocks (*plugin, audio, 512);

    const auto result = check (audio);
    EXPECT_EQ (result.nonFinite, 0);
    EXPECT_EQ (result.subnormal, 0);
    EXPECT_LT (audio.getMagnitude (audio.getNumSamples() - 48000, 48000), 1.0e-3f);
}

TEST_P (EachFormat, TwoInstancesShareNothing)
{
    auto busy = loadPlugin();
    auto quiet = loadPlugin();
    ASSERT_NE (busy, nullptr);
    ASSERT_NE (quiet, nullptr);

    const auto quietStateBefore = saveState (*quiet);

    // Taps and parameters of one through its own state and the host.
    juce::Random random (12);
    const auto busyState = withRandomTaps (format(), saveState (*busy), random);
    busy->setStateInformation (busyState.getData(), (int) busyState.getSize());
    parameterNamed (*busy, "Feedback")->setValueNotifyingHost (0.9f);

    // Audio through one while the other gets silence, block by block.
    prepare (*busy, 48000.0, 512);
    prepare (*quiet, 48000.0, 512);
    auto loud = testSignal (48000.0, 1.0, 3);
    juce::AudioBuffer<float> silence (2, loud.getNumSamples());
    silence.clear();

    for (int start = 0; start < loud.getNumSamples(); start += 512)
    {
        const auto length = juce::jmin (512, loud.getNumSamples() - start);
        process (*busy, loud, start, length);
        process (*quiet, silence, start, length);
    }

    EXPECT_GT (loud.getMagnitude (0, loud.getNumSamples()), 0.1f);
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

    const auto quietDocument = documentIn (format(), saveState (*quiet));
    expectSameDocument (quietDocument, documentIn (format(), quietStateBefore), "the other instance");
    EXPECT_NE (documentIn (format(), saveState (*busy)).taps, quietDocument.taps);
}

//==============================================================================
// The window through each format's wrapper. These need a display: the test
// command runs them under a virtual one, apart from the rest.
class HostedWindow : public EachFormat
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display";
    }

    static void deliverMessagesFor (int ms)
    {
        const auto endMs = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < endMs)
        {
            deliverPostedMessages();
            juce::Thread::sleep (5);
        }
    }

    // The plug-in's own window, embedded by the wrapper in the host's: the
    // largest shown child window below the host window, the innermost of equals.
    struct EmbeddedWindow
    {
        ::Window id = 0;
        juce::Point<int> size;
    };

    // With a size: the innermost shown window of exactly that size, or none.
    static EmbeddedWindow embeddedWindow (juce::Component& hostWindow, std::optional<juce::Point<int>> size = {})
    {
        auto* peer = hostWindow.getPeer();
        if (peer == nullptr)
            return {};

        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};

        EmbeddedWindow largest;
        const std::function<void (::Window)> visit = [&] (::Window window)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return;

            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                // Of shown windows of equal size, the innermost: the plug-in's own, not the host's frame around it.
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                    && (size ? juce::Point<int> (attributes.width, attributes.height) == *size
                             : attributes.width * attributes.height >= largest.size.x * largest.size.y))
                    largest = { children[i], { attributes.width, attributes.height } };
                visit (children[i]);
            }

            if (children != nullptr)
                XFree (children);
        };

        visit ((::Window) peer->getNativeHandle());
        XCloseDisplay (display);
        return largest;
    }

    static juce::Point<int> embeddedWindowSize (juce::Component& hostWindow) { return embeddedWindow (hostWindow).size; }

    static juce::File userSettingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvane").getChildFile ("Settings.xml");
    }

    static juce::Point<int> windowSizeAt (int percent) { return { 1084 * percent / 100, 744 * percent / 100 }; }

    static void deliverPostedMessages()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
};

TEST_P (HostedWindow, OpensAtItsFixedSizeAndKeepsItWhenTheHostAsksForAnother)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // Before prepareToPlay.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    deliverMessagesFor (200);

    EXPECT_EQ (editor->getWidth(), 1084);
    EXPECT_EQ (editor->getHeight(), 744);
    EXPECT_FALSE (editor->isResizable());

    EXPECT_EQ (embeddedWindowSize (*editor), juce::Point<int> (1084, 744));

    // The host's frame may grow; the plug-in's own window inside it does not.
    // The framework's LV2 host resizes the embedded window itself, so the
    // refusal is only the plug-in's to give under VST3.
    editor->setSize (1200, 800);
    deliverMessagesFor (200);
    if (format().isVst3())
        EXPECT_EQ (embeddedWindowSize (*editor), juce::Point<int> (1084, 744));
    editor.reset();

    // After releaseResources.
    prepare (*plugin, 48000.0, 512);
    runSilentBlock (*plugin);
    plugin->releaseResources();
    editor.reset (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1084);
    editor.reset();
}

// The window size the user chose in any Korvane window is kept in the user's
// settings file; a window opened later in either format opens at it, and the
// host's frame with it.
TEST_P (HostedWindow, OpensAtTheUsersWindowSize)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto settings = userSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());

    for (const auto percent : { 75, 100, 125, 150, 175, 200 })
    {
        SCOPED_TRACE (percent);
        ASSERT_TRUE (settings.replaceWithText ("<KorvaneSettings windowSizePercent=\"" + juce::String (percent) + "\" checkForUpdates=\"false\"/>"));

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        deliverMessagesFor (200);

        const auto expected = windowSizeAt (percent);
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), expected);
        EXPECT_EQ (embeddedWindowSize (*editor), expected);
        editor.reset();
    }

    EXPECT_TRUE (settings.deleteFile());
}

// Keys the display delivers to the plug-in's window change its size; the
// wrapper tells the host, whose frame follows.
TEST_P (HostedWindow, TheHostsFrameFollowsASizeChosenWithTheKeyboard)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "no xdotool";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto settings = userSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settings.replaceWithText (R"(<KorvaneSettings windowSizePercent="100" checkForUpdates="false"/>)"));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    deliverMessagesFor (300);

    struct Step
    {
        const char* keys;
        int percent;
    };
    // Sizes that fit a screen of the virtual display's default size.
    const Step steps[] { { "ctrl+minus", 75 }, { "ctrl+equal", 100 }, { "ctrl+minus ctrl+minus", 75 } };

    const auto frameSize = [&] { return juce::Point<int> (editor->getWidth(), editor->getHeight()); };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.keys);
        // The plug-in's window fills the host's frame.
        const auto window = embeddedWindow (*editor, frameSize());
        ASSERT_NE (window.id, 0u);

        const auto command = "xdotool key --window " + juce::String ((juce::int64) window.id) + " " + step.keys;
        ASSERT_EQ (std::system (command.toRawUTF8()), 0);

        // The LV2 host takes a few of its idle rounds to resize the plug-in's window.
        const auto hostFollowed = [&]
        { return frameSize() == windowSizeAt (step.percent) && embeddedWindow (*editor, windowSizeAt (step.percent)).id != 0; };
        for (int waitedMs = 0; waitedMs < 5000 && ! hostFollowed(); waitedMs += 50)
            deliverMessagesFor (50);

        EXPECT_EQ (frameSize(), windowSizeAt (step.percent));
        EXPECT_NE (embeddedWindow (*editor, windowSizeAt (step.percent)).id, 0u);
    }

    editor.reset();
    EXPECT_TRUE (settings.loadFileAsString().contains ("windowSizePercent=\"75\""));
    EXPECT_TRUE (settings.deleteFile());
}

TEST_P (HostedWindow, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           auto signal = testSignal (48000.0, 1.0, 9);
                           for (int start = 0; ! stop.load(); start = (start + 256) % (signal.getNumSamples() - 256))
                           {
                               process (*plugin, signal, start, 256);
                               ++blocks;
                           }
                       });

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << i;
        editor->addToDesktop (0);
        editor->setVisible (true);
        deliverMessagesFor (30);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Shipped, HostedWindow, testing::ValuesIn (shippedFormats()), formatName);

INSTANTIATE_TEST_SUITE_P (Shipped, EachFormat, testing::ValuesIn (shippedFormats()), formatName);
