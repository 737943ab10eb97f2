#!/usr/bin/env python3
"""Checks the layering of src/: includes only point down (and the front end never includes an
operation), the platform never names the product, and no header outside src/platform/http/
brings in libcurl or OpenSSL."""
import pathlib
import re
import sys

# Lower ranks sit below higher ones. A file may include its own folder and any folder of a lower
# rank; folders of the same rank are siblings and never include each other.
RANKS = {
    "platform/base": 0,
    "platform/deferred": 1,
    "platform/memory": 1,
    "platform/files": 1,
    "platform/text": 2,
    "platform/flags": 3,
    "platform/json": 4,
    "platform/http": 4,
    "platform/zip": 4,
    "norvane.h": 5,
    "output": 6,
    "service": 7,
    "queries": 8,
    "devices": 8,
    "certs": 8,
    "cli": 9,
    "operations": 10,
    "main.cc": 11,
}
# Includes the ranks allow but the layering forbids: the front end reaches the operations only
# through the module it loads at run time.
FORBIDDEN = {
    "cli": {"queries", "devices", "certs"},
}
LIBRARY_HEADER = re.compile(r'#include <(openssl|curl)/')
INCLUDE = re.compile(r'#include "([^"]+)"')


def folder_of(relative):
    parts = pathlib.PurePosixPath(relative).parts
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def faults_in(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        relative = path.relative_to(src).as_posix()
        folder = folder_of(relative)
        if folder not in RANKS:
            faults.append(f"{relative}: folder {folder} has no rank in tests/layers/check_layers.py")
            continue
        text = path.read_text(encoding="utf-8")
        if folder.startswith("platform/") and "norvane" in text.lower():
            faults.append(f"{relative}: the platform names the product")
        if path.suffix == ".h" and folder != "platform/http" and LIBRARY_HEADER.search(text):
            faults.append(f"{relative}: a header outside platform/http includes libcurl or OpenSSL")
        for included in INCLUDE.findall(text):
            target = folder_of(included)
            if target == folder or target not in RANKS:
                continue
            if RANKS[target] >= RANKS[folder] or target in FORBIDDEN.get(folder, ()):
                faults.append(f"{relative}: {folder} includes {included} from {target}")
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    faults = faults_in(src)
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} fault(s) in {src}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
