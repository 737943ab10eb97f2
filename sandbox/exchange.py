"""What the sandbox records of a request, and how a scripted reply is played back.

A `Reply` describes an answer and the faults to put into it (a delay before the headers, a
stall or a dropped connection part way, gzip coding, a large generated body). `play` acts it
out through a `Responder`, which each protocol (HTTP/1.1, HTTP/2) implements.
"""

from __future__ import annotations

import gzip as gzip_module
import json
import threading
from dataclasses import dataclass, field
from typing import Callable, Iterable, Iterator, Protocol

# How long a stalled reply hangs unless the sandbox is reset or stopped first.
DEFAULT_STALL_SECONDS = 60.0
GENERATED_CHUNK = 64 * 1024


@dataclass
class Request:
    """One request as the sandbox received it."""

    method: str
    path: str  # without the query
    query: str  # raw, without "?"; "" when there was none
    headers: list[tuple[str, str]]  # in the order received; HTTP/2 pseudo-headers left out
    body: bytes
    client_subject: str | None  # subject of the verified client certificate, or None
    alpn: str | None  # protocol agreed in the TLS handshake ("h2", "http/1.1") or None
    listener: str  # name of the listener that accepted the connection
    host: str  # Host header, or :authority under HTTP/2
    protocol: str  # "HTTP/1.1" or "HTTP/2"
    connection: int  # serial number of the TCP connection, to see reuse

    @property
    def target(self) -> str:
        return self.path + ("?" + self.query if self.query else "")

    @property
    def host_name(self) -> str:
        """The host of `host`, without the port or an IPv6 address's brackets."""
        if self.host.startswith("["):
            return self.host[1:].partition("]")[0]
        return self.host.rpartition(":")[0] if ":" in self.host else self.host

    def header(self, name: str) -> str | None:
        """The first value of the header `name` (any case), or None."""
        values = self.header_values(name)
        return values[0] if values else None

    def header_values(self, name: str) -> list[str]:
        lower = name.lower()
        return [value for key, value in self.headers if key.lower() == lower]

    def json(self):
        return json.loads(self.body)

    def describe(self) -> str:
        """A few lines for failure reports."""
        lines = [f"{self.method} {self.target} [{self.protocol}, alpn={self.alpn}, "
                 f"listener={self.listener}, host={self.host}, conn={self.connection}, "
                 f"client={self.client_subject}]"]
        lines += [f"    {key}: {_redact_header(key, value)}" for key, value in self.headers]
        if self.body:
            lines.append(f"    body: {self.body[:300]!r}")
        return "\n".join(lines)


def _redact_header(name: str, value: str) -> str:
    if name.lower() == "authorization":
        scheme, _, secret = value.partition(" ")
        return f"{scheme} <{len(secret)} characters>"
    return value


@dataclass
class Reply:
    """A scripted answer.

    body: the bytes to send (a str is sent as UTF-8), or None with `generated_size` set for a
      large body made on the fly.
    gzip: compress the body and say so in Content-Encoding.
    delay: seconds to wait before the headers.
    stall_after: send this many body bytes (0: none), then hang for `stall_seconds`, then
      drop the connection.
    close_in_headers: drop the connection half way through the header block.
    close_after: send this many body bytes, then drop the connection.
    streamed: when set, the body is what this gives, made piece by piece while it is sent,
      with no Content-Length unless `headers` hold one: then chunked over HTTP/1.1, over
      HTTP/2 until the stream ends.
    """

    status: int = 200
    headers: list[tuple[str, str]] = field(default_factory=list)
    body: bytes | str | None = b""
    generated_size: int = 0
    gzip: bool = False
    delay: float = 0.0
    stall_after: int | None = None
    stall_seconds: float = DEFAULT_STALL_SECONDS
    close_in_headers: bool = False
    close_after: int | None = None
    streamed: Callable[[], Iterable[bytes]] | None = None

    @classmethod
    def json(cls, value, status: int = 200, **options) -> "Reply":
        text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
        headers = [("Content-Type", "application/json")] + options.pop("headers", [])
        return cls(status=status, headers=headers, body=text, **options)

    @classmethod
    def text(cls, text: str, status: int = 200, **options) -> "Reply":
        headers = [("Content-Type", "text/plain; charset=utf-8")] + options.pop("headers", [])
        return cls(status=status, headers=headers, body=text, **options)

    @classmethod
    def redirect(cls, location: str | None, status: int = 302, **options) -> "Reply":
        """A redirect to `location`; None leaves the Location header out."""
        headers = [("Location", location)] if location is not None else []
        body = options.pop("body", f"redirecting to {location}")
        return cls(status=status, headers=headers + options.pop("headers", []), body=body,
                   **options)

    def body_bytes(self) -> bytes:
        if self.body is None:
            return b"".join(generated_chunks(self.generated_size))
        return self.body.encode() if isinstance(self.body, str) else bytes(self.body)


