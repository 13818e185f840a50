/*
 * Runs the tick counter, the thread class, events and both kinds of lock with real threads.
 * Results cross between threads through atomics, events or a plain counter under a lock, and the
 * test joins or waits before it relies on them. Waits for an event carry a time limit, so a lost
 * signal shows up as a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/threads.h"

TEST(Ticks, DifferenceAcrossTheWrap) {
    struct Case {
        DWord start, end, elapsed;
    };
    // The 32-bit counter wraps at 2^32 milliseconds. From 4294967000 it takes 296 to reach the
    // wrap and 200 more after it, so 496 have elapsed.
    const Case cases[] = {{4294967000u, 200u, 496u}, {100u, 350u, 250u}, {0xFFFFFFFFu, 0u, 1u}, {7u, 7u, 0u}};
    for (const Case& c : cases)
        EXPECT_EQ(TickDifference(c.start, c.end), c.elapsed);

    // The 64-bit count must be read first: in the other order, a tick between the two calls would
    // make the unsigned difference huge.
    UInt64 t64 = GetTickCount64();
    DWord t32 = GetTickCount();
    EXPECT_LE(TickDifference(DWord(t64), t32), 1000u);
    Sleep(5);
    EXPECT_GE(GetTickCount64() - t64, 5u);
}

namespace {

// Loops until Terminate is called and signals on each pass, so a test can tell that Execute has
// really begun.
class CountingThread : public TThread {
public:
    std::atomic<int> loops{0};
    TSimpleEvent running;

protected:
    void Execute() override {
        while (!Terminated()) {
            ++loops;
            running.SetEvent();
            Sleep(1);
        }
        SetReturnValue(42);
    }
};

// Lets an exception leave Execute, which the base class must catch and keep for the thread's
// owner.
class FailingThread : public TThread {
protected:
    void Execute() override { throw EConvertError("bad value"); }
};

} // namespace

TEST(Threads, TerminateAndWait) {
    CountingThread t;
    EXPECT_EQ(t.ThreadID(), 0u);
    t.Start();
    EXPECT_NE(t.ThreadID(), 0u);
    EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
    // Without this wait, Terminate could come before the first pass and loops would stay 0.
    EXPECT_EQ(t.running.WaitFor(5000), wrSignaled);
    EXPECT_FALSE(t.Terminated());
    // Terminate only raises the flag that Execute polls; WaitFor then sees the thread end and
    // returns the value set by SetReturnValue.
    t.Terminate();
    EXPECT_TRUE(t.Terminated());
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    EXPECT_GE(t.loops.load(), 1);
    EXPECT_FALSE(t.FatalException());
    // A thread object runs once, and starting it again is an error even after it has finished.
    EXPECT_THROW(t.Start(), EThread);
}

TEST(Threads, ExceptionCapturedAndOnTerminate) {
    FailingThread t;
    std::atomic<TThread*> notified{nullptr};
    t.OnTerminate = [&](TThread* sender) { notified = sender; };
    t.Start();
    t.WaitFor();
    // OnTerminate must have run by the time WaitFor returns.
    EXPECT_EQ(notified.load(), &t);
    // Has to stop the test on failure, since rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(t.FatalException());
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "bad value");
    }
}

TEST(Threads, FreeOnTerminateDeletesItself) {
    // Static because a local class cannot use automatic variables of the function around it.
    static std::atomic<int> destroyed{0};
    class SelfFreeing : public TThread {
    public:
        ~SelfFreeing() override { ++destroyed; }

    protected:
        void Execute() override {}
    };
    TSimpleEvent done;
    // Must live on the heap, as the object deletes itself, and t may not be used once Start has
    // been called.
    auto* t = new SelfFreeing;
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](TThread*) { done.SetEvent(); };
    t->Start();
    EXPECT_EQ(done.WaitFor(5000), wrSignaled);
    // OnTerminate fires before the object is deleted, so the destructor may still be pending here
    // and is polled for.
    for (int i = 0; i < 500 && destroyed.load() == 0; ++i)
        Sleep(1);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Events, ManualAndAutoReset) {
    // The first argument selects manual reset, the second the initial state.
    TEvent manual(true, false);
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    EXPECT_EQ(manual.WaitFor(20), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled); // stays signalled
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);

    TEvent autoReset(false, true);
    EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), wrTimeout); // reset by the wait

    // A waiter on another thread is released by SetEvent.
    TEvent gate(false, false);
    std::atomic<int> result{-1};
    // SetEvent may come before the wait begins; the event then stays signalled until that wait
    // consumes it, so either order works.
    std::thread waiter([&] { result = gate.WaitFor(5000); });
    gate.SetEvent();
    waiter.join();
    EXPECT_EQ(result.load(), wrSignaled);
}

TEST(CriticalSections, ReentrantAndExclusive) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // re-entrant for the owner
    std::atomic<bool> otherGot{true};
    // Another thread has to try, because the owner would simply enter again.
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot.load());
    // One Leave for Enter and one for TryEnter; with either missing, the workers below would block
    // for good.
    cs.Leave();
    cs.Leave();

    // A plain int on purpose: only the lock keeps the 4 * 10000 increments from being lost.
    int counter = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                TCriticalSectionLock lock(cs);
                ++counter;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(counter, 40000);
}

TEST(CriticalSections, MultiReadExclusiveWrite) {
    TMultiReadExclusiveWriteSynchronizer sync;
    sync.BeginRead();
    sync.BeginRead(); // re-entrant read
    std::atomic<bool> otherRead{false};
    std::thread([&] {
        sync.BeginRead(); // readers share
        otherRead = true;
        sync.EndRead();
    }).join();
    EXPECT_TRUE(otherRead.load());
    EXPECT_TRUE(sync.BeginWrite()); // upgrade with no other writer in between
    sync.BeginRead();               // the writer may read
    sync.EndRead();
    EXPECT_TRUE(sync.BeginWrite()); // re-entrant write

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        sync.BeginWrite();
        writerIn = true;
        sync.EndWrite();
    });
    // Gives the writer time to reach BeginWrite, where the two writes and two reads held here must
    // block it.
    Sleep(20);
    EXPECT_FALSE(writerIn.load());
    sync.EndWrite();
    sync.EndWrite();
    sync.EndRead();
    EXPECT_FALSE(writerIn.load()); // still one read held
    sync.EndRead();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}
