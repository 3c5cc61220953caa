// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "RenderOptions.h"
#include "ValueParser.h"

namespace RenderTool
{
// Reads the arguments (without the program name) into a checked record.
// Every value is parsed against the processor's parameters here, so that a
// bad value stops the program before any audio is read or written. The
// error is one line that names the bad token and says what would be valid.
Outcome<RenderOptions> parseCommandLine (const juce::StringArray& arguments, const ParameterList& parameters);

// The --help text.
juce::String helpText();
} // namespace RenderTool
