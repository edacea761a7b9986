#!/usr/bin/env python3
"""Writes the world clock's short manual, Vantorel.pdf: one A4 page of text in the PDF's own
Helvetica, so that no font file is needed.  usage: manual.py OUTPUT.pdf"""
import sys

LINES = [
    ("Vantorel world clock", 20),
    ("", 11),
    ("What the window shows", 14),
    ("The Globe tab shows the Earth as a turning globe lit by the sun: the day image of the", 11),
    ("month, the night image with the city lights and the twilight band between them at the", 11),
    ("sun's position of this minute. Your locations are labelled with their local times; the", 11),
    ("clock face or your logo stands beside the globe. The Settings tab holds the locations", 11),
    ("and options; while it is shown the globe and the clock are paused.", 11),
    ("", 11),
    ("Mouse", 14),
    ("Drag the globe to turn it; let go while moving to fling it, and it keeps that spin.", 11),
    ("Rest the pointer on the globe to see the time zone under it and its local time.", 11),
    ("The wheel forward zooms in (the globe alone fills the page), backward zooms out.", 11),
    ("Drag the caption to move the window and its edges to size it; a double click on the", 11),
    ("caption maximises or restores it. The question mark opens this manual.", 11),
    ("", 11),
    ("Keys", 14),
    ("Up arrow or keypad plus: zoom in.   Down arrow or keypad minus: zoom out.", 11),
    ("", 11),
    ("Files", 14),
    ("Your locations and settings are kept in Documents/Corvath/Tarnwell/Globe/ as", 11),
    ("locations.txt and locations.db, with the program's log, log.txt.", 11),
]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: manual.py OUTPUT.pdf")
    ops = ["BT", "/F1 11 Tf", "60 780 Td"]
    y_step = 0
    for text, size in LINES:
        step = size + 7 if text else 10
        ops.append(f"0 {-y_step} Td")
        ops.append(f"/F1 {size} Tf")
        if text:
            ops.append(f"({escape(text)}) Tj")
        y_step = step
    ops.append("ET")
    content = "\n".join(ops).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(sys.argv[1], "wb") as f:
        f.write(out)


main()
