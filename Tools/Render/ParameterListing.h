// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Core/PluginProcessor.h"

namespace RenderTool
{
// The --list-params text: every parameter of the processor in host order
// with its id, name, range, default and unit, then the taps as they stand.
juce::String listParameters (KorvaneAudioProcessor& processor);
} // namespace RenderTool
