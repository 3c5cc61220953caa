// SPDX-License-Identifier: AGPL-3.0-or-later
#include "UpdateCheck/LoopbackHttpServer.h"
#include "UpdateCheck/UpdateChecker.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <optional>

namespace juce::detail
{
// The framework's own step of the message loop, as its plug-in wrappers use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
using Behaviour = LoopbackHttpServer::Behaviour;
using Reply = LoopbackHttpServer::Reply;

// The version every checker here is told it runs, and the reference for the isNewer cases.
const juce::String runningVersion { "1.0.82" };

// Every message already posted to the message thread.
void deliverPostedMessages()
{
    // The true argument keeps each step from waiting on an empty queue; the loop ends at the first
    // step that returns false.
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Delivers messages until done() holds or timeoutMs have passed.
template <typename Done>
bool deliverMessagesUntil (Done done, double timeoutMs)
{
    // Drains the queue and sleeps about 5 ms per round until done() holds. At the deadline it
    // returns false without a final drain.
    const auto endMs = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > endMs)
            return false;

        deliverPostedMessages();
        juce::Thread::sleep (5);
    }

    // A last drain delivers anything posted during the round in which done() became true.
    deliverPostedMessages();
    return true;
}

// The argument is spliced in as raw JSON. "\"1.0.83\"" gives a string member and "1.1" gives a
// number.
std::string versionDocument (const std::string& versionJson) { return "{ \"name\": \"Korvane\", \"version\": " + versionJson + " }"; }

// A checker against one server, recording what reaches its callback.
struct Check
{
    // server is declared before checker, so the checker is built with the address the server has
    // already bound.
    explicit Check (Reply reply) : server (std::move (reply)), checker (server.getAddress(), UpdateChecker::Mode::check) { prepare(); }

    // Points the checker at another address. The member server is still started with a default
    // reply but is never asked.
    explicit Check (const juce::String& address) : server (Reply {}), checker (address, UpdateChecker::Mode::check) { prepare(); }

    void prepare()
    {
        checker.currentVersion = runningVersion;
        // Fails if delivery happens off the message thread, and records each delivered version in
        // order.
        checker.onNewerVersion = [this] (juce::String version)
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            delivered.add (version);
        };
    }

    LoopbackHttpServer server;
    UpdateChecker checker;
    juce::StringArray delivered;
};
} // namespace

//==============================================================================
TEST (UpdateCheckerVersions, ParseTheFirstThreeComponentsAsAtoiWould)
{
    // At most three components are read, each as a leading integer after spaces and an optional
    // sign. "1..3" gives 0 for the empty middle, "v2.0.0" gives 0 throughout, "1.x9.4" gives 0 for
    // x9, and out-of-range numbers clamp to INT_MAX or INT_MIN.
    const std::pair<const char*, UpdateChecker::Version> cases[] = {
        { "1.0.82", { 1, 0, 82 } },         { "1.0.83.7", { 1, 0, 83 } },        { "1.1", { 1, 1, 0 } },
        { "2", { 2, 0, 0 } },               { "", { 0, 0, 0 } },                 { "1.0.82-beta", { 1, 0, 82 } },
        { " 1. +2.\t3", { 1, 2, 3 } },      { "1..3", { 1, 0, 3 } },             { "v2.0.0", { 0, 0, 0 } },
        { "-1.5", { -1, 5, 0 } },           { "1.x9.4", { 1, 0, 4 } },           { "99999999999999.1", { INT_MAX, 1, 0 } },
        { "-99999999999999", { INT_MIN, 0, 0 } },
    };

    for (const auto& [text, version] : cases)
        EXPECT_EQ (UpdateChecker::parseVersion (text), version) << '"' << text << '"';
}

TEST (UpdateCheckerVersions, NewerMeansGreaterAtTheFirstComponentThatDiffers)
{
    const std::pair<const char*, bool> cases[] = {
        { "1.0.83", true },       { "1.1", true },   { "1.1.0", true },      { "2", true },          { "1.0.83.7", true },
        { "1.0.82", false },      { "1.0.82-beta", false }, { "1.0.82.9", false }, { "1.0.9", false }, { "1.0.81", false },
        { "0.9.99", false },      { "v9", false },   { "", false },
    };

    for (const auto& [latest, newer] : cases)
        EXPECT_EQ (UpdateChecker::isNewer (latest, runningVersion), newer) << latest;
}

