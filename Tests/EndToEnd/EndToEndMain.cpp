// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BareXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The Standalone runs on the same bare virtual display as this program, which
// gives it what the framework expects of a window manager first.
int main (int argc, char** argv)
{
    if (! prepareBareXServer())
        std::cerr << "korvane-end-to-end-tests: no display" << std::endl;

    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
