#pragma once
// The windowing session's and the system's requests that the program end (logout, shutdown,
// SIGTERM, SIGHUP) reach the program as the close of its main form, so that it ends as a close by
// the user does: WM_CLOSE posted to Application's main form, or, without one, the message loop
// ended. Installed once by the application object.

class QGuiApplication;

void installEndRequests(QGuiApplication* app);
