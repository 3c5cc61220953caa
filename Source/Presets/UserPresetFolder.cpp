#include "Presets/UserPresetFolder.h"

#include "Core/Utf8Validation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const juce::String presetTag { "KorvanePreset" };
const juce::String entryTag { "PARAM" };
const juce::String nameAttribute { "name" };
const juce::String idAttribute { "id" };
const juce::String valueAttribute { "value" };
const juce::String fileExtension { ".xml" };

bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// Preset files are UTF-8 text (a byte-order mark is allowed). Anything else is
// not parsed at all: the framework's parser can read past the end of text that
// is not well-formed UTF-8.
std::unique_ptr<juce::XmlElement> parseDocument (const juce::File& file)
{
    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        return nullptr;

    const auto* text = static_cast<const char*> (contents.getData());
    auto size = contents.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size == 0 || ! isWellFormedUtf8 (text, size))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
}

juce::String candidateFileName (const juce::String& baseName, int attempt)
{
    if (attempt == 1)
        return baseName + fileExtension;

    return baseName + " (" + juce::String (attempt) + ")" + fileExtension;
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

struct ReservedFile
{
    int descriptor = -1;
    juce::File file;
    juce::String error;
};

// Creates a file that did not exist before (O_EXCL): the first free name of
// "base.xml", "base (2).xml", "base (3).xml" ... belongs to this writer alone.
ReservedFile reserveFreeFile (const juce::File& directory, const juce::String& baseName)
{
    for (int attempt = 1;;)
    {
        const auto file = fileInside (directory, candidateFileName (baseName, attempt));

        if (file.getParentDirectory() != directory)
            return { -1, file, "The preset name gives no file name inside " + directory.getFullPathName() };

        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const auto openError = errno;

        if (descriptor >= 0)
            return { descriptor, file, {} };

        if (openError == EINTR)
            continue;

        if (openError != EEXIST)
            return { -1, file, "Could not create " + file.getFullPathName() + ": " + systemError (openError) };

        ++attempt;
    }
}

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
        if (hasTagIgnoringCase (*entry, entryTag))
            preset.values.emplace_back (entry->getStringAttribute (idAttribute), (float) entry->getDoubleAttribute (valueAttribute));

    return preset;
}

std::unique_ptr<juce::XmlElement> UserPresetFolder::createPresetDocument (const PresetValues& preset)
{
    auto document = std::make_unique<juce::XmlElement> (presetTag);
    document->setAttribute (nameAttribute, preset.name);

    for (const auto& [id, value] : preset.values)
    {
        auto* entry = document->createNewChildElement (entryTag);
        entry->setAttribute (idAttribute, id);
        entry->setAttribute (valueAttribute, (double) value);
    }

    return document;
}

UserPresetFolder::WriteResult UserPresetFolder::writeNewPresetFile (const PresetValues& preset) const
{
    const auto bytes = documentBytes (*createPresetDocument (preset));
    auto reserved = reserveFreeFile (getDirectory(), juce::File::createLegalFileName (preset.name));

    if (reserved.descriptor < 0)
        return { juce::Result::fail (reserved.error), reserved.file };

    auto error = writeAll (reserved.descriptor, bytes);

    if (::close (reserved.descriptor) != 0 && error.isEmpty())
        error = systemError (errno);

    if (error.isNotEmpty())
    {
        // A half-written file would be skipped by every reader; leave none behind.
        reserved.file.deleteFile();
        return { juce::Result::fail ("Could not write " + reserved.file.getFullPathName() + ": " + error), reserved.file };
    }

    return { juce::Result::ok(), reserved.file };
}
