#!/usr/bin/env python3
"""Watches the X display for the frames a program puts on the screen, as a person would see them.

Every drawing on the screen reaches this watcher as a damage rectangle of the root window (the
X Damage extension); a frame is a burst of rectangles inside the watched box. The first frame is the
first burst after which the middle of the box shows a lit
picture, not one colour and not what the screen showed before.

  frame_watch.py --box X0 Y0 X1 Y1 --seconds S [--start] [--verbose] [-- COMMAND ...]

With a COMMAND the watcher starts it itself and also measures from the launch to the first frame.
With --start it waits for the first frame before the S seconds of counting begin. It prints
key=value lines: first_frame_ms (with a COMMAND), frames, seconds, fps, longest_gap_ms (the longest
time between two frames after the first), and pid (of the COMMAND, left running).
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", XRectangle), ("geometry", XRectangle)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
REPORT_RAW_RECTANGLES = 0
Z_PIXMAP = 2

# Rectangles closer together than this belong to one frame (one flush of the window).
BURST_MS = 4


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--box", type=int, nargs=4, required=True)
    ap.add_argument("--seconds", type=float, required=True)
    ap.add_argument("--start", action="store_true")
    ap.add_argument("--verbose", action="store_true", help="every gap over 50 ms on stderr")
    ap.add_argument("command", nargs="*")
    a = ap.parse_args()
    x0, y0, x1, y1 = a.box

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("frame_watch: no display")
    root = x11.XDefaultRootWindow(dpy)
    base, err = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(dpy, ctypes.byref(base), ctypes.byref(err)):
        sys.exit("frame_watch: the display has no damage extension")
    xdamage.XDamageCreate(dpy, root, REPORT_RAW_RECTANGLES)
    x11.XFlush(dpy)
    fd = x11.XConnectionNumber(dpy)

    def middle():
        # A patch in the middle of the box: whether it shows a lit picture (a mean over 15 of 765,
        # not one colour) and its bytes.
        cx, cy, s = (x0 + x1) // 2, (y0 + y1) // 2, 32
        img = x11.XGetImage(dpy, root, cx - s, cy - s, 2 * s, 2 * s, 0xFFFFFFFF, Z_PIXMAP)
        if not img:
            return False, b""

        im = img.contents
        total = 0
        raw = ctypes.string_at(im.data, im.height * im.bytes_per_line)
        for y in range(im.height):
            row = y * im.bytes_per_line
            for x in range(0, im.width, 4):
                p = row + x * 4
                total += raw[p] + raw[p + 1] + raw[p + 2]
        n = im.height * (im.width // 4)
        x11.XFree(ctypes.cast(im.data, ctypes.c_void_p))
        x11.XFree(ctypes.cast(img, ctypes.c_void_p))
        # A window's background fill is one colour; a drawn globe is not.
        uniform = raw.count(raw[:4]) * 4 == len(raw)
        return total / n > 15 and not uniform, raw

    # What the screen showed before: the display's own background is no frame.
    before = middle()[1]
    proc = None
    t_launch = time.monotonic()
    if a.command:
        proc = subprocess.Popen(a.command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ev = XEvent()
    frames = []  # server time of each frame's first rectangle
    last_rect = None
    first_ms = None
    counting = not a.start and not a.command
    deadline = time.monotonic() + (a.seconds if counting else 30)
    while True:
        now = time.monotonic()
        if now >= deadline:
            if counting:
                break
            sys.exit("frame_watch: no first frame within 30 s")
        if not x11.XPending(dpy):
            select.select([fd], [], [], min(0.05, deadline - now))
            continue
        x11.XNextEvent(dpy, ctypes.byref(ev))
        if ev.type != base.value:
            continue
        d = ev.damage
        r = d.area
        if r.x >= x1 or r.y >= y1 or r.x + r.width <= x0 or r.y + r.height <= y0:
            continue
        t = d.timestamp
        if not counting:
            # Waiting for the first frame: the middle of the box shows something.
            lit, now_shown = middle()
            if lit and now_shown != before:
                first_ms = (time.monotonic() - t_launch) * 1000
                counting = True
                deadline = time.monotonic() + a.seconds
                frames = [t]
                last_rect = t
            continue
        if last_rect is None or t - last_rect > BURST_MS:
            frames.append(t)
            if a.verbose and len(frames) > 1 and t - frames[-2] > 50:
                print("gap", t - frames[-2], "ending at second %.2f of the minute" % (time.time() % 60), file=sys.stderr)
        last_rect = t

    gaps = [b - a_ for a_, b in zip(frames, frames[1:])]
    if first_ms is not None:
        print("first_frame_ms=%.0f" % first_ms)
    print("frames=%d" % len(frames))
    print("seconds=%.1f" % a.seconds)
    print("fps=%.1f" % (len(frames) / a.seconds))
    print("longest_gap_ms=%d" % (max(gaps) if gaps else -1))
    if proc:
        print("pid=%d" % proc.pid)
    sys.stdout.flush()
    if proc:
        # The program keeps running for the caller to close.
        os._exit(0)


if __name__ == "__main__":
    main()
