// SPDX-License-Identifier: AGPL-3.0-or-later
// Counts heap allocations and lock acquisitions made by the current thread
// while a probe is armed, by replacing the global allocator and interposing
// the pthread locking entry points that std::mutex and the framework's
// CriticalSection end up in.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace
{
// These counters are thread-local, so blocks on the audio thread are counted apart from the undo
// and redo work running on the main thread in the undo test.
thread_local bool probeArmed = false;
thread_local int allocations = 0;
thread_local int lockAcquisitions = 0;

// Resolved on first use: locks are taken before static initialisers have run.
// A plain pointer needs no initialisation guard, which could itself lock.
template <typename Function>
Function nextSymbol (Function& cache, const char* name)
{
    // RTLD_NEXT finds the C library's own function behind the overrides below. It is cached so
    // dlsym runs once per symbol.
    if (cache == nullptr)
        cache = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cache;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
using CondWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*);
using SemWaitFunction = int (*) (sem_t*);

void noteLock() noexcept
{
    if (probeArmed)
        ++lockAcquisitions;
}

void* countedAllocation (std::size_t size)
{
    if (probeArmed)
        ++allocations;
    // A zero-size request asks malloc for 1 byte, so that a null result for size 0 is not mistaken
    // for running out of memory.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct Probe
{
    // Arming resets this thread's counts. Disarming leaves them readable until the next Probe.
    Probe() { allocations = lockAcquisitions = 0; probeArmed = true; }
    ~Probe() { probeArmed = false; }
};
} // namespace

// Every form of new goes through the counter. Deletes are not counted, since freeing is not what
// these tests look for.
void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow forms turn a failed allocation into a null pointer instead of an exception.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// These C-named definitions in the test program take precedence over the shared library's, so lock
// calls from anywhere in the process come through here first.
extern "C"
{
static MutexFunction realMutexLock, realMutexTryLock;
static RwLockFunction realReadLock, realWriteLock;
static CondWaitFunction realCondWait;
static SemWaitFunction realSemWait;

// Each wrapper counts the call and then forwards it unchanged. A trylock is counted even if it
// fails.
int pthread_mutex_lock (pthread_mutex_t* m) { noteLock(); return nextSymbol (realMutexLock, "pthread_mutex_lock") (m); }
int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return nextSymbol (realMutexTryLock, "pthread_mutex_trylock") (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return nextSymbol (realReadLock, "pthread_rwlock_rdlock") (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return nextSymbol (realWriteLock, "pthread_rwlock_wrlock") (l); }
// A condition wait is counted because it reacquires the mutex before returning.
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { noteLock(); return nextSymbol (realCondWait, "pthread_cond_wait") (c, m); }
int sem_wait (sem_t* s) { noteLock(); return nextSymbol (realSemWait, "sem_wait") (s); }
}

TEST (RealtimeProbe, SeesAllocationsAndLocks)
{
    std::mutex mutex;
    int seenAllocations = 0, seenLocks = 0;
    {
        Probe probe;
        // The two allocations expected below are this int and the vector's storage.
        auto* p = new int (3);
        delete p;
        std::vector<float> v (100);
        // The two locks expected below are this std::mutex and the ScopedLock on the
        // CriticalSection.
        mutex.lock();
        mutex.unlock();
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
        seenAllocations = allocations;
        seenLocks = lockAcquisitions;
    }
    EXPECT_EQ (seenAllocations, 2);
    EXPECT_EQ (seenLocks, 2);
}

namespace
{
// Everything a user can switch on at once, with the delay moving each block.
void configureBusiestState (ProcessorHarness& host)
{
    host.set ("syncEnabled", 0.0f);
    // Feedback is set above 1, the hardest case for the feedback path.
    host.set ("feedback", 1.1f);
    host.set ("drive", 0.7f);
    host.set ("toneOn", 1.0f);
    host.set ("filterType", 3.0f);
    host.set ("pingPong", 1.0f);
    host.set ("characterOn", 1.0f);
    host.set ("wowFlutterAmount", 1.0f);
    host.set ("reverseEnabled", 1.0f);
    host.set ("duckAmount", 0.8f);
    host.set ("reverbOn", 1.0f);
    host.set ("reverbMode", 1.0f);
    host.set ("springCount", 2.0f);
    // All eight taps are switched on directly in the tap store.
    for (int tap = 0; tap < 8; ++tap)
        host.processor.tapStore[(size_t) tap].enabled = true;
}

struct BlockCounts
{
    int allocations = 0, locks = 0;
};

BlockCounts processCounted (ProcessorHarness& host, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    // The probe is armed only around processBlock, so the set() calls and buffer filling between
    // blocks are not counted.
    Probe probe;
    host.processor.processBlock (buffer, midi);
    // The counts are read before the probe's destructor runs at the end of this scope.
    return { allocations, lockAcquisitions };
}
} // namespace

class RealtimeSafety : public testing::TestWithParam<DelayTimeMode>
{
};

TEST_P (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    ProcessorHarness host (2, 48000.0, 512);
    configureBusiestState (host);
    host.set ("delayTimeMode", choiceValue (GetParam()));
    host.prepare();

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int blockIndex = 0; blockIndex < 300; ++blockIndex)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        // Parameter changes arrive from the host between blocks, as automation would.
        host.set ("delayTimeMs", 100.0f + (float) (blockIndex % 7) * 150.0f);
        // The reverb mode flips every 50 blocks. Freeze is on for blocks 60–89, 150–179 and
        // 240–269.
        host.set ("reverbMode", (blockIndex / 50) % 2 == 0 ? 1.0f : 0.0f);
        host.set ("freeze", (blockIndex / 30) % 3 == 2 ? 1.0f : 0.0f);
        // One tap's time changes per block, so over 300 blocks every tap moves many times.
        host.processor.tapStore[(size_t) (blockIndex % 8)].timeMs = 50.0f + (float) blockIndex;

        // Blocks shorter than announced are common (loop points, automation splits).
        const auto length = blockIndex % 5 == 0 ? 37 : 512;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);
        const auto counts = processCounted (host, view);
        ASSERT_EQ (counts.allocations, 0) << "block " << blockIndex;
        ASSERT_EQ (counts.locks, 0) << "block " << blockIndex;
    }
}

