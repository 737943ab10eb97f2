#!/usr/bin/env python3
"""Measures norvane side by side with curl, jq, orjson, unzip and bsdtar on loopback HTTPS and
writes bench/RESULTS.md.

usage: run_suite.py --build DIR [--quick] [--only GROUP,...] [--results FILE]

Each group times norvane and its peers back to back in one hyperfine run (median and range over
several runs, and the processor time of the same runs), takes the peak resident memory of one
more run of each with /usr/bin/time -v, and checks the group's targets. The reader's groups
also count instructions with callgrind. A norvane operation that this build does not offer yet
is reported as skipped with the client's own message.
"""

import argparse
import datetime
import os
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import measure  # noqa: E402
import payloads  # noqa: E402
import report  # noqa: E402
import server  # noqa: E402
import verify  # noqa: E402

MB = 1000 * 1000
MiB = 1 << 20
TOKEN = "bench-token"

# The scale rows' targets against curl alone: {size: (wall time compact, wall time indented,
# CPU time in either form or None)}. Answers of a query run from 1 KB to about 10 MB; the
# larger sizes are stress rows.
SCALE_TARGETS = {
    1 * MB: (1.25, 1.25, 1.5),
    10 * MB: (1.25, 1.25, 1.5),
    100 * MB: (1.3, 1.5, None),
    1000 * MB: (1.6, 2.0, None),
}
# From this size up, peak memory stays within this share of the answer.
RSS_TARGET_FROM, RSS_TARGET = 100 * MB, 1.15
# The reader (reading, ordering members, writing the compact text): instructions per byte of
# answer and the rate on one core; and what a whole compact run executes beyond curl's.
READER_INSTRUCTIONS_PER_BYTE = 30
READER_ONE_CORE_RATE = 450 * MB
BEYOND_CURL_PER_BYTE = 32


class Sizes:
    def __init__(self, quick):
        self.quick = quick
        self.reencode = 10 * MB if quick else 100 * MB
        self.scale = [1 * MB, 10 * MB] if quick else [1 * MB, 10 * MB, 100 * MB, 1000 * MB]
        # The reader alone: instructions on the answer a query gives at most, one-core rate.
        self.instructions = 10 * MB
        self.reader = [10 * MB] if quick else [10 * MB, 100 * MB]
        self.big_file = 64 * MiB if quick else 1024 * MiB
        self.bundle = 32 * MB if quick else 300 * MB
        # Each group is timed in `rounds` hyperfine passes over all its commands, so that a
        # burst of load on this shared machine falls on norvane and its peers alike.
        self.rounds = 2 if quick else 3
        self.runs = 2 if quick else 3  # per command and round
        self.slow_runs = 1  # the 1 GB answer and the 1 GiB download
        self.latency_runs = 10 if quick else 15


class Row:
    """One command of a group. `subject` marks the norvane command the targets are about."""

    def __init__(self, name, command, size=None, subject=False):
        self.name, self.command, self.size, self.subject = name, command, size, subject
        self.figures = None
        self.skipped = None


class CountRow:
    """One command whose instructions callgrind counts: `argv`, run without a shell, with its
    standard output in `output`."""

    def __init__(self, name, argv, output):
        self.name, self.argv, self.output = name, argv, output
        self.instructions = None
        self.failed = None

    @property
    def command(self):
        """The run as a shell would write it, for the report."""
        return " ".join(shlex.quote(a) for a in self.argv) + " > " + self.output


class CountGroup:
    """Instruction counts of several commands on one answer of `size` bytes."""

    def __init__(self, title, size, rows):
        self.title, self.size, self.rows = title, size, rows
        self.checks = []
        self.notes = []

    def per_byte(self, name):
        """Instructions per byte of the answer of the row `name`; None when it was not counted."""
        count = next(r for r in self.rows if r.name == name).instructions
        return None if count is None else count / self.size

    def check(self, target, value, limit=None):
        """A target on a per-byte figure (at most `limit`; None: shown only), unless the figure
        is missing."""
        if value is None:
            return
        if limit is None:
            self.checks.append((target, "%.1f" % value, None))
        else:
            self.checks.append(("%s <= %d" % (target, limit), "%.1f" % value, value <= limit))


