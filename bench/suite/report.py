"""Writes bench/RESULTS.md: machine, date, versions, the table of every row and the targets."""

import json
import os
import platform
import re
import subprocess

MB = 1000 * 1000
MiB = 1 << 20


def _first_line(argv, pattern=None):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return "not found"
    lines = (done.stdout + done.stderr).strip().splitlines()
    for line in lines:
        if pattern is None or re.search(pattern, line):
            return line.strip()
    return lines[0].strip() if lines else "unknown"


def _cpu():
    with open("/proc/cpuinfo") as f:
        found = re.search(r"model name\s*:\s*(.*)", f.read())
    return found.group(1) if found else platform.processor()


def _memory():
    with open("/proc/meminfo") as f:
        kib = int(re.search(r"MemTotal:\s*(\d+)", f.read()).group(1))
    return "%.1f GiB" % (kib / MiB)


def _huge_pages():
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            return re.search(r"\[(\w+)\]", f.read()).group(1)
    except OSError:
        return "unknown"


def _build_settings(build):
    cache = os.path.join(build, "CMakeCache.txt")
    settings = {}
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                m = re.match(r"(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER):\w+=(.*)", line)
                if m:
                    settings[m.group(1)] = m.group(2).strip()
    return settings


def _revision(root):
    return _first_line(["git", "-C", root, "describe", "--always", "--dirty"])


def versions(suite):
    build = os.path.dirname(suite.binary)
    settings = _build_settings(build)
    compiler = settings.get("CMAKE_CXX_COMPILER", "c++")
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    orjson = _first_line(["python3", "-c", "import orjson; print(orjson.__version__)"])
    return [
        ("norvane", "%s (%s build, %s)" % (_revision(root), settings.get("CMAKE_BUILD_TYPE", "?"),
                                          _first_line([compiler, "--version"]))),
        ("curl", _first_line(["curl", "--version"])),
        ("jq", _first_line(["jq", "--version"])),
        ("python3", _first_line(["python3", "--version"])),
        ("orjson", orjson if re.match(r"^\d", orjson) else
         "not installed (Debian has no python3-orjson; the json module stands in)"),
        ("unzip", _first_line(["unzip", "-v"])),
        ("bsdtar", _first_line(["bsdtar", "--version"])),
        ("nginx", _first_line(["nginx", "-v"])),
        ("openssl", _first_line(["openssl", "version"])),
        ("hyperfine", _first_line(["hyperfine", "--version"])),
        ("valgrind", _first_line(["valgrind", "--version"])),
    ]


def micro_rows(path):
    with open(path) as f:
        data = json.load(f)
    rows = []
    for b in data["benchmarks"]:
        rate = b.get("bytes_per_second")
        rows.append((b["name"], "%.1f %s" % (b["real_time"], b["time_unit"]),
                     "%.0f" % (rate / MB) if rate else "-"))
    return rows


def _seconds(t):
    return "%.3f s" % t if t >= 1 else "%.1f ms" % (t * 1000)


def _shorten(command, suite):
    for path, name in ((suite.binary, "$NORVANE"), (suite.reencode_tool, "$REENCODE"),
                       (suite.server.ca, "$CA"), (suite.server.base, "$BASE"),
                       (suite.payloads, "$PAYLOADS"), (suite.scratch, "$OUT")):
        command = command.replace(path, name)
    return command


def _cell(text):
    return text.replace("|", "\\|")


def _row_line(group, row):
    if row.skipped:
        return "| %s | %s | skipped: %s | | | | | |" % (group.title, row.name, _cell(row.skipped))
    f = row.figures
    rate = "%.0f MB/s" % (row.size / f.median / MB) if row.size else "-"
    subject = group.subject()
    if row is subject:
        ratio = "-"
    else:
        ratio = "%.2fx" % (subject.figures.median / f.median) if subject.figures else "-"
    rss = "%.1f MiB" % (f.peak_rss / MiB) if f.peak_rss else "-"
    cpu = _seconds(f.cpu) if f.cpu is not None else "-"
    name = "**%s**" % row.name if row.subject else _cell(row.name)
    return "| %s | %s | %s | %s - %s | %s | %s | %s | %s |" % (
        group.title, name, _seconds(f.median), _seconds(f.low), _seconds(f.high), cpu, rate, rss,
        ratio)


