// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <string>

// A one-reply HTTP server on 127.0.0.1 for the update check's tests. It
// listens on a free port, answers each request it accepts the same way, and
// stops by itself: after maxConnections requests, after lifetimeMs, or when
// destroyed, whichever comes first.
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Behaviour
    {
        answer,              // status, headers with the length, body, then close
        answerWithoutLength, // status, headers without a length, body, then close
        trickle,             // as answer, but the body one byte every byteIntervalMs
        trickleHeaders,      // the status line, then one endless header line, a byte every byteIntervalMs
        stallThenAnswer,     // nothing for stallMs after the request, then as answer
        closeWithoutAnswer,  // reads the request and hangs up
    };

    struct Reply
    {
        Behaviour behaviour = Behaviour::answer;
        std::string body;
        std::string status = "200 OK";
        int byteIntervalMs = 0;
        int stallMs = 0;
    };

    static constexpr int maxConnections = 4;
    static constexpr int lifetimeMs = 20000;

    explicit LoopbackHttpServer (Reply replyToSend) : juce::Thread ("LoopbackHttpServer"), reply (std::move (replyToSend))
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    bool isListening() const { return listener.isConnected(); }
    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    int getNumConnections() const { return numConnections.load(); }
    bool waitForConnection (int timeoutMs) { return connected.wait (timeoutMs); }

    // The first line of the first request, once one has arrived.
    juce::String getFirstRequestLine() const
    {
        const juce::ScopedLock lock (requestLock);
        return firstRequestLine;
    }

    // A port on the loopback address where nothing listens.
    static int findClosedPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return port;
    }

private:
    void run() override
    {
        const auto endMs = juce::Time::getMillisecondCounterHiRes() + lifetimeMs;
        const auto timeLeft = [endMs] { return juce::Time::getMillisecondCounterHiRes() < endMs; };

        while (! threadShouldExit() && timeLeft() && numConnections.load() < maxConnections)
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection == nullptr)
                continue;

            ++numConnections;
            connected.signal();
            serve (*connection, timeLeft);
        }
    }

    template <typename TimeLeft>
    void serve (juce::StreamingSocket& connection, const TimeLeft& timeLeft)
    {
        if (! readRequest (connection, timeLeft) || reply.behaviour == Behaviour::closeWithoutAnswer)
            return;

        if (reply.behaviour == Behaviour::stallThenAnswer && ! pause (reply.stallMs, timeLeft))
            return;

        if (reply.behaviour == Behaviour::trickleHeaders)
        {
            const std::string head = "HTTP/1.1 " + reply.status + "\r\nX-Padding: ";
            if (! send (connection, head.data(), head.size()))
                return;

            while (pause (reply.byteIntervalMs, timeLeft) && send (connection, "a", 1))
            {
            }

            return;
        }

        std::string head = "HTTP/1.1 " + reply.status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (reply.behaviour != Behaviour::answerWithoutLength)
            head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
        head += "\r\n";

        if (! send (connection, head.data(), head.size()))
            return;

        if (reply.behaviour != Behaviour::trickle)
        {
            send (connection, reply.body.data(), reply.body.size());
            return;
        }

        for (const auto byte : reply.body)
            if (! pause (reply.byteIntervalMs, timeLeft) || ! send (connection, &byte, 1))
                return;
    }

    template <typename TimeLeft>
    bool readRequest (juce::StreamingSocket& connection, const TimeLeft& timeLeft)
    {
        std::string request;

        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 8192)
        {
            if (threadShouldExit() || ! timeLeft())
                return false;

            if (connection.waitUntilReady (true, 50) != 1)
                continue;

            char buffer[512];
            const auto received = connection.read (buffer, (int) sizeof (buffer), false);
            if (received <= 0)
                return false;

            request.append (buffer, (size_t) received);
        }

        const juce::ScopedLock lock (requestLock);
        if (firstRequestLine.isEmpty())
            firstRequestLine = juce::String (request.substr (0, request.find ("\r\n")));

        return true;
    }

    // Waits, returning false when the server is to stop first.
    template <typename TimeLeft>
    bool pause (int ms, const TimeLeft& timeLeft)
    {
        const auto untilMs = juce::Time::getMillisecondCounterHiRes() + ms;

        while (juce::Time::getMillisecondCounterHiRes() < untilMs)
        {
            if (threadShouldExit() || ! timeLeft())
                return false;

            juce::Thread::sleep (juce::jmin (10, ms));
        }

        return true;
    }

    // Without SIGPIPE when the client has gone.
    static bool send (juce::StreamingSocket& connection, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto sent = ::send (connection.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    const Reply reply;
    juce::StreamingSocket listener;
    std::atomic<int> numConnections { 0 };
    juce::WaitableEvent connected { true };
    juce::CriticalSection requestLock;
    juce::String firstRequestLine;
};
