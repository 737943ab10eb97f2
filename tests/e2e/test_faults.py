"""Faults from the network, the peer and the file system. Each run ends with its own failure
line and exit status, and leaves behind only what such a failure leaves by design."""

from __future__ import annotations

import io
import json
import os
import signal
import stat
import struct
import time
import zipfile
import zlib
from pathlib import Path

from .faults import SilentServer, mount_tmpfs, unmount
from .harness import TIME, NorvaneTestCase, Reply, generated_body, sanitizer_of

from sandbox.bundle import make_zip  # noqa: E402  (importable once the harness set the path)

HTTP2_CUT = "HTTP/2 stream 1 was not closed cleanly before end of the underlying stream"
NO_HEADERS_IN_TIME = "overall time limit exceeded while awaiting response headers"
# A gzip header followed by bytes that are no deflate stream.
CORRUPT_GZIP = b"\x1f\x8b\x08\x00garbage-not-deflate"
BAD_GZIP_CAUSE = "Error while processing content unencoding: invalid code lengths set"
SAVED = "certificate-bundle.zip"
MEBIBYTE = 1024 * 1024


class FaultTestCase(NorvaneTestCase):
    def token_args(self) -> list[str]:
        return ["--token", self.sandbox.token]

    def lookup_url(self) -> str:
        return self.api_url("/certificate-bundle")

    def download_url(self) -> str:
        return self.api_url("/files/bundle.zip")

    def serve_bundle(self, download: Reply | None, lookup: Reply | None = None) -> None:
        self.sandbox.on("/certificate-bundle",
                        lookup or Reply.json({"download_url": self.download_url()}))
        if download is not None:
            self.sandbox.on("/files/bundle.zip", download)

    def assert_only_home_left(self, where: Path | None = None) -> None:
        self.assertEqual(["home"], sorted(os.listdir(where or self.workdir)))


