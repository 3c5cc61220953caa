// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Engine/WideBuild.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The parameter tree expects the framework to be running.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    // The figures depend on which build of the loop this processor runs.
    benchmark::AddCustomContext ("loop_build", WideBuild::isAvailable() ? "AVX2" : "baseline");
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
