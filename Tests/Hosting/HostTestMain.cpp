// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BareXServer.h"
#include "HostedPlugin.h"
#include "PluginIsolation.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

// Every test hosts the bundles under test and nothing a user installed.
// The window tests open the plug-in's window through each format's wrapper:
// when there is a display, give the bare virtual display what the framework
// expects of a window manager before the framework starts.
int main (int argc, char** argv)
{
    if (const auto error = Hosting::isolateFromInstalledPlugins (juce::File (Hosting::lv2Bundle()), Hosting::lv2PluginUri);
        error.isNotEmpty())
    {
        std::cerr << "korvane-host-tests: " << error << std::endl;
        return 1;
    }

    if (std::getenv ("DISPLAY") != nullptr)
        prepareBareXServer();

    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