class BrokenAnswerTest(FaultTestCase):
    def test_connections_closed_part_way(self):
        lookup = self.lookup_url()
        answer = {"download_url": self.download_url(), "padding": "p" * 200}
        cases = [  # name, lookup reply, download reply, standard error after the GET line
            ("lookup closed in the headers", Reply.json(answer, close_in_headers=True), None,
             f'{TIME}ERROR: get certificate bundle: Get "{lookup}": {HTTP2_CUT}\n'),
            ("lookup closed in the body", Reply.json(answer, close_after=20), None,
             f"{TIME}ERROR: read response: {HTTP2_CUT}\n"),
            ("download closed in the headers", None, Reply(body=b"z" * 100, close_in_headers=True),
             f"Downloading {SAVED} ...\n{TIME}ERROR: download certificate bundle: "
             f'Get "{self.download_url()}": connection closed before the response headers '
             "ended\n"),
        ]
        for name, lookup_reply, download_reply, err in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.serve_bundle(download_reply, lookup_reply)
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 1, err=f"GET {lookup}\n{err}")
                self.assert_only_home_left()

    def test_corrupt_gzip_bodies(self):
        lookup = self.lookup_url()
        corrupt = Reply(headers=[("Content-Encoding", "gzip")], body=CORRUPT_GZIP)
        cases = [  # name, lookup reply, download reply, standard error after the GET line,
            # what the saved file holds (None: no file)
            ("lookup", corrupt, None, f"{TIME}ERROR: read response: {BAD_GZIP_CAUSE}\n", None),
            ("download", None, corrupt,
             f"Downloading {SAVED} ...\n{TIME}ERROR: write file: {BAD_GZIP_CAUSE}\n", None),
        ]
        for name, lookup_reply, download_reply, err, saved in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.serve_bundle(download_reply, lookup_reply)
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 1, err=f"GET {lookup}\n{err}")
                path = self.workdir / SAVED
                self.assertEqual(saved, path.read_bytes() if path.exists() else None)
                self.assert_only_home_left()

    def test_a_download_cut_short_keeps_the_good_file(self):
        good = b"the bundle saved last time"
        (self.workdir / SAVED).write_bytes(good)
        (self.workdir / SAVED).chmod(0o640)
        self.serve_bundle(Reply(body=generated_body(MEBIBYTE), close_after=300_000))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {self.lookup_url()}\nDownloading {SAVED} ...\n{TIME}ERROR: write file: "
            f"transfer closed with {MEBIBYTE - 300_000} bytes remaining to read\n"))
        self.assertEqual(good, (self.workdir / SAVED).read_bytes())
        self.assertEqual(0o640, stat.S_IMODE((self.workdir / SAVED).stat().st_mode))
        self.assertEqual([SAVED, "home"], sorted(os.listdir(self.workdir)))

    def test_a_200_megabyte_answer(self):
        size = 200 * MEBIBYTE
        lookup = self.lookup_url()
        # A lookup answer is read whole and then refused as JSON.
        self.serve_bundle(None, Reply(body=None, generated_size=size))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {lookup}\n{TIME}ERROR: parse response: invalid character 'o' in literal "
            "null (expecting 'u')\n"))
        self.assert_only_home_left()
        # A download is streamed into its file, every byte of it.
        self.sandbox.reset()
        self.serve_bundle(Reply(body=None, generated_size=size))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 0, err=(
            f"GET {lookup}\nDownloading {SAVED} ...\n\n\u2713 Downloaded {SAVED} ({size} bytes)\n"))
        path = self.workdir / SAVED
        self.assertEqual(size, path.stat().st_size)
        with path.open("rb") as saved:
            self.assertEqual(generated_body(MEBIBYTE), saved.read(MEBIBYTE))

    def test_a_large_answer_read_while_it_arrives(self):
        entries = [{"n": i, "msg": f"entry {i}", "level": "info"} for i in range(300_000)]
        text = '{"logs": [' + ", ".join(
            f'{{"n": {e["n"]}, "msg": "{e["msg"]}", "level": "{e["level"]}"}}' for e in entries)
        compact = json.dumps({"count": 300_000, "logs": entries}, sort_keys=True,
                             separators=(",", ":"))
        err = (f"GET {self.api_url('/device-types')}\n  params: limit=1000 end=now "
               "application_id=a\n")
        cases = [  # name, answer, gzip, status, standard output, what follows on standard error
            ("whole", text + '], "count": 300000}', False, 0, compact + "\n", ""),
            ("gzip", text + '], "count": 300000}', True, 0, compact + "\n", ""),
            ("broken at its last byte", text + '], "count": 300000]', False, 1, "",
             f"{TIME}ERROR: parse response: invalid character ']' after object key:value pair\n"),
            ("cut short", text + '], "count": 300000', True, 1, "",
             f"{TIME}ERROR: parse response: unexpected end of JSON input\n"),
        ]
        for name, answer, gzip, status, out, failure in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.sandbox.on("/device-types", Reply(body=answer, gzip=gzip))
                result = self.run_norvane("--endpoint", "device-types", "--application-id", "a",
                                          "--pretty=false", *self.token_args())
                self.assert_result(result, status, out=out, err=err + failure)

    def test_answers_nested_to_the_depth_limit_and_one_beyond(self):
        lookup = self.lookup_url()

        def nested(depth: int) -> str:  # an object holding arrays, `depth` levels in all
            inner = depth - 1
            return (f'{{"download_url":"{self.download_url()}","deep":'
                    + "[" * inner + "]" * inner + "}")

        self.serve_bundle(Reply(body=b"bundle"), Reply(body=nested(10000)))
        self.assert_result(self.run_norvane("--download-certs", *self.token_args()), 0, err=(
            f"GET {lookup}\nDownloading {SAVED} ...\n\n\u2713 Downloaded {SAVED} (6 bytes)\n"))
        (self.workdir / SAVED).unlink()
        self.sandbox.reset()
        self.serve_bundle(Reply(body=b"bundle"), Reply(body=nested(10001)))
        self.assert_result(self.run_norvane("--download-certs", *self.token_args()), 1, err=(
            f"GET {lookup}\n{TIME}ERROR: parse response: exceeded max depth\n"))
        self.assert_only_home_left()
        self.assertEqual(["/certificate-bundle"], [r.path for r in self.sandbox.requests])
        # Written back out, the deepest answer comes out whole.
        deepest = '{"deep":' + "[" * 9999 + "]" * 9999 + "}"
        self.sandbox.on("/device-types", Reply(body=deepest))
        result = self.run_norvane("--endpoint", "device-types", "--application-id", "a",
                                  "--pretty=false", *self.token_args())
        self.assert_result(result, 0, out=deepest + "\n", err=(
            f"GET {self.api_url('/device-types')}\n  params: limit=1000 end=now "
            "application_id=a\n"))


