// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Core/PluginProcessor.h"

#include "Core/BoundedXml.h"
#include "Core/TapIds.h"
#include "Core/Utf8Validation.h"
#include "Core/ValueEntries.h"

#include <cstring>

// The host's state blob: the framework's XML envelope around the parameter
// tree's document, with one "TapStates" element holding the 32 tap fields.

namespace
{
using namespace ValueEntries;

const juce::String parametersTag { "PARAMETERS" };
const juce::String tapStatesTag { "TapStates" };

// The document of a blob in the framework's XML envelope, read as the
// framework reads it (the declared length cut to the bytes present, then up to
// the first zero byte), or null. Text that is not well-formed UTF-8 never
// reaches the parser (see isWellFormedUtf8), nor does text nesting deeper than
// BoundedXml allows: such a blob is one that cannot be read.
std::unique_ptr<juce::XmlElement> readEnvelope (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;
    constexpr juce::uint32 xmlMagic = 0x21324356;

    if (sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return nullptr;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, headerSize));
    const auto available = (size_t) juce::jmin (sizeInBytes - headerSize, declaredLength);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    const auto textLength = end != nullptr ? (size_t) (end - text) : available;

    if (! isWellFormedUtf8 (text, textLength))
        return nullptr;

    return BoundedXml::parse (juce::String::fromUTF8 (text, (int) textLength));
}

void appendTapStates (const KorvaneAudioProcessor& processor, juce::XmlElement& document)
{
    auto* tapStates = document.createNewChildElement (tapStatesTag);

    for (int tap = 1; tap <= numTaps; ++tap)
    {
        for (const auto field : tapFields)
        {
            const auto id = TapIds::tapId (tap, field);
            appendEntry (*tapStates, id, processor.getTapRawValue (id));
        }
    }
}

// A value that is not a finite number counts as missing: that field keeps
// its present value.
void restoreTapStates (KorvaneAudioProcessor& processor, const juce::XmlElement& tapStates)
{
    for (const auto* entry : tapStates.getChildIterator())
        if (isEntry (*entry))
            if (const auto value = valueOf (*entry))
                processor.setTapRawValue (idOf (*entry), *value);
}

const juce::XmlElement* findFirstTapStates (const juce::XmlElement& document)
{
    for (const auto* child : document.getChildIterator())
        if (hasTagIgnoringCase (*child, tapStatesTag))
            return child;

    return nullptr;
}

// The parameter tree must never hold a "TapStates" child: a stale one would be
// saved again beside the current taps.
void removeTapStates (juce::XmlElement& document)
{
    for (auto* child = document.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (hasTagIgnoringCase (*child, tapStatesTag))
            document.removeChildElement (child, true);
        child = next;
    }
}
// A parameter entry whose value is not a finite number counts as missing, so
// that parameter returns to its default like one without an entry.
void removeNonFiniteEntries (juce::XmlElement& document)
{
    for (auto* child = document.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasAttribute (valueAttribute) && ! valueOf (*child).has_value())
            document.removeChildElement (child, true);
        child = next;
    }
}
// A parameter that a host set to NaN would be written without a readable
// value; it is saved at its default instead, as a restore would take it.
void replaceNonFiniteValuesWithDefaults (const juce::AudioProcessorValueTreeState& parameters, juce::XmlElement& document)
{
    for (auto* entry : document.getChildIterator())
    {
        if (! isEntry (*entry) || valueOf (*entry).has_value())
            continue;

        if (auto* parameter = parameters.getParameter (idOf (*entry)))
            entry->setAttribute (valueAttribute, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}
} // namespace

void KorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const auto document = state.createXml();

    if (document == nullptr)
        return;

    replaceNonFiniteValuesWithDefaults (parameters, *document);
    appendTapStates (*this, *document);
    copyXmlToBinary (*document, destData);
}

void KorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = readEnvelope (data, sizeInBytes);

    if (document == nullptr || ! hasTagIgnoringCase (*document, parametersTag))
        return;

    if (const auto* tapStates = findFirstTapStates (*document))
        restoreTapStates (*this, *tapStates);

    removeTapStates (*document);
    removeNonFiniteEntries (*document);

    // A root spelled in another case is accepted; the tree keeps its own type
    // so that later saves still write "PARAMETERS".
    document->setTagName (parametersTag);
    parameters.replaceState (juce::ValueTree::fromXml (*document));
}