TEST (UpdateCheckerVersions, TheDocumentIsAnObjectWithAVersionMember)
{
    // Only a top-level object's version member counts. A string is trimmed and a number gives its
    // text; arrays, other names, null, bare strings, HTML and an empty body all give an empty
    // result.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"version": "1.0.83"})", "1.0.83" },
        { R"({"version": "  1.0.83 \n"})", "1.0.83" },
        { R"({"version": 1.1})", "1.1" },
        { R"({"version": 2, "notes": "faster"})", "2" },
        { R"(["1.0.83"])", "" },
        { R"([{"version": "2"}])", "" },
        { R"({"latest": "2"})", "" },
        { R"({"version": null})", "" },
        { R"("2.0.0")", "" },
        { "<html>Not found</html>", "" },
        { "", "" },
    };

    for (const auto& [body, version] : cases)
        EXPECT_EQ (UpdateChecker::readPublishedVersion (body), version) << body;
}

//==============================================================================
// Against a server on the loopback address. All cases of a table run at once,
// so that the slow ones share their wait.

TEST (UpdateCheckerRequests, OnlyANewerPublishedVersionReachesTheMessageThread)
{
    // The size boundary: a body of exactly limit bytes must still deliver, one of limit + 1 must
    // not.
    const auto limit = (size_t) UpdateChecker::maxResponseBytes;
    // The document first: a reader that stopped at the limit would still find it.
    const auto padded = [] (const std::string& document, size_t size) { return document + std::string (size - document.size(), ' '); };
    const auto newest = versionDocument ("\"2.0.0\"");

    struct Case
    {
        const char* what;
        std::optional<Reply> reply; // none: nothing listens
        const char* expected;      // nullptr: no callback
    };

    // The first nine cases expect the published text exactly as given. The rest expect no
    // callback: not newer, wrong shape, non-200 status, over the limit, invalid UTF-8, no answer,
    // no server, or too slow. For example, "trickles" sends 2000 bytes 4 ms apart, about 8 s.
    const Case cases[] = {
        { "1.0.83", Reply { Behaviour::answer, versionDocument ("\"1.0.83\"") }, "1.0.83" },
        { "1.1", Reply { Behaviour::answer, versionDocument ("\"1.1\"") }, "1.1" },
        { "1.1.0", Reply { Behaviour::answer, versionDocument ("\"1.1.0\"") }, "1.1.0" },
        { "2", Reply { Behaviour::answer, versionDocument ("\"2\"") }, "2" },
        { "a number", Reply { Behaviour::answer, versionDocument ("1.1") }, "1.1" },
        { "spaces around", Reply { Behaviour::answer, versionDocument ("\" 1.0.83 \"") }, "1.0.83" },
        { "four components", Reply { Behaviour::answer, versionDocument ("\"1.0.83.7\"") }, "1.0.83.7" },
        { "without a length", Reply { Behaviour::answerWithoutLength, versionDocument ("\"1.0.83\"") }, "1.0.83" },
        { "exactly the limit", Reply { Behaviour::answer, padded (newest, limit) }, "2.0.0" },

        { "the same version", Reply { Behaviour::answer, versionDocument ("\"1.0.82\"") }, nullptr },
        { "a beta of it", Reply { Behaviour::answer, versionDocument ("\"1.0.82-beta\"") }, nullptr },
        { "1.0.9", Reply { Behaviour::answer, versionDocument ("\"1.0.9\"") }, nullptr },
        { "an array", Reply { Behaviour::answer, R"([{"version": "2.0.0"}])" }, nullptr },
        { "no version", Reply { Behaviour::answer, R"({"latest": "2.0.0"})" }, nullptr },
        { "not found", Reply { Behaviour::answer, newest, "404 Not Found" }, nullptr },
        { "server error", Reply { Behaviour::answer, newest, "500 Internal Server Error" }, nullptr },
        { "redirect without a place", Reply { Behaviour::answer, newest, "302 Found" }, nullptr },
        { "one byte too large", Reply { Behaviour::answer, padded (newest, limit + 1) }, nullptr },
        { "too large without a length", Reply { Behaviour::answerWithoutLength, padded (newest, 64 * limit) }, nullptr },
        { "not UTF-8", Reply { Behaviour::answer, "{\"version\": \"2.0.0\", \"x\": \"\xff\"}" }, nullptr },
        { "hangs up", Reply { Behaviour::closeWithoutAnswer }, nullptr },
        { "no server", std::nullopt, nullptr },
        // Newer versions that come too slowly.
        { "never answers", Reply { Behaviour::stallThenAnswer, newest, "200 OK", 0, LoopbackHttpServer::lifetimeMs }, nullptr },
        { "trickles", Reply { Behaviour::trickle, padded (newest, 2000), "200 OK", 4 }, nullptr },
        { "trickles slowly", Reply { Behaviour::trickle, newest, "200 OK", 150 }, nullptr },
    };

    // Every checker is built before any starts. A case without a reply gets a port found closed,
    // so its connection is refused.
    std::vector<std::unique_ptr<Check>> checks;
    for (const auto& c : cases)
        checks.push_back (c.reply.has_value() ? std::make_unique<Check> (*c.reply)
                                              : std::make_unique<Check> ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort())));

    // All start together, so the slow cases wait in parallel inside one 15 s limit.
    for (auto& check : checks)
        check->checker.start();

    // Every check ends by itself, whatever its server does.
    const auto allEnded = [&checks]
    { return std::none_of (checks.begin(), checks.end(), [] (const auto& check) { return check->checker.isChecking(); }); };
    // Fatal on timeout. "never answers" stalls 20 s, past the 15 s wait, so the check must end
    // without the server's help.
    ASSERT_TRUE (deliverMessagesUntil (allEnded, 15000.0));

    for (size_t i = 0; i < checks.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& check = *checks[i];
        SCOPED_TRACE (c.what);

        if (c.expected != nullptr)
            EXPECT_EQ (check.delivered, juce::StringArray (c.expected));
        else
            EXPECT_TRUE (check.delivered.isEmpty()) << check.delivered.joinIntoString (", ");

        // Each server must have seen exactly one request, for /version.json under its address.
        if (c.reply.has_value())
        {
            EXPECT_EQ (check.server.getNumConnections(), 1);
            EXPECT_EQ (check.server.getFirstRequestLine(), "GET /version.json HTTP/1.1");
        }
    }
}

