// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginIsolation.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace Hosting
{
namespace
{
// Where the framework's LV2 host looks, apart from ~/.lv2 (the empty home covers that).
constexpr std::array systemLv2Folders { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" };

juce::String systemError (const juce::String& what)
{
    return what + ": " + juce::String::fromUTF8 (std::strerror (errno));
}

bool writeProcFile (const char* path, const juce::String& text)
{
    const auto fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto written = ::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ::close (fd);
    return written == (ssize_t) text.getNumBytesAsUTF8();
}

// A mount namespace of our own; an unprivileged user gets one inside a user
// namespace that maps only themselves.
juce::String enterPrivateMountNamespace()
{
    if (::geteuid() == 0)
        return ::unshare (CLONE_NEWNS) == 0 ? juce::String() : systemError ("unshare (mount namespace)");

    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return systemError ("unshare (user and mount namespace)");
    if (! writeProcFile ("/proc/self/setgroups", "deny")
        || ! writeProcFile ("/proc/self/uid_map", juce::String (uid) + " " + juce::String (uid) + " 1")
        || ! writeProcFile ("/proc/self/gid_map", juce::String (gid) + " " + juce::String (gid) + " 1"))
        return systemError ("mapping the user into the new namespace");
    return {};
}

juce::String hideFolders (const juce::StringArray& folders)
{
    if (auto error = enterPrivateMountNamespace(); error.isNotEmpty())
        return error;
    // Our mounts must not propagate back to the system's view.
    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemError ("making the mounts private");
    for (const auto& folder : folders)
        if (::mount ("none", folder.toRawUTF8(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "mode=755") != 0)
            return systemError ("hiding " + folder);
    return {};
}

// A bundle in folder that declares the plug-in, as lilv would find it.
juce::File copyOfPluginIn (const juce::File& folder, const juce::String& pluginUri)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("manifest.ttl").loadFileAsString().contains ("<" + pluginUri + ">"))
            return entry.getFile();
    return {};
}

// Removes the empty home when the process ends.
struct TemporaryHome
{
    juce::File folder = juce::File::createTempFile ("korvane-host-home");
    ~TemporaryHome() { folder.deleteRecursively(); }
};
} // namespace

juce::String isolateFromInstalledPlugins (const juce::File& lv2BundleUnderTest, const juce::String& pluginUri)
{
    static TemporaryHome home;
    if (! home.folder.createDirectory())
        return "cannot create a temporary home at " + home.folder.getFullPathName();
    const auto bundleFolder = lv2BundleUnderTest.getParentDirectory().getFullPathName();
    if (::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1) != 0
        || ::setenv ("LV2_PATH", bundleFolder.toRawUTF8(), 1) != 0)
        return systemError ("setting the environment");

    juce::StringArray toHide;
    for (const auto* folder : systemLv2Folders)
    {
        const juce::File file (folder);
        if (file.isDirectory() && file.getLinkedTarget() != juce::File (bundleFolder).getLinkedTarget())
            toHide.add (folder);
    }
    if (toHide.isEmpty())
        return {};

    const auto hidingError = hideFolders (toHide);
    if (hidingError.isEmpty())
        return {};
    // Without a namespace of our own, go on only where no copy is in the way.
    for (const auto& folder : toHide)
        if (const auto copy = copyOfPluginIn (folder, pluginUri); copy != juce::File())
            return "an installed copy at " + copy.getFullPathName() + " would be hosted instead of "
                 + lv2BundleUnderTest.getFullPathName() + ", and it cannot be hidden (" + hidingError + ")";
    return {};
}
} // namespace Hosting
