"""Which program opens a file type, as GLib's Gio answers on a desktop made here: desktop entries
(plain, hidden, with a missing TryExec or program, nested in a sub-folder, shadowed by the user's
own, with a quoted program path), their MIME cache made by desktop-file-utils'
update-desktop-database, and application lists with default, added and removed associations in
the user's, the system's and the data folders' places. MIME types come from the system's shared
MIME database.

    assoc.py OUTPUT_FOLDER
OUTPUT_FOLDER/assoc/: the desktop (home = XDG_DATA_HOME, data and share = XDG_DATA_DIRS,
config = XDG_CONFIG_HOME, etc = XDG_CONFIG_DIRS, bin = the programs; PATH is /usr/bin:/bin);
OUTPUT_FOLDER/assoc.tsv, tab-separated lines, for every extension of the MIME database whose type the
made desktop names and a few of the others per program found (none included):
    name  Gio's MIME type of the name "file." + extension  the full path of the program of its
    default application (- for none; "@" stands for OUTPUT_FOLDER/assoc)
The name is an extension, in the case to look up.
"""
import json
import os
import shutil
import subprocess
import sys

OUT = sys.argv[1]
root = os.path.join(OUT, "assoc")
shutil.rmtree(root, ignore_errors=True)
dirs = {k: os.path.join(root, k) for k in ("home", "data", "share", "config", "etc", "bin")}
for d in dirs.values():
    os.makedirs(d, exist_ok=True)
os.symlink("/usr/share/mime", os.path.join(dirs["share"], "mime"))
for d in ("home", "data"):
    os.makedirs(os.path.join(dirs[d], "applications"), exist_ok=True)

programs = ["viewer", "editor", "pictures", "sheets", "archiver", "user-editor", "name with space", "hidden",
            "pdfreader"]
for p in programs:
    path = os.path.join(dirs["bin"], p)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(path, 0o755)


