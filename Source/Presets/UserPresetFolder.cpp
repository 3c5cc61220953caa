// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Presets/UserPresetFolder.h"

#include "Core/BoundedXml.h"
#include "Core/Utf8Validation.h"
#include "Core/ValueEntries.h"
#include "Presets/PresetNames.h"
#include "Presets/PosixFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace ValueEntries;
using namespace PosixFiles;

const juce::String presetTag { "KorvanePreset" };
const juce::String nameAttribute { "name" };
const juce::String fileExtension { ".xml" };

// Saves write here first; hidden and without the preset extension, so that no
// reader ever takes one for a preset.
const juce::String temporaryFilePrefix { ".korvane-save-" };

// The file name of a preset whose name leaves nothing a file name can hold.
const juce::String fallbackFileName { "Template" };

// A preset file is a few kilobytes; anything far larger is not read at all.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// Beyond this many taken names a save gives up rather than search for ever.
constexpr int maxNameAttempts = 100000;

bool startsWithUtf16ByteOrderMark (const char* text, size_t size)
{
    return size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text));
}

// UTF-16 text after its byte-order mark, up to the first zero unit. The
// framework's decoder joins surrogate pairs and never reads past the zero.
juce::String utf16Text (const char* text, size_t size)
{
    const auto bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text);
    std::vector<juce::CharPointer_UTF16::CharType> units;
    units.reserve (size / 2);

    for (size_t i = 2; i + 1 < size; i += 2)
    {
        const auto first = (juce::uint16) (juce::uint8) text[i], second = (juce::uint16) (juce::uint8) text[i + 1];
        const auto unit = bigEndian ? (juce::uint16) (first << 8 | second) : (juce::uint16) (second << 8 | first);

        if (unit == 0)
            break;

        units.push_back ((juce::CharPointer_UTF16::CharType) unit);
    }

    units.push_back (0);
    return juce::String (juce::CharPointer_UTF16 (units.data()));
}

// The document a preset file holds, or why it holds none.
struct ParsedFile
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String problem;
};

// Preset files are UTF-8 text (a byte-order mark is allowed), or UTF-16 with
// its byte-order mark. Anything else is not parsed at all: the framework's
// parser can read past the end of text that is not well-formed UTF-8.
ParsedFile parseDocument (const juce::File& file)
{
    if (file.getSize() > maxPresetFileBytes)
        return { nullptr, "it is larger than " + juce::File::descriptionOfSizeInBytes (maxPresetFileBytes) + ", far more than a preset holds" };

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        return { nullptr, "it cannot be read" };

    const auto* text = static_cast<const char*> (contents.getData());
    auto size = contents.getSize();
    juce::String documentText;

    if (startsWithUtf16ByteOrderMark (text, size))
    {
        documentText = utf16Text (text, size);
    }
    else
    {
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            size -= 3;
        }

        if (size == 0 || ! isWellFormedUtf8 (text, size))
            return { nullptr, "it is not UTF-8 text, nor UTF-16 text with a byte-order mark" };

        documentText = juce::String::fromUTF8 (text, (int) size);
    }

    switch (BoundedXml::check (documentText))
    {
        case BoundedXml::Verdict::readable:
            break;
        case BoundedXml::Verdict::tooDeep:
            return { nullptr, "its elements nest more than " + juce::String (BoundedXml::maxElementDepth) + " levels deep" };
        case BoundedXml::Verdict::unreadable:
            return { nullptr, "it is not a well-formed XML document without a document type declaration" };
    }

    auto document = juce::parseXML (documentText);

    if (document == nullptr)
        return { nullptr, "it is not a well-formed XML document" };

    return { std::move (document), {} };
}

// The k-th candidate: the name itself, then "name (2)", "name (3)" and so on;
// a file name takes the same suffix after the characters a file name cannot
// hold were removed.
juce::String withSuffix (const juce::String& text, int attempt)
{
    return attempt == 1 ? text : text + " (" + juce::String (attempt) + ")";
}

// The characters a file name cannot hold removed, and leading dots and
// spaces too, so that every preset file is a visible one. Empty when nothing
// is left.
juce::String legalFileNameFor (const juce::String& presetName)
{
    return juce::File::createLegalFileName (presetName).trimCharactersAtStart (". ").trimEnd();
}

