#pragma once
// The class library's worker thread, and calls handed from workers to the user-interface thread.
#include "classes.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// ---- calls on the user-interface thread ----

// True on the thread that made the application object (the user-interface thread); true on any
// thread while no application object exists.
bool IsMainThread();
// Runs the calls that workers handed to the user-interface thread and that are still waiting, in
// the order they were handed; does nothing on another thread. The message loop calls it by itself;
// code that waits on the user-interface thread for a worker calls it while it waits.
void CheckSynchronize();
// Hands a call to the user-interface thread and returns at once (run at once on that thread).
void QueueMain(std::function<void()> call);

// ---- TThread ----
// Execute runs on a thread of its own. At its end the thread runs OnTerminate on the
// user-interface thread and waits for it, then counts as finished; with FreeOnTerminate the
// object is then freed on the user-interface thread. An exception leaving Execute is kept in
// FatalException. A class deriving from TThread waits for the thread (WaitFor) in its own
// destructor before its members go; the destructor here only joins it.
class TThread : public TObject {
    KX_CLASS(TThread, Classes)
  public:
    explicit TThread(bool createSuspended);
    ~TThread() override;

    void Start();
    void Terminate() { fterminated = true; }
    bool Terminated() const { return fterminated; }
    bool Started() const { return fstarted; }
    bool Finished() const { return ffinished; }
    // Waits for the thread to end; on the user-interface thread it runs handed calls meanwhile,
    // so a worker waiting in Synchronize cannot lock both, and none once the thread has ended.
    // Returns ReturnValue.
    int WaitFor();

    // Runs call on the user-interface thread and waits for it (at once when called there); an
    // exception in the call is raised again on the calling thread.
    void Synchronize(const std::function<void()>& call);
    // Hands call to the user-interface thread without waiting.
    void Queue(std::function<void()> call) { QueueMain(std::move(call)); }

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;
    int ReturnValue = 0;
    std::exception_ptr FatalException;

  protected:
    virtual void Execute() = 0;

  private:
    std::thread fthread;
    std::atomic<bool> fterminated{false};
    std::atomic<bool> fstarted{false};
    std::atomic<bool> ffinished{false};
    void run();
};
