// SPDX-License-Identifier: AGPL-3.0-or-later
#include "UpdateCheck/UpdateChecker.h"

#include "Core/Utf8Validation.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
constexpr int okStatus = 200;

int readComponent (const juce::String& token)
{
    // atoi's reading, without its undefined behaviour on overflow.
    const auto value = std::strtol (token.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
}
} // namespace

UpdateChecker::Mode UpdateChecker::getBuildMode()
{
#if ! defined(KORVANE_UPDATE_CHECK)
    #error "The build says whether the update check is built in"
#elif KORVANE_UPDATE_CHECK
    return Mode::check;
#else
    return Mode::off;
#endif
}

bool UpdateChecker::isTurnedOffByEnvironment()
{
    const auto value = juce::SystemStats::getEnvironmentVariable (environmentVariable, {}).trim();
    return value == "0" || value.equalsIgnoreCase ("off") || value.equalsIgnoreCase ("false") || value.equalsIgnoreCase ("no");
}

UpdateChecker::UpdateChecker (juce::String siteAddress, Mode checkMode)
    : juce::Thread ("KorvaneUpdateCheck"),
      endpoint (siteAddress + endpointPath),
      mode (checkMode)
{
}

UpdateChecker::~UpdateChecker()
{
    deliveryAllowed->store (false);
    signalThreadShouldExit();

    // A request blocked on a server that stalls or trickles only returns
    // once it is cancelled.
    if (request != nullptr)
        request->cancel();

    stopThread (stopTimeoutMs);
}

void UpdateChecker::start()
{
    if (mode == Mode::off || request != nullptr || isTurnedOffByEnvironment())
        return;

    request = std::make_unique<juce::WebInputStream> (juce::URL (endpoint), false);
    request->withConnectionTimeout (connectionTimeoutMs);
    startThread();
}

//==============================================================================
UpdateChecker::Version UpdateChecker::parseVersion (const juce::String& text)
{
    const auto tokens = juce::StringArray::fromTokens (text, ".", "");
    Version version {};

    for (int i = 0; i < juce::jmin (tokens.size(), (int) version.size()); ++i)
        version[(size_t) i] = readComponent (tokens[i]);

    return version;
}

bool UpdateChecker::isNewer (const juce::String& latest, const juce::String& current)
{
    return parseVersion (latest) > parseVersion (current);
}

juce::String UpdateChecker::readPublishedVersion (const juce::String& body)
{
    // Anything but an object (an array, a number, a parse error) has no properties.
    return juce::JSON::parse (body).getProperty ("version", {}).toString().trim();
}

//==============================================================================
void UpdateChecker::run()
{
    const auto body = fetchBody();
    if (body.isEmpty() || threadShouldExit())
        return;

    const auto latest = readPublishedVersion (body);
    if (latest.isEmpty() || ! isNewer (latest, currentVersion) || onNewerVersion == nullptr)
        return;

    auto callback = onNewerVersion;
    if (threadShouldExit())
        return;

    // The posted call holds its own copies and never touches the checker.
    juce::MessageManager::callAsync ([callback = std::move (callback), latest, allowed = deliveryAllowed]
                                     {
                                         if (allowed->load())
                                             callback (latest);
                                     });
}

juce::String UpdateChecker::fetchBody()
{
    const auto deadlineMs = juce::Time::getMillisecondCounterHiRes() + responseDeadlineMs;
    const auto pastDeadline = [deadlineMs] { return juce::Time::getMillisecondCounterHiRes() > deadlineMs; };

    if (! request->connect (nullptr) || request->isError() || threadShouldExit() || pastDeadline())
        return {};

    if (request->getStatusCode() != okStatus || request->getTotalLength() > maxResponseBytes)
        return {};

    // One byte at a time, so that a trickling server is noticed between bytes;
    // one byte beyond the limit is enough to refuse the answer.
    std::array<char, maxResponseBytes + 1> bytes {};
    size_t size = 0;

    while (size < bytes.size())
    {
        if (threadShouldExit() || pastDeadline())
            return {};

        if (request->read (bytes.data() + size, 1) != 1)
            break;

        ++size;
    }

    // Too large, cut off, or not text.
    if (size > (size_t) maxResponseBytes || request->isError() || ! isWellFormedUtf8 (bytes.data(), size))
        return {};

    return juce::String::fromUTF8 (bytes.data(), (int) size);
}
