"""Timing, memory and instruction counts of commands with the system's own tools: hyperfine,
/usr/bin/time -v and valgrind's callgrind."""

import json
import os
import re
import subprocess
import tempfile


class Figures:
    """Wall times of one command over several runs (seconds) and its peak resident memory."""

    def __init__(self, times, peak_rss=None, cpu=None):
        ordered = sorted(times)
        self.times = ordered
        self.median = median(ordered)
        self.low, self.high = ordered[0], ordered[-1]
        self.peak_rss = peak_rss
        # Mean user plus system time of a run (seconds): on a busy machine it moves far less
        # than the wall time, which waits for the processor as well.
        self.cpu = cpu


def median(values):
    """The median of sorted values."""
    n = len(values)
    middle = n // 2
    return values[middle] if n % 2 else (values[middle - 1] + values[middle]) / 2


def hyperfine(commands, runs, warmup, env, cwd, shell=True):
    """Times [(name, command)] back to back in one hyperfine run; returns {name: Figures}."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        export = f.name
    args = ["hyperfine", "--style", "none", "--export-json", export,
            "--runs", str(runs), "--warmup", str(warmup)]
    if not shell:
        args.append("--shell=none")
    for name, command in commands:
        args += ["--command-name", name]
    args += [command for _, command in commands]
    try:
        subprocess.run(args, env=env, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        with open(export) as f:
            results = json.load(f)["results"]
    finally:
        os.remove(export)
    return {r["command"]: Figures(r["times"], cpu=r["user"] + r["system"]) for r in results}


def peak_rss(command, env, cwd, shell=True):
    """Peak resident memory in bytes of one run, as /usr/bin/time -v reports it. For a shell
    command this is the largest single process of the pipeline, not their sum."""
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        report = f.name
    argv = ["sh", "-c", command] if shell else command.split()
    try:
        subprocess.run(["/usr/bin/time", "-v", "-o", report] + argv, env=env, cwd=cwd,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report) as f:
            text = f.read()
    finally:
        os.remove(report)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return int(found.group(1)) * 1024 if found else None


def probe(command, env, cwd, shell=True, timeout=600):
    """Runs a command once; returns None when it succeeds, else a one-line reason."""
    argv = ["sh", "-c", command] if shell else command.split()
    try:
        done = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "did not finish within %d s" % timeout
    if done.returncode == 0:
        return None
    lines = done.stderr.decode("utf-8", "replace").strip().splitlines()
    return "exit %d: %s" % (done.returncode, lines[-1] if lines else "(no message)")


def instructions(argv, env, cwd, stdout_path):
    """Instructions one run of `argv` executes, all its threads together, as callgrind counts
    them (this machine has no hardware counters); standard output goes to `stdout_path`.
    Raises RuntimeError with the run's last line when it fails."""
    with tempfile.NamedTemporaryFile(suffix=".log", delete=False) as f:
        log = f.name
    try:
        with open(stdout_path, "wb") as out:
            done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                   "--log-file=" + log, "--"] + argv, env=env, cwd=cwd,
                                  stdout=out, stderr=subprocess.PIPE)
        with open(log) as f:
            text = f.read()
    finally:
        os.remove(log)
    found = re.search(r"Collected : (\d+)", text)
    if done.returncode != 0 or not found:
        lines = (done.stderr.decode("utf-8", "replace") + text).strip().splitlines()
        raise RuntimeError("%s: exit %d: %s" % (os.path.basename(argv[0]), done.returncode,
                                                lines[-1] if lines else "(no message)"))
    return int(found.group(1))
