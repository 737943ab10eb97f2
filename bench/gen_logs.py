#!/usr/bin/env python3
"""Writes a deterministic, realistic "logs" answer of about a chosen size in bytes.

The answer is {"count": N, "customer_id": "...", "logs": [...]} whose entries look like device
log lines: about ten members with keys in no particular order, messages with escapes (\\n, \\",
\\\\, \\u00e9), "<" and "&", non-ASCII UTF-8, integral and fractional numbers, a nested object
and a small array. The same size and seed always give the same bytes.

usage: gen_logs.py SIZE [--compact] [--seed N] [--output FILE]
"""

import argparse
import json
import random
import shutil
import sys
import tempfile

LEVELS = ["debug", "info", "info", "info", "warning", "error"]
MODULES = ["wifi", "ble", "sensor", "ota", "power", "storage", "mqtt", "app"]
TAGS = ["boot", "net", "retry", "fw", "battery", "user", "cloud", "diag"]
TASKS = ["main", "net_mgr", "sensor_poll", "ota_worker", "idle"]
MESSAGES = [
    'Connected to AP "home-2.4G" (rssi={rssi} dBm) & got IP 192.168.{a}.{b}',
    "Sensor <temp> read {temp} \u00b0C\nnext poll in {ms} ms",
    "Config file C:\\cfg\\device_{a}.ini not found, using defaults",
    "Caf\u00e9 unit renamed to \"K\u00fcche {a}\" \u2192 saved",
    "OTA chunk {a}/{b} written ({ms} bytes) \u2713",
    "Battery at {pct}% & charging=false; estimated {ms} s left",
    "MQTT publish to devices/{a}/telemetry failed: <timeout> after {ms} ms\n\tretry {b}",
    "\u6e29\u5ea6\u30bb\u30f3\u30b5\u30fc {a} \u5fdc\u7b54\u306a\u3057 (timeout {ms} ms)",
    "Heap low: {ms} bytes free, largest block {b} bytes",
    "User pressed button {a} \u2014 entering pairing mode",
]


def entry(rng, sequence, start):
    values = {
        "rssi": -rng.randint(30, 90),
        "a": rng.randint(0, 255),
        "b": rng.randint(0, 255),
        "temp": round(rng.uniform(-10, 45), 2),
        "ms": rng.randint(1, 60000),
        "pct": rng.randint(1, 100),
    }
    message = rng.choice(MESSAGES).format(**values)
    seconds = start + sequence * 1.7 + rng.random()
    timestamp = "2024-05-%02dT%02d:%02d:%06.3fZ" % (
        1 + int(seconds // 86400) % 28,
        int(seconds // 3600) % 24,
        int(seconds // 60) % 60,
        seconds % 60,
    )
    return [
        ("timestamp", timestamp),
        ("device_serial", "NV-%08X" % rng.randint(0, 0xFFFFFFFF)),
        ("level", rng.choice(LEVELS)),
        ("module", rng.choice(MODULES)),
        ("message", message),
        ("sequence", sequence),
        ("uptime_s", round(rng.uniform(0, 900000), 3)),
        ("application_id", "app-%04x" % rng.randint(0, 0xFF)),
        ("tags", rng.sample(TAGS, rng.randint(1, 3))),
        (
            "context",
            {
                "task": rng.choice(TASKS),
                "heap_free": rng.randint(1000, 250000),
                "core": rng.randint(0, 1),
                "voltage": round(rng.uniform(3.0, 4.2), 3),
            },
        ),
        ("received_at", round(seconds + 1714521600, 3)),
    ]


def encode(members, separators, escape_e_acute):
    item, key = separators
    parts = []
    for name, value in members:
        text = json.dumps(value, ensure_ascii=False, separators=separators)
        if escape_e_acute:  # some producers escape non-ASCII; mix both forms
            text = text.replace("\u00e9", "\\u00e9")
        parts.append(json.dumps(name) + key + text)
    return "{" + item.join(parts) + "}"


def entries(rng, size, compact):
    """Yields the encoded entries that fit in an answer of `size` bytes, in order."""
    separators = (",", ":") if compact else (", ", ": ")
    item = separators[0]
    used = 0
    budget = size - 80  # room for the enclosing object
    sequence = 0
    while True:
        text = encode(entry(rng, sequence, 3600.0), separators, sequence % 2 == 0)
        cost = len(text.encode("utf-8")) + len(item)
        if used + cost > budget:
            return
        yield text
        used += cost
        sequence += 1


def head(count, customer, compact):
    item, key = (",", ":") if compact else (", ", ": ")
    return (
        "{" + '"count"' + key + str(count) + item
        + '"customer_id"' + key + json.dumps(customer) + item
        + '"logs"' + key + "["
    )


def generate(size, compact, seed):
    rng = random.Random(seed)
    customer = "cust-%06d" % rng.randint(0, 999999)
    body = list(entries(rng, size, compact))
    item = "," if compact else ", "
    return head(len(body), customer, compact) + item.join(body) + "]}"


def write(size, compact, seed, out):
    """Writes the same bytes as generate() to the binary stream `out` without holding the
    answer in memory: the entries go to a scratch file first, since the count leads."""
    rng = random.Random(seed)
    customer = "cust-%06d" % rng.randint(0, 999999)
    item = b"," if compact else b", "
    count = 0
    with tempfile.TemporaryFile() as scratch:
        for text in entries(rng, size, compact):
            if count:
                scratch.write(item)
            scratch.write(text.encode("utf-8"))
            count += 1
        scratch.write(b"]}")
        scratch.seek(0)
        out.write(head(count, customer, compact).encode("utf-8"))
        shutil.copyfileobj(scratch, out, 1 << 20)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("size", type=int, help="approximate size of the answer in bytes")
    parser.add_argument("--compact", action="store_true", help="no blanks between tokens")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--output", help="file to write (default: standard output)")
    args = parser.parse_args()
    if args.output:
        with open(args.output, "wb") as f:
            write(args.size, args.compact, args.seed, f)
    else:
        write(args.size, args.compact, args.seed, sys.stdout.buffer)


if __name__ == "__main__":
    main()
