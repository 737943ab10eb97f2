"""HTTP/1.1 on one accepted TLS connection: keep-alive, Content-Length and chunked bodies."""

from __future__ import annotations

import http
import socket

from sandbox.exchange import Request, play

MAX_HEAD_BYTES = 64 * 1024


class _Dropped(Exception):
    pass


class Http1Responder:
    def __init__(self, sock):
        self.sock = sock
        self.dropped = False
        self.chunked = False  # a head without Content-Length: the body goes in chunks

    def _head_bytes(self, status: int, headers: list[tuple[str, str]]) -> bytes:
        try:
            reason = http.HTTPStatus(status).phrase
        except ValueError:
            reason = "Unknown"
        lines = [f"HTTP/1.1 {status} {reason}"] + [f"{k}: {v}" for k, v in headers]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def _send(self, data: bytes) -> None:
        if self.dropped:
            return
        try:
            self.sock.sendall(data)
        except OSError:
            self.dropped = True

    def send_head(self, status, headers, end_stream):
        if not end_stream and not any(k.lower() == "content-length" for k, _ in headers):
            self.chunked = True
            headers = [*headers, ("Transfer-Encoding", "chunked")]
        self._send(self._head_bytes(status, headers))

    def send_partial_head(self, status, headers):
        # Stop inside the last header line, so the header block can never look complete.
        head = self._head_bytes(status, headers)[:-4]
        last_line = head.rfind(b"\r\n") + 2
        self._send(head[:last_line + (len(head) - last_line) // 2])
        self.drop_connection()

    def send_data(self, chunk):
        if self.chunked and chunk:
            chunk = b"%x\r\n%s\r\n" % (len(chunk), chunk)
        self._send(chunk)

    def end(self):
        if self.chunked:
            self._send(b"0\r\n\r\n")

    def drop_connection(self):
        self.dropped = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def _read_head(reader) -> list[bytes] | None:
    """The request line and header lines, or None at a clean end of the connection."""
    lines, total = [], 0
    while True:
        line = reader.readline(MAX_HEAD_BYTES)
        if not line:
            if lines:
                raise _Dropped()
            return None
        total += len(line)
        if total > MAX_HEAD_BYTES:
            raise _Dropped()
        line = line.rstrip(b"\r\n")
        if not line:
            if not lines:
                continue  # tolerate blank lines between requests
            return lines
        lines.append(line)


def _read_chunked(reader) -> bytes:
    body = bytearray()
    while True:
        size_line = reader.readline(1024).split(b";")[0].strip()
        if not size_line:
            raise _Dropped()
        size = int(size_line, 16)
        if size == 0:
            while reader.readline(MAX_HEAD_BYTES).strip():
                pass  # trailers
            return bytes(body)
        body += reader.read(size)
        reader.readline(16)


def serve(sock, context) -> None:
    """Answers requests on `sock` until the peer closes it or a reply drops it."""
    reader = sock.makefile("rb")
    try:
        while not context.stopping():
            try:
                head = _read_head(reader)
            except (_Dropped, OSError, ValueError):
                return
            if head is None:
                return
            request, keep_alive = _parse(head, reader, sock, context)
            if request is None:
                return
            responder = Http1Responder(sock)
            reply, interrupted = context.dispatch(request)
            play(reply, responder, interrupted)
            if responder.dropped or not keep_alive:
                return
    except (_Dropped, OSError, ValueError):
        return
    finally:
        reader.close()


def _parse(head: list[bytes], reader, sock, context):
    parts = head[0].decode("latin-1").split(" ")
    if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
        sock.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        return None, False
    method, target, version = parts
    headers = []
    for line in head[1:]:
        name, _, value = line.decode("latin-1").partition(":")
        headers.append((name.strip(), value.strip()))
    lookup = {k.lower(): v for k, v in headers}
    if lookup.get("expect", "").lower() == "100-continue":
        sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    if "chunked" in lookup.get("transfer-encoding", "").lower():
        body = _read_chunked(reader)
    else:
        length = int(lookup.get("content-length", "0") or "0")
        body = reader.read(length) if length else b""
        if len(body) != length:
            raise _Dropped()
    path, _, query = target.partition("?")
    keep_alive = version == "HTTP/1.1" and lookup.get("connection", "").lower() != "close"
    request = Request(method=method, path=path, query=query, headers=headers, body=body,
                      client_subject=context.client_subject, alpn=context.alpn,
                      listener=context.listener, host=lookup.get("host", ""),
                      protocol="HTTP/1.1", connection=context.connection_id)
    return request, keep_alive
