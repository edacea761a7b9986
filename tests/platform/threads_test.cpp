#include "forms.h"
#include "threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Timer, ShortIntervalsFireOnTheSystemClocksTick) {
    struct Case {
        const char* name;
        uint32_t interval;
        uint64_t period;
    };
    const Case cases[] = {{"1 ms", 1, 15625}, {"15 ms", 15, 15625}, {"16 ms kept", 16, 16000}, {"100 ms kept", 100, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimerPeriodUs(c.interval), c.period);
        TTimer t(nullptr);
        t.setInterval(c.interval);
        EXPECT_EQ(t.ScheduledPeriodUs(), c.period);
        t.setEnabled(false);
        EXPECT_EQ(t.ScheduledPeriodUs(), 0u);
    }
    // Ticks fall on multiples of 1/64 s whenever the timer starts; longer intervals count from the start.
    EXPECT_EQ(NextTimerTickUs(0, 1), 15625u);
    EXPECT_EQ(NextTimerTickUs(15624, 1), 15625u);
    EXPECT_EQ(NextTimerTickUs(15625, 1), 31250u);
    EXPECT_EQ(NextTimerTickUs(1'000'003, 10), 1'015'625u);
    EXPECT_EQ(NextTimerTickUs(1'000'003, 100), 1'100'003u);
}

TEST(Timer, TicksKeepTheirPhaseAfterAHandlerOverruns) {
    // fired: when the tick is delivered; due: when the next one is due after it.
    struct Step {
        const char* name;
        uint64_t fired, due;
    };
    TtimerSchedule s;
    s.start(1000, 1);
    EXPECT_EQ(s.dueUs(), 15625u);
    const Step steps[] = {
        {"on time", 15'700, 31'250},
        {"late after an overrun: back on the grid", 40'100, 46'875},
        {"two ticks missed: one stands for them", 80'000, 93'750},
        {"delivered early: stands for the tick due", 93'000, 109'375},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        s.fired(st.fired);
        EXPECT_EQ(s.dueUs(), st.due);
    }
    // A tick due already waits for nothing; a longer interval counts from its start.
    EXPECT_EQ(s.waitUs(120'000), 0u);
    EXPECT_EQ(s.waitUs(100'000), 9'375u);
    s.start(1'000'003, 100);
    s.fired(1'250'000);
    EXPECT_EQ(s.dueUs(), 1'300'003u);
}

TEST(Timer, AHandlerThatRestartsItsTimerKeepsThePhase) {
    // The frame handler's pattern: stop the timer, draw (here: past the next tick), start it again.
    uint64_t now = 1000;
    TTimer t(nullptr);
    t.clockUs = [&] { return now; };
    t.setInterval(1);
    EXPECT_EQ(t.NextTickUs(), 15'625u);
    std::vector<uint64_t> next;
    t.OnTimer = [&](TObject*) {
        now += next.empty() ? 25'000 : 100; // the first one overran the tick at 31 250
        t.setEnabled(false);
        t.setEnabled(true);
        next.push_back(t.NextTickUs());
        if (next.size() == 2) t.setEnabled(false);
    };
    now = 15'000;
    for (int i = 0; i < 200 && next.size() < 2; ++i) Application->ProcessMessagesFor(20);
    ASSERT_EQ(next.size(), 2u);
    // The tick missed during the overrun is due at once, and the one after it is on the grid again.
    EXPECT_EQ(next[0], 31'250u);
    EXPECT_EQ(next[1], 46'875u);
    // Started afresh outside its handler, a timer takes the grid's next tick.
    now = 50'000;
    t.setEnabled(true);
    EXPECT_EQ(t.NextTickUs(), 62'500u);
}

TEST(Timer, AShortIntervalTimerFiresAndCanBeStoppedFromItsHandler) {
    TTimer t(nullptr);
    t.setInterval(1);
    int ticks = 0;
    t.OnTimer = [&](TObject*) {
        if (++ticks == 3) t.setEnabled(false);
    };
    for (int i = 0; i < 200 && ticks < 3; ++i) Application->ProcessMessagesFor(20);
    EXPECT_EQ(ticks, 3);
    Application->ProcessMessagesFor(60);
    EXPECT_EQ(ticks, 3);
}

class TrecordingThread : public TThread {
  public:
    explicit TrecordingThread(std::vector<int>* order, bool* freed = nullptr) : TThread(true), forder(order), ffreed(freed) {}
    ~TrecordingThread() override {
        WaitFor();
        if (ffreed) *ffreed = true;
    }
    bool throwInExecute = false;
    bool syncRanOnMain = false;

  protected:
    void Execute() override {
        forder->push_back(1);
        Synchronize([this] {
            syncRanOnMain = IsMainThread();
            forder->push_back(2);
        });
        if (throwInExecute) throw std::runtime_error("worker failed");
        ReturnValue = 7;
    }

  private:
    std::vector<int>* forder;
    bool* ffreed;
};

TEST(Thread, SynchronizeAndOnTerminateRunOnTheUserInterfaceThreadInOrder) {
    std::vector<int> order;
    TrecordingThread t(&order);
    bool terminateOnMain = false;
    t.OnTerminate = [&](TObject* sender) {
        EXPECT_EQ(sender, &t);
        terminateOnMain = IsMainThread();
        order.push_back(3);
    };
    EXPECT_FALSE(t.Started());
    t.Start();
    // Waiting on the user-interface thread runs the worker's handed calls: no deadlock.
    EXPECT_EQ(t.WaitFor(), 7);
    EXPECT_TRUE(t.Finished());
    EXPECT_TRUE(t.syncRanOnMain);
    EXPECT_TRUE(terminateOnMain);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(t.FatalException);
}

TEST(Thread, AnExceptionInExecuteIsKept) {
    std::vector<int> order;
    TrecordingThread t(&order);
    t.throwInExecute = true;
    t.Start();
    t.WaitFor();
    ASSERT_TRUE(t.FatalException);
    EXPECT_THROW(std::rethrow_exception(t.FatalException), std::runtime_error);
}

TEST(Thread, FreeOnTerminateFreesTheThreadOnTheUserInterfaceThread) {
    std::vector<int> order;
    bool freed = false;
    auto* t = new TrecordingThread(&order, &freed);
    t->FreeOnTerminate = true;
    t->Start();
    for (int i = 0; i < 250 && !freed; ++i) Application->ProcessMessagesFor(20);
    EXPECT_TRUE(freed);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Waiting for a thread that has ended runs none of the calls other workers handed over: they wait
// for the message loop (a frame that frees an ended worker goes on without them).
TEST(Thread, WaitingForAnEndedThreadRunsNoHandedCalls) {
    class Tquiet : public TThread {
      public:
        Tquiet() : TThread(true) {}
        ~Tquiet() override { WaitFor(); }

      protected:
        void Execute() override { ReturnValue = 5; }
    };
    Tquiet t;
    t.Start();
    for (int i = 0; i < 2000 && !t.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(t.Finished());
    bool ran = false;
    std::thread([&ran] { QueueMain([&ran] { ran = true; }); }).join();
    EXPECT_EQ(t.WaitFor(), 5);
    EXPECT_FALSE(ran);
    CheckSynchronize();
    EXPECT_TRUE(ran);
}

TEST(Thread, QueuedCallsRunInOrderOnTheMessageLoop) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) QueueMain([&order, i] { order.push_back(i); });
    });
    worker.join();
    Application->ProcessMessagesFor(50);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    QueueMain([&order] { order.push_back(9); }); // on the user-interface thread: at once
    EXPECT_EQ(order.back(), 9);
}

} // namespace
