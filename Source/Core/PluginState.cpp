#include "Core/PluginProcessor.h"

#include "Core/TapIds.h"
#include "Core/Utf8Validation.h"

// The host's state blob: the framework's XML envelope around the parameter
// tree's document, with one "TapStates" element holding the 32 tap fields.

namespace
{
const juce::String parametersTag { "PARAMETERS" };
const juce::String tapStatesTag { "TapStates" };
const juce::String entryTag { "PARAM" };
const juce::String idAttribute { "id" };
const juce::String valueAttribute { "value" };

// Tag names are matched ignoring case, without the framework's assertion that
// objects to a case-insensitive match.
bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// Text that is not well-formed UTF-8 never reaches the framework's parser (see
// isWellFormedUtf8); a blob holding such text is one that cannot be read.
bool holdsWellFormedText (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (sizeInBytes <= headerSize)
        return true; // the framework turns it away itself

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textLength = juce::jmin (sizeInBytes - headerSize, declaredLength);

    return textLength <= 0 || isWellFormedUtf8 (juce::addBytesToPointer (data, headerSize), (size_t) textLength);
}

void appendTapStates (const KorvaneAudioProcessor& processor, juce::XmlElement& document)
{
    auto* tapStates = document.createNewChildElement (tapStatesTag);

    for (int tap = 1; tap <= numTaps; ++tap)
    {
        for (const auto& field : TapIds::fieldNames)
        {
            const auto id = TapIds::tapId (tap, field);
            auto* entry = tapStates->createNewChildElement (entryTag);
            entry->setAttribute (idAttribute, id);
            entry->setAttribute (valueAttribute, (double) processor.getTapRawValue (id));
        }
    }
}

void restoreTapStates (KorvaneAudioProcessor& processor, const juce::XmlElement& tapStates)
{
    for (const auto* entry : tapStates.getChildIterator())
        if (hasTagIgnoringCase (*entry, entryTag))
            processor.setTapRawValue (entry->getStringAttribute (idAttribute), (float) entry->getDoubleAttribute (valueAttribute));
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
} // namespace

void KorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const auto document = state.createXml();

    if (document == nullptr)
        return;

    appendTapStates (*this, *document);
    copyXmlToBinary (*document, destData);
}

void KorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! holdsWellFormedText (data, sizeInBytes))
        return;

    const auto document = getXmlFromBinary (data, sizeInBytes);

    if (document == nullptr || ! hasTagIgnoringCase (*document, parametersTag))
        return;

    if (const auto* tapStates = findFirstTapStates (*document))
        restoreTapStates (*this, *tapStates);

    removeTapStates (*document);

    // A root spelled in another case is accepted; the tree keeps its own type
    // so that later saves still write "PARAMETERS".
    document->setTagName (parametersTag);
    parameters.replaceState (juce::ValueTree::fromXml (*document));
}