juce::MemoryBlock documentBytes (const juce::XmlElement& document)
{
    // The framework's writer with its default layout, as for any XML file.
    juce::MemoryOutputStream out;
    document.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

// A complete file in the folder under a name of its own, or why there is none.
struct TemporaryPresetFile
{
    juce::File file;
    juce::String error;
};

// Created as any editor creates a file: read and write for everyone the
// user's umask lets have them.
int createTemporaryFile (const juce::File& directory, juce::File& created)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        created = fileInside (directory, temporaryFilePrefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto descriptor = ::open (pathOf (created), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }

    errno = EEXIST;
    return -1;
}

TemporaryPresetFile writeTemporaryFile (const juce::File& directory, const juce::MemoryBlock& bytes)
{
    juce::File file;
    const auto descriptor = createTemporaryFile (directory, file);

    if (descriptor < 0)
        return { {}, "Could not create a file in " + directory.getFullPathName() + ": " + systemError (errno) };

    auto error = writeAll (descriptor, bytes.getData(), bytes.getSize());

    if (::close (descriptor) != 0 && error.isEmpty())
        error = systemError (errno);

    if (error.isNotEmpty())
    {
        ::unlink (pathOf (file));
        return { {}, "Could not write " + file.getFullPathName() + ": " + error };
    }

    return { file, {} };
}

enum class Claim
{
    claimed,
    nameTaken,
    failed
};

// Gives the complete temporary file the final name without ever replacing a
// file: a hard link fails when the name exists; where the file system has no
// hard links, a rename that refuses to replace does the same.
Claim claimName (const juce::File& temporary, const juce::File& target, int& errorNumber)
{
    if (::link (pathOf (temporary), pathOf (target)) == 0)
    {
        ::unlink (pathOf (temporary));
        return Claim::claimed;
    }

    errorNumber = errno;

    if (errorNumber == EPERM || errorNumber == EOPNOTSUPP || errorNumber == EMLINK || errorNumber == ENOSYS)
    {
        if (::renameat2 (AT_FDCWD, pathOf (temporary), AT_FDCWD, pathOf (target), RENAME_NOREPLACE) == 0)
            return Claim::claimed;
        errorNumber = errno;
    }

    ::unlink (pathOf (temporary));
    return errorNumber == EEXIST ? Claim::nameTaken : Claim::failed;
}

// The new entry in the folder survives a crash right after the save.
void syncDirectory (const juce::File& directory)
{
    const auto descriptor = ::open (pathOf (directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
} // namespace

UserPresetFolder::UserPresetFolder (juce::File directoryToUse)
    : directory (std::move (directoryToUse))
{
}

juce::File UserPresetFolder::defaultDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvane").getChildFile ("Presets");
}

juce::File UserPresetFolder::getDirectory() const
{
    if (! directory.isDirectory())
        directory.createDirectory();

    return directory;
}

std::vector<PresetValues> UserPresetFolder::readPresets() const
{
    std::vector<PresetValues> presets;

    if (! directory.isDirectory())
        return presets;

    for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, "*" + fileExtension))
        if (auto preset = readPresetFile (file))
            presets.push_back (std::move (*preset));

    std::stable_sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b) { return PresetNames::listsBefore (a.name, b.name); });
    return presets;
}

UserPresetFolder::FileReading UserPresetFolder::inspectPresetFile (const juce::File& file)
{
    const auto parsed = parseDocument (file);

    if (parsed.document == nullptr)
        return { std::nullopt, parsed.problem };

    const auto& document = *parsed.document;

    if (! hasTagIgnoringCase (document, presetTag))
        return { std::nullopt, "it is not a template: its document is <" + document.getTagName() + ">, not <" + presetTag + ">" };

    PresetValues preset;
    preset.name = document.getStringAttribute (nameAttribute);
    preset.file = file;

    if (preset.name.isEmpty())
        return { std::nullopt, "the template has no name" };

    for (const auto* entry : document.getChildIterator())
    {
        if (! isEntry (*entry))
            continue;

        // An entry whose value is not a finite number is skipped: what it names
        // keeps its value when the preset loads.
        if (const auto value = valueOf (*entry))
            preset.values.emplace_back (idOf (*entry), *value);
        else
            preset.skippedIds.add (idOf (*entry));
    }

    return { std::move (preset), {} };
}

std::optional<PresetValues> UserPresetFolder::readPresetFile (const juce::File& file)
{
    return inspectPresetFile (file).preset;
}