def entry(folder, name, exec_line, mime, extra=""):
    path = os.path.join(dirs[folder], "applications", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={exec_line}\nMimeType={mime}\n{extra}")


b = dirs["bin"]
entry("data", "viewer.desktop", f"{b}/viewer %f", "text/plain;text/html;image/png;application/pdf;")
entry("data", "editor.desktop", f"{b}/editor %U", "text/plain;text/x-python3;text/x-csrc;")
entry("data", "pictures.desktop", f"{b}/pictures %f", "image/png;image/jpeg;image/gif;image/bmp;")
entry("data", "sheets.desktop", f"{b}/sheets %f",
      "text/csv;application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;")
entry("data", "kx/archiver.desktop", f"{b}/archiver %f", "application/zip;application/gzip;application/x-7z-compressed;")
entry("data", "quoted.desktop", f'"{b}/name with space" %f', "image/tiff;text/x-c++src;")
entry("data", "hidden.desktop", f"{b}/hidden %f", "application/xml;text/markdown;", "Hidden=true\n")
entry("data", "tryexec.desktop", f"{b}/viewer %f", "application/json;", "TryExec=/nonexistent/kx-program\n")
entry("data", "missing.desktop", "/nonexistent/kx-program %f", "application/x-shellscript;application/rtf;")
entry("data", "onpath.desktop", "sh -c true", "text/x-makefile;")
entry("data", "pdf.desktop", f"{b}/pdfreader %f", "application/pdf;")
entry("home", "editor.desktop", f"{b}/user-editor %F", "text/plain;text/x-python3;text/x-csrc;")
subprocess.run(["update-desktop-database", os.path.join(dirs["data"], "applications")], check=True)
subprocess.run(["update-desktop-database", os.path.join(dirs["home"], "applications")], check=True)

with open(os.path.join(dirs["config"], "mimeapps.list"), "w") as f:
    f.write("[Default Applications]\n"
            "text/csv=sheets.desktop\n"
            "application/pdf=gone.desktop;pdf.desktop;\n"
            "text/x-python3=editor.desktop\n"
            "application/json=tryexec.desktop\n"
            "application/rtf=missing.desktop;viewer.desktop\n"
            "\n[Added Associations]\n"
            "image/jpeg=viewer.desktop;\n"
            "text/x-tex=editor.desktop;\n"
            "\n[Removed Associations]\n"
            "text/html=viewer.desktop;\n"
            "image/gif=pictures.desktop;\n")
with open(os.path.join(dirs["etc"], "mimeapps.list"), "w") as f:
    f.write("[Default Applications]\n"
            "text/x-python3=viewer.desktop\n"
            "image/bmp=viewer.desktop\n"
            "application/xml=hidden.desktop;viewer.desktop\n")
with open(os.path.join(dirs["data"], "applications", "mimeapps.list"), "w") as f:
    f.write("[Default Applications]\n"
            "image/bmp=pictures.desktop\n"
            "image/tiff=quoted.desktop\n"
            "text/markdown=hidden.desktop\n")

env = {
    "HOME": root,
    "PATH": "/usr/bin:/bin",
    "XDG_DATA_HOME": dirs["home"],
    "XDG_DATA_DIRS": dirs["data"] + ":" + dirs["share"],
    "XDG_CONFIG_HOME": dirs["config"],
    "XDG_CONFIG_DIRS": dirs["etc"],
    "XDG_CURRENT_DESKTOP": "",
    "LANG": "C.UTF-8",
}

exts = set()
for line in open("/usr/share/mime/globs2", encoding="utf-8"):
    parts = line.rstrip("\n").split(":")
    if line.startswith("#") or len(parts) < 3:
        continue
    glob = parts[2]
    if glob.startswith("*.") and not any(c in glob[2:] for c in "*?[]"):
        exts.add(glob[2:])
names = sorted(exts) + ["TXT", "Png", "CSV", "C", "c", "tar.gz", "nosuchext"]

probe = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
out = []
for name in json.load(sys.stdin):
    mime, _ = Gio.content_type_guess("file." + name, None)
    app = Gio.AppInfo.get_default_for_type(mime, False)
    path = "-"
    if app is not None and app.get_commandline():
        # GLib's own reading of the Exec line (quotes and all); its get_executable stops at the
        # first blank even inside quotes.
        argv = GLib.shell_parse_argv(app.get_commandline())[1]
        found = GLib.find_program_in_path(argv[0]) if argv else None
        path = found or "-"
    out.append([name, mime, path])
json.dump(out, sys.stdout)
"""
answer = subprocess.run(["/usr/bin/python3", "-c", probe], input=json.dumps(names), capture_output=True,
                        text=True, env=env, check=True)
# Every name whose type the made desktop names itself, and a few of the names each answer covers
# through a parent type or gives none for: the rules are all there, at a small cost per run.
configured = set()
for folder in ("data", "home"):
    for base, _, files in os.walk(os.path.join(dirs[folder], "applications")):
        for name in files:
            for line in open(os.path.join(base, name), encoding="utf-8"):
                if line.startswith("MimeType=") or "=" in line and "/" in line.split("=")[0]:
                    configured.update(t for t in line.split("=", 1)[1 if line.startswith("MimeType=") else 0]
                                      .strip().split(";") if t)
for f in (os.path.join(dirs["config"], "mimeapps.list"), os.path.join(dirs["etc"], "mimeapps.list")):
    for line in open(f, encoding="utf-8"):
        if "=" in line:
            configured.add(line.split("=", 1)[0])
answers = json.loads(answer.stdout)
per_answer = {}
chosen = []
for r in answers:
    per_answer[r[2]] = per_answer.get(r[2], 0) + 1
    if r[1] in configured or r[0] in names[-7:] or per_answer[r[2]] <= 6:
        chosen.append(r)
# Paths inside the made desktop are written from its folder on ("@/bin/viewer"), so the data may move.
rows = ["\t".join(r[:2] + [r[2].replace(root + "/", "@/", 1)]) for r in chosen]
with open(os.path.join(OUT, "assoc.tsv"), "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n")
