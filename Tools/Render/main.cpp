// SPDX-License-Identifier: AGPL-3.0-or-later
// korvane-render: runs an audio file (or the built-in demo) through the real
// processor, block by block as a host would, and writes a WAV or FLAC file.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DemoSignal.h"
#include "OfflineRender.h"
#include "ParameterListing.h"
#include "PresetActions.h"
#include "ProgressBar.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
using namespace RenderTool;

// Atomic because the signal handler sets it while the render loop reads it through hooks.cancel.
std::atomic<bool> interruptRequested { false };

// The first Ctrl-C stops the render cleanly, so the temporary file goes; a
// second one ends the program at once.
extern "C" void onInterrupt (int signalNumber)
{
    interruptRequested.store (true);
    // Restoring the default action means a second interrupt or termination signal kills the
    // process without waiting.
    std::signal (signalNumber, SIG_DFL);
}

int fail (int exitCode, const juce::String& message)
{
    // Every error goes to stderr with the program's prefix, and the caller's exit code is passed
    // through.
    std::fprintf (stderr, "korvane-render: %s\n", message.toRawUTF8());
    return exitCode;
}

std::unique_ptr<PresetManager> makePresetManager (KorvaneAudioProcessor& processor, const RenderOptions& options)
{
    if (options.presetFolder.isNotEmpty())
        return std::make_unique<PresetManager> (processor, fileFromArgument (options.presetFolder));
    return std::make_unique<PresetManager> (processor);
}

