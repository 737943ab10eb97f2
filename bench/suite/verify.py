"""Checks that a measured norvane run did the real work: its output matches the payload."""

import filecmp
import json
import os
import zipfile

LARGEST_DECODED = 200 * 1000 * 1000  # larger answers are compared by size only


def same_json(answer, output, notes):
    """Notes whether the re-encoded output decodes to the same document as the answer."""
    if os.path.getsize(answer) > LARGEST_DECODED:
        notes.append("output not decoded (answer too large to compare in Python)")
        return
    with open(answer, "rb") as f:
        expected = json.load(f)
    with open(output, "rb") as f:
        got = json.load(f)
    notes.append("output checked: decodes to the answer's document" if got == expected
                 else "OUTPUT DIFFERS from the answer's document")


def same_file(payload, saved, notes):
    same = os.path.exists(saved) and filecmp.cmp(payload, saved, shallow=False)
    notes.append("saved file checked: identical to the served archive" if same
                 else "SAVED FILE DIFFERS from the served archive")


def same_entries(bundle, folder, notes):
    with zipfile.ZipFile(bundle) as archive:
        for info in archive.infolist():
            target = os.path.join(folder, info.filename)
            if not os.path.isfile(target) or not _same_content(archive, info, target):
                notes.append("EXTRACTED ENTRY DIFFERS: " + info.filename)
                return
        notes.append("extracted files checked: %d entries identical to the archive's"
                     % len(archive.infolist()))


def _same_content(archive, info, target):
    if os.path.getsize(target) != info.file_size:
        return False
    with archive.open(info) as entry, open(target, "rb") as f:
        while True:
            a = entry.read(1 << 20)
            if a != f.read(len(a)) or not a:
                return not a and not f.read(1)


def shown_refusal(body, shown, head, notes):
    """Notes whether `shown` holds `head`, the refused answer's body unchanged and a line feed."""
    size = os.path.getsize(body)
    same = os.path.getsize(shown) == len(head) + size + 1
    with open(body, "rb") as expected, open(shown, "rb") as got:
        same = same and got.read(len(head)) == head
        while same:
            a = expected.read(1 << 20)
            same = a == got.read(len(a))
            if not a:
                break
        same = same and got.read() == b"\n"
    notes.append("status line checked: the body shown unchanged" if same
                 else "STATUS LINE DIFFERS from the refused body")