class Group:
    def __init__(self, title, rows, runs, shell=True, warmup=1):
        self.title, self.rows, self.runs, self.shell, self.warmup = title, rows, runs, shell, warmup
        self.checks = []  # (target text, measured text, holds)
        self.notes = []

    def row(self, name):
        return next(r for r in self.rows if r.name == name)

    def subject(self):
        return next(r for r in self.rows if r.subject)


class Suite:
    def __init__(self, args):
        self.sizes = Sizes(args.quick)
        self.binary = os.path.abspath(os.path.join(args.build, "norvane"))
        self.micro = os.path.abspath(os.path.join(args.build, "bench", "norvane_micro_bench"))
        self.reencode_tool = os.path.abspath(os.path.join(args.build, "bench", "norvane_reencode"))
        self.reader_rate_tool = os.path.abspath(os.path.join(args.build, "bench",
                                                             "norvane_reader_rate"))
        self.out = os.path.abspath(args.out)
        self.payloads = os.path.join(self.out, "payloads")
        self.scratch = os.path.join(self.out, "scratch")
        for folder in (self.payloads, self.scratch):
            os.makedirs(folder, exist_ok=True)
        self.server = server.Nginx(os.path.join(self.out, "server"), self.payloads)
        self.groups = []
        self.count_groups = []
        self.notes = []
        self.python_peer = _python_peer()
        self.notes.append(
            "Debian 12 has no python3-orjson package, so `scripts/install-deps bench` cannot "
            "install orjson. The orjson rows use the orjson that this machine's python3 has; "
            "where it has none, Python's json module (sort_keys, indent 2 or compact "
            "separators) stands in and the rows say so.")

    # --- environment -----------------------------------------------------------------------

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("https_proxy", "http_proxy", "all_proxy", "no_proxy")
               and not k.startswith("NORVANE_")}
        env.update({
            "NORVANE_API_BASE_URL": self.server.base,
            "NORVANE_API_TOKEN": TOKEN,
            "SSL_CERT_FILE": self.server.ca,
            "LC_ALL": "C.UTF-8",
        })
        return env

    def curl_argv(self, path, *extra):
        return ["curl", "-s", *extra, "--cacert", self.server.ca,
                "-H", "Authorization: Bearer " + TOKEN, self.server.url(path)]

    def curl(self, path, *extra):
        return " ".join(shlex.quote(a) for a in self.curl_argv(path, *extra))

    def dir(self, name):
        path = os.path.join(self.scratch, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    # --- running a group -------------------------------------------------------------------

    def run_group(self, group):
        print("== " + group.title, flush=True)
        env, cwd = self.env(), self.scratch
        for row in group.rows:
            if row.subject:
                row.skipped = measure.probe(row.command, env, cwd, group.shell)
        timed = [r for r in group.rows if not r.skipped]
        times = {r.name: [] for r in timed}
        cpu = {r.name: [] for r in timed}  # each round's mean, the rounds being of equal runs
        for round_ in range(self.sizes.rounds):
            figures = measure.hyperfine([(r.name, r.command) for r in timed], group.runs,
                                        group.warmup if round_ == 0 else 0, env, cwd,
                                        group.shell)
            for name, f in figures.items():
                times[name] += f.times
                cpu[name].append(f.cpu)
        for row in timed:
            row.figures = measure.Figures(times[row.name],
                                          cpu=sum(cpu[row.name]) / len(cpu[row.name]))
            row.figures.peak_rss = measure.peak_rss(row.command, env, cwd, group.shell)
        self.groups.append(group)
        return group

    def ran(self, group):
        subject = group.subject()
        return subject.figures is not None

    # --- the groups ------------------------------------------------------------------------

    def reencode(self, pretty):
        size = self.sizes.reencode
        answer = payloads.logs_answer(self.payloads, size)
        self.server.serve_logs(answer)
        out = self.dir("reencode")
        query = "/logs?end=now&limit=1000&start=1h&time_field=_time"
        form = "indented" if pretty else "compact"
        flag = "" if pretty else " --pretty=false"
        jq = "jq -S --indent 2 ." if pretty else "jq -S -c ."
        rows = [
            Row("norvane", "%s --endpoint logs --start 1h%s > %s/norvane.json"
                % (shlex.quote(self.binary), flag, out), size, subject=True),
            Row("curl", "%s > %s/curl.json" % (self.curl(query), out), size),
            Row("curl | jq", "%s | %s > %s/jq.json" % (self.curl(query), jq, out), size),
            Row("curl | " + self.python_peer[0], "%s | %s > %s/py.json"
                % (self.curl(query), self.python_peer[1](pretty), out), size),
        ]
        group = self.run_group(Group("Re-encode %s, %s answer" % (form, _size(size)), rows,
                                     self.sizes.runs))
        if not self.ran(group):
            return
        norvane = group.subject()
        verify.same_json(answer, os.path.join(out, "norvane.json"), group.notes)
        self.ratio_check(group, "curl", 2.5, "wall time vs curl alone")
        self.ratio_check(group, "curl | jq", 1 / 9, "wall time vs curl | jq")
        self.ratio_check(group, "curl | " + self.python_peer[0], 1 / 6,
                         "wall time vs curl | " + self.python_peer[0])
        limit = 2.5 * size
        group.checks.append(("peak memory <= 2.5x answer (%s)" % _mib(limit),
                             _mib(norvane.figures.peak_rss),
                             norvane.figures.peak_rss <= limit))

    def scale(self, pretty):
        """norvane beside curl alone on answers from 1 MB to 1 GB, in one output form: how
        time and memory grow with the answer."""
        form = "indented" if pretty else "compact"
        flag = "" if pretty else " --pretty=false"
        rows = []  # (group, size, figures) of each size norvane ran at
        for size in self.sizes.scale:
            answer = payloads.logs_answer(self.payloads, size)
            self.server.serve_logs(answer)
            runs = self.sizes.slow_runs if size >= 1000 * MB else self.sizes.runs
            out = self.dir("scale")
            query = "/logs?end=now&limit=1000&start=1h&time_field=_time"
            group = self.run_group(Group("Scale %s, %s answer" % (form, _size(size)), [
                Row("norvane", "%s --endpoint logs --start 1h%s > %s/norvane.json"
                    % (shlex.quote(self.binary), flag, out), size, subject=True),
                Row("curl", "%s > %s/curl.json" % (self.curl(query), out), size),
            ], runs))
            if self.ran(group):
                verify.same_json(answer, os.path.join(out, "norvane.json"), group.notes)
                self.scale_checks(group, size, pretty)
                rows.append((group, size, group.subject().figures))
        if len(rows) < 2:
            return
        # The band's centre is the median of the sizes' throughputs, so that no single row,
        # noisy or not, decides where the band lies.
        rates = sorted(size / figures.median for _, size, figures in rows)
        centre = measure.median(rates)
        for group, size, figures in rows:
            rate = size / figures.median
            group.checks.append((
                "throughput within +-20%% of the sizes' median (%.0f MB/s)" % (centre / MB),
                "%.0f MB/s (%+.0f%%)" % (rate / MB, 100 * (rate / centre - 1)),
                abs(rate / centre - 1) <= 0.20))
            group.checks.append(("memory linear in the answer (peak / size)",
                                 "%.2fx" % (figures.peak_rss / size), None))

    def scale_checks(self, group, size, pretty):
        wall_compact, wall_indented, cpu = SCALE_TARGETS.get(size, (None, None, None))
        self.ratio_check(group, "curl", wall_indented if pretty else wall_compact,
                         "wall time vs curl alone")
        if cpu is not None:
            self.cpu_check(group, "curl", cpu)
        peak = group.subject().figures.peak_rss
        if size >= RSS_TARGET_FROM and peak:
            group.checks.append(("peak memory <= %.2fx answer (%s)" % (RSS_TARGET, _mib(
                RSS_TARGET * size)), "%s (%.2fx)" % (_mib(peak), peak / size),
                peak <= RSS_TARGET * size))

    def reader_instructions(self):
        """Instructions per byte of a 10 MB logs answer, counted by callgrind: the reader alone
        as norvane_reencode drives it from a file (compact: reading, ordering and the compact
        text; indented: the same, then indenting), and whole runs of the client beside curl's
        on the same answer from the server, whose difference is what the client adds."""
        size = self.sizes.instructions
        answer = payloads.logs_answer(self.payloads, size)
        self.server.serve_logs(answer)
        out = self.dir("instructions")
        query = "/logs?end=now&limit=1000&start=1h&time_field=_time"
        run = [self.binary, "--endpoint", "logs", "--start", "1h"]
        group = CountGroup("Instructions, %s answer" % _size(size), size, [
            CountRow("reader, compact", [self.reencode_tool, answer, "--compact"],
                     os.path.join(out, "reader-compact.json")),
            CountRow("reader, indented", [self.reencode_tool, answer],
                     os.path.join(out, "reader-indented.json")),
            CountRow("norvane --pretty=false", run + ["--pretty=false"],
                     os.path.join(out, "norvane-compact.json")),
            CountRow("norvane", run, os.path.join(out, "norvane-indented.json")),
            CountRow("curl", self.curl_argv(query), os.path.join(out, "curl.json")),
        ])
        print("== " + group.title, flush=True)
        for row in group.rows:
            try:
                row.instructions = measure.instructions(row.argv, self.env(), self.scratch,
                                                        row.output)
            except (OSError, RuntimeError) as failed:
                row.failed = str(failed)
            else:
                if row.name != "curl":
                    verify.same_json(answer, row.output, group.notes)
        self.count_groups.append(group)
        per_byte = group.per_byte
        group.check("reader, compact: instructions per byte", per_byte("reader, compact"),
                    READER_INSTRUCTIONS_PER_BYTE)
        group.check("reader, indented: instructions per byte", per_byte("reader, indented"))
        curl = per_byte("curl")
        for name, limit in (("norvane --pretty=false", BEYOND_CURL_PER_BYTE), ("norvane", None)):
            if curl is not None and per_byte(name) is not None:
                group.check("%s: instructions per byte beyond curl's" % name,
                            per_byte(name) - curl, limit)

    def reader_rate(self):
        """The reader's rate on one core: norvane_reader_rate, held to one processor, reads the
        answer from memory into its compact text and times that alone by its thread's processor
        clock (median of its rounds, then of this suite's rounds). Beside it, for scale, the
        whole of norvane_reencode on the same core (file read, both threads, output written),
        as the answer over the processor time the run took."""
        core = max(os.sched_getaffinity(0))
        for size in self.sizes.reader:
            answer = payloads.logs_answer(self.payloads, size)
            pinned = ["taskset", "-c", str(core)]
            rates = []
            for _ in range(self.sizes.rounds):
                done = subprocess.run(pinned + [self.reader_rate_tool, answer, "5"],
                                      capture_output=True, text=True, check=False)
                if done.returncode != 0:
                    print("norvane_reader_rate failed: %s" % done.stderr.strip(), flush=True)
                    break
                rates.append(float(done.stdout))
            tool = "%s %s %s" % (" ".join(pinned), shlex.quote(self.reencode_tool),
                                 shlex.quote(answer))
            group = self.run_group(Group("Reader on one core, %s answer" % _size(size), [
                Row("norvane_reencode --compact", tool + " --compact > /dev/null", size,
                    subject=True),
                Row("norvane_reencode (indented)", tool + " > /dev/null", size),
            ], self.sizes.runs))
            if rates:
                rate = sorted(rates)[len(rates) // 2] * MB
                group.checks.append((
                    "reader with the compact encoder, one-core rate (norvane_reader_rate) "
                    ">= %.0f MB/s" % (READER_ONE_CORE_RATE / MB), "%.0f MB/s" % (rate / MB),
                    rate >= READER_ONE_CORE_RATE))
            if not self.ran(group):
                continue
            for row in group.rows:
                group.checks.append(("%s, whole tool: answer over CPU time" % row.name,
                                     "%.0f MB/s" % (size / row.figures.cpu / MB), None))

    def download(self, payload, filename, label, limit):
        """norvane's download beside the lookup and download as curl, jq and curl do them;
        `limit` is the target for its wall time over the HTTP/1.1 pipeline's."""
        self.server.serve_bundle(payload, filename)
        size = os.path.getsize(payload)
        mine, theirs, h2 = self.dir("dl-norvane"), self.dir("dl-curl"), self.dir("dl-curl-h2")
        lookup = "%s | jq -r .download_url | xargs " % self.curl("/certificate-bundle")
        rows = [
            Row("norvane", "cd %s && %s --download-certs" % (mine, shlex.quote(self.binary)),
                size, subject=True),
            Row("curl | jq | curl --http1.1", lookup + "curl -s --http1.1 --cacert %s -o %s/%s"
                % (shlex.quote(self.server.ca), theirs, filename), size),
            Row("curl | jq | curl (HTTP/2)", lookup + "curl -s --cacert %s -o %s/%s"
                % (shlex.quote(self.server.ca), h2, filename), size),
        ]
        runs = self.sizes.slow_runs if size >= 1000 * MiB else self.sizes.runs
        group = self.run_group(Group("Download, %s" % label, rows, runs))
        if not self.ran(group):
            return
        verify.same_file(payload, os.path.join(mine, filename), group.notes)
        self.ratio_check(group, "curl | jq | curl --http1.1", limit, "wall time vs the pipeline")
        self.ratio_check(group, "curl | jq | curl (HTTP/2)", None, "wall time vs HTTP/2 pipeline")
        peak = group.subject().figures.peak_rss
        group.checks.append(("peak memory <= 16 MiB", _mib(peak), peak <= 16 * MiB))

    def extraction(self):
        bundle = payloads.bundle_archive(self.payloads, self.sizes.bundle)
        archive = os.path.getsize(bundle)
        self.server.serve_bundle(bundle, "bundle.zip")
        mine, unzip, bsdtar = self.dir("x-norvane"), self.dir("x-unzip"), self.dir("x-bsdtar")
        os.makedirs(unzip + "/out")
        os.makedirs(bsdtar + "/out")
        fetch = "%s | jq -r .download_url | xargs curl -s --cacert %s -o " % (
            self.curl("/certificate-bundle"), shlex.quote(self.server.ca))
        rows = [
            Row("norvane", "%s --extract-certs --output-dir %s/out"
                % (shlex.quote(self.binary), mine), archive, subject=True),
            Row("curl | jq | curl && unzip", fetch + "%s/bundle.zip && unzip -o -q %s/bundle.zip"
                " -d %s/out" % (unzip, unzip, unzip), archive),
            Row("curl | jq | curl && bsdtar", fetch + "%s/bundle.zip && bsdtar -xf %s/bundle.zip"
                " -C %s/out" % (bsdtar, bsdtar, bsdtar), archive),
        ]
        group = self.run_group(Group("Extraction, %s archive (%s unpacked)" % (
            _size(archive), _size(self.sizes.bundle)), rows, self.sizes.runs))
        if not self.ran(group):
            return
        verify.same_entries(bundle, os.path.join(mine, "out"), group.notes)
        self.ratio_check(group, "curl | jq | curl && unzip", 0.35, "wall time vs unzip pipeline")
        self.ratio_check(group, "curl | jq | curl && bsdtar", None,
                         "wall time vs bsdtar pipeline")
        peak = group.subject().figures.peak_rss
        limit = archive + 32 * MiB
        group.checks.append(("peak memory <= archive + 32 MiB (%s)" % _mib(limit), _mib(peak),
                             peak <= limit))

    def refusal(self):
        """A refused answer's body goes to standard error as it arrived, held once."""
        body = payloads.random_file(self.payloads, self.sizes.big_file)
        size = os.path.getsize(body)
        self.server.serve_refusal(body)
        out = self.dir("refusal")
        rows = [
            # The refusal ends the run with status 1; any other status fails the row.
            Row("norvane", "%s --list-applications 2> %s/norvane.txt; test $? -eq 1"
                % (shlex.quote(self.binary), out), size, subject=True),
            Row("curl", "%s -o %s/curl.txt" % (self.curl("/applications"), out), size),
        ]
        group = self.run_group(Group("Refused answer, %s body" % _size(size), rows,
                                     self.sizes.slow_runs))
        if not self.ran(group):
            return
        head = ("GET %s\nError 500: " % self.server.url("/applications")).encode()
        verify.shown_refusal(body, os.path.join(out, "norvane.txt"), head, group.notes)
        self.ratio_check(group, "curl", None, "wall time vs curl alone")
        peak = group.subject().figures.peak_rss
        limit = 1.1 * size
        group.checks.append(("peak memory <= 1.1x body (%s)" % _mib(limit), _mib(peak),
                             peak <= limit))

    def latency(self):
        binary = self.binary
        health = Group("Latency, --health", [
            Row("norvane --health", "%s --health" % binary, subject=True),
            Row("curl /health", "curl -s --cacert %s %s" % (self.server.ca,
                                                            self.server.url("/health"))),
        ], self.sizes.latency_runs, shell=False, warmup=5)
        self.run_group(health)
        if self.ran(health):
            self.ratio_check(health, "curl /health", 1.0, "median vs curl")
            self.cpu_check(health, "curl /health", 1.0)
        usage = Group("Latency, -h", [
            Row("norvane -h", "%s -h" % binary, subject=True),
            Row("curl --version", "curl --version"),
        ], self.sizes.latency_runs, shell=False, warmup=5)
        self.run_group(usage)
        if self.ran(usage):
            self.ratio_check(usage, "curl --version", 0.3, "median vs curl --version")
            self.cpu_check(usage, "curl --version", 0.3)

    def ratio_check(self, group, peer_name, limit, what):
        peer = group.row(peer_name)
        ratio = group.subject().figures.median / peer.figures.median
        if limit is None:
            group.checks.append((what, "%.2fx" % ratio, None))
        else:
            group.checks.append(("%s <= %.2fx" % (what, limit), "%.2fx" % ratio,
                                 ratio <= limit))

    def cpu_check(self, group, peer_name, limit):
        """The same comparison in processor time (user plus system), which a busy machine
        disturbs far less than the wall time."""
        mine, theirs = group.subject().figures.cpu, group.row(peer_name).figures.cpu
        ratio = mine / theirs
        group.checks.append(("CPU time vs %s <= %.2fx (%.1f ms against %.1f ms)"
                             % (peer_name, limit, mine * 1000, theirs * 1000),
                             "%.2fx" % ratio, ratio <= limit))

    def micro_benchmarks(self):
        if not os.access(self.micro, os.X_OK):
            self.notes.append("Micro-benchmarks not built (configure with -DNORVANE_BENCH=ON).")
            return []
        out = os.path.join(self.out, "micro.json")
        subprocess.run([self.micro, "--benchmark_format=json", "--benchmark_out=" + out,
                        "--benchmark_min_time=1" if not self.sizes.quick else
                        "--benchmark_min_time=0.2"], check=True, stdout=subprocess.DEVNULL)
        return report.micro_rows(out)


def _python_peer():
    """(name, command for a form) of the Python re-encoder: orjson where this python3 has it
    (Debian packages no python3-orjson), else the json module with the same settings."""
    have_orjson = subprocess.run(["python3", "-c", "import orjson"],
                                 stderr=subprocess.DEVNULL).returncode == 0
    if have_orjson:
        def command(pretty):
            option = "orjson.OPT_SORT_KEYS" + ("|orjson.OPT_INDENT_2" if pretty else "")
            return ("python3 -c 'import sys,orjson; sys.stdout.buffer.write(orjson.dumps("
                    "orjson.loads(sys.stdin.buffer.read()), option=%s))'" % option)
        return "orjson", command

    def command(pretty):
        layout = "indent=2" if pretty else "separators=(\",\",\":\")"
        return ("python3 -c 'import sys,json; json.dump(json.load(sys.stdin), sys.stdout, "
                "sort_keys=True, ensure_ascii=False, %s)'" % layout)
    return "python json", command


def _size(n):
    if n >= 1000 * MB:
        return "%g GB" % (n / (1000 * MB)) if n % MiB else "%g GiB" % (n / (1024 * MiB))
    return "%g MB" % round(n / MB, 1)


def _mib(n):
    return "%.1f MiB" % (n / MiB)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding norvane")
    parser.add_argument("--quick", action="store_true",
                        default=os.environ.get("BENCH_QUICK", "") not in ("", "0"))
    parser.add_argument("--only", default="", help="comma-separated: reencode,scale,reader,"
                        "download,extraction,refusal,latency,micro")
    parser.add_argument("--out", help="folder for the generated payloads (kept for later runs) "
                        "and the scratch files; default: bench-suite in the build folder")
    parser.add_argument("--results", default=os.path.join(HERE, "..", "RESULTS.md"))
    args = parser.parse_args()
    if args.out is None:
        args.out = os.path.join(args.build, "bench-suite")
    wanted = set(filter(None, args.only.split(","))) or {
        "reencode", "scale", "reader", "download", "extraction", "refusal", "latency", "micro"}
    suite = Suite(args)
    started = datetime.datetime.now(datetime.timezone.utc)
    suite.server.start()
    try:
        if "latency" in wanted:
            suite.latency()
        if "reencode" in wanted:
            suite.reencode(pretty=True)
            suite.reencode(pretty=False)
        if "scale" in wanted:
            suite.scale(pretty=True)
            suite.scale(pretty=False)
        if "reader" in wanted:
            suite.reader_instructions()
            suite.reader_rate()
        if "download" in wanted:
            bundle = payloads.bundle_archive(suite.payloads, suite.sizes.bundle)
            # Each file is flushed to the disk before it replaces its target; with write-back
            # begun while the data arrives, the large download should be about as fast as the
            # pipeline, which flushes nothing, and the bundle-sized one well ahead of it.
            suite.download(bundle, "bundle.zip", "bundle archive (%s)" % _size(
                os.path.getsize(bundle)), 0.75)
            big = payloads.random_file(suite.payloads, suite.sizes.big_file)
            suite.download(big, "bundle-big.zip", "%s archive" % _size(suite.sizes.big_file),
                           1.0)
        if "extraction" in wanted:
            suite.extraction()
        if "refusal" in wanted:
            suite.refusal()
    finally:
        suite.server.stop()
    micro = suite.micro_benchmarks() if "micro" in wanted else []
    report.write(args.results, suite, micro, started)
    print("wrote " + os.path.relpath(args.results))


if __name__ == "__main__":
    main()
