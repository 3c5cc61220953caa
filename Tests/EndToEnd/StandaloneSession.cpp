// SPDX-License-Identifier: AGPL-3.0-or-later
#include "StandaloneSession.h"

#include "Editor/PluginEditor.h"
#include "EndToEnd/XWindowClose.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <thread>

namespace
{
// The same name is matched exactly as the window title in findWindow and is the stem of the
// settings file under .config.
const juce::String programName { "Korvane" };
// open polls for the window every 100 ms until this many milliseconds have passed, so it gives up
// after about 30 seconds.
constexpr double startTimeoutMs = 30000.0;
constexpr double closeTimeoutSeconds = 30.0;
// Passed to xdotool's --delay, so each key or typed character waits this long after the one before
// it.
constexpr int eventDelayMs = 60;

void sleepMs (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

// The enumerator's integer value is handed to xdotool as the button number, so each enumerator
// must hold the X button number it stands for.
juce::String buttonNumber (StandaloneSession::Button button) { return juce::String ((int) button); }
} // namespace

// Each session gets a new folder named with a fresh Uuid, so sessions never share a settings file
// or preset folder.
StandaloneSession::StandaloneSession (const juce::MemoryBlock& initialState)
    : home (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-end-to-end-" + juce::Uuid().toString()))
{
    home.createDirectory();

    // With an empty state no settings file is written, and the Standalone starts with no saved
    // filterState.
    if (initialState.getSize() > 0)
    {
        // As the Standalone writes it: the blob in base64 under "filterState".
        getSettingsFile().getParentDirectory().createDirectory();
        juce::PropertiesFile settings (getSettingsFile(), {});
        settings.setValue ("filterState", initialState.toBase64Encoding());
        settings.saveIfNeeded();
    }
}

StandaloneSession::~StandaloneSession()
{
    program.reset(); // kills the program if it is still running
    // This runs after the program is gone, because the program uses this folder as its HOME.
    home.deleteRecursively();
}

juce::File StandaloneSession::standaloneProgram() { return juce::File (KORVANE_STANDALONE_PATH); }

// Because open sets HOME to this session's folder, the Standalone reads and writes this same file.
juce::File StandaloneSession::getSettingsFile() const { return home.getChildFile (".config").getChildFile (programName + ".settings"); }

// Pointer moves go without xdotool's --sync, which waits for good when the
// pointer is already where it is sent; the settling after each step is enough.
juce::String StandaloneSession::runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess tool;
    // On failure the log says so and an empty string comes back, which findWindow reads as no
    // window and findEditorOrigin as zero geometry.
    if (! tool.start (arguments, juce::ChildProcess::wantStdOut))
    {
        log << "could not run " << arguments.joinIntoString (" ") << "\n";
        return {};
    }

    const auto output = tool.readAllProcessOutput();
    // Output is read until the tool closes it, then the exit is awaited for at most 10 seconds.
    tool.waitForProcessToFinish (10000);
    return output;
}

std::optional<juce::String> StandaloneSession::findWindow()
{
    const auto found = juce::StringArray::fromLines (runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^" + programName + "$" }));
    // The first line that is all digits after trimming is taken as the window id; any other line
    // is skipped.
    for (const auto& line : found)
        if (line.trim().containsOnly ("0123456789") && line.trim().isNotEmpty())
            return line.trim();
    return std::nullopt;
}

bool StandaloneSession::open()
{
    const auto path = standaloneProgram();
    if (! path.existsAsFile())
    {
        log << "no Standalone at " << path.getFullPathName() << "\n";
        return false;
    }

    // Starting through env sets HOME for the child, which points the Standalone at the settings
    // file the constructor prepared.
    program = std::make_unique<ChildProcess> ("/usr/bin/env", std::vector<juce::String> { "HOME=" + home.getFullPathName(), path.getFullPathName() },
                                              home, home);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + startTimeoutMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (const auto window = findWindow())
        {
            windowId = *window;
            break;
        }
        sleepMs (100);
    }

    // An empty windowId means no matching window appeared before the deadline.
    if (windowId.isEmpty())
    {
        log << "the window did not appear\n";
        return false;
    }

    // The window may still grow (the Standalone's notice bar comes a little
    // later): wait until it keeps its place and size.
    auto placed = findEditorOrigin();
    // At most 20 checks 250 ms apart, about 5 seconds. The loop stops once two readings in a row
    // agree; otherwise the last reading is kept.
    for (int tries = 0; tries < 20; ++tries)
    {
        settle (250);
        const auto again = findEditorOrigin();
        if (again == placed)
            break;
        placed = again;
    }
    editorOrigin = placed;
    log << "editor at " << editorOrigin.toString() << "\n";

    // What a window manager does for a new window: the pointer rests on it and
    // it has the keyboard. Over the logo, where nothing reacts to the pointer.
    runTool ({ "xdotool", "mousemove", juce::String (editorOrigin.x + 4), juce::String (editorOrigin.y + 4) });
    runTool ({ "xdotool", "windowfocus", "--sync", windowId });
    settle (800);
    // The origin is read again after focusing, so clicks use the position the window holds now.
    editorOrigin = findEditorOrigin();
    return true;
}

juce::Point<int> StandaloneSession::findEditorOrigin()
{
    // The editor fills the window inside its border, at its bottom, below the
    // title bar and the notice bar the Standalone may show.
    juce::StringPairArray geometry;
    for (const auto& line : juce::StringArray::fromLines (runTool ({ "xdotool", "getwindowgeometry", "--shell", windowId })))
        geometry.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    // Worked example: WIDTH = windowWidth + 4 gives a border of 2. With X = 100, Y = 50 and HEIGHT
    // = windowHeight + 30, the origin is (102, 78).
    const auto border = (geometry["WIDTH"].getIntValue() - KorvaneAudioProcessorEditor::windowWidth) / 2;
    return { geometry["X"].getIntValue() + border,
             geometry["Y"].getIntValue() + geometry["HEIGHT"].getIntValue() - border - KorvaneAudioProcessorEditor::windowHeight };
}

// The positions that click and drag take are relative to the editor; this turns them into screen
// positions.
juce::Point<int> StandaloneSession::toScreen (juce::Point<int> editorPosition) const { return editorOrigin + editorPosition; }

void StandaloneSession::pressKeys (const juce::StringArray& keyNames)
{
    // Key names use xdotool's syntax, such as "ctrl+a" or "Return", and are sent in one call in
    // the given order.
    juce::StringArray arguments { "xdotool", "key", "--delay", juce::String (eventDelayMs) };
    arguments.addArray (keyNames);
    runTool (arguments);
    settle (150);
}

void StandaloneSession::typeText (const juce::String& text)
{
    // "--": text such as "-6 dB" is not an option.
    runTool ({ "xdotool", "type", "--delay", juce::String (eventDelayMs), "--", text });
    settle (150);
}

void StandaloneSession::click (juce::Point<int> editorPosition, Button button)
{
    const auto at = toScreen (editorPosition);
    runTool ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
    settle (100);
    runTool ({ "xdotool", "click", buttonNumber (button) });
    settle (150);
}

void StandaloneSession::drag (juce::Point<int> from, juce::Point<int> to)
{
    const auto start = toScreen (from);
    runTool ({ "xdotool", "mousemove", juce::String (start.x), juce::String (start.y) });
    settle (100);
    runTool ({ "xdotool", "mousedown", "1" });
    settle (100);

    // In steps, as a hand moves.
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
    {
        // This is integer arithmetic. For a drag from (0, 0) to (100, 0), step 3 lands at x = 300
        // / 8 = 37, and step 8 lands exactly on the target.
        const auto at = toScreen (from + (to - from) * i / steps);
        runTool ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
        sleepMs (30);
    }

    runTool ({ "xdotool", "mouseup", "1" });
    settle (150);
}

// Settling is a fixed sleep; nothing checks that the program has caught up.
void StandaloneSession::settle (int milliseconds) { sleepMs (milliseconds); }

void StandaloneSession::saveScreenshot (const juce::File& pngFile)
{
    // ImageMagick's import captures the whole root window, so the screenshot shows the entire
    // virtual display.
    runTool ({ "import", "-window", "root", pngFile.getFullPathName() });
}

std::unique_ptr<juce::XmlElement> StandaloneSession::closeAndReadSavedState()
{
    // A session that was never opened, or was already closed, has no state to read.
    if (program == nullptr)
        return nullptr;

    if (windowId.isEmpty() || ! requestWindowClose ((unsigned long) windowId.getLargeIntValue()))
        log << "could not ask the window to close\n";

    // The settings file is only read after the program exits, since the Standalone writes its
    // state on closing.
    const auto result = program->wait (closeTimeoutSeconds);
    log << "exit code " << result.exitCode << "\n" << result.err;
    program.reset();

    juce::PropertiesFile settings (getSettingsFile(), {});
    juce::MemoryBlock blob;
    // A missing key gives an empty string, which fails to decode or decodes to nothing; both cases
    // yield nullptr.
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")) || blob.getSize() == 0)
    {
        log << "no saved state in " << getSettingsFile().getFullPathName() << "\n";
        return nullptr;
    }

    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

//==============================================================================
namespace SavedState
{
namespace
{
std::optional<float> valueIn (const juce::XmlElement& parent, const juce::String& id)
{
    for (const auto* entry : parent.getChildWithTagNameIterator ("PARAM"))
    {
        // Only the first PARAM with this id is looked at; a later duplicate is never reached.
        if (entry->getStringAttribute ("id") != id)
            continue;

        // A value that is missing or not a number counts as none.
        const auto text = entry->getStringAttribute ("value").trim();
        const auto value = text.getDoubleValue();
        if (text.isEmpty() || ! std::isfinite (value))
            return std::nullopt;
        return (float) value;
    }
    return std::nullopt;
}
} // namespace

std::optional<float> parameterValue (const juce::XmlElement& document, const juce::String& parameterId)
{
    return valueIn (document, parameterId);
}

std::optional<float> tapValue (const juce::XmlElement& document, const juce::String& tapId)
{
    // Tap values sit under a TapStates child, while parameters sit directly under the document.
    if (const auto* tapStates = document.getChildByName ("TapStates"))
        return valueIn (*tapStates, tapId);
    return std::nullopt;
}
} // namespace SavedState