int run (const juce::StringArray& arguments)
{
    // The processor exists before parsing, because value checks and --list-params read its
    // parameter objects.
    KorvaneAudioProcessor processor;

    auto parsed = parseCommandLine (arguments, processor.getParameters());
    if (! parsed.ok())
        return fail (ExitCode::badUsage, parsed.error());
    const auto& options = parsed.get();

    if (options.action == RenderOptions::Action::showHelp)
    {
        std::fputs (helpText().toRawUTF8(), stdout);
        return ExitCode::success;
    }
    if (options.action == RenderOptions::Action::listParameters)
    {
        std::fputs (listParameters (processor).toRawUTF8(), stdout);
        return ExitCode::success;
    }

    std::unique_ptr<PresetManager> presets;
    // A preset manager is made only when some step below uses it. The list, rename, delete, load
    // and save branches each dereference presets, and this condition covers all of them.
    if (options.action != RenderOptions::Action::render || options.presetName.isNotEmpty() || options.savePresetName.isNotEmpty())
        presets = makePresetManager (processor, options);

    if (options.action == RenderOptions::Action::listPresets)
    {
        std::fputs (listPresets (*presets).toRawUTF8(), stdout);
        return ExitCode::success;
    }

    if (options.action == RenderOptions::Action::renamePreset || options.action == RenderOptions::Action::deletePreset)
    {
        // Deleting passes the home trash to deletePresetByName. Usage errors and other failures
        // map to different exit codes.
        const auto change = options.action == RenderOptions::Action::renamePreset
                                ? renamePresetByName (*presets, options.renameFrom, options.renameTo)
                                : deletePresetByName (*presets, options.deleteName, FreedesktopTrash::homeTrash());
        if (! change.succeeded())
            return fail (change.isUsageError ? ExitCode::badUsage : ExitCode::failure, change.error);
        std::printf ("korvane-render: %s\n", change.report.toRawUTF8());
        return ExitCode::success;
    }

    // The preset is loaded into the processor before rendering, so the initial changes in settings
    // apply on top of it.
    if (options.presetName.isNotEmpty())
        if (const auto error = loadPresetByName (*presets, options.presetName); error.isNotEmpty())
            return fail (ExitCode::badUsage, error);

    std::unique_ptr<RenderSource> source;
    std::optional<juce::File> inputFile;
    if (options.useDemo)
    {
        source = std::make_unique<BufferSource> (makeDemoSignal (demoSampleRate, options.bpm), demoSampleRate);
    }
    else
    {
        inputFile = fileFromArgument (options.inputPath);
        auto opened = openInput (*inputFile, options.inputPath);
        if (! opened.ok())
            return fail (ExitCode::badUsage, opened.error());
        source = std::move (opened.get());
    }

    const auto outputFile = fileFromArgument (options.outputPath);
    // The input file is passed so the output check can compare against it. With the demo signal
    // there is none, so nullptr is passed.
    if (const auto error = checkOutputPath (outputFile, options.outputPath, inputFile ? &*inputFile : nullptr); error.isNotEmpty())
        return fail (ExitCode::badUsage, error);

    const auto sampleRate = source->getSampleRate();
    const auto numChannels = source->getNumChannels();

    RenderSettings settings;
    settings.bpm = options.bpm;
    settings.blockSize = options.blockSize;
    settings.tailSamples = renderLengthInSamples (0, sampleRate, options.tailSeconds);
    settings.initialChanges = options.initialChanges;
    settings.automation = options.automation;

    // Total length is input plus tail. It drives the after-end automation check, the progress
    // decision and the final report.
    const auto totalSamples = renderLengthInSamples (source->getLengthInSamples(), sampleRate, options.tailSeconds);
    // Automation timed past the end is rejected before any output file is opened.
    if (const auto error = findChangeAfterEnd (options.automation, totalSamples, sampleRate, options.blockSize); error.isNotEmpty())
        return fail (ExitCode::badUsage, error);

    PresetValueList startingValues;
    if (options.savePresetName.isNotEmpty())
    {
        // The initial changes are applied here so the captured values include --set and --tap.
        // They are restored before saving, after automation has moved them.
        for (const auto& change : options.initialChanges)
            applyChange (processor, change);
        startingValues = presets->captureCurrentValues();
    }

    // Before the temporary file exists, so that an interrupt always finds
    // the handler that removes it.
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const auto format = *outputFormatFor (options.outputPath);
    AudioFileOutput output (outputFile);
    if (const auto error = output.open (sampleRate, numChannels, format, options.bitsPerSample); error.isNotEmpty())
        return fail (ExitCode::failure, error);

    ProgressBar progressBar (stderr);
    // Progress shows only on a terminal and for long renders: 441000 samples at 44100 Hz is 10 s,
    // over the 5 s minimum.
    const auto showProgress = shouldShowProgress (::isatty (STDERR_FILENO) == 1, (double) totalSamples / sampleRate);
    RenderHooks hooks;
    hooks.cancel = &interruptRequested;
    if (showProgress)
        hooks.progress = [&progressBar] (double fraction) { progressBar.update (fraction); };

    const auto result = renderOffline (
        processor, *source, settings, [&output] (const juce::AudioBuffer<float>& block, int numSamples) { return output.write (block, numSamples); },
        hooks);

    if (showProgress)
        progressBar.finish();

    const auto notWritten = "'" + options.outputPath + "' was not written";
    // On cancel or failure the function returns before commit, so the output is never committed.
    if (result.status == RenderResult::Status::cancelled)
        return fail (ExitCode::interrupted, "interrupted; " + notWritten);
    if (result.status == RenderResult::Status::failed)
        return fail (ExitCode::failure, result.error + "; " + notWritten);

    // Only a successful commit makes the output file final. A commit error exits as a failure.
    if (const auto error = output.commit(); error.isNotEmpty())
        return fail (ExitCode::failure, error);

    std::printf ("korvane-render: wrote %s (%s s, %s Hz, %s, %s)\n", outputFile.getFullPathName().toRawUTF8(),
                 juce::String ((double) totalSamples / sampleRate, 2).toRawUTF8(), formatNumber (sampleRate).toRawUTF8(),
                 numChannels == 1 ? "mono" : "stereo", describeOutputFormat (format, options.bitsPerSample).toRawUTF8());

    // Clipping is reported as a note on stderr and does not change the exit code.
    if (const auto clipping = describeClipping (output, options.bitsPerSample); clipping.isNotEmpty())
        std::fprintf (stderr, "korvane-render: %s\n", clipping.toRawUTF8());

    if (options.savePresetName.isNotEmpty())
    {
        // The settings the render started with, not where automation left them.
        presets->applyValues (startingValues);
        // The preset is saved only after the audio is committed. If saving fails, the message says
        // the file was written but the preset was not.
        const auto saved = presets->saveUserPreset (options.savePresetName);
        if (! saved.wasSaved())
            return fail (ExitCode::failure, "wrote '" + options.outputPath + "', but the preset was not saved: " + saved.result.getErrorMessage());
        std::printf ("korvane-render: saved preset '%s'\n", saved.name.toRawUTF8());
    }
    return ExitCode::success;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree needs the message manager.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    // Index 0 is the program name, so arguments start at 1. Each is decoded as UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return run (arguments);
}