std::unique_ptr<juce::XmlElement> UserPresetFolder::createPresetDocument (const PresetValues& preset)
{
    auto document = std::make_unique<juce::XmlElement> (presetTag);
    document->setAttribute (nameAttribute, preset.name);

    for (const auto& [id, value] : preset.values)
        appendEntry (*document, id, value);

    return document;
}

namespace
{
enum class NameSuffix
{
    nameAndFile, // a new preset: "Name (2)" in Name (2).xml
    fileOnly     // a renamed one keeps the name it was given
};

UserPresetFolder::WriteResult writeUnderFreeName (const juce::File& folder, const juce::String& baseName, const PresetValueList& values,
                                                  NameSuffix suffix, const std::function<bool (const juce::String&)>& isNameTaken)
{
    auto baseFileName = legalFileNameFor (baseName);
    auto name = baseName;

    // A name that leaves nothing for a file name gets a visible fallback file
    // name, numbered on its own; the preset keeps its name, made free first.
    if (baseFileName.isEmpty())
    {
        baseFileName = fallbackFileName;

        for (int attempt = 2; suffix == NameSuffix::nameAndFile && isNameTaken != nullptr && isNameTaken (name) && attempt <= maxNameAttempts; ++attempt)
            name = withSuffix (baseName, attempt);

        suffix = NameSuffix::fileOnly;
    }

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        PresetValues preset { suffix == NameSuffix::nameAndFile ? withSuffix (baseName, attempt) : name, values, {}, {} };

        if (suffix == NameSuffix::nameAndFile && isNameTaken != nullptr && isNameTaken (preset.name))
            continue;

        const auto target = fileInside (folder, withSuffix (baseFileName, attempt) + fileExtension);

        if (target.getParentDirectory() != folder)
            return { juce::Result::fail ("The preset name gives no file name inside " + folder.getFullPathName()), target, preset.name };

        if (target.exists())
            continue;

        const auto temporary = writeTemporaryFile (folder, documentBytes (*UserPresetFolder::createPresetDocument (preset)));

        if (temporary.error.isNotEmpty())
            return { juce::Result::fail (temporary.error), target, preset.name };

        int errorNumber = 0;

        switch (claimName (temporary.file, target, errorNumber))
        {
            case Claim::claimed:
                syncDirectory (folder);
                return { juce::Result::ok(), target, preset.name };

            case Claim::nameTaken:
                continue;

            case Claim::failed:
                return { juce::Result::fail ("Could not create " + target.getFullPathName() + ": " + systemError (errorNumber)), target,
                         preset.name };
        }
    }

    return { juce::Result::fail ("Every name from " + baseName + " to " + withSuffix (baseName, maxNameAttempts) + " is taken"), {},
             baseName };
}
} // namespace

UserPresetFolder::WriteResult UserPresetFolder::writeNewPreset (const juce::String& baseName, const PresetValueList& values,
                                                                 const std::function<bool (const juce::String&)>& isNameTaken) const
{
    return writeUnderFreeName (getDirectory(), baseName, values, NameSuffix::nameAndFile, isNameTaken);
}

UserPresetFolder::WriteResult UserPresetFolder::writeRenamedCopy (const PresetValues& preset, const juce::String& newName) const
{
    return writeUnderFreeName (getDirectory(), newName, preset.values, NameSuffix::fileOnly, nullptr);
}

UserPresetFolder::WriteResult UserPresetFolder::renamePreset (const PresetValues& preset, const juce::String& newName) const
{
    auto written = writeRenamedCopy (preset, newName);

    if (written.result.failed())
        return written;

    if (::unlink (pathOf (preset.file)) != 0 && errno != ENOENT)
        written.result = juce::Result::fail ("The template was saved as " + written.file.getFileName() + ", but its old file "
                                             + preset.file.getFullPathName() + " could not be removed: " + systemError (errno));
    else
        syncDirectory (preset.file.getParentDirectory());

    return written;
}

juce::Result UserPresetFolder::writePresetFile (const PresetValues& preset, const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist.");

    const auto temporary = writeTemporaryFile (folder, documentBytes (*createPresetDocument (preset)));

    if (temporary.error.isNotEmpty())
        return juce::Result::fail (temporary.error);

    if (::rename (pathOf (temporary.file), pathOf (target)) != 0)
    {
        const auto error = systemError (errno);
        ::unlink (pathOf (temporary.file));
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + error);
    }

    syncDirectory (folder);
    return juce::Result::ok();
}
