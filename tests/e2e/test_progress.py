"""The progress line: on a terminal, a slow answer and the bundle download show one line that
is redrawn in place and erased before anything else is written, so the text around it is the
same as anywhere else; off a terminal (or with TERM=dumb) not a byte changes."""

from __future__ import annotations

import re

from .faults import TricklingServer
from .harness import NorvaneTestCase, Reply

REDRAW = re.compile(rb"\r([^\r\n\x1b]*)\x1b\[K")  # the erase is a redraw of nothing
TERMINAL = {"TERM": "xterm-256color"}


def drawn_lines(err: bytes) -> list[bytes]:
    return REDRAW.findall(err)


def without_progress(err: bytes) -> bytes:
    return REDRAW.sub(b"", err)


class ProgressTest(NorvaneTestCase):
    def assert_only_progress_added(self, on_terminal, piped):
        """Same status and standard output, standard error the same once the redraws go, and
        the line erased before anything else was written."""
        self.assertEqual((piped.status, piped.out), (on_terminal.status, on_terminal.out))
        self.assertEqual(piped.err, without_progress(on_terminal.err))
        lines = drawn_lines(on_terminal.err)
        self.assertTrue(lines, on_terminal.describe())
        self.assertEqual(b"", lines[-1], "the last redraw is the erase")
        for match in REDRAW.finditer(on_terminal.err):
            following = on_terminal.err[match.end():match.end() + 1]
            if match.group(1):  # a drawn line: nothing but another redraw may follow it
                self.assertIn(following, (b"\r", b""), on_terminal.describe())

    def test_an_answer_that_takes_over_a_second(self):
        self.sandbox.on("/health", Reply.json({"status": "ok"}, delay=1.6))
        piped = self.run_norvane("--health", env=TERMINAL)
        self.assert_result(piped, 0, f"GET {self.api_url('/health')}\n{{\n  \"status\": \"ok\"\n}}\n")
        on_terminal = self.run_norvane("--health", env=TERMINAL, terminal_columns=80)
        self.assert_only_progress_added(on_terminal, piped)
        # While it waits nothing has come; the answer's head and 15 bytes may show before the
        # erase.
        waiting = re.compile(rb"Receiving 0 B at 0 B/s|Receiving (0|15) B of 15 B \((0|100)%\) "
                             rb"at \d+ B/s|")
        for line in drawn_lines(on_terminal.err):
            self.assertTrue(waiting.fullmatch(line), line)

        # A narrow terminal gets the line cut short of its last column, so it never wraps.
        narrow = self.run_norvane("--health", env=TERMINAL, terminal_columns=12)
        self.assertEqual({b"Receiving 1", b"Receiving 0", b""} & set(drawn_lines(narrow.err)),
                         set(drawn_lines(narrow.err)))
        self.assertIn(b"", drawn_lines(narrow.err))

    def test_a_quick_answer_and_a_dumb_terminal_show_nothing(self):
        self.sandbox.on("/slow/health", Reply.json({"status": "ok"}, delay=1.6))
        slow = {"NORVANE_API_BASE_URL": self.api_url("/slow")}
        for name, env in (("quick", TERMINAL), ("dumb", {**slow, "TERM": "dumb"}),
                          ("no TERM", {**slow, "TERM": None})):
            with self.subTest(name):
                piped = self.run_norvane("--health", env=env)
                on_terminal = self.run_norvane("--health", env=env, terminal_columns=80)
                self.assertEqual((piped.status, piped.out, piped.err),
                                 (on_terminal.status, on_terminal.out, on_terminal.err))

    def test_the_bundle_download_and_the_trace_around_it(self):
        server = TricklingServer(self.pki, size=96 * 1024, pieces=12, seconds=1.8)
        self.addCleanup(server.stop)
        self.sandbox.on("/certificate-bundle", Reply.json(
            {"download_url": server.url("/bundle.zip"), "filename": "bundle.zip"}))
        args = ("--download-certs", "--token", self.sandbox.token)
        piped = self.run_norvane(*args, env=TERMINAL)
        self.assert_result(piped, 0, "", f"GET {self.api_url('/certificate-bundle')}\n"
                           "Downloading bundle.zip ...\n\n\u2713 Downloaded bundle.zip (98304 bytes)\n")
        on_terminal = self.run_norvane(*args, env=TERMINAL, terminal_columns=100)
        self.assert_only_progress_added(on_terminal, piped)
        self.assertEqual(server.body, (self.workdir / "bundle.zip").read_bytes())
        lines = [line.decode() for line in drawn_lines(on_terminal.err) if line]
        # Before the answer's head nothing tells the total.
        pattern = (r"Receiving (0 B|\d+(\.\d)? (B|KiB) of 96\.0 KiB \(\d+%\)) "
                   r"at \d+(\.\d)? (B|KiB)/s(, 0:0\d left)?")
        for line in lines:
            self.assertTrue(re.fullmatch(pattern, line), line)
        self.assertTrue(any(line.endswith(" left") for line in lines), lines)

        # Trace lines come between redraws, each on a line of its own.
        traced = self.run_norvane(*args, env={**TERMINAL, "NORVANE_DEBUG": "1"},
                                  terminal_columns=100)
        self.assertEqual(0, traced.status, traced.describe())
        text = without_progress(traced.err).decode()
        self.assertNotIn("Receiving", text)
        self.assertNotIn("\r", text)
        self.assertIn("\n* < HTTP/1.0 200 OK\n", text)
        self.assertTrue(text.endswith("\u2713 Downloaded bundle.zip (98304 bytes)\n"), text)
