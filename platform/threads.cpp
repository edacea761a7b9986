#include "threads.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <deque>

// ---- calls on the user-interface thread ----

namespace {
// One handed call; a waiting caller shares its state and is woken when the call has run.
struct TSyncState {
    bool done = false;
    std::exception_ptr error;
};
struct THandedCall {
    std::function<void()> call;
    std::shared_ptr<TSyncState> state; // null for a queued call nobody waits for
};

std::mutex handedLock;
std::condition_variable handedWake; // a call was handed, a call has run, or a thread ended
std::deque<THandedCall> handed;

// Asks the message loop to run the handed calls; extra requests find the list empty.
void wakeMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    handedWake.notify_all();
}

void handOver(THandedCall c) {
    {
        std::lock_guard lock(handedLock);
        handed.push_back(std::move(c));
    }
    wakeMainThread();
}
} // namespace

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void CheckSynchronize() {
    if (!IsMainThread()) return;
    for (;;) {
        THandedCall c;
        {
            std::lock_guard lock(handedLock);
            if (handed.empty()) return;
            c = std::move(handed.front());
            handed.pop_front();
        }
        std::exception_ptr error;
        try {
            c.call();
        } catch (...) {
            error = std::current_exception();
        }
        if (c.state) {
            std::lock_guard lock(handedLock);
            c.state->error = error;
            c.state->done = true;
        } else if (error) {
            // Nobody waits for a queued call, so its failure can only be reported here.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Exception in a queued call: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "Exception in a queued call\n");
            }
        }
        handedWake.notify_all();
    }
}

void QueueMain(std::function<void()> call) {
    if (!call) return;
    if (IsMainThread() && QCoreApplication::instance()) {
        call();
        return;
    }
    handOver({std::move(call), nullptr});
}

// ---- TThread ----

TThread::TThread(bool createSuspended) {
    if (!createSuspended) Start();
}

TThread::~TThread() {
    if (!fthread.joinable()) return;
    fterminated = true;
    if (std::this_thread::get_id() == fthread.get_id()) {
        fthread.detach(); // freed by its own Execute: nothing left to wait for
        return;
    }
    if (ffinished) fthread.join(); // freed after its end, perhaps from a handed call
    else WaitFor();
}

void TThread::Start() {
    if (fstarted.exchange(true)) return;
    fthread = std::thread([this] { run(); });
}

void TThread::run() {
    try {
        Execute();
    } catch (...) {
        FatalException = std::current_exception();
    }
    if (OnTerminate) {
        try {
            Synchronize([this] { OnTerminate(this); });
        } catch (...) {
            // The handler's failure does not keep the thread from ending.
        }
    }
    {
        std::lock_guard lock(handedLock);
        ffinished = true;
    }
    handedWake.notify_all();
    if (FreeOnTerminate)
        handOver({[this] { delete this; }, nullptr});
}

int TThread::WaitFor() {
    if (!fstarted || !fthread.joinable()) return ReturnValue;
    if (IsMainThread()) {
        // Handed calls run only while the thread has not ended: a thread that has ended is
        // joined at once, and the calls other workers handed over wait for the message loop.
        for (;;) {
            if (ffinished) break;
            CheckSynchronize();
            std::unique_lock lock(handedLock);
            if (ffinished) break;
            if (handed.empty()) handedWake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    fthread.join();
    return ReturnValue;
}

void TThread::Synchronize(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto state = std::make_shared<TSyncState>();
    handOver({call, state});
    std::unique_lock lock(handedLock);
    handedWake.wait(lock, [&] { return state->done; });
    if (state->error) std::rethrow_exception(state->error);
}
