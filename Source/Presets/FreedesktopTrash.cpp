// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Presets/FreedesktopTrash.h"

#include "Presets/PosixFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace PosixFiles;

// The trash folders are private to the user, as the desktops create them.
juce::Result createPrivateFolder (const juce::File& folder)
{
    // An existing folder is accepted as it is; its permissions are not changed.
    if (folder.isDirectory())
        return juce::Result::ok();

    // Missing parents are made by the framework with its default permissions; only the folder
    // itself gets 0700.
    if (const auto parent = folder.getParentDirectory(); ! parent.isDirectory())
        if (const auto created = parent.createDirectory(); created.failed())
            return juce::Result::fail ("Could not create " + parent.getFullPathName() + ": " + created.getErrorMessage());

    // EEXIST is tolerated because another process may create the folder between the check above
    // and this call; the next check then rejects a plain file of that name.
    if (::mkdir (pathOf (folder), 0700) != 0 && errno != EEXIST)
        return juce::Result::fail ("Could not create " + folder.getFullPathName() + ": " + systemError (errno));

    if (! folder.isDirectory())
        return juce::Result::fail (folder.getFullPathName() + " is not a folder");

    return juce::Result::ok();
}

// A path in a .trashinfo is URL-escaped, its slashes kept.
juce::String escapedPath (const juce::String& path)
{
    juce::String escaped;
    const auto* bytes = path.toRawUTF8();

    // Works on UTF-8 bytes, so a non-ASCII character is escaped byte by byte: "é" becomes "%C3%A9"
    // and a space becomes "%20".
    for (auto i = 0; bytes[i] != 0; ++i)
    {
        const auto byte = (unsigned char) bytes[i];

        // The test for bytes below 0x80 keeps every byte of a multi-byte character escaped,
        // whatever the letter test says about it.
        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            escaped << (char) byte;
        else if (std::strchr ("/-_.~", (char) byte) != nullptr)
            escaped << (char) byte;
        else
            escaped << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }

    return escaped;
}

juce::String trashNameCandidate (const juce::File& file, int attempt)
{
    // The first attempt keeps the name; later ones put the number before the extension, so
    // "song.xml" becomes "song.2.xml", then "song.3.xml".
    if (attempt == 1)
        return file.getFileName();

    return file.getFileNameWithoutExtension() + "." + juce::String (attempt) + file.getFileExtension();
}

// Where a rename cannot cross file systems: a complete copy first, then the
// original goes.
bool moveAcrossFileSystems (const juce::File& from, const juce::File& to)
{
    // The copy must finish before the original is removed, so a failed copy leaves the original
    // untouched.
    if (! from.copyFileTo (to))
        return false;

    if (::unlink (pathOf (from)) != 0)
    {
        // errno is saved across the clean-up unlink so the caller reports why the original could
        // not be removed.
        const auto error = errno;
        ::unlink (pathOf (to));
        errno = error;
        return false;
    }

    return true;
}
} // namespace

FreedesktopTrash::FreedesktopTrash (juce::File trashFolder)
    : folder (std::move (trashFolder))
{
}

FreedesktopTrash FreedesktopTrash::homeTrash()
{
    const auto* dataHome = std::getenv ("XDG_DATA_HOME");

    // The variable counts only when it names an absolute path.
    if (dataHome != nullptr && dataHome[0] == '/')
        return FreedesktopTrash (juce::File (juce::String::fromUTF8 (dataHome)).getChildFile ("Trash"));

    return FreedesktopTrash (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));
}

juce::String FreedesktopTrash::trashInfoText (const juce::File& originalFile, juce::Time deletionTime)
{
    return "[Trash Info]\nPath=" + escapedPath (originalFile.getFullPathName()) + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S")
           + "\n";
}

FreedesktopTrash::Outcome FreedesktopTrash::moveToTrash (const juce::File& file) const
{
    const auto failure = [&file] (const juce::String& why)
    { return Outcome { juce::Result::fail ("Could not move " + file.getFullPathName() + " to the trash: " + why), {}, {} }; };

    if (! file.existsAsFile())
        return failure ("the file does not exist");

    const auto filesFolder = folder.getChildFile ("files");
    const auto infoFolder = folder.getChildFile ("info");

    // Trash is created before files and info, since it is their parent.
    for (const auto& needed : { folder, filesFolder, infoFolder })
        if (const auto created = createPrivateFolder (needed); created.failed())
            return failure (created.getErrorMessage());

    // The deletion time is taken once, so every attempt writes the same text.
    const auto infoText = trashInfoText (file, juce::Time::getCurrentTime());

    for (int attempt = 1; attempt <= 10000; ++attempt)
    {
        const auto name = trashNameCandidate (file, attempt);
        const auto trashed = fileInside (filesFolder, name);
        const auto info = fileInside (infoFolder, name + ".trashinfo");

        // The info file claims the name: created only when no other has it.
        const auto descriptor = ::open (pathOf (info), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (descriptor < 0)
        {
            // The name is held by another entry; try the next candidate.
            if (errno == EEXIST)
                continue;
            return failure ("could not create " + info.getFullPathName() + ": " + systemError (errno));
        }

        const auto* infoBytes = infoText.toRawUTF8();
        // writeAll flushes to disk, so the info file is complete before the file is moved.
        const auto writeError = writeAll (descriptor, infoBytes, std::strlen (infoBytes));
        ::close (descriptor);

        if (writeError.isNotEmpty())
        {
            ::unlink (pathOf (info));
            return failure ("could not write " + info.getFullPathName() + ": " + writeError);
        }

        // An info name can be free while files/ still holds that name; the claim is dropped and
        // the next name tried, so nothing is overwritten.
        if (trashed.exists())
        {
            ::unlink (pathOf (info));
            continue;
        }

        // A rename within one file system moves the file in a single step; EXDEV means the trash
        // is on another one, so the file is copied and then removed.
        if (::rename (pathOf (file), pathOf (trashed)) == 0 || (errno == EXDEV && moveAcrossFileSystems (file, trashed)))
            return { juce::Result::ok(), trashed, info };

        // errno is read before the unlink below can change it.
        const auto moveError = errno;
        ::unlink (pathOf (info));
        return failure ("could not move it into " + filesFolder.getFullPathName() + ": " + systemError (moveError));
    }

    return failure ("every name for it in the trash is taken");
}