def endless_redirects(prefix: str = "/loop/"):
    """A handler for `prefix`* that sends /loop/N on to /loop/N+1 for ever."""
    def next_hop(request: Request) -> Reply:
        step = request.path[len(prefix):] if request.path.startswith(prefix) else ""
        return Reply.redirect(f"{prefix}{int(step) + 1 if step.isdigit() else 1}")
    return next_hop


def generated_chunks(size: int) -> Iterator[bytes]:
    """`size` bytes of readable filler, the same every time, in chunks."""
    line = b"norvane sandbox filler 0123456789 abcdefghijklmnopqrstuvwxyz\n"
    block = line * (GENERATED_CHUNK // len(line) + 1)
    sent = 0
    while sent < size:
        piece = block[:min(GENERATED_CHUNK, size - sent)]
        sent += len(piece)
        yield piece


def generated_body(size: int) -> bytes:
    return b"".join(generated_chunks(size))


class Responder(Protocol):
    """How a protocol puts a reply on the wire."""

    def send_head(self, status: int, headers: list[tuple[str, str]], end_stream: bool) -> None:
        ...

    def send_partial_head(self, status: int, headers: list[tuple[str, str]]) -> None:
        """Sends part of the header block and drops the connection."""

    def send_data(self, chunk: bytes) -> None:
        ...

    def end(self) -> None:
        ...

    def drop_connection(self) -> None:
        ...


class ReplyCancelled(Exception):
    """The peer went away or the sandbox was reset while a reply was being sent."""


def play(reply: Reply, responder: Responder, interrupted: threading.Event) -> None:
    """Acts `reply` out; returns early when `interrupted` is set (the connection is dropped)."""
    if reply.delay and interrupted.wait(reply.delay):
        responder.drop_connection()
        return
    headers = list(reply.headers)
    if reply.streamed is not None:
        _play_streamed(reply, headers, responder, interrupted)
        return
    if reply.gzip:
        chunks, length = [gzip_module.compress(reply.body_bytes())], None
        headers.append(("Content-Encoding", "gzip"))
    elif reply.body is None:
        chunks, length = generated_chunks(reply.generated_size), reply.generated_size
    else:
        chunks, length = [reply.body_bytes()], None
    if length is None:
        length = sum(len(c) for c in chunks)
    headers.append(("Content-Length", str(length)))
    if reply.close_in_headers:
        responder.send_partial_head(reply.status, headers)
        return
    cut = _first_cut(reply)
    responder.send_head(reply.status, headers, end_stream=(length == 0 and cut is None))
    if length == 0 and cut is None:
        return
    sent = 0
    for chunk in chunks:
        if cut is not None and sent + len(chunk) >= cut:
            if cut > sent:
                responder.send_data(chunk[:cut - sent])
            if reply.stall_after is not None and cut == reply.stall_after:
                interrupted.wait(reply.stall_seconds)
            responder.drop_connection()
            return
        responder.send_data(chunk)
        sent += len(chunk)
    if cut is not None:  # the cut lies at the very end
        if reply.stall_after is not None:
            interrupted.wait(reply.stall_seconds)
        responder.drop_connection()
        return
    responder.end()


def _play_streamed(reply: Reply, headers: list[tuple[str, str]], responder: Responder,
                   interrupted: threading.Event) -> None:
    responder.send_head(reply.status, headers, end_stream=False)
    for chunk in reply.streamed():
        if interrupted.is_set():
            responder.drop_connection()
            return
        responder.send_data(chunk)
    responder.end()


def _first_cut(reply: Reply) -> int | None:
    cuts = [c for c in (reply.stall_after, reply.close_after) if c is not None]
    return min(cuts) if cuts else None
