"""Base of the end-to-end tests: the built client run against the sandbox over real TLS.

Each test class shares one sandbox and one CONNECT proxy (started in setUpClass); every test
gets them reset, a temporary working directory, and a clean environment. `run_norvane` runs
the binary and returns its exit status and both streams; every run is also checked for leaked
secrets (the token, any private key) and for an Authorization header that went to another
host than the run's first request. When a test fails, the last run and the sandbox's
request log are printed.
"""

from __future__ import annotations

import atexit
import fcntl
import functools
import mmap
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from sandbox import Reply, Sandbox, endless_redirects, generated_body  # noqa: E402
from sandbox.pki import PROXY_ONLY_HOST  # noqa: E402
from .connect_proxy import ConnectProxy  # noqa: E402
from .usage import usage  # noqa: E402

__all__ = ["NorvaneTestCase", "Result", "Reply", "endless_redirects", "generated_body", "usage",
           "TIME",
           "PROXY_ONLY_HOST", "norvane_binary", "sanitizer_of"]

# The fatal line begins with the local date and time; expectations write TIME in its place.
TIME = "<time> "
_TIME_PREFIX = re.compile(rb"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ", re.MULTILINE)
DEFAULT_TIMEOUT = 60.0
_USER_NAME_ENDS = frozenset(':/?#[]"<> \t\r\n')
_PORT = re.compile(r"[0-9]{1,5}")
_PASSWORD_PIECES = re.compile(r"""[/?#@:"'<>\\\s]+""")


def _url_passwords(text: str) -> list[str]:
    """The passwords of the URLs in `text` as their user means them: from the colon after the
    user name to the URL's last "@", whatever they hold ("/", "#", "?", "@", quotes, blanks).
    A colon followed by a port ("host:8443/@a:b@c") begins none."""
    passwords = []
    for separator in re.finditer("://", text):
        rest = text[separator.end():]
        colon = next((i for i, c in enumerate(rest) if c in _USER_NAME_ENDS), len(rest))
        if colon == len(rest) or rest[colon] != ":":
            continue
        port = re.split("[/?#]", rest[colon + 1:], maxsplit=1)[0]
        if _PORT.fullmatch(port) and int(port) <= 65535:
            continue
        at = rest.rfind("@")
        if at > colon + 1:
            passwords.append(rest[colon + 1:at])
    return passwords


def _password_secrets(password: str) -> list[bytes]:
    """A password, and each of its pieces between special characters, none of which may show."""
    return [piece.encode() for piece in [password, *_PASSWORD_PIECES.split(password)] if piece]


_pki_dir: str | None = None


def _process_pki_dir() -> str:
    """One certificate directory for the whole process, so the certificates are made once."""
    global _pki_dir
    if _pki_dir is None:
        _pki_dir = tempfile.mkdtemp(prefix="norvane-e2e-pki-")
        atexit.register(shutil.rmtree, _pki_dir, True)
    return _pki_dir


def norvane_binary() -> str:
    """The binary under test: $NORVANE_BIN, else build/norvane in the repository."""
    return os.environ.get("NORVANE_BIN") or str(REPO / "build" / "norvane")


def mask_time(stream: bytes) -> bytes:
    """Replaces the date and time at the start of every line with TIME."""
    return _TIME_PREFIX.sub(TIME.encode(), stream)


@dataclass
class Result:
    args: tuple[str, ...]
    status: int
    out: bytes
    err: bytes
    elapsed: float

    @property
    def err_text(self) -> str:
        """Standard error with the fatal lines' date and time masked as TIME."""
        return mask_time(self.err).decode("utf-8", errors="replace")

    def describe(self) -> str:
        return (f"norvane {' '.join(self.args)}\n  exit status {self.status} "
                f"after {self.elapsed:.2f}s\n  stdout: {self.out[:2000]!r}\n"
                f"  stderr: {self.err[:2000]!r}")


