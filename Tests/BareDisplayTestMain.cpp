// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BareXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// For the test programs that open real windows (the window's dialogs, the
// Standalone of the end-to-end tests): give the bare virtual display what the
// framework expects of a window manager before the framework starts.
int main (int argc, char** argv)
{
    if (! prepareBareXServer())
        std::cerr << argv[0] << ": no display; windows cannot open" << std::endl;

    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
