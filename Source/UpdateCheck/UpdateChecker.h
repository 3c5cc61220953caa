// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// Asks the vendor's web site, once and on a thread of its own, which version
// of the plug-in is published, and hands a newer one to onNewerVersion on the
// message thread. Every failure (no network, time-out, an error status, an
// answer too large or too slow, a document without a usable "version") ends
// the check silently. The answer is only parsed in memory: nothing that is
// downloaded is stored or run.
//
// The owner sets currentVersion and onNewerVersion, then calls start(). The
// destructor cancels a request still in progress and waits for the thread for
// at most stopTimeoutMs; a newer version found but not yet delivered is then
// never delivered.
class UpdateChecker : private juce::Thread
{
public:
    // Whether the check may use the network at all. In Mode::off, start()
    // starts no thread and opens no connection.
    enum class Mode
    {
        check,
        off
    };

    // Mode::off in builds made with the update check switched off.
    static Mode getBuildMode();

    // Whether the environment variable environmentVariable says no checks
    // ("0", "off", "false" or "no"), for machines managed centrally.
    static bool isTurnedOffByEnvironment();
    static constexpr const char* environmentVariable = "KORVANE_UPDATE_CHECK";

    // siteAddress is the root of the vendor's web site; the published version
    // is asked at siteAddress + endpointPath.
    explicit UpdateChecker (juce::String siteAddress = KORVANE_VENDOR_URL, Mode mode = getBuildMode());
    ~UpdateChecker() override;

    // The running version, such as "1.0.82". Set before start().
    juce::String currentVersion;

    // Called on the message thread with the published version when it is
    // newer than currentVersion; may be empty. Set before start().
    std::function<void (juce::String)> onNewerVersion;

    // Starts the one check. Does nothing in Mode::off, when the environment
    // turns checks off, or when already started.
    void start();

    // True while the check's thread runs.
    bool isChecking() const { return isThreadRunning(); }

    // Major, minor and patch of a version text: the first three "."-separated
    // components, each read as a decimal integer after optional white space
    // and sign (as atoi does, but saturating instead of overflowing); a
    // component without leading digits, or a missing one, reads as 0.
    using Version = std::array<int, 3>;
    static Version parseVersion (const juce::String& text);

    // Whether latest names a newer version than current, component by component.
    static bool isNewer (const juce::String& latest, const juce::String& current);

    // The trimmed text form of the member "version" of a JSON object, or an
    // empty string when the body is no such object.
    static juce::String readPublishedVersion (const juce::String& body);

    static constexpr const char* endpointPath = "/version.json";
    static constexpr int connectionTimeoutMs = 2000;
    static constexpr int stopTimeoutMs = 2500;

    // A version document is a few dozen bytes: a larger answer is no answer.
    static constexpr int maxResponseBytes = 4096;

    // The whole answer must have arrived this long after the request started;
    // a server that trickles bytes gets no longer.
    static constexpr int responseDeadlineMs = 5000;

private:
    void run() override;

    // The body of a complete 200 answer of at most maxResponseBytes, or an
    // empty string.
    juce::String fetchBody();

    const juce::String endpoint;
    const Mode mode;

    // Created on the owner's thread before the check starts and destroyed only
    // after it has stopped, so that the destructor can cancel a blocked
    // request from its own thread.
    std::unique_ptr<juce::WebInputStream> request;

    // Cleared by the destructor on the message thread; a delivery posted
    // earlier checks it there before calling onNewerVersion.
    std::shared_ptr<std::atomic<bool>> deliveryAllowed = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
