#include "BareXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The window tests open the plug-in's window through each format's wrapper:
// when there is a display, give the bare virtual display what the framework
// expects of a window manager before the framework starts.
int main (int argc, char** argv)
{
    if (std::getenv ("DISPLAY") != nullptr)
        prepareBareXServer();

    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
