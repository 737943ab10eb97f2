"""The two standard streams under stress: a write that fails ends the run with its own fatal
line, a reader that went away ends it quietly, and a terminal never receives a control
character that came from the server."""

from __future__ import annotations

import os
import pty
import select
import signal
import subprocess
import tty

from .faults import mount_tmpfs, unmount
from .harness import TIME, NorvaneTestCase, Reply

NO_SPACE = "No space left on device"
# Names that would retitle the terminal, clear it, forge a line and hide in an 8-bit C1 CSI.
HOSTILE_ID = "app\x1b[2J\x1b[H"
HOSTILE_NAME = "\x1b]0;owned\x07ok\rERROR: forged\u009b31m"
HOSTILE_LISTING = {"applications": [{"id": HOSTILE_ID, "name": HOSTILE_NAME}],
                   "customer_id": "cust-1"}


def many_applications(count: int) -> dict:
    return {"applications": [{"id": f"app-{n}", "name": f"Application {n}"}
                             for n in range(count)], "customer_id": "cust-1"}


class WriteFailureTest(NorvaneTestCase):
    def token(self) -> list[str]:
        return ["--token", self.sandbox.token]

    def test_a_full_standard_stream_ends_the_run_with_status_1(self):
        get = f"GET {self.api_url('/applications')}\n"
        health = f"GET {self.api_url('/health')}\n"
        cases = [  # name, arguments, which stream is full, standard error, requests sent
            ("answer", ["--list-applications"], "stdout",
             f"{get}{TIME}ERROR: write standard output: {NO_SPACE}\n", 1),
            ("health check's request line", ["--health"], "stdout",
             f"{TIME}ERROR: write standard output: {NO_SPACE}\n", 0),
            # Nothing can be said, and the request line's failure comes before the request.
            ("standard error", ["--list-applications"], "stderr", "", 0),
        ]
        for name, args, full, err, sent in cases:
            with self.subTest(name):
                self.sandbox.reset()
                with open("/dev/full", "wb") as device:
                    result = self.run_norvane(*args, *self.token(), **{full: device})
                self.assert_result(result, 1, err=err)
                self.assertEqual(sent, len(self.sandbox.requests))

    def test_an_answer_larger_than_the_free_space_is_a_failure(self):
        where = self.workdir / "small"
        reason = mount_tmpfs(where, "64k")
        if reason:
            self.skipTest(reason)
        self.addCleanup(unmount, where)
        self.sandbox.on("/applications", Reply.json(many_applications(20000)))
        saved = where / "answer.json"
        with open(saved, "wb") as file:
            result = self.run_norvane("--list-applications", *self.token(), stdout=file)
        self.assert_result(result, 1, err=f"GET {self.api_url('/applications')}\n"
                                          f"{TIME}ERROR: write standard output: {NO_SPACE}\n")
        self.assertGreater(saved.stat().st_size, 0)

    def test_a_reader_that_went_away_ends_the_run_quietly(self):
        self.sandbox.on("/applications", Reply.json(many_applications(20000)))
        for ignored in (False, True):  # SIGPIPE as inherited: default, or ignored
            with self.subTest(sigpipe_ignored=ignored):
                reading, writing = os.pipe()
                os.close(reading)
                try:
                    result = self.run_norvane("--list-applications", *self.token(),
                                              stdout=writing, ignore_sigpipe=ignored)
                finally:
                    os.close(writing)
                self.assert_result(result, -signal.SIGPIPE,
                                   err=f"GET {self.api_url('/applications')}\n")


def run_on_terminal(test: NorvaneTestCase, *args: str, stream: str) -> tuple[int, bytes, bytes]:
    """Runs the client with `stream` ("stdout" or "stderr") on a pseudo-terminal in raw mode
    and the other one on a pipe; returns the exit status, what the terminal showed and what
    the pipe got."""
    controller, terminal = pty.openpty()
    tty.setraw(terminal)  # no line-end translation: the bytes arrive as written
    env = {**test.base_env(), "NORVANE_API_TOKEN": test.sandbox.token}
    other = "stderr" if stream == "stdout" else "stdout"
    try:
        process = subprocess.Popen([test.program, *args], env=env, cwd=test.workdir,
                                   stdin=subprocess.DEVNULL, **{stream: terminal,
                                                                other: subprocess.PIPE})
    finally:
        os.close(terminal)
    shown = bytearray()
    while True:
        ready, _, _ = select.select([controller], [], [], 30)
        if not ready:
            process.kill()
            break
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # EIO: the last writer closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    with process.stdout or process.stderr as pipe:
        piped = pipe.read()
    status = process.wait(timeout=30)
    for secret in (test.sandbox.token.encode(),):
        test.assertNotIn(secret, bytes(shown))
        test.assertNotIn(secret, piped)
    return status, bytes(shown), piped


class TerminalEscapeTest(NorvaneTestCase):
    def test_server_text_cannot_drive_the_terminal(self):
        applications = self.api_url("/applications")
        escaped_listing = (f"GET {applications}\n\n\u2192 1 application(s) found:\n"
                           "  [app\\x1b[2J\\x1b[H] \\x1b]0;owned\\x07ok\\x0dERROR: forged"
                           "\\u009b31m\n")
        raw_listing = (f"GET {applications}\n\n\u2192 1 application(s) found:\n"
                       f"  [{HOSTILE_ID}] {HOSTILE_NAME}\n")
        cases = [  # name, path, reply, arguments, stream on the terminal, what it shows,
            # the other stream as the pipe gets it
            ("application names", "/applications", Reply.json(HOSTILE_LISTING),
             ["--list-applications", "--pretty=false"], "stderr", escaped_listing.encode(),
             b'{"applications":[{"id":"app\\u001b[2J\\u001b[H","name":"\\u001b]0;owned'
             b'\\u0007ok\\rERROR: forged\xc2\x9b31m"}],"customer_id":"cust-1"}\n'),
            ("refusal body", "/applications", Reply.text("no\x1b]0;x\x07\r\x00\x9b", 500),
             ["--list-applications"], "stderr",
             f"GET {applications}\nError 500: no\\x1b]0;x\\x07\\x0d\\x00\\u009b\n".encode(),
             b""),
            ("health answer that is no JSON", "/health", Reply(body=b"up\x1b[2J\x07\x9b\xc2"),
             ["--health"], "stdout",
             f"GET {self.api_url('/health')}\nup\\x1b[2J\\x07\\x9b\\xc2\n".encode(), b""),
        ]
        for name, path, reply, args, stream, shown, piped in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.sandbox.on(path, reply)
                status, terminal, pipe = run_on_terminal(self, *args, stream=stream)
                self.assertEqual((0 if reply.status == 200 else 1, shown, piped),
                                 (status, terminal, pipe))

    def test_pipes_and_files_get_the_bytes_unchanged(self):
        self.sandbox.on("/applications", Reply.json(HOSTILE_LISTING))
        result = self.run_norvane("--list-applications", "--pretty=false",
                                  "--token", self.sandbox.token)
        self.assertEqual(0, result.status, result.describe())
        self.assertIn(f"  [{HOSTILE_ID}] {HOSTILE_NAME}\n".encode(), result.err)
        self.sandbox.on("/health", Reply(body=b"up\x1b[2J\x9b"))
        result = self.run_norvane("--health")
        self.assert_result(result, 0, out=f"GET {self.api_url('/health')}\n".encode() +
                           b"up\x1b[2J\x9b\n")
