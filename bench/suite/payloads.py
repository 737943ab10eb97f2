"""Deterministic payloads the suite serves: logs answers, a random file and a bundle archive.

Every payload is written once into the payload folder under a name that carries its size and
is reused by later runs; the same size always gives the same bytes.
"""

import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import gen_logs  # noqa: E402  (bench/gen_logs.py, the logs answer generator)

MiB = 1 << 20
CHUNK = 4 * MiB

# The small files every bundle holds; their names are the ones extraction knows.
BUNDLE_SMALL_FILES = [
    "certificate.pem.crt",
    "private.pem.key",
    "norvane_CA.pem.crt",
    "norvane_certs_keys.h",
    "endpoint.txt",
    "thing_name.txt",
    "readme.txt",
]
FIXED_TIME = (2024, 5, 1, 12, 0, 0)
B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def _publish(path, write):
    """Runs write(file) into a scratch name and renames it, so a cut run leaves no half file."""
    if os.path.exists(path):
        return path
    scratch = path + ".part"
    with open(scratch, "wb") as f:
        write(f)
    os.chmod(scratch, 0o644)
    os.replace(scratch, path)
    return path


def logs_answer(folder, size, compact=False):
    name = "logs_%d%s.json" % (size, "_compact" if compact else "")
    return _publish(
        os.path.join(folder, name), lambda f: gen_logs.write(size, compact, 1, f))


def random_file(folder, size, seed=6):
    def write(f):
        rng = random.Random(seed)
        left = size
        while left:
            n = min(CHUNK, left)
            f.write(rng.randbytes(n))
            left -= n

    return _publish(os.path.join(folder, "random_%d.bin" % size), write)


def _pem(rng, label, lines):
    body = "\n".join("".join(rng.choice(B64) for _ in range(64)) for _ in range(lines))
    return "-----BEGIN %s-----\n%s\n-----END %s-----\n" % (label, body, label)


def _small_file(rng, name):
    if name.endswith(".crt"):
        return _pem(rng, "CERTIFICATE", 20)
    if name.endswith(".key"):
        return _pem(rng, "PRIVATE KEY", 26)
    if name.endswith(".h"):
        return "static const char kDeviceCert[] =\n" + "".join(
            '"%s\\n"\n' % line for line in _pem(rng, "CERTIFICATE", 20).splitlines()) + ";\n"
    if name == "endpoint.txt":
        return "mqtt.norvane.cloud:8883\n"
    if name == "thing_name.txt":
        return "NV-%08X\n" % rng.randint(0, 0xFFFFFFFF)
    return "Certificate bundle for the bench account.\nKeep private.pem.key secret.\n"


def _log_text(rng, size):
    """Device log lines, compressible about as well as real ones; about `size` bytes."""
    levels = ["D", "I", "I", "I", "W", "E"]
    modules = gen_logs.MODULES
    out, used, n = [], 0, 0
    while used < size:
        line = "2024-05-%02d %02d:%02d:%02d.%03d %s NV-%08X [%s] %s\n" % (
            1 + n // 2000000 % 28, n // 80000 % 24, n // 1400 % 60, n // 23 % 60,
            rng.randint(0, 999), rng.choice(levels), rng.randint(0, 0xFFFF) * 65599,
            rng.choice(modules),
            rng.choice(gen_logs.MESSAGES).format(
                rssi=-rng.randint(30, 90), a=rng.randint(0, 255), b=rng.randint(0, 255),
                temp=round(rng.uniform(-10, 45), 2), ms=rng.randint(1, 60000),
                pct=rng.randint(1, 100)))
        out.append(line)
        used += len(line.encode("utf-8"))
        n += 1
    return "".join(out).encode("utf-8")


def bundle_archive(folder, size, seed=5):
    """A ZIP of about `size` bytes uncompressed: the small bundle files, then half the size in
    deflated log text and half in stored incompressible data, in parts of up to 48 MiB."""

    def write(f):
        rng = random.Random(seed)
        with zipfile.ZipFile(f, "w") as archive:
            for name in BUNDLE_SMALL_FILES:
                _add(archive, name, zipfile.ZIP_DEFLATED, [_small_file(rng, name).encode()])
            for index, part in enumerate(_parts(size // 2), 1):
                chunks = (_log_text(rng, n) for n in _parts(part, MiB))
                _add(archive, "device-log-%d.txt" % index, zipfile.ZIP_DEFLATED, chunks)
            for index, part in enumerate(_parts(size - size // 2), 1):
                chunks = (rng.randbytes(n) for n in _parts(part, CHUNK))
                _add(archive, "firmware-%d.bin" % index, zipfile.ZIP_STORED, chunks)

    return _publish(os.path.join(folder, "bundle_%d.zip" % size), write)


def _parts(total, largest=48 * MiB):
    while total > 0:
        n = min(largest, total)
        yield n
        total -= n


def _add(archive, name, method, chunks):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = method
    info.external_attr = 0o644 << 16
    with archive.open(info, "w") as entry:
        for chunk in chunks:
            entry.write(chunk)