class NorvaneTestCase(unittest.TestCase):
    sandbox: Sandbox
    proxy: ConnectProxy
    program: str

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.program = norvane_binary()
        if not os.access(cls.program, os.X_OK):
            raise unittest.SkipTest(f"no client binary at {cls.program}; set NORVANE_BIN")
        cls.sandbox = Sandbox(_process_pki_dir()).start()
        cls.proxy = ConnectProxy({PROXY_ONLY_HOST: "127.0.0.1"}).start()
        cls.pki = cls.sandbox.pki

    @classmethod
    def tearDownClass(cls) -> None:
        cls.proxy.stop()
        cls.sandbox.stop()
        super().tearDownClass()

    def setUp(self) -> None:
        super().setUp()
        self.sandbox.reset()
        self.proxy.reset()
        self.workdir = Path(tempfile.mkdtemp(prefix="norvane-e2e-"))
        (self.workdir / "home").mkdir()
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.addCleanup(self._report_if_failed)
        self.runs: list[Result] = []
        # Further texts no run may show (cookie values a test's server sets, say).
        self.more_secrets: list[bytes] = []

    # Environment and addresses.

    def base_env(self) -> dict[str, str]:
        """PATH, HOME in the working directory, the test CA and both base URLs."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": str(self.workdir / "home")}
        env.update(self.sandbox.env())
        return env

    def api_url(self, path: str = "", host: str = "localhost") -> str:
        return self.sandbox.url(path, listener="api", host=host)

    def data_url(self, path: str = "", host: str = "localhost") -> str:
        return self.sandbox.url(path, listener="data", host=host)

    # Running the client.

    def run_norvane(self, *args: str, env: dict[str, str | None] | None = None,
                    timeout: float = DEFAULT_TIMEOUT, cwd: Path | None = None,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    ignore_sigpipe: bool = False, terminal_columns: int | None = None,
                    address_space: int | None = None,
                    while_running: Callable[[subprocess.Popen], None] | None = None) -> Result:
        """Runs the client with `args` in the working directory. `env` adds variables to
        the clean environment; a value of None removes one. `stdout` and `stderr` may name
        a file or descriptor to write to instead of being captured (the stream then reads
        as empty); `ignore_sigpipe` starts the client with SIGPIPE ignored. With
        `terminal_columns`, standard error is a pseudo-terminal that wide (in raw mode, so
        bytes arrive unchanged). `address_space` limits the client's (and only its) address
        space to that many bytes, as `ulimit -v` does. `while_running` is called with the
        running process before the run is waited for, to act on it (send it a signal, say); a
        process ended by a signal has the signal's negative number as its status."""
        full_env = self.base_env()
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        prepare = None
        if ignore_sigpipe or address_space is not None:
            prepare = functools.partial(_prepare_child, ignore_sigpipe, address_space)
        seen_before = len(self.sandbox.requests)
        started = time.monotonic()
        try:
            status, out, err = _run([self.program, *args], full_env, cwd or self.workdir,
                                    timeout, terminal_columns, stdout, stderr, prepare,
                                    while_running)
        except subprocess.TimeoutExpired as expired:
            self.fail(f"norvane {' '.join(args)} still running after {timeout}s; "
                      f"stdout {expired.stdout!r}, stderr {expired.stderr!r}")
        result = Result(tuple(args), status, out, err, time.monotonic() - started)
        self.runs.append(result)
        self._assert_no_secrets(result, args, full_env)
        self._assert_authorization_stays_home(result, self.sandbox.requests[seen_before:])
        return result

    def assert_result(self, result: Result, status: int, out: str | bytes | re.Pattern = b"",
                      err: str | bytes | re.Pattern = b"") -> None:
        """Exit status and both whole streams. A str or bytes must equal the stream (the
        fatal lines' date and time written as TIME); a compiled pattern must match all of it."""
        self.assertEqual(status, result.status, f"exit status of {result.describe()}")
        self._assert_stream("stdout", mask_time(result.out), out, result)
        self._assert_stream("stderr", mask_time(result.err), err, result)

    def _assert_stream(self, name: str, actual: bytes, expected, result: Result) -> None:
        if isinstance(expected, re.Pattern):
            text = actual.decode("utf-8", errors="replace")
            if isinstance(expected.pattern, bytes):
                matched = expected.fullmatch(actual)
            else:
                matched = expected.fullmatch(text)
            if not matched:
                self.fail(f"{name} does not match {expected.pattern!r}:\n{text}")
            return
        if isinstance(expected, str):
            expected = expected.encode()
        if actual != expected:
            self.assertEqual(expected.decode("utf-8", "replace"),
                             actual.decode("utf-8", "replace"), f"{name} of {result.describe()}")
            self.assertEqual(expected, actual)

    def usage(self) -> str:
        return usage(self.program)

    # Reporting and checks applied to every run.

    def _secrets(self, args: tuple[str, ...], env: dict[str, str]) -> list[bytes]:
        secrets = [self.sandbox.token.encode(), *self.more_secrets]
        for text in [*args, *env.values()]:  # URL passwords: base URLs, proxies
            for password in _url_passwords(text):
                secrets += _password_secrets(password)
        if env.get("NORVANE_API_TOKEN"):
            secrets.append(env["NORVANE_API_TOKEN"].encode())
        for index, arg in enumerate(args):
            name, has_value, value = arg.lstrip("-").partition("=")
            if name == "token" and arg.startswith("-"):
                if not has_value and index + 1 < len(args):
                    value = args[index + 1]
                if value:
                    secrets.append(value.encode())
        return secrets

    def _assert_no_secrets(self, result: Result, args, env) -> None:
        secrets = self._secrets(args, env)
        for stream_name, stream in (("stdout", result.out), ("stderr", result.err)):
            for secret in secrets:
                if len(secret) >= 4 and secret in stream:
                    self.fail(f"{stream_name} shows the secret {secret!r}: {result.describe()}")
            if b"PRIVATE KEY-----" in stream or any(
                    line in stream for line in _private_key_lines(self.pki)):
                self.fail(f"{stream_name} shows a private key: {result.describe()}")

    def _assert_authorization_stays_home(self, result: Result, requests) -> None:
        """Of the requests one run made, only those to the first one's host (or a subdomain
        of it) may carry an Authorization header."""
        if not requests:
            return
        home = requests[0].host_name
        for request in requests[1:]:
            host = request.host_name
            if request.header("Authorization") is not None and host != home \
                    and not host.endswith("." + home):
                self.fail(f"Authorization reached {host} after {home}: {result.describe()}")

    def _has_failed(self) -> bool:
        result = getattr(getattr(self, "_outcome", None), "result", None)
        recorded = list(getattr(result, "failures", [])) + list(getattr(result, "errors", []))
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in recorded)

    def _report_if_failed(self) -> None:
        if not self._has_failed():
            return
        report = ["", f"==== {self.id()} failed; what it saw:"]
        report += [run.describe() for run in self.runs]
        report.append(self.sandbox.describe())
        report.append(f"proxy targets: {self.proxy.targets}")
        sys.stderr.write("\n".join(report) + "\n")


