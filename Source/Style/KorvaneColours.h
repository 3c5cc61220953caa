// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's palette. Constants with internal linkage: every file that
// includes this gets its own copy, and nothing changes them at run time.
namespace KorvaneColours
{
const juce::Colour windowBg { 0xff201d18 };
const juce::Colour headerBg { 0xff1a1712 };
const juce::Colour panelBg { 0xff34312a };
const juce::Colour dividerBg { 0xff151310 };
const juce::Colour accentWarm { 0xffe8a687 };
const juce::Colour accentCool { 0xff8fc6e8 };
const juce::Colour borderLight { 0xff6b5f4e };
const juce::Colour borderDark { 0xff4a463c };
const juce::Colour textPrimary { 0xffefe9df };
const juce::Colour textSecondary { 0xff7a7264 };
const juce::Colour knobFace { 0xff2b2820 };
const juce::Colour toggleOffKnob { 0xff8a8375 };
} // namespace KorvaneColours
