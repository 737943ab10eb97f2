"""The sandbox itself, checked with the curl command as an independent client.

If the sandbox misbehaves, every other end-to-end test would judge the client wrongly, so
its protocols, certificates and fault scripts are checked here against a client that is not
ours.
"""

from __future__ import annotations

import hashlib
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import zipfile
from io import BytesIO
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from h2.config import H2Configuration  # noqa: E402
from h2.connection import H2Connection  # noqa: E402
from hyperframe.frame import Frame, GoAwayFrame, HeadersFrame  # noqa: E402

from sandbox import Reply, Sandbox, generated_body  # noqa: E402
from sandbox.bundle import BUNDLE_NAMES  # noqa: E402
from sandbox.pki import PROXY_ONLY_HOST  # noqa: E402

from .connect_proxy import ConnectProxy  # noqa: E402

TOKEN = "nvk_sandbox_check"


@unittest.skipIf(shutil.which("curl") is None, "the curl command is not installed")
class SandboxWithCurlTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="norvane-sandbox-check-")
        cls.sandbox = Sandbox(cls.dir).start()
        cls.proxy = ConnectProxy({PROXY_ONLY_HOST: "127.0.0.1"}).start()

    @classmethod
    def tearDownClass(cls):
        cls.proxy.stop()
        cls.sandbox.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.sandbox.reset()
        self.proxy.reset()

    def curl(self, *args: str) -> subprocess.CompletedProcess:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        return subprocess.run(["curl", "-sS", "--cacert", str(self.sandbox.pki.ca_cert), *args],
                              capture_output=True, env=env, timeout=30)

    def test_speaks_both_protocols_and_records_what_arrived(self):
        for flag, alpn, protocol in (("--http2", "h2", "HTTP/2"),
                                     ("--http1.1", "http/1.1", "HTTP/1.1")):
            with self.subTest(protocol):
                self.sandbox.reset()
                done = self.curl(flag, "-H", f"Authorization: Bearer {TOKEN}",
                                 self.sandbox.url("/logs?limit=3&start=1h"))
                self.assertEqual(0, done.returncode, done.stderr)
                self.assertIn(b'"count":3', done.stdout)
                [request] = self.sandbox.requests
                self.assertEqual(("GET", "/logs", "limit=3&start=1h", alpn, protocol, "api"),
                                 (request.method, request.path, request.query, request.alpn,
                                  request.protocol, request.listener))
                self.assertEqual(f"Bearer {TOKEN}", request.header("Authorization"))

    def test_flow_control_carries_large_bodies_both_ways(self):
        upload = Path(self.dir) / "upload.bin"
        upload.write_bytes(generated_body(3_000_000))
        self.sandbox.on("/echo-digest", lambda r: Reply.text(hashlib.sha256(r.body).hexdigest()))
        self.sandbox.on("/big", Reply(body=None, generated_size=5_000_000))
        for flag in ("--http2", "--http1.1"):
            with self.subTest(flag):
                done = self.curl(flag, "--data-binary", f"@{upload}",
                                 self.sandbox.url("/echo-digest"))
                self.assertEqual(hashlib.sha256(upload.read_bytes()).hexdigest().encode(),
                                 done.stdout)
                done = self.curl(flag, self.sandbox.url("/big"))
                self.assertEqual(0, done.returncode, done.stderr)
                self.assertEqual(generated_body(5_000_000), done.stdout)

    def test_client_certificates_are_verified_against_the_test_ca(self):
        pki = self.sandbox.pki
        cases = [
            ("RSA, PKCS #1 key", pki.rsa_client, pki.rsa_client.keys["pkcs1"], True),
            ("EC, SEC 1 key", pki.ec_client, pki.ec_client.keys["sec1"], True),
            ("Ed25519", pki.ed25519_client, pki.ed25519_client.key, True),
            ("leaf then intermediate", pki.intermediate_chain, pki.intermediate_chain.key, True),
            ("leaf of an intermediate alone", pki.intermediate_leaf,
             pki.intermediate_leaf.key, False),
        ]
        for name, identity, key, accepted in cases:
            with self.subTest(name):
                self.sandbox.reset()
                done = self.curl("--http1.1", "--cert", str(identity.cert), "--key", str(key),
                                 self.sandbox.url("/applications", listener="data"))
                self.assertEqual(accepted, done.returncode == 0, done.stderr)
                subjects = [r.client_subject for r in self.sandbox.requests]
                self.assertEqual([identity.subject] if accepted else [], subjects)

    def test_demo_data_wants_credentials(self):
        done = self.curl("-H", "Authorization: Bearer wrong", self.sandbox.url("/applications"))
        self.assertEqual(b'{"error":"invalid API token"}', done.stdout)
        done = self.curl(self.sandbox.url("/applications"))
        self.assertIn(b"authentication required", done.stdout)
        done = self.curl(self.sandbox.url("/health"))
        self.assertIn(b'"status":"ok"', done.stdout)

    def test_bundle_lookup_leads_to_a_deflated_archive(self):
        done = self.curl("-H", f"Authorization: Bearer {TOKEN}",
                         self.sandbox.url("/certificate-bundle"))
        lookup = json.loads(done.stdout)
        done = self.curl(lookup["download_url"])
        archive = zipfile.ZipFile(BytesIO(done.stdout))
        self.assertEqual(list(BUNDLE_NAMES), archive.namelist())
        self.assertEqual({zipfile.ZIP_DEFLATED}, {i.compress_type for i in archive.infolist()})
        header = archive.read("norvane_certs_keys.h").decode()
        for symbol in ("norvane_user_certificate", "norvane_user_private_key",
                       "norvane_CA_certificate"):
            self.assertIn(f"static const char {symbol}[] =", header)

    def test_gzip_and_redirects(self):
        self.sandbox.on("/zipped", Reply.text("packed text", gzip=True))
        self.sandbox.on("/hop", Reply.redirect(self.sandbox.url("/land", host="127.0.0.1")))
        self.sandbox.on("/land", Reply.text("landed"))
        self.assertEqual(b"packed text",
                         self.curl("--compressed", self.sandbox.url("/zipped")).stdout)
        self.assertEqual(b"landed", self.curl("-L", self.sandbox.url("/hop")).stdout)
        self.assertEqual(["localhost", "127.0.0.1"],
                         [r.host.rpartition(":")[0] for r in self.sandbox.requests[1:]])

    def test_faults_reach_the_client_as_scripted(self):
        body = "0123456789" * 10
        self.sandbox.on("/late", Reply.text(body, delay=3))
        self.sandbox.on("/stall", Reply.text(body, stall_after=10))
        self.sandbox.on("/cut-body", Reply.text(body, close_after=10))
        self.sandbox.on("/cut-head", Reply.text(body, close_in_headers=True))
        cases = [  # path, curl options, exit status, body received
            ("/late", ["-m", "1"], 28, b""),
            ("/stall", ["-m", "1"], 28, b"0123456789"),
            ("/cut-body", [], 18, b"0123456789"),
        ]
        for flag in ("--http2", "--http1.1"):
            for path, options, status, received in cases:
                with self.subTest(flag=flag, path=path):
                    done = self.curl(flag, *options, self.sandbox.url(path))
                    self.assertEqual((status, received), (done.returncode, done.stdout))
        done = self.curl("--http2", self.sandbox.url("/cut-head"))
        self.assertNotEqual(0, done.returncode)
        # curl's HTTP/1.1 takes the end of the connection for the end of the headers, so only
        # the bytes on the wire can show the cut there.
        done = self.curl("--http1.1", "-i", self.sandbox.url("/cut-head"))
        self.assertNotIn(b"\r\n\r\n", done.stdout)

    def test_http2_cut_in_the_headers_leaves_the_header_block_open(self):
        # curl cannot show this: the frames as they reach a client that only records them.
        self.sandbox.on("/cut-head", Reply.text("body", close_in_headers=True))
        context = ssl.create_default_context(cafile=str(self.sandbox.pki.ca_cert))
        context.set_alpn_protocols(["h2"])
        client = H2Connection(H2Configuration(client_side=True))
        client.initiate_connection()
        client.send_headers(1, [(":method", "GET"), (":scheme", "https"),
                                (":authority", "localhost"), (":path", "/cut-head")],
                            end_stream=True)
        received = bytearray()
        with socket.create_connection(("127.0.0.1", self.sandbox.port()), timeout=10) as raw, \
                context.wrap_socket(raw, server_hostname="localhost") as tls:
            tls.sendall(client.data_to_send())
            while data := tls.recv(65536):
                received += data
        frames = []
        while received:
            frame, length = Frame.parse_frame_header(memoryview(received[:9]))
            frame.parse_body(memoryview(received[9:9 + length]))
            frames.append(frame)
            del received[:9 + length]
        [headers] = [f for f in frames if f.stream_id == 1]
        self.assertIsInstance(headers, HeadersFrame)
        self.assertNotIn("END_HEADERS", headers.flags)
        self.assertTrue(headers.data)
        self.assertFalse([f for f in frames if isinstance(f, GoAwayFrame)])

    def test_proxy_reaches_the_proxy_only_name(self):
        url = self.sandbox.url("/health", host=PROXY_ONLY_HOST)
        done = self.curl("--proxy", self.proxy.url, url)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual([f"{PROXY_ONLY_HOST}:{self.sandbox.port()}"], self.proxy.targets)
        self.assertNotEqual(0, self.curl(url).returncode)


if __name__ == "__main__":
    unittest.main()
