"""What the client sends when a connection fails under it: a POST never goes twice, a GET
goes again only after a stale reused connection, and a request that can never be sent fails
on its first try with the reason."""

from __future__ import annotations

from .faults import CountingTlsServer
from .harness import TIME, NorvaneTestCase

PUSH = ("--send-log-config", "--application-id", "app-1", "--device-serial", "SN1")
NOT_SENT_AGAIN = "connection closed before any answer; the request was not sent again"
TOO_LARGE_FOR_HTTP2 = "request header block too large for HTTP/2 (over 65536 bytes)"


def answer(status: str, headers: list[str] = (), body: bytes = b"") -> bytes:
    head = [f"HTTP/1.1 {status}", *headers, f"Content-Length: {len(body)}"]
    return ("\r\n".join(head) + "\r\n\r\n").encode() + body


OK_JSON = answer("200 OK", ["Content-Type: application/json"], b'{"status":"ok"}')


class SendingTest(NorvaneTestCase):
    def serve(self, script, alpn=("http/1.1",)) -> CountingTlsServer:
        server = CountingTlsServer(self.pki, script, alpn)
        self.addCleanup(server.stop)
        return server

    def run_against(self, server: CountingTlsServer, *args: str, token: str | None = None):
        return self.run_norvane(*args, "--token", token or self.sandbox.token,
                                env={"NORVANE_API_BASE_URL": server.url()})

    def last_line(self, result) -> str:
        return result.err_text.splitlines()[-1]

    def test_a_post_is_never_sent_twice(self):
        redirect = answer("307 Temporary Redirect", ["Location: /again"])
        cases = [  # name, script, the failure's URL path, cause, requests, connections
            ("closed on a redirect hop's reused connection", [redirect, None], "/again",
             NOT_SENT_AGAIN, 2, 1),
            ("closed on a new connection", [None], "/log-config", "Empty reply from server",
             1, 1),
        ]
        for name, script, path, cause, requests, connections in cases:
            with self.subTest(name):
                server = self.serve(script)
                result = self.run_against(server, *PUSH)
                self.assertEqual(1, result.status, result.describe())
                self.assertEqual(f'{TIME}ERROR: send log config: Post "{server.url(path)}": '
                                 f"{cause}", self.last_line(result))
                self.assertEqual((requests, connections),
                                 (len(server.requests), server.connections))
                self.assertTrue(all(r.startswith(b"POST ") for r in server.requests))

    def test_a_get_goes_again_after_a_stale_connection(self):
        server = self.serve([answer("302 Found", ["Location: /health2"]), None, OK_JSON])
        result = self.run_against(server, "--health")
        self.assert_result(result, 0, out=f"GET {server.url('/health')}\n"
                                          '{\n  "status": "ok"\n}\n')
        self.assertEqual((3, 2), (len(server.requests), server.connections))

    def test_a_header_block_too_large_for_http2_fails_at_once(self):
        token = "t" * 70_000
        for args, label, method, path in [(PUSH, "send log config", "Post", "/log-config"),
                                          (("--health",), "health check", "Get", "/health")]:
            with self.subTest(label):
                server = self.serve([], alpn=("h2",))
                result = self.run_against(server, *args, token=token)
                self.assertEqual(1, result.status, result.describe())
                self.assertEqual(f'{TIME}ERROR: {label}: {method} "{server.url(path)}": '
                                 f"{TOO_LARGE_FOR_HTTP2}", self.last_line(result))
                server.wait_for_connections(1)
                self.assertEqual((1, 0), (server.connections, server.http2_streams))

    def test_an_answer_header_over_the_limit_is_named(self):
        big = answer("200 OK", ["X-Big: " + "a" * 120_000], b"{}")
        server = self.serve([big])
        result = self.run_against(server, "--health")
        self.assert_result(result, 1, out=f"GET {server.url('/health')}\n",
                           err=f'{TIME}ERROR: health check: Get "{server.url("/health")}": '
                               "response header too large\n")