// The whole test runs once for each delay-time change style.
INSTANTIATE_TEST_SUITE_P (AllStyles, RealtimeSafety, testing::Values (DelayTimeMode::repitch, DelayTimeMode::fade, DelayTimeMode::jump),
                          styleName);

TEST (RealtimeSafetyMono, MonoBlocksNeitherAllocateNorLock)
{
    ProcessorHarness host (1, 44100.0, 256);
    configureBusiestState (host);
    host.prepare();

    // The impulse is written only once. Later blocks process the previous block's output in place.
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    for (int blockIndex = 0; blockIndex < 100; ++blockIndex)
    {
        const auto counts = processCounted (host, buffer);
        ASSERT_EQ (counts.allocations, 0) << "block " << blockIndex;
        ASSERT_EQ (counts.locks, 0) << "block " << blockIndex;
    }
}

TEST (RealtimeSafetyUndo, BlocksRunningWhileTheWindowUndoesAndRedoesNeitherAllocateNorLock)
{
    ProcessorHarness host (2, 48000.0, 256);
    configureBusiestState (host);
    host.prepare();

    // Steps of each kind: parameter gestures, a tap edit and a preset-sized step over everything.
    auto& history = host.processor.editHistory;
    auto* feedback = host.processor.parameters.getParameter ("feedback");
    // Each begin/set/end gesture becomes one undo step. With the tap step and the load step, that
    // makes 22.
    for (int i = 1; i <= 20; ++i)
    {
        feedback->beginChangeGesture();
        feedback->setValueNotifyingHost ((float) i * 0.04f);
        feedback->endChangeGesture();
    }
    {
        const EditHistory::ScopedStep roll (history, "Roll taps", EditHistory::Scope::taps);
        for (auto& tap : host.processor.tapStore)
            tap.store ({ true, 1000.0f, 0.3f, 0.5f });
    }
    {
        const EditHistory::ScopedStep load (history, "Load", EditHistory::Scope::allValues);
        host.set ("delayTimeMs", 90.0f);
        host.set ("reverbMode", 0.0f);
        host.set ("filterType", 1.0f);
        host.processor.tapStore[0].timeMs = 20.0f;
    }
    ASSERT_EQ (history.getNumUndoSteps(), 22);

    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    BlockCounts audioThreadCounts;

    // The audio thread runs processBlock continuously while the main thread undoes and redoes.
    std::thread audioThread ([&]
    {
        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            // These are the audio thread's own thread-local counts, summed over all its blocks.
            const auto counts = processCounted (host, buffer);
            audioThreadCounts.allocations += counts.allocations;
            audioThreadCounts.locks += counts.locks;
            ++blocksDone;
        }
    });

    int rounds = 0;
    // The loop keeps going until at least 300 blocks and at least 20 full undo/redo rounds have
    // both happened.
    while (blocksDone < 300 || rounds < 20)
    {
        // Undoing everything and then redoing everything ends each round with all 22 steps
        // undoable again.
        while (history.undo()) {}
        while (history.redo()) {}
        ++rounds;
    }

    stop = true;
    audioThread.join();

    EXPECT_EQ (audioThreadCounts.allocations, 0);
    EXPECT_EQ (audioThreadCounts.locks, 0);
    // The step count still being 22 shows that concurrent processing added or lost no steps.
    EXPECT_EQ (history.getNumUndoSteps(), 22);
}