def json_answer_pieces(size: int):
    """A function giving a logs answer of about `size` bytes in 64 KiB pieces, made as it is
    sent, so that the sandbox holds no more of it than one piece."""
    entry = b'{"level":"info","msg":"' + b"m" * 100 + b'"},'
    piece = entry * (65536 // len(entry))
    count = -(-size // len(piece))
    head, tail = b'{"logs":[', b'{}],"count":1}'

    def pieces():
        yield head
        for _ in range(count):
            yield piece
        yield tail
    return pieces, len(head) + count * len(piece) + len(tail)


class MemoryLimitTest(FaultTestCase):
    """A run whose answer outgrows the memory it may have ends with a failure line, whichever
    part runs out: the room reserved for an announced length, the compact text growing on the
    reading thread, or a refused answer's body kept for its status line."""

    LIMIT = 200 * MEBIBYTE
    SIZE = 400 * 1000 * 1000

    def setUp(self) -> None:
        super().setUp()
        sanitizer = sanitizer_of(self.program)
        if sanitizer:
            self.skipTest(f"the {sanitizer} sanitizer reserves more address space than the "
                          "limit leaves")

    def test_an_answer_larger_than_memory_is_a_failure(self):
        pieces, length = json_answer_pieces(self.SIZE)
        announced = [("Content-Length", str(length))]
        client = self.pki.rsa_client
        cert = ["--cert", str(client.cert), "--key", str(client.key)]
        cases = [  # name, status, headers, arguments, base URL
            ("announced length", 200, announced, self.token_args(), self.api_url()),
            ("no length, HTTP/2", 200, [], self.token_args(), self.api_url()),
            ("no length, chunked HTTP/1.1", 200, [], cert, self.data_url()),
            ("refused, no length", 500, [], self.token_args(), self.api_url()),
        ]
        for name, status, headers, args, base in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.sandbox.on("/logs", Reply(status=status, streamed=pieces, headers=[
                    ("Content-Type", "application/json"), *headers]))
                result = self.run_norvane("--start", "1h", *args, address_space=self.LIMIT)
                self.assert_result(result, 1, err=(
                    f"GET {base}/logs\n  params: limit=1000 start=1h end=now time_field=_time\n"
                    f"{TIME}ERROR: read response: out of memory\n"))


class SilentPeerTest(FaultTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.silent = SilentServer()
        self.addCleanup(self.silent.stop)

    def test_a_server_that_never_answers(self):
        url = self.silent.url("/health")
        client = self.pki.rsa_client
        certificate = ["--cert", str(client.cert), "--key", str(client.key)]
        cases = [  # name, arguments, environment, cause, least and most seconds
            ("token mode, overall limit", ["--timeout", "1"],
             {"NORVANE_API_BASE_URL": self.silent.url()}, NO_HEADERS_IN_TIME, 0.9, 5),
            ("certificate mode, overall limit", ["--timeout", "1", *certificate],
             {"NORVANE_DATA_API_BASE_URL": self.silent.url()}, NO_HEADERS_IN_TIME, 0.9, 5),
            ("token mode, no overall limit: the handshake limit", ["--timeout", "0"],
             {"NORVANE_API_BASE_URL": self.silent.url()}, "TLS handshake timeout after 10s",
             9.5, 20),
        ]
        for name, args, env, cause, least, most in cases:
            with self.subTest(name):
                result = self.run_norvane("--health", *args, env=env)
                self.assert_result(result, 1, out=f"GET {url}\n",
                                   err=f'{TIME}ERROR: health check: Get "{url}": {cause}\n')
                self.assertGreater(result.elapsed, least)
                self.assertLess(result.elapsed, most)

    def test_a_lookup_whose_answer_never_comes(self):
        lookup = self.lookup_url()
        self.serve_bundle(None, Reply.json({}, delay=60))
        result = self.run_norvane("--download-certs", "--timeout", "1", *self.token_args())
        self.assert_result(result, 1, err=(
            f'GET {lookup}\n{TIME}ERROR: get certificate bundle: Get "{lookup}": '
            f"{NO_HEADERS_IN_TIME}\n"))
        self.assertLess(result.elapsed, 5)
        self.assert_only_home_left()


class FileSystemFaultTest(FaultTestCase):
    def unwritable_directory(self) -> tuple[Path, str]:
        """A directory this process cannot write, and the system's word for why: a read-only
        mount when running as root (whom permission bits do not stop), else mode 0555."""
        where = self.workdir / "locked"
        if os.geteuid() == 0:
            reason = mount_tmpfs(where, "64k", read_only=True)
            if reason:
                self.skipTest(f"no unwritable directory for root: {reason}")
            self.addCleanup(unmount, where)
            return where, "Read-only file system"
        where.mkdir()
        where.chmod(0o555)
        self.addCleanup(where.chmod, 0o755)
        return where, "Permission denied"

    def test_download_and_extraction_into_a_directory_that_cannot_be_written(self):
        locked, cause = self.unwritable_directory()
        lookup = self.lookup_url()
        self.serve_bundle(Reply(body=make_zip([("readme.txt", b"r")])))
        result = self.run_norvane("--download-certs", *self.token_args(), cwd=locked)
        self.assert_result(result, 1, err=(
            f"GET {lookup}\nDownloading {SAVED} ...\n"
            f"{TIME}ERROR: create file {SAVED}: open {SAVED}: {cause}\n"))
        result = self.run_norvane("--extract-certs", "--output-dir", "locked/out",
                                  *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {lookup}\nDownloading certificate bundle ...\n"
            f"{TIME}ERROR: create directory locked/out: mkdir locked/out: {cause}\n"))
        self.assertEqual([], os.listdir(locked))

    def test_entries_overwrite_files_but_never_directories(self):
        out = self.workdir / "out"
        (out / "endpoint.txt").mkdir(parents=True)
        (out / "endpoint.txt" / "kept.txt").write_bytes(b"kept")
        (out / "readme.txt").write_bytes(b"an older and much longer readme")
        (out / "readme.txt").chmod(0o640)
        self.serve_bundle(Reply(body=make_zip([("readme.txt", b"new"), ("endpoint.txt", b"e"),
                                               ("thing_name.txt", b"t")])))
        result = self.run_norvane("--extract-certs", "--output-dir", "out", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {self.lookup_url()}\nDownloading certificate bundle ...\n"
            "Extracting to out ...\n\n  \u2713 readme.txt\n"
            f"{TIME}ERROR: create out/endpoint.txt: open out/endpoint.txt: Is a directory\n"))
        self.assertEqual(b"new", (out / "readme.txt").read_bytes())
        self.assertEqual(0o640, stat.S_IMODE((out / "readme.txt").stat().st_mode))
        self.assertEqual(b"kept", (out / "endpoint.txt" / "kept.txt").read_bytes())
        self.assertEqual(["endpoint.txt", "readme.txt"], sorted(os.listdir(out)))

    def test_the_disk_filling_up_during_a_download(self):
        small = self.workdir / "small"
        reason = mount_tmpfs(small, "256k")
        if reason:
            self.skipTest(f"cannot fill a disk here: {reason}")
        self.addCleanup(unmount, small)
        lookup = self.lookup_url()
        body = generated_body(MEBIBYTE)
        (small / "out").mkdir()
        cases = [  # name, arguments, download body, standard error after the download line,
            # the file that would have been replaced, the files that must stay as they were
            ("download", ["--download-certs"], body,
             f"{TIME}ERROR: write file: write {SAVED}: No space left on device\n",
             small / SAVED, {}),
            ("extraction", ["--extract-certs", "--output-dir", "out"],
             make_zip([("readme.txt", b"r"), ("big.bin", body)]),
             "Extracting to out ...\n\n  \u2713 readme.txt\n"
             f"{TIME}ERROR: extract big.bin: write out/big.bin: No space left on device\n",
             small / "out" / "big.bin", {small / "out" / "readme.txt": b"r"}),
        ]
        for name, args, download, err, target, kept in cases:
            what = "certificate bundle" if name == "extraction" else SAVED
            for before in (None, b"a good file from an earlier run"):
                with self.subTest(name, before=before):
                    self.sandbox.reset()
                    self.serve_bundle(Reply(body=download))
                    if before is not None:
                        target.write_bytes(before)
                    expected = {target: before} if before is not None else {}
                    expected.update(kept)
                    result = self.run_norvane(*args, *self.token_args(), cwd=small)
                    self.assert_result(result, 1,
                                       err=f"GET {lookup}\nDownloading {what} ...\n{err}")
                    left = {path: path.read_bytes() for path in small.rglob("*")
                            if path.is_file()}
                    self.assertEqual(expected, left)  # no partial file, no temporary file
                    for path in left:
                        path.unlink()

    def test_links_at_the_targets_are_replaced_never_followed(self):
        outside = self.workdir / "outside.txt"
        outside.write_bytes(b"not the client's to change")
        out = self.workdir / "out"
        out.mkdir()
        (out / "private.pem.key").symlink_to(outside)
        (self.workdir / SAVED).symlink_to(outside)
        key = b"-----BEGIN PRIVATE KEY-----\nnew\n-----END PRIVATE KEY-----\n"
        bundle = make_zip([("private.pem.key", key)])
        self.serve_bundle(Reply(body=bundle))
        result = self.run_norvane("--extract-certs", "--output-dir", "out", *self.token_args())
        self.assertEqual(0, result.status, result.describe())
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assertEqual(0, result.status, result.describe())
        self.assertEqual(b"not the client's to change", outside.read_bytes())
        for path, content in ((out / "private.pem.key", key), (self.workdir / SAVED, bundle)):
            self.assertFalse(path.is_symlink(), path)
            self.assertEqual(content, path.read_bytes())
            self.assertEqual(0o600, stat.S_IMODE(path.stat().st_mode))


def temporary_files(where: Path) -> list[str]:
    return [name for name in os.listdir(where) if name.startswith(".tmp-")]


def wait_until_stopped(pid: int) -> None:
    """Waits until every thread of `pid` has stopped, so that nothing changes on disk."""
    def running() -> bool:
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                state = (task / "stat").read_text().rpartition(")")[2].split()[0]
            except OSError:  # a thread that has just ended
                continue
            if state not in ("T", "t"):
                return True
        return False
    while running():
        time.sleep(0.001)


class InterruptionTest(FaultTestCase):
    """SIGINT, SIGTERM or SIGHUP while a file is being written: the run ends as the signal ends
    it, without a word, and every file is as it was before the run."""

    def files(self) -> dict[str, tuple[bytes, int]]:
        """Every file under the working directory, hidden ones included: content and mode."""
        return {str(path.relative_to(self.workdir)):
                (path.read_bytes(), stat.S_IMODE(path.stat().st_mode))
                for path in self.workdir.rglob("*") if path.is_file()}

    @staticmethod
    def interrupt_while_writing(where: Path, sent: signal.Signals, caught: list[bool]):
        """Sends `sent` once the client holds a temporary file in `where`: the client is
        stopped first, and signalled only if the file is still there, so the signal surely
        arrives while the file is being written. `caught` gets whether it was sent."""
        def act(process) -> None:
            while process.poll() is None:
                if temporary_files(where):
                    process.send_signal(signal.SIGSTOP)
                    wait_until_stopped(process.pid)
                    if temporary_files(where):
                        process.send_signal(sent)
                        process.send_signal(signal.SIGCONT)
                        caught.append(True)
                        return
                    process.send_signal(signal.SIGCONT)
                time.sleep(0.001)
        return act

    def lay_out_earlier_files(self) -> dict[str, tuple[bytes, int]]:
        """Files from an earlier run, two of them targets of this one, and nothing else."""
        for path in self.workdir.rglob("*"):
            if path.is_file():
                path.unlink()
        (self.workdir / "out").mkdir(exist_ok=True)
        for name, content, mode in ((SAVED, b"the bundle saved last time", 0o640),
                                    ("out/private.pem.key", b"the key extracted last time", 0o600),
                                    ("out/readme.txt", b"an earlier readme", 0o644)):
            (self.workdir / name).write_bytes(content)
            (self.workdir / name).chmod(mode)
        return self.files()

    def test_a_signal_while_a_file_is_written_leaves_every_file_as_it_was(self):
        out = self.workdir / "out"
        lookup = self.lookup_url()
        cases = [  # what is written, arguments, download reply, where the temporary file is,
            # standard error after the GET line
            ("download", ["--download-certs"],
             Reply(body=None, generated_size=4 * MEBIBYTE, stall_after=MEBIBYTE),
             self.workdir, f"Downloading {SAVED} ...\n"),
            # Deflated zeros: a small download, then a long write for the signal to land in.
            ("extraction", ["--extract-certs", "--output-dir", "out"],
             Reply(body=make_zip([("private.pem.key", bytes(64 * MEBIBYTE))])),
             out, "Downloading certificate bundle ...\nExtracting to out ...\n\n"),
        ]
        for name, args, download, where, err in cases:
            for sent in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(name, signal=sent.name):
                    # A busy machine may keep this process away for the whole write: then the
                    # run simply completes, and is tried again.
                    caught: list[bool] = []
                    for _ in range(5):
                        before = self.lay_out_earlier_files()
                        self.sandbox.reset()
                        self.serve_bundle(download)
                        result = self.run_norvane(
                            *args, *self.token_args(),
                            while_running=self.interrupt_while_writing(where, sent, caught))
                        if caught:
                            break
                    self.assertTrue(caught, "never caught the client writing a file")
                    self.assert_result(result, -sent, err=f"GET {lookup}\n{err}")
                    self.assertEqual(before, self.files())


def overlapping_zip(count: int, size: int) -> bytes:
    """A small archive whose `count` central-directory entries all name the one local header
    and its deflated run of `size` zero bytes: it declares count * size bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = compressor.compress(bytes(size)) + compressor.flush()
    crc = zlib.crc32(bytes(size))
    common = struct.pack("<HHHHHIII", 20, 0, 8, 0, 0x21, crc, len(data), size)
    archive = b"PK\x03\x04" + common + struct.pack("<HH", 1, 0) + b"k" + data
    directory = b""
    for index in range(count):
        name = f"{index}.bin".encode()
        directory += (b"PK\x01\x02" + struct.pack("<H", 0x031E) + common
                      + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0o100644 << 16, 0) + name)
    return (archive + directory + b"PK\x05\x06"
            + struct.pack("<HHHHIIH", 0, 0, count, count, len(directory), len(archive), 0))


def understated_zip(name: str, data: bytes, declared: int) -> bytes:
    """An archive of one deflated entry whose central directory declares `declared` bytes."""
    archive = make_zip([(name, data)])
    record = archive.index(b"PK\x01\x02")
    return archive[:record + 24] + struct.pack("<I", declared) + archive[record + 28:]


class ArchiveBombTest(FaultTestCase):
    def test_entries_sharing_their_data_are_refused_before_any_file(self):
        bomb = overlapping_zip(40, MEBIBYTE)
        self.assertLess(len(bomb), 8192)
        self.serve_bundle(Reply(body=bomb))
        result = self.run_norvane("--extract-certs", "--output-dir", "out", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {self.lookup_url()}\nDownloading certificate bundle ...\n"
            f"{TIME}ERROR: open zip: the data of two entries overlaps\n"))
        self.assertEqual([], os.listdir(self.workdir / "out"))

    def test_entries_streamed_with_data_descriptors_are_no_overlap(self):
        class Unseekable(io.RawIOBase):  # makes zipfile write a data descriptor after each entry
            def __init__(self):
                self.data = bytearray()

            def writable(self):
                return True

            def write(self, b):
                self.data += b
                return len(b)

        stream = Unseekable()
        with zipfile.ZipFile(stream, "w", compression=zipfile.ZIP_DEFLATED) as archive:
            for name in ("readme.txt", "endpoint.txt", "thing_name.txt"):
                archive.writestr(name, name.encode() * 100)
        self.assertIn(b"PK\x07\x08", bytes(stream.data))
        self.serve_bundle(Reply(body=bytes(stream.data)))
        result = self.run_norvane("--extract-certs", "--output-dir", "out", "--project-type",
                                  "embedded", *self.token_args())
        self.assertEqual(0, result.status, result.describe())
        for name in ("readme.txt", "endpoint.txt", "thing_name.txt"):
            self.assertEqual(name.encode() * 100, (self.workdir / "out" / name).read_bytes())

    def test_an_entry_longer_than_it_declares_is_stopped(self):
        self.serve_bundle(Reply(body=understated_zip("readme.txt", bytes(MEBIBYTE), 10)))
        result = self.run_norvane("--extract-certs", "--output-dir", "out", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {self.lookup_url()}\nDownloading certificate bundle ...\n"
            "Extracting to out ...\n\n"
            f"{TIME}ERROR: extract readme.txt: entry is longer than its recorded size\n"))
        self.assertEqual([], os.listdir(self.workdir / "out"))


class OptionOverflowTest(FaultTestCase):
    """Integer options at the ends of their range: no overflow on the way, and the timeout, whose
    nanosecond count may not fit, becomes the largest limit (or none when not positive)."""

    def test_timeouts_beyond_the_nanosecond_range_are_the_largest_limit_or_none(self):
        self.sandbox.on("/health", Reply.json({"status": "late"}, delay=1.5))
        for timeout in ("9223372036854775807", "9223372036", "-9223372036854775808"):
            with self.subTest(timeout=timeout):
                result = self.run_norvane("--health", "--timeout", timeout)
                self.assert_result(result, 0, out=(
                    f"GET {self.api_url('/health')}\n" + '{\n  "status": "late"\n}\n'))

    def test_extreme_integer_options_reach_the_service_unchanged(self):
        self.sandbox.on("/log-config", Reply.json({}))
        result = self.run_norvane(
            "--send-log-config", "--application-id", "a", "--device-serial", "s",
            "--module-flags", "18446744073709551615", "--config-timeout=-0x8000000000000000",
            "--timeout", "-9223372036854775808", "--pretty=false", *self.token_args())
        self.assert_result(result, 0, out="{}\n", err=(
            f"POST {self.api_url('/log-config')}\n  application_id=a device_serial=s "
            "log_level=INFO module_flags=4294967295 timeout=-9223372036854775808s\n"))
        [request] = self.sandbox.requests
        self.assertEqual(b'{"application_id":"a","device_serial":"s","log_level":"INFO",'
                         b'"module_flags":4294967295,"timeout_seconds":-9223372036854775808}',
                         request.body)
        self.sandbox.reset()
        self.sandbox.on("/metrics", Reply.json({"count": 0}))
        result = self.run_norvane("--endpoint", "metrics", "--limit", "9223372036854775807",
                                  "--pretty=false", *self.token_args())
        self.assertEqual(0, result.status, result.describe())
        [request] = self.sandbox.requests
        self.assertIn("limit=9223372036854775807", request.query.split("&"))