def _prepare_child(ignore_sigpipe: bool, address_space: int | None) -> None:
    """Runs in the child between fork and exec: only what is asked for."""
    if ignore_sigpipe:
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    if address_space is not None:
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))


def sanitizer_of(program: str) -> str | None:
    """The sanitizer the program was built with ("address" or "thread"), or None. The
    executable itself tells: a sanitized one carries its runtime's entry, or a reference to
    it."""
    with open(program, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
        for name, marker in (("address", b"__asan_init"), ("thread", b"__tsan_init")):
            if data.find(marker) >= 0:
                return name
    return None


def _run(command: list[str], env: dict[str, str], cwd: Path, timeout: float,
         terminal_columns: int | None, stdout, stderr,
         preexec_fn, while_running=None) -> tuple[int, bytes, bytes]:
    """Exit status, standard output and standard error of `command`; standard error on a
    pseudo-terminal `terminal_columns` wide when that is given."""
    if while_running is not None:
        with subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=stdout, stderr=stderr, preexec_fn=preexec_fn) as process:
            try:
                while_running(process)
                out, err = process.communicate(timeout=timeout)
            except BaseException:
                process.kill()
                raise
        return process.returncode, out or b"", err or b""
    if terminal_columns is None:
        done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=stdout, stderr=stderr, timeout=timeout,
                              preexec_fn=preexec_fn)
        return done.returncode, done.stdout or b"", done.stderr or b""
    master, slave = pty.openpty()
    tty.setraw(slave)  # no line-feed translation: the bytes are the program's own
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, terminal_columns, 0, 0))
    received: list[bytes] = []

    def drain() -> None:
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO once the program, the last writer, has gone
                return
            if not data:
                return
            received.append(data)

    reader = threading.Thread(target=drain, name="pty-reader", daemon=True)
    reader.start()
    try:
        done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=stdout, stderr=slave, timeout=timeout,
                              preexec_fn=preexec_fn)
    finally:
        os.close(slave)
        reader.join(timeout=10)
        os.close(master)
    return done.returncode, done.stdout or b"", b"".join(received)


_key_lines_cache: dict[str, list[bytes]] = {}


def _private_key_lines(pki) -> list[bytes]:
    """The base64 lines of every private key the tests use (long enough to be telling)."""
    key = str(pki.directory)
    if key not in _key_lines_cache:
        lines = []
        for path in pki.private_keys():
            for line in path.read_bytes().splitlines():
                if len(line) >= 40 and not line.startswith(b"-----"):
                    lines.append(line)
        _key_lines_cache[key] = lines
    return _key_lines_cache[key]
