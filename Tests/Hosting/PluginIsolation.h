// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// The host tests must host the bundles they are given and never a copy a
// user installed. The framework's LV2 host scans ~/.lv2, /usr/lib/lv2 and
// /usr/local/lib/lv2 before it loads a bundle by path, and lilv keeps the
// first copy of a plug-in URI it meets: an installed copy would win over the
// bundle under test, or hide it.
namespace Hosting
{
// Gives the process an empty home, an LV2_PATH of the bundle's own folder,
// and a private view of the file system in which the system's LV2 folders
// (but the one holding the bundle under test) are empty. Call it first in
// main, while the process has one thread. Where the system gives no private
// view, it goes on only when no copy of the plug-in is installed there.
// Returns an error message, or an empty string when the tests may run.
juce::String isolateFromInstalledPlugins (const juce::File& lv2BundleUnderTest, const juce::String& pluginUri);
} // namespace Hosting