TEST (UpdateCheckerRequests, EachNewCheckerAsksAgain)
{
    // Two checkers in turn share one server, each waiting for its own delivery. The second must
    // connect again, giving 2 connections.
    LoopbackHttpServer server (Reply { Behaviour::answer, versionDocument ("\"1.0.83\"") });
    juce::StringArray delivered;

    for (int window = 0; window < 2; ++window)
    {
        UpdateChecker checker (server.getAddress(), UpdateChecker::Mode::check);
        checker.currentVersion = runningVersion;
        checker.onNewerVersion = [&delivered] (juce::String version) { delivered.add (version); };
        checker.start();
        ASSERT_TRUE (deliverMessagesUntil ([&] { return delivered.size() == window + 1; }, 10000.0));
    }

    EXPECT_EQ (server.getNumConnections(), 2);
}

//==============================================================================
// Closing the window while the check runs.

TEST (UpdateCheckerClosing, ReturnsWithinTheStopTimeWhateverTheServerDoesAndDeliversNothingLater)
{
    const auto newest = versionDocument ("\"2.0.0\"");

    // Each of these servers keeps its request busy well past the moment of
    // closing; the first answers a newer version 1.5 s after the request.
    const std::pair<const char*, Reply> cases[] = {
        { "stalls before answering", Reply { Behaviour::stallThenAnswer, newest, "200 OK", 0, 1500 } },
        { "never answers", Reply { Behaviour::stallThenAnswer, newest, "200 OK", 0, LoopbackHttpServer::lifetimeMs } },
        { "trickles", Reply { Behaviour::trickle, std::string (2000, ' ') + newest, "200 OK", 5 } },
        { "trickles its headers", Reply { Behaviour::trickleHeaders, newest, "200 OK", 5 } },
    };

    // What the destructor may take: the stop time and a margin for a loaded machine.
    constexpr double closeBoundMs = UpdateChecker::stopTimeoutMs + 500.0;

    // Shared and captured by value, so the array outlives each Check and can still reveal a late
    // delivery after all are destroyed.
    auto delivered = std::make_shared<juce::StringArray>();

    for (const auto& [what, reply] : cases)
    {
        SCOPED_TRACE (what);
        auto check = std::make_unique<Check> (reply);
        // Replaces the callback set in prepare, which captures the Check's this.
        check->checker.onNewerVersion = [delivered] (juce::String version) { delivered->add (version); };
        check->checker.start();

        // Waits for the server to accept, then 200 ms more, so the checker is mid-request when it
        // is destroyed.
        ASSERT_TRUE (check->server.waitForConnection (5000));
        juce::Thread::sleep (200); // well inside the request
        ASSERT_TRUE (check->checker.isChecking());

        // Times the whole destruction of the Check, checker and server, against closeBoundMs.
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        check.reset();
        EXPECT_LE (juce::Time::getMillisecondCounterHiRes() - startMs, closeBoundMs);
    }

    // Long enough for each server to have finished its answer.
    deliverMessagesUntil ([] { return false; }, 2000.0);
    // Nothing may reach a callback after its checker is gone.
    EXPECT_TRUE (delivered->isEmpty()) << delivered->joinIntoString (", ");
}

