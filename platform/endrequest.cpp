#include "endrequest.h"
#include "forms.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write to a descriptor: the byte wakes the message loop, which then
// asks for the close on the user-interface thread.
int endRequestFd[2] = {-1, -1};

void onEndSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(endRequestFd[1], &b, 1);
}

void endRequested() {
    static bool asked = false;
    if (asked || !Application) return;
    asked = true;
    if (Application->MainForm && Application->MainForm->HandleAllocated())
        PostMessage(Application->MainForm->Handle(), WM_CLOSE, 0, 0);
    else
        Application->Terminate();
}

} // namespace

void installEndRequests(QGuiApplication* app) {
    if (endRequestFd[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, endRequestFd) == 0) {
        auto* notifier = new QSocketNotifier(endRequestFd[0], QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char b[16];
            [[maybe_unused]] const ssize_t n = ::read(endRequestFd[0], b, sizeof b);
            endRequested();
        });
        struct sigaction sa {};
        sa.sa_handler = onEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
    }
    QObject::connect(app, &QGuiApplication::commitDataRequest, [](QSessionManager&) { endRequested(); });
}
