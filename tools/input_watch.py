#!/usr/bin/env python3
"""Measures how soon a program's window answers what the window system asks of it, as a person's
clicks and keys would be answered: every 50 ms it sends the window a ping (_NET_WM_PING, which the
program's event loop answers), and it records how long each answer takes.

  input_watch.py WINDOW_ID [--until-gone PID] [--until-file FILE] [--seconds S] [--out FILE]

It runs until the process PID has ended (with --until-gone), the file FILE exists (with
--until-file) or S seconds have passed, then prints
key=value lines: pings, answered, longest_ms (the longest wait for an answer, or for the end of the
watch for a ping never answered), over_1s (pings answered after more than a second or never), and
with --out writes "second_of_the_watch wait_ms" per ping to FILE. A window that is gone ends the
watch as well.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
INTERVAL = 0.05

window_gone = False


def on_error(_display, _event):
    # The only request that can fail is a ping to a window that has gone.
    global window_gone
    window_gone = True
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("window", type=lambda s: int(s, 0))
    ap.add_argument("--until-gone", type=int)
    ap.add_argument("--until-file")
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--out")
    a = ap.parse_args()

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("input_watch: no display")
    handler = ERROR_HANDLER(on_error)
    x11.XSetErrorHandler(handler)
    root = x11.XDefaultRootWindow(dpy)
    protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ping = x11.XInternAtom(dpy, b"_NET_WM_PING", 0)
    # The answer is sent to the root window for those who watch it: Qt sends it to the root's
    # structure watchers (and the window manager's redirect), others to its children's watchers.
    x11.XSelectInput(dpy, root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    fd = x11.XConnectionNumber(dpy)

    t0 = time.monotonic()
    sent = {}     # number -> time sent
    waits = []    # (second of the watch, wait in ms), in the order sent
    index = {}    # number -> position in waits
    number = 1
    next_ping = t0
    ev = XEvent()

    def alive():
        if window_gone or (a.until_file and os.path.exists(a.until_file)):
            return False
        if a.until_gone is None:
            return True
        try:
            os.kill(a.until_gone, 0)
        except OSError:
            return False
        # A child that has ended but was not waited for is gone too.
        try:
            with open("/proc/%d/stat" % a.until_gone) as f:
                return f.read().split(")")[-1].split()[0] != "Z"
        except OSError:
            return False

    while time.monotonic() - t0 < a.seconds and alive():
        now = time.monotonic()
        if now >= next_ping:
            msg = XEvent()
            msg.client.type = CLIENT_MESSAGE
            msg.client.window = a.window
            msg.client.message_type = protocols
            msg.client.format = 32
            # The number rides where the time stamp goes; the program sends it back.
            msg.client.data[0] = ping
            msg.client.data[1] = number
            msg.client.data[2] = a.window
            x11.XSendEvent(dpy, a.window, 0, 0, ctypes.byref(msg))
            x11.XFlush(dpy)
            sent[number] = now
            index[number] = len(waits)
            waits.append([now - t0, None])
            number += 1
            next_ping = now + INTERVAL
        if not x11.XPending(dpy):
            select.select([fd], [], [], max(0.0, min(INTERVAL, next_ping - time.monotonic())))
            continue
        x11.XNextEvent(dpy, ctypes.byref(ev))
        if ev.type != CLIENT_MESSAGE or ev.client.data[0] != ping:
            continue
        n = ev.client.data[1]
        if n in sent:
            waits[index[n]][1] = (time.monotonic() - sent.pop(n)) * 1000
    end = time.monotonic()
    # A ping never answered waited until the end of the watch (the program's end, for one that
    # never answered again).
    for n, t in sent.items():
        waits[index[n]][1] = None
    longest = 0.0
    over = 0
    for second, wait in waits:
        w = wait if wait is not None else (end - t0 - second) * 1000
        longest = max(longest, w)
        over += w > 1000 or wait is None
    print("pings=%d" % len(waits))
    print("answered=%d" % sum(1 for _, w in waits if w is not None))
    print("longest_ms=%.0f" % longest)
    print("over_1s=%d" % over)
    if a.out:
        with open(a.out, "w") as f:
            for second, wait in waits:
                f.write("%.2f %s\n" % (second, "-" if wait is None else "%.0f" % wait))


if __name__ == "__main__":
    main()
