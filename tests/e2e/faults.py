"""Peers and places that misbehave, for the fault tests: a server that accepts connections and
never says a word, a plain-HTTP server that records what reached it, one that sends its answer
slowly, and small file systems (full or read-only) mounted where a test needs them."""

from __future__ import annotations

import http.server
import json
import os
import socket
import ssl
import subprocess
import threading
import time
from pathlib import Path


class SilentServer:
    """Accepts TCP connections on 127.0.0.1 and never sends or reads a byte."""

    def __init__(self):
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        self._held: list[socket.socket] = []
        self._thread = threading.Thread(target=self._accept, name="silent-server", daemon=True)
        self._thread.start()

    def url(self, path: str = "") -> str:
        return f"https://localhost:{self.port}{path}"

    def _accept(self) -> None:
        while True:
            try:
                connection, _ = self._server.accept()
            except OSError:
                return
            self._held.append(connection)

    def stop(self) -> None:
        try:
            self._server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._server.close()
        for connection in self._held:
            connection.close()
        self._thread.join(timeout=5)


class PlainHttpServer:
    """Plain HTTP on 127.0.0.1: answers every GET with a small JSON object and records the
    headers of each request, to see what a client sends without encryption."""

    def __init__(self):
        self.requests: list[dict[str, str]] = []
        recorded = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the name http.server calls)
                recorded.append({key.lower(): value for key, value in self.headers.items()})
                body = json.dumps({"status": "plain"}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path: str = "", host: str = "localhost") -> str:
        return f"http://{host}:{self.port}{path}"

    def stop(self) -> None:
        self._server.shutdown()
        self._server.server_close()


class TricklingServer:
    """HTTPS on 127.0.0.1 with the sandbox's certificate: answers every GET with `size` bytes,
    announced in Content-Length, in `pieces` pieces spread over `seconds`."""

    def __init__(self, pki, size: int, pieces: int, seconds: float):
        self.body = (bytes(range(256)) * (size // 256 + 1))[:size]
        body = self.body

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the name http.server calls)
                self.send_response(200)
                self.send_header("Content-Type", "application/zip")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                step = -(-len(body) // pieces)
                for start in range(0, len(body), step):
                    time.sleep(seconds / pieces)
                    self.wfile.write(body[start:start + step])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pki.server_cert, pki.server_key)
        self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path: str = "") -> str:
        return f"https://localhost:{self.port}{path}"

    def stop(self) -> None:
        self._server.shutdown()
        self._server.server_close()


def mount_tmpfs(where: Path, size: str, read_only: bool = False) -> str | None:
    """Mounts a tmpfs of `size` at `where` (created if needed). Returns None when mounted, else
    why not: only root may mount, and a container may forbid it even to root."""
    if os.geteuid() != 0:
        return "mounting a small file system needs root"
    where.mkdir(parents=True, exist_ok=True)
    options = f"size={size},mode=0755" + (",ro" if read_only else "")
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "norvane-test", str(where)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return f"cannot mount a tmpfs here: {done.stderr.strip()}"
    return None


def unmount(where: Path) -> None:
    subprocess.run(["umount", "-l", str(where)], capture_output=True)


class CountingTlsServer:
    """HTTPS on 127.0.0.1 with the sandbox's certificate that counts what reaches it.

    Over HTTP/1.1 the n-th request (from 0, across connections) gets `script[n]` (the last
    entry once the script runs out): an answer as raw bytes, or None to close the connection
    without a word once the request (body included) was read. Over HTTP/2 it only counts the
    streams the client opens, and answers none. `connections` and `requests` tell what came."""

    def __init__(self, pki, script: list[bytes | None], alpn: tuple[str, ...] = ("http/1.1",)):
        self.script = script
        self.connections = 0
        self.requests: list[bytes] = []  # HTTP/1.1: each request's head and body
        self.http2_streams = 0
        self._lock = threading.Lock()
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(pki.server_cert, pki.server_key)
        self._context.set_alpn_protocols(list(alpn))
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        threading.Thread(target=self._accept, name="counting-server", daemon=True).start()

    def url(self, path: str = "") -> str:
        return f"https://localhost:{self.port}{path}"

    def wait_for_connections(self, count: int, timeout: float = 5.0) -> None:
        """Waits until `count` connections have been counted: a client that gives up right
        after its handshake may exit before the server's thread has finished its own."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                if self.connections >= count:
                    return
            time.sleep(0.01)

    def _accept(self) -> None:
        while True:
            try:
                raw, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(raw,), daemon=True).start()

    def _serve(self, raw: socket.socket) -> None:
        try:
            with self._context.wrap_socket(raw, server_side=True) as tls:
                with self._lock:
                    self.connections += 1
                if tls.selected_alpn_protocol() == "h2":
                    self._count_streams(tls)
                else:
                    self._serve_http1(tls)
        except (OSError, ssl.SSLError):
            pass

    def _serve_http1(self, tls) -> None:
        with tls.makefile("rb") as reader:  # closed first, or the connection stays open
            self._answer_http1(tls, reader)

    def _answer_http1(self, tls, reader) -> None:
        while True:
            head = b""
            while not head.endswith(b"\r\n\r\n"):
                line = reader.readline()
                if not line:
                    return
                head += line
            length = 0
            for line in head.split(b"\r\n"):
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            request = head + reader.read(length)
            with self._lock:
                index = len(self.requests)
                self.requests.append(request)
            answer = self.script[min(index, len(self.script) - 1)]
            if answer is None:
                return
            tls.sendall(answer)

    def _count_streams(self, tls) -> None:
        tls.sendall(b"\x00\x00\x00\x04\x00\x00\x00\x00\x00")  # the server's empty SETTINGS
        data = b""
        while True:
            chunk = tls.recv(65536)
            if not chunk:
                return
            data += chunk
            if data.startswith(b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"):
                data = data[24:]
            while len(data) >= 9:
                length = int.from_bytes(data[:3], "big")
                if len(data) < 9 + length:
                    break
                if data[3] == 0x1:  # HEADERS: a new stream
                    with self._lock:
                        self.http2_streams += 1
                data = data[9 + length:]

    def stop(self) -> None:
        self._server.close()
