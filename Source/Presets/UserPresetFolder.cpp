#include "Presets/UserPresetFolder.h"

#include "Core/Utf8Validation.h"
#include "Core/ValueEntries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace ValueEntries;

const juce::String presetTag { "KorvanePreset" };
const juce::String nameAttribute { "name" };
const juce::String fileExtension { ".xml" };

// Saves write here first; hidden and without the preset extension, so that no
// reader ever takes one for a preset.
const char* const temporaryFileTemplate = ".korvane-save-XXXXXX";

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

// Preset files are UTF-8 text (a byte-order mark is allowed), or UTF-16 with
// its byte-order mark. Anything else is not parsed at all: the framework's
// parser can read past the end of text that is not well-formed UTF-8.
std::unique_ptr<juce::XmlElement> parseDocument (const juce::File& file)
{
    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        return nullptr;

    const auto* text = static_cast<const char*> (contents.getData());
    auto size = contents.getSize();

    if (startsWithUtf16ByteOrderMark (text, size))
        return juce::parseXML (utf16Text (text, size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size == 0 || ! isWellFormedUtf8 (text, size))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
}

// The k-th candidate: the name itself, then "name (2)", "name (3)" and so on;
// a file name takes the same suffix after the characters a file name cannot
// hold were removed.
juce::String withSuffix (const juce::String& text, int attempt)
{
    return attempt == 1 ? text : text + " (" + juce::String (attempt) + ")";
}

// The file of that name directly inside the folder. Not getChildFile: it reads
// a name starting with "~" as a path of its own (outside the folder).
juce::File fileInside (const juce::File& directory, const juce::String& fileName)
{
    return juce::File (directory.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

juce::String systemError (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

juce::String writeAll (int descriptor, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();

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

TemporaryPresetFile writeTemporaryFile (const juce::File& directory, const juce::MemoryBlock& bytes)
{
    auto pattern = (directory.getFullPathName() + juce::File::getSeparatorString() + temporaryFileTemplate).toStdString();
    const auto descriptor = ::mkstemp (pattern.data());

    if (descriptor < 0)
        return { {}, "Could not create a file in " + directory.getFullPathName() + ": " + systemError (errno) };

    const juce::File file (juce::String::fromUTF8 (pattern.c_str()));
    auto error = writeAll (descriptor, bytes);

    if (::close (descriptor) != 0 && error.isEmpty())
        error = systemError (errno);

    if (error.isNotEmpty())
    {
        ::unlink (pattern.c_str());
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

    for (const auto& file : getDirectory().findChildFiles (juce::File::findFiles, false, "*" + fileExtension))
        if (auto preset = readPresetFile (file))
            presets.push_back (std::move (*preset));

    return presets;
}

std::optional<PresetValues> UserPresetFolder::readPresetFile (const juce::File& file)
{
    const auto document = parseDocument (file);

    if (document == nullptr || ! hasTagIgnoringCase (*document, presetTag))
        return std::nullopt;

    PresetValues preset;
    preset.name = document->getStringAttribute (nameAttribute);

    if (preset.name.isEmpty())
        return std::nullopt;

    for (const auto* entry : document->getChildIterator())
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

    return preset;
}

std::unique_ptr<juce::XmlElement> UserPresetFolder::createPresetDocument (const PresetValues& preset)
{
    auto document = std::make_unique<juce::XmlElement> (presetTag);
    document->setAttribute (nameAttribute, preset.name);

    for (const auto& [id, value] : preset.values)
        appendEntry (*document, id, value);

    return document;
}

UserPresetFolder::WriteResult UserPresetFolder::writeNewPreset (const juce::String& baseName, const PresetValueList& values,
                                                                 const std::function<bool (const juce::String&)>& isNameTaken) const
{
    const auto folder = getDirectory();
    const auto baseFileName = juce::File::createLegalFileName (baseName);

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        PresetValues preset { withSuffix (baseName, attempt), values, {} };

        if (isNameTaken != nullptr && isNameTaken (preset.name))
            continue;

        const auto target = fileInside (folder, withSuffix (baseFileName, attempt) + fileExtension);

        if (target.getParentDirectory() != folder)
            return { juce::Result::fail ("The preset name gives no file name inside " + folder.getFullPathName()), target, preset.name };

        if (target.exists())
            continue;

        const auto temporary = writeTemporaryFile (folder, documentBytes (*createPresetDocument (preset)));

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

    return { juce::Result::fail ("Every name from " + baseName + " to " + withSuffix (baseName, maxNameAttempts) + " is taken"),
             {}, baseName };
}
