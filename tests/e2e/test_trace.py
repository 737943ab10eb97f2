"""Request tracing: NORVANE_DEBUG=1 adds "* " lines on standard error for each event of an
exchange, shows credentials only shortened and never a body; any other value changes no byte."""

import re

from .harness import PROXY_ONLY_HOST, NorvaneTestCase, Reply, mask_time

TOKEN = "abcdefgh_trace_token"  # no product prefix, so its first four characters tell
SHOWN = "Bearer abcd..."
# Scripted, so the sandbox takes any token; the marker shows whether a body was traced.
HEALTHY = Reply.json({"status": "ok", "marker": "body-never-traced"})


def trace_lines(stderr: bytes) -> list[str]:
    return [line for line in stderr.decode().splitlines() if line.startswith("* ")]


def without_trace(stderr: bytes) -> bytes:
    return b"".join(line for line in stderr.splitlines(keepends=True)
                    if not line.startswith(b"* "))


class TraceTest(NorvaneTestCase):
    def health(self, *args, env=None):
        self.sandbox.on("/health", HEALTHY)
        return self.run_norvane("--health", *args, env={"NORVANE_DEBUG": "1", **(env or {})})

    def assert_trace(self, lines: list[str], patterns: list[str]):
        """Each pattern matches a later line than the one before (other lines may come between)."""
        remaining = iter(lines)
        for pattern in patterns:
            if not any(re.fullmatch(pattern, line) for line in remaining):
                self.fail(f"no line after the previous match matches {pattern!r} in:\n" +
                          "\n".join(lines))

    def test_other_values_change_no_byte_and_one_only_adds_trace_lines(self):
        self.sandbox.on("/refused", Reply.text("down for maintenance", status=503))
        commands = [
            ("--health", "--token", TOKEN),
            ("--health", "--cert", str(self.pki.ec_client.cert), "--key",
             str(self.pki.ec_client.key)),
            ("--health", "--token", TOKEN, "--timeout", "0"),
            ("--list-applications",),  # refused before any request
            ("--download-certs", "--token", self.sandbox.token),
            ("--start", "1h", "--limit", "2", "--pretty=false", "--token", self.sandbox.token),
        ]
        refused = {"NORVANE_API_BASE_URL": self.api_url("/refused")}
        for args, extra_env in [(c, {}) for c in commands] + [(commands[0], refused)]:
            baseline = self.run_norvane(*args, env=extra_env)
            for value in ("", "0", "true", "yes", " 1", "1 ", "01", "2"):
                with self.subTest(args=args, value=value):
                    other = self.run_norvane(*args, env={**extra_env, "NORVANE_DEBUG": value})
                    self.assertEqual((baseline.status, baseline.out, mask_time(baseline.err)),
                                     (other.status, other.out, mask_time(other.err)))
            with self.subTest(args=args, value="1"):
                traced = self.run_norvane(*args, env={**extra_env, "NORVANE_DEBUG": "1"})
                self.assertEqual((baseline.status, baseline.out, mask_time(baseline.err)),
                                 (traced.status, traced.out, mask_time(without_trace(traced.err))))
                self.assertEqual(args[0] != "--list-applications", bool(trace_lines(traced.err)))

    def test_token_exchange_over_http2(self):
        port = self.sandbox.port("api")
        result = self.health("--token", TOKEN)
        self.assertEqual(0, result.status, result.describe())
        lines = result.err.decode().splitlines()
        self.assertEqual(lines, trace_lines(result.err), "only trace lines on standard error")
        # The first line names the build: the program and the version its user agent carries.
        [request] = self.sandbox.requests
        agent = request.header("User-Agent")
        version = agent.removeprefix("norvane-cli/")
        self.assertRegex(lines[0], rf"^\* norvane {re.escape(version)}, user agent "
                                   rf"{re.escape(agent)}, libcurl/\S+ OpenSSL/\S+ nghttp2/\S+$")
        self.assertEqual(1, sum(line.startswith("* norvane ") for line in lines))
        self.assert_trace(lines, [
            rf"\* GET https://localhost:{port}/health",
            r"\* proxy: none",
            rf"\* trying (127\.0\.0\.1|::1) port {port}",
            rf"\* connected to 127\.0\.0\.1 port {port}",
            r"\* TLS version TLSv1\.[23], cipher [A-Z0-9_-]+",
            r"\* ALPN: h2",
            r"\* server certificate subject: CN=localhost",
            r"\* server certificate issuer: CN=Norvane Sandbox Test CA",
            r"\* > GET /health HTTP/2",
            rf"\* > [Hh]ost: localhost:{port}",
            rf"\* > authorization: {re.escape(SHOWN)}",
            r"\* < HTTP/2 200",
            r"\* < content-type: application/json",
            r"\* done in \d+\.\d ms: connected after \d+\.\d ms, TLS after \d+\.\d ms, "
            r"first byte after \d+\.\d ms; "
            r"44 body bytes",
        ])
        self.assertNotIn(b"body-never-traced", result.err)

    def test_certificate_exchange_over_http1_without_authorization(self):
        identity = self.pki.rsa_client
        result = self.health("--cert", str(identity.cert), "--key", str(identity.key),
                             env={"HTTPS_PROXY": self.proxy.url})
        self.assertEqual(0, result.status, result.describe())
        lines = trace_lines(result.err)
        self.assert_trace(lines, [r"\* proxy: none \(this connection is always direct\)",
                                  r"\* ALPN: http/1\.1", r"\* > GET /health HTTP/1\.1",
                                  r"\* < HTTP/1\.1 200 OK"])
        self.assertFalse([line for line in lines if "uthorization" in line], lines)

    def test_shortens_what_a_proxy_url_and_token_would_reveal(self):
        base = self.api_url(host=PROXY_ONLY_HOST)
        proxy = self.proxy.url.replace("http://", "http://user:proxy-secret@")
        result = self.health("--token", TOKEN,
                             env={"NORVANE_API_BASE_URL": base, "HTTPS_PROXY": proxy})
        self.assertEqual(0, result.status, result.describe())
        port = self.sandbox.port("api")
        self.assert_trace(trace_lines(result.err), [
            rf"\* proxy: http://user:\*\*\*@127\.0\.0\.1:{self.proxy.port}/?",
            rf"\* connected to 127\.0\.0\.1 port {self.proxy.port}",
            rf"\* > CONNECT {re.escape(PROXY_ONLY_HOST)}:{port} HTTP/1\.1",
            r"\* > Proxy-Authorization: Basic \.\.\.",
            r"\* server certificate subject: CN=localhost",
            rf"\* > authorization: {re.escape(SHOWN)}",
        ])
        self.assertNotIn(b"proxy-secret", result.err)
        self.assertNotIn(b"dXNlcjpwcm94eS1zZWNyZXQ", result.err)  # base64 of user:proxy-secret

        exempt = self.health("--token", TOKEN, env={"HTTPS_PROXY": proxy})
        self.assertIn("* proxy: none (localhost is a loopback host or in NO_PROXY)",
                      trace_lines(exempt.err))

    def test_redirects_and_the_connections_they_use(self):
        elsewhere = self.api_url("/elsewhere", host="127.0.0.1")
        self.sandbox.on("/health", Reply.redirect("/moved", 302))
        self.sandbox.on("/moved", Reply.redirect(elsewhere, 307))
        self.sandbox.on("/elsewhere", Reply.json({"status": "ok"}))
        result = self.run_norvane("--health", "--token", TOKEN, env={"NORVANE_DEBUG": "1"})
        self.assertEqual(0, result.status, result.describe())
        port = self.sandbox.port("api")
        self.assert_trace(trace_lines(result.err), [
            rf"\* < location: /moved",
            rf"\* following the 302 redirect to https://localhost:{port}/moved",
            rf"\* GET https://localhost:{port}/moved",
            rf"\* reusing the connection to 127\.0\.0\.1 port {port}",
            rf"\* > authorization: {re.escape(SHOWN)}",
            rf"\* following the 307 redirect to {re.escape(elsewhere)} without Authorization",
            rf"\* GET {re.escape(elsewhere)}",
            rf"\* connected to 127\.0\.0\.1 port {port}",
            r"\* > GET /elsewhere HTTP/2",
            r"\* done in .*; 15 body bytes",
        ])
        after_leaving = trace_lines(result.err)
        after_leaving = after_leaving[after_leaving.index(f"* GET {elsewhere}"):]
        self.assertFalse([line for line in after_leaving if "authorization" in line.lower()])

    def test_a_refused_server_certificate_is_shown(self):
        untrusted = self.sandbox.add_listener("untrusted", server_cert="untrusted")
        base = f"https://localhost:{untrusted}"
        result = self.health(env={"NORVANE_API_BASE_URL": base})
        self.assertEqual(1, result.status, result.describe())
        self.assert_trace(trace_lines(result.err), [
            rf"\* connected to 127\.0\.0\.1 port {untrusted}",
            r"\* TLS alert sent: unknown CA",
            r"\* server certificate subject: CN=localhost",
            r"\* server certificate issuer: CN=Untrusted Test CA",
            r"\* failed after \d+\.\d ms: SSL certificate problem: .*",
        ])

    def test_bundle_download_carries_no_credentials_and_no_body_is_traced(self):
        result = self.run_norvane("--download-certs", "--token", self.sandbox.token,
                                  env={"NORVANE_DEBUG": "1"})
        self.assertEqual(0, result.status, result.describe())
        lines = trace_lines(result.err)
        self.assertEqual(1, sum(line.startswith("* norvane ") for line in lines), "one run, once")
        [lookup, download] = [i for i, line in enumerate(lines) if line.startswith("* GET ")]
        self.assertEqual(f"* GET {self.api_url('/certificate-bundle')}", lines[lookup])
        self.assertIn("* > authorization: Bearer nvk_...", lines[lookup:download])
        self.assertFalse([line for line in lines[download:] if "uthorization" in line])
        [saved] = [path.read_bytes() for path in self.workdir.glob("*.zip")]
        for piece in (b"PK\x03\x04", b"download_url", saved[30:60]):
            self.assertNotIn(piece, result.err)

    def test_request_bodies_are_never_traced(self):
        self.sandbox.on("/log-config", Reply.json({"status": "queued"}), method="POST")
        identity = self.pki.ec_client
        for credentials, version in [(("--token", TOKEN), "2"),
                                     (("--cert", str(identity.cert), "--key",
                                       str(identity.key)), "1\\.1")]:
            with self.subTest(version=version):
                result = self.run_norvane(
                    "--send-log-config", "--application-id", "app-body-marker",
                    "--device-serial", "s", "--modules", "SECRET_MODULE", *credentials,
                    env={"NORVANE_DEBUG": "1"})
                self.assertEqual(0, result.status, result.describe())
                lines = trace_lines(result.err)
                self.assert_trace(lines, [rf"\* > POST /log-config HTTP/{version}",
                                          r"\* > [Cc]ontent-[Tt]ype: application/json",
                                          r"\* > [Cc]ontent-[Ll]ength: \d+",
                                          r"\* done in .*"])
                self.assertFalse([line for line in lines if "SECRET_MODULE" in line
                                  or "app-body-marker" in line], lines)
