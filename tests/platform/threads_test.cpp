#include "forms.h"
#include "threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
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
