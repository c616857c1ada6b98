#!/usr/bin/python3
"""Checks that every #include of ours points down the libraries' drawing.

Each folder below is a layer; a source file belongs to the deepest folder
that contains it and may include files of its own layer and of the layers
listed for it, nothing else of ours.  So the print windows never reach the
label windows, the templates never reach the reports of printing, and no
window reaches the record pages for a font.  Run with the source tree's
root as its argument; prints each include that points the wrong way.
"""
import pathlib
import re
import sys

PLATFORM = ["platform/fs", "platform/jet", "platform/xls", "platform/report", "platform/ui"]

# layer -> the layers it may include besides itself
LAYERS = {
    "platform/fs": [],
    "platform/jet": ["platform/fs"],
    "platform/xls": ["platform/fs"],
    "platform/report": ["platform/fs"],
    "platform/ui": ["platform/fs", "platform/report"],
    # The recognizer knows places and text only; the import below the pages
    # uses it, and the duplicate finder its place table (records/core/Duplicates.h).
    "records/recognize": [],
    # The core names its storage only through its interfaces; the storages
    # (data.mdb, a server) sit below the app, which picks one.
    "records/core": ["platform/fs", "platform/xls", "records/recognize"],
    "records/jetfile": ["records/core", "platform/fs", "platform/jet"],
    # A server's backups are data.mdb files: it writes and reads them as the
    # file backend does.
    "records/server": ["records/core", "records/jetfile", "platform/fs", "platform/jet"],
    "records/pages": ["records/core", "records/recognize", "platform/fs", "platform/report", "platform/ui"],
    "templates": ["records/core", "platform/fs", "platform/report"],
    "templates/designer": ["templates", "records/core"] + PLATFORM,
    "sheets": ["templates", "records/core", "platform/fs", "platform/report"],
    "sheets/windows": ["sheets", "templates", "records/core"] + PLATFORM,
    # The print journal's store on the shop's server: the journal's storage
    # interface over the server store's connection and the journal's tables.
    "sheets/server": ["sheets", "records/server", "records/core", "platform/report"],
    "printing": ["sheets", "sheets/windows", "templates", "records/core"] + PLATFORM,
    "thermal": ["sheets", "sheets/windows", "templates", "records/core"] + PLATFORM,
    "app": ["printing", "thermal", "sheets", "sheets/windows", "sheets/server", "templates", "templates/designer",
            "records/core", "records/jetfile", "records/server", "records/pages", "records/recognize"] + PLATFORM,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The deepest layer folder that holds `path`, or None."""
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def violations(root):
    root = pathlib.Path(root)
    found = []
    for layer in LAYERS:
        for source in sorted((root / layer).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            rel = source.relative_to(root).as_posix()
            if layer_of(rel) != layer:
                continue
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                target = layer_of(included)
                if target is None or target == layer or target in LAYERS[layer]:
                    continue
                found.append(f"{rel}: includes {included} ({layer} may not reach {target})")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) point up or across the libraries' drawing")
        return 1
    print("every include points down the libraries' drawing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
