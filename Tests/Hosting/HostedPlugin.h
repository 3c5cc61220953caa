// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Loading the built bundles through the framework's own plug-in hosting, and
// reaching the plug-in's own state blob inside what each format's host saves.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <functional>
#include <ostream>

namespace Hosting
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

inline LoadedPlugin load (juce::AudioPluginFormat& format, const juce::String& path, double sampleRate = 48000.0, int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
        return { nullptr, "expected one plug-in in " + path + ", found " + juce::String (types.size()) };

    LoadedPlugin loaded;
    loaded.instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, loaded.error);
    return loaded;
}

// The bundles of this build, unless the environment names others (the
// package test points these at the bundles a package installed).
inline juce::String bundlePath (const char* environmentVariable, const char* builtBundle)
{
    if (const auto* path = std::getenv (environmentVariable); path != nullptr && *path != '\0')
        return juce::String::fromUTF8 (path);
    return builtBundle;
}

// The LV2 URI hosts store in their sessions; it never changes.
inline const juce::String lv2PluginUri { "https://korvane.audio/plugins/korvane" };

inline juce::String vst3Bundle() { return bundlePath ("KORVANE_VST3_BUNDLE", KORVANE_VST3_BUNDLE); }
inline juce::String lv2Bundle() { return bundlePath ("KORVANE_LV2_BUNDLE", KORVANE_LV2_BUNDLE); }

// One of the shipped formats: how to make its host, and where its bundle is.
struct ShippedFormat
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    std::function<juce::String()> bundle;

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512) const
    {
        auto format = makeFormat();
        return Hosting::load (*format, bundle(), sampleRate, blockSize).instance;
    }

    bool isVst3() const { return juce::String (name) == "VST3"; }
};

// Named by its format in test names and messages.
inline void PrintTo (const ShippedFormat& format, std::ostream* os) { *os << format.name; }

inline const std::array<ShippedFormat, 2>& shippedFormats()
{
    static const std::array<ShippedFormat, 2> formats { {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, vst3Bundle },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, lv2Bundle },
    } };
    return formats;
}

inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// The plug-in's own parameters: everything the host lists but a bypass it adds.
inline std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            result.push_back (p);
    return result;
}

//==============================================================================
// The plug-in's own blob (the framework's XML envelope) inside a host's saved
// state: VST3 hosts keep it as the component state, the LV2 host as a base64
// string property of the saved LV2 state.

namespace detail
{
inline const juce::String lv2StateKey { "korvane:StateString>" };

inline juce::Range<int> lv2StateString (const juce::String& turtle)
{
    const auto key = turtle.indexOf ("/plugins/" + lv2StateKey);
    if (key < 0)
        return {};

    const auto open = turtle.indexOfChar (key, '"');
    const auto close = open >= 0 ? turtle.indexOfChar (open + 1, '"') : -1;
    return close > open ? juce::Range<int> (open + 1, close) : juce::Range<int>();
}
} // namespace detail

inline juce::MemoryBlock pluginBlobIn (const ShippedFormat& format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock blob;

    if (format.isVst3())
    {
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                blob.fromBase64Encoding (component->getAllSubText());
    }
    else
    {
        const auto turtle = hostState.toString();
        if (const auto range = detail::lv2StateString (turtle); ! range.isEmpty())
            blob.fromBase64Encoding (turtle.substring (range.getStart(), range.getEnd()));
    }

    return blob;
}

// A host state like hostState, carrying blob instead of the plug-in's own.
inline juce::MemoryBlock hostStateWith (const ShippedFormat& format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    juce::MemoryBlock result;

    if (format.isVst3())
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, result);
    }
    else
    {
        const auto turtle = hostState.toString();
        const auto range = detail::lv2StateString (turtle);
        const auto replaced = turtle.replaceSection (range.getStart(), range.getLength(), blob.toBase64Encoding());
        result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }

    return result;
}

inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}
} // namespace Hosting