def _count_line(group, row):
    if row.instructions is None:
        return "| %s | %s | failed: %s | |" % (group.title, row.name, _cell(row.failed or "?"))
    return "| %s | %s | %.1f M | %.1f |" % (group.title, _cell(row.name), row.instructions / 1e6,
                                           row.instructions / group.size)


def write(path, suite, micro, started):
    lines = ["# Benchmark results", ""]
    rounds = suite.sizes.rounds
    lines += ["Written by `make bench`%s on %s. Every group was timed by hyperfine in %d rounds "
              "over all its commands, after a warm-up run of each (%d runs per command for the "
              "bulk rows, %d for the 1 GB and 1 GiB rows, %d for the latency rows); peak memory "
              "is the maximum resident set size of one more run under `/usr/bin/time -v` (for a "
              "pipeline: its largest process). The server is nginx on 127.0.0.1 with TLS 1.3, "
              "HTTP/2 and HTTP/1.1; payloads are in the page cache. The machine is shared with "
              "other work, so single figures move by 10-30 %%; the rounds put such noise on "
              "both sides of a ratio."
              % (" (quick mode, smaller sizes)" if suite.sizes.quick else "",
                 started.strftime("%Y-%m-%d %H:%M UTC"), rounds, rounds * suite.sizes.runs,
                 rounds * suite.sizes.slow_runs, rounds * suite.sizes.latency_runs), ""]
    lines += ["## Machine", "",
              "- CPU: %s, %d cores; memory %s; Linux %s; transparent huge pages: %s"
              % (_cpu(), os.cpu_count(), _memory(), platform.release(), _huge_pages()), ""]
    lines += ["## Versions", ""] + ["- %s: %s" % v for v in versions(suite)] + [""]
    lines += ["## Results", "",
              "Throughput is the answer's (or archive's) size over the median wall time. CPU is "
              "the mean processor time (user plus system) of the same runs. The last column is "
              "norvane's median over this row's median, both from the same run.",
              "",
              "| Group | Command | Median | Range (min - max) | CPU | Throughput | Peak RSS | "
              "norvane / this |",
              "|---|---|---|---|---|---|---|---|"]
    for group in suite.groups:
        lines += [_row_line(group, row) for row in group.rows]
    if suite.count_groups:
        lines += ["", "## Instructions", "",
                  "Instructions of one run, all threads, counted by valgrind's callgrind (this "
                  "machine has no hardware counters), and per byte of the answer.", "",
                  "| Group | Command | Instructions | Per byte |", "|---|---|---|---|"]
        for group in suite.count_groups:
            lines += [_count_line(group, row) for row in group.rows]
    lines += ["", "## Targets", "", "| Group | Target | Measured | Holds |", "|---|---|---|---|"]
    for group in suite.groups + suite.count_groups:
        for target, measured, holds in group.checks:
            verdict = "-" if holds is None else ("yes" if holds else "**no**")
            lines.append("| %s | %s | %s | %s |" % (group.title, _cell(target), measured, verdict))
    lines += ["", "## Commands", "",
              "`$NORVANE` is the built client, `$REENCODE` the bench tool that reads an answer "
              "file as a run reads an answer (bench/micro/reencode_main.cc), `$BASE` the "
              "server's URL, `$CA` the generated authority's certificate, `$PAYLOADS` the "
              "generated answers, `$OUT` a scratch folder. norvane runs with "
              "`NORVANE_API_BASE_URL=$BASE`, `NORVANE_API_TOKEN` and `SSL_CERT_FILE=$CA`.", ""]
    for group in suite.groups + suite.count_groups:
        lines.append("- %s" % group.title)
        for row in group.rows:
            lines.append("  - %s: `%s`" % (row.name, _shorten(row.command, suite)))
        for note in group.notes:
            lines.append("  - %s" % note)
    if micro:
        lines += ["", "## Micro-benchmarks", "",
                  "Google Benchmark on the generated logs answer (`norvane_micro_bench`); MB/s "
                  "of JSON text read or written, MB = 10^6 bytes.", "",
                  "| Benchmark | Time per iteration | MB/s |", "|---|---|---|"]
        lines += ["| %s | %s | %s |" % m for m in micro]
    if suite.notes:
        lines += ["", "## Notes", ""] + ["- " + n for n in suite.notes]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