TEST (UpdateCheckerClosing, AResultPostedButNotYetDeliveredIsDropped)
{
    // The loop below sleeps without delivering messages, so a finished check's result is posted
    // but still queued. Destroying the checker before draining must drop it.
    auto check = std::make_unique<Check> (Reply { Behaviour::answer, versionDocument ("\"2.0.0\"") });
    auto delivered = std::make_shared<juce::StringArray>();
    check->checker.onNewerVersion = [delivered] (juce::String version) { delivered->add (version); };

    check->checker.start();
    const auto endMs = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (check->checker.isChecking() && juce::Time::getMillisecondCounterHiRes() < endMs)
        juce::Thread::sleep (5); // no message delivered meanwhile
    ASSERT_FALSE (check->checker.isChecking());
    ASSERT_EQ (check->server.getNumConnections(), 1);

    check.reset();
    deliverPostedMessages();
    EXPECT_TRUE (delivered->isEmpty());
}

//==============================================================================
// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToSet, const char* value) : name (nameToSet)
    {
        // The old value is copied into a std::string at once, because a later setenv may
        // invalidate the pointer getenv returned.
        if (const auto* old = std::getenv (name))
            previous = old;

        // A null value means the variable is to be unset.
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironmentVariable()
    {
        // Restores the saved value, or unsets a variable that had none.
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Kept as a pointer, not copied, so the caller's string must stay valid until destruction.
    const char* name;
    std::optional<std::string> previous;
};

TEST (UpdateCheckerOff, TheEnvironmentVariableSaysNoWithAnyCommonSpelling)
{
    struct Case
    {
        const char* value;
        bool off;
    };
    // Surrounding spaces are trimmed, and 0, off, false and no turn the check off in any letter
    // case. 00, 1, on, an empty value and an unset variable leave it on.
    const Case cases[] { { "0", true },     { " 0 ", true },     { "off", true }, { "OFF", true }, { "false", true }, { "no", true },
                         { "1", false },    { "on", false },     { "", false },   { "00", false }, { nullptr, false } };

    for (const auto& c : cases)
    {
        ScopedEnvironmentVariable variable (UpdateChecker::environmentVariable, c.value);
        EXPECT_EQ (UpdateChecker::isTurnedOffByEnvironment(), c.off) << (c.value != nullptr ? c.value : "(unset)");
    }
}

TEST (UpdateCheckerOff, StartsNoThreadAndOpensNoConnection)
{
    EXPECT_EQ (UpdateChecker::getBuildMode(), UpdateChecker::Mode::check); // on unless the build switches it off

    struct Case
    {
        const char* what;
        UpdateChecker::Mode mode;
        const char* environment;
        int connections;
    };
    // Only a check-mode checker whose environment holds 1 is expected to connect, exactly once.
    const Case cases[] {
        { "switched off", UpdateChecker::Mode::off, nullptr, 0 },
        { "turned off by the environment", UpdateChecker::Mode::check, "0", 0 },
        { "on, for comparison: the server counts", UpdateChecker::Mode::check, "1", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedEnvironmentVariable variable (UpdateChecker::environmentVariable, c.environment);

        // An older published version: a check that runs delivers nothing either.
        LoopbackHttpServer server (Reply { Behaviour::answer, versionDocument (c.connections > 0 ? "\"1.0.0\"" : "\"2.0.0\"") });
        juce::StringArray delivered;
        {
            UpdateChecker checker (server.getAddress(), c.mode);
            checker.currentVersion = runningVersion;
            checker.onNewerVersion = [&delivered] (juce::String version) { delivered.add (version); };
            checker.start();
            // Right after start, a check that runs is either still checking or already connected;
            // a turned-off one is neither.
            EXPECT_EQ (checker.isChecking() || server.getNumConnections() > 0, c.connections > 0);

            // When no connection is expected the condition never holds, so this waits the full 500
            // ms to give a stray request time to arrive.
            deliverMessagesUntil ([&] { return server.getNumConnections() > 0 && ! checker.isChecking(); }, c.connections > 0 ? 5000.0 : 500.0);
            EXPECT_FALSE (checker.isChecking());
        }

        // Counted after the checker's scope has ended, so a request made during its destruction
        // would also be counted.
        EXPECT_EQ (server.getNumConnections(), c.connections);
        EXPECT_TRUE (delivered.isEmpty());
    }
}

// Constructing and destroying a checker without start must not contact the server, even 200 ms
// later.
TEST (UpdateCheckerOff, ACheckerNeverStartedEndsQuietly)
{
    LoopbackHttpServer server (Reply { Behaviour::answer, versionDocument ("\"2.0.0\"") });
    {
        UpdateChecker checker (server.getAddress(), UpdateChecker::Mode::check);
        checker.currentVersion = runningVersion;
    }
    juce::Thread::sleep (200);
    EXPECT_EQ (server.getNumConnections(), 0);
}
