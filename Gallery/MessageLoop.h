// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The framework's own step of its message loop (what runDispatchLoopUntil runs,
// which the plug-in's build leaves out): dispatches what is pending, or returns
// false at once when nothing is.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// For programs that drive the window without an application around it (the
// gallery, the window's tests): runs the message loop (timers, asynchronous
// updates, modal callbacks) until done() holds or timeoutMs have passed, and
// returns whether done() held.
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto endMs = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= endMs)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// Runs the message loop for a while, whatever happens.
inline void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}
