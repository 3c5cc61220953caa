// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Settings/UserSettings.h"

#include "Core/Utf8Validation.h"

#include <algorithm>
#include <optional>

namespace
{
const juce::String settingsTag { "KorvaneSettings" };
const juce::String windowSizeAttribute { "windowSizePercent" };
const juce::String updateCheckAttribute { "checkForUpdates" };

// Whole decimal digits only: "150" but not "150.5", "1e2" or "big".
std::optional<int> readPercent (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > 4 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    return trimmed.getIntValue();
}

std::optional<bool> readSwitch (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.equalsIgnoreCase ("true") || trimmed == "1")
        return true;

    if (trimmed.equalsIgnoreCase ("false") || trimmed == "0")
        return false;

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > UserSettingsFile::maxFileBytes)
        return nullptr;

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents) || contents.getSize() == 0)
        return nullptr;

    // The framework's parser can read past the end of text that is not UTF-8.
    if (! isWellFormedUtf8 (contents.getData(), contents.getSize()))
        return nullptr;

    // The parser makes what it can of a damaged document, even of one cut off
    // inside its opening tag; only a whole one counts.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (contents.getData()), (int) contents.getSize());
    if (! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move (element) : nullptr;
}
} // namespace

bool UserSettings::isWindowSize (int percent)
{
    return std::find (windowSizesPercent.begin(), windowSizesPercent.end(), percent) != windowSizesPercent.end();
}

UserSettingsFile::UserSettingsFile (juce::File fileToUse)
    : file (std::move (fileToUse))
{
}

juce::File UserSettingsFile::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvane").getChildFile ("Settings.xml");
}

UserSettings UserSettingsFile::read() const
{
    if (file == juce::File())
        return {};

    const auto document = parseFile (file);
    return document != nullptr ? fromDocument (*document) : UserSettings();
}

juce::Result UserSettingsFile::write (const UserSettings& settings) const
{
    if (file == juce::File())
        return juce::Result::ok();

    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory())
        if (const auto created = folder.createDirectory(); created.failed())
            return created;

    // Through a temporary file beside the target, renamed over it when complete.
    if (! createDocument (settings)->writeTo (file))
        return juce::Result::fail ("Could not write " + file.getFullPathName());

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> UserSettingsFile::createDocument (const UserSettings& settings)
{
    auto document = std::make_unique<juce::XmlElement> (settingsTag);
    document->setAttribute (windowSizeAttribute, settings.windowSizePercent);
    document->setAttribute (updateCheckAttribute, settings.checkForUpdates ? "true" : "false");
    return document;
}

UserSettings UserSettingsFile::fromDocument (const juce::XmlElement& document)
{
    UserSettings settings;

    if (! document.hasTagName (settingsTag))
        return settings;

    // Each value on its own: a bad size leaves the update switch as written.
    if (const auto percent = readPercent (document.getStringAttribute (windowSizeAttribute)); percent && UserSettings::isWindowSize (*percent))
        settings.windowSizePercent = *percent;

    if (const auto checks = readSwitch (document.getStringAttribute (updateCheckAttribute)))
        settings.checkForUpdates = *checks;

    return settings;
}
