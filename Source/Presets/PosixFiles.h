// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

// The few system calls the preset files need beyond the framework's: files
// created exclusively, hard links, renames that keep or replace, and writes
// that are on disk before anyone reads them.
namespace PosixFiles
{
inline const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

inline juce::String systemError (int errorNumber) { return juce::String (std::strerror (errorNumber)); }

// The file of that name directly inside the folder. Not getChildFile: it reads
// a name starting with "~" as a path of its own (outside the folder).
inline juce::File fileInside (const juce::File& directory, const juce::String& fileName)
{
    return juce::File (directory.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

// Writes every byte and flushes them to the disk; empty, or why it failed.
inline juce::String writeAll (int descriptor, const void* bytes, size_t size)
{
    const auto* data = static_cast<const char*> (bytes);
    auto remaining = size;

    while (remaining > 0)
    {
        const auto written = ::write (descriptor, data, remaining);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return systemError (errno);
        }

        data += written;
        remaining -= (size_t) written;
    }

    if (::fsync (descriptor) != 0)
        return systemError (errno);

    return {};
}
} // namespace PosixFiles
