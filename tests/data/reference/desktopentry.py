#!/usr/bin/python3
"""Desktop entries as GLib reads them (the key file parser and the Exec rules of GNOME's
desktop): for each file named on the command line, one line of tab-separated fields, texts as the
hexadecimal bytes of their file-system encoding:

    app   PROGRAM ARG...       an application entry: the words of its Exec line as GLib launches
                               them (field codes dropped, %% read as %, split as a shell would)
    link  TARGET               a link entry: the file its file URL names, or the URL itself
    none  WHY                  an entry GLib does not load
"""
import os
import re
import sys

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402


def hx(s):
    return (os.fsencode(s) if isinstance(s, str) else s).hex()


def main():
    for path in sys.argv[1:]:
        key = GLib.KeyFile()
        try:
            key.load_from_file(path, GLib.KeyFileFlags.NONE)
            kind = key.get_string("Desktop Entry", "Type")
        except GLib.Error as e:
            print("none\t" + hx(str(e)))
            continue
        if kind == "Application":
            line = key.get_string("Desktop Entry", "Exec")
            # As GLib launches an entry: field codes go and %% is a percent sign, then the line is
            # split as a shell would (its first word, unquoted, the program).
            line = re.sub(r"%(.)", lambda m: "%" if m.group(1) == "%" else "", line)
            args = GLib.shell_parse_argv(line)[1]
            print("\t".join(["app"] + [hx(a) for a in args]))
        elif kind == "Link":
            url = key.get_string("Desktop Entry", "URL")
            target = GLib.filename_from_uri(url)[0] if url.startswith("file:") else url
            print("link\t" + hx(target))
        else:
            print("none\t" + hx("type " + kind))


main()
