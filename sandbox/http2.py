"""HTTP/2 on one accepted TLS connection, through the h2 library (Debian's python3-h2).

h2 keeps the protocol's state and does no I/O of its own. One I/O thread owns the socket: it
feeds h2 what arrives, which answers SETTINGS and PING and hands back requests, and it writes
whatever is queued. Each request is answered on a thread of its own, which calls h2 under the
connection's lock and waits there for flow-control window, so a stalled or slow reply never
holds up the others or the connection's housekeeping.
"""

from __future__ import annotations

import select
import socket
import ssl
import sys
import threading

try:
    import hpack
    from h2.config import H2Configuration
    from h2.connection import H2Connection
    from h2.events import (ConnectionTerminated, DataReceived, RequestReceived, StreamEnded,
                           StreamReset)
    from h2.exceptions import H2Error
    from hyperframe.frame import HeadersFrame
except ModuleNotFoundError as missing:
    raise ModuleNotFoundError(
        f"the sandbox's HTTP/2 needs Debian's python3-h2 (scripts/install-deps installs it), "
        f"which /usr/bin/python3 sees; {sys.executable} does not ({missing})") from missing

from sandbox.exchange import Request, play

READ_SIZE = 65536


class Http2Connection:
    def __init__(self, sock: ssl.SSLSocket, context):
        self.sock = sock
        self.context = context
        # A scripted reply goes out as written, odd headers included: h2 neither tidies nor
        # checks what the sandbox sends. What the client sends is checked.
        self.h2 = H2Connection(H2Configuration(
            client_side=False, header_encoding=None, validate_outbound_headers=False,
            normalize_outbound_headers=False))
        self.lock = threading.Condition()
        self.outgoing = bytearray()
        self.wake_read, self.wake_write = socket.socketpair()
        self.requests: dict[int, tuple[list[tuple[bytes, bytes]], bytearray]] = {}
        self.reset_streams: set[int] = set()
        self.closing = False  # nothing more goes out; close once the queue is empty
        self.closed = False

    # Writing: h2's output is queued under the lock, and the I/O thread is woken to send it.

    def _take_output_locked(self) -> None:
        data = self.h2.data_to_send()
        if data and not (self.closing or self.closed):
            self.outgoing += data

    def _wake(self) -> None:
        try:
            self.wake_write.send(b"x")
        except OSError:
            pass

    def _drop_after_flush(self) -> None:
        """Lets what is queued reach the peer, then cuts the connection without GOAWAY."""
        with self.lock:
            self.closing = True
            self.lock.notify_all()
        self._wake()

    def _go_away(self) -> None:
        with self.lock:
            if not self.closing:
                self.h2.close_connection()
                self._take_output_locked()
                self.closing = True
                self.lock.notify_all()

    # The I/O loop.

    def serve(self) -> None:
        try:
            self.sock.setblocking(False)
            with self.lock:
                self.h2.initiate_connection()
                self._take_output_locked()
            while True:
                with self.lock:
                    if self.closed or (self.closing and not self.outgoing):
                        return
                    want_write = bool(self.outgoing)
                if self.context.stopping():
                    self._go_away()
                data = self._pump(want_write)
                if data is None:
                    return
                if data:
                    self._receive(data)
        except (OSError, ValueError):
            pass
        finally:
            self._close()

    def _pump(self, want_write: bool) -> bytes | None:
        """Moves bytes each way once; returns what arrived, None once the peer has gone."""
        readable = self.sock.pending() > 0
        if not readable:
            r, w, _ = select.select([self.sock, self.wake_read],
                                    [self.sock] if want_write else [], [], 0.5)
            readable = self.sock in r
            if self.wake_read in r:
                self.wake_read.recv(4096)
            if want_write and self.sock in w:
                self._write_some()
        if not readable:
            return b""
        try:
            data = self.sock.recv(READ_SIZE)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return b""
        return data or None

    def _write_some(self) -> None:
        with self.lock:
            chunk = bytes(self.outgoing[:READ_SIZE])
        if not chunk:
            return
        try:
            sent = self.sock.send(chunk)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return
        with self.lock:
            del self.outgoing[:sent]

    def _close(self) -> None:
        with self.lock:
            self.closed = True
            self.lock.notify_all()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.wake_read.close()
        self.wake_write.close()

    # Reading.

    def _receive(self, data: bytes) -> None:
        complete = []
        with self.lock:
            try:
                events = self.h2.receive_data(data)
            except H2Error:
                # h2 has queued a GOAWAY that names the fault; send it and end the connection.
                self._take_output_locked()
                self.closing = True
                self.lock.notify_all()
                return
            for event in events:
                if isinstance(event, RequestReceived):
                    self.requests[event.stream_id] = (event.headers, bytearray())
                elif isinstance(event, DataReceived):
                    self.requests[event.stream_id][1].extend(event.data)
                    # The window is handed back as soon as the bytes are in: a body is kept
                    # whole in memory anyway.
                    self.h2.acknowledge_received_data(event.flow_controlled_length,
                                                      event.stream_id)
                elif isinstance(event, StreamEnded):
                    complete.append((event.stream_id, *self.requests.pop(event.stream_id)))
                elif isinstance(event, StreamReset):
                    self.reset_streams.add(event.stream_id)
                    self.requests.pop(event.stream_id, None)
                elif isinstance(event, ConnectionTerminated):
                    self.closing = True  # the peer said GOAWAY: h2 sends nothing more
            self._take_output_locked()
            self.lock.notify_all()  # window updates and resets concern the waiting replies
        for stream_id, fields, body in complete:
            self._answer(stream_id, fields, bytes(body))

    def _answer(self, stream_id: int, fields: list[tuple[bytes, bytes]], body: bytes) -> None:
        pseudo, headers = {}, []
        for name, value in fields:
            name_text, value_text = name.decode("latin-1"), value.decode("latin-1")
            if name_text.startswith(":"):
                pseudo[name_text] = value_text
            else:
                headers.append((name_text, value_text))
        # h2 lets a request without :path through only as CONNECT, which finds no script.
        path, _, query = pseudo.get(":path", "").partition("?")
        request = Request(method=pseudo[":method"], path=path, query=query, headers=headers,
                          body=body, client_subject=self.context.client_subject,
                          alpn=self.context.alpn, listener=self.context.listener,
                          host=pseudo.get(":authority", ""), protocol="HTTP/2",
                          connection=self.context.connection_id)
        reply, interrupted = self.context.dispatch(request)
        threading.Thread(target=play, args=(reply, _StreamResponder(self, stream_id), interrupted),
                         name=f"h2-stream-{stream_id}", daemon=True).start()

    # Sending a response, called from the stream's own thread.

    def _gone_locked(self, stream_id: int) -> bool:
        return self.closed or self.closing or stream_id in self.reset_streams

    def send_headers(self, stream_id: int, fields: list[tuple[bytes, bytes]],
                     end_stream: bool) -> None:
        with self.lock:
            if self._gone_locked(stream_id):
                return
            try:
                self.h2.send_headers(stream_id, fields, end_stream=end_stream)
            except H2Error:
                return
            self._take_output_locked()
        self._wake()

    def send_partial_headers(self, stream_id: int, fields: list[tuple[bytes, bytes]]) -> None:
        """Sends the first half of a header block and drops the connection. h2 sends only whole
        blocks, so this frame is made by hand; the connection's own encoder is left alone."""
        block = hpack.Encoder().encode(fields)
        frame = HeadersFrame(stream_id)  # no END_HEADERS: the block never ends
        frame.data = block[:max(1, len(block) // 2)]
        with self.lock:
            if self._gone_locked(stream_id):
                return
            self._take_output_locked()
            self.outgoing += frame.serialize()
        self._drop_after_flush()

    def send_data(self, stream_id: int, data: bytes, end_stream: bool) -> bool:
        """Sends `data` as the windows allow; False once the stream or connection is gone."""
        view = memoryview(data)
        while True:
            with self.lock:
                try:
                    while not self._gone_locked(stream_id) and len(view) and \
                            self.h2.local_flow_control_window(stream_id) <= 0:
                        self.lock.wait(0.5)
                    if self._gone_locked(stream_id):
                        return False
                    size = min(len(view), self.h2.local_flow_control_window(stream_id),
                               self.h2.max_outbound_frame_size) if len(view) else 0
                    last = size == len(view)
                    self.h2.send_data(stream_id, bytes(view[:size]),
                                      end_stream=last and end_stream)
                except H2Error:
                    return False
                self._take_output_locked()
            self._wake()
            view = view[size:]
            if last:
                return True


def _fields(status: int, headers: list[tuple[str, str]]) -> list[tuple[bytes, bytes]]:
    fields = [(":status", str(status))] + [(name.lower(), value) for name, value in headers]
    return [(name.encode("latin-1"), value.encode("latin-1")) for name, value in fields]


class _StreamResponder:
    def __init__(self, connection: Http2Connection, stream_id: int):
        self.connection = connection
        self.stream_id = stream_id

    def send_head(self, status, headers, end_stream):
        self.connection.send_headers(self.stream_id, _fields(status, headers), end_stream)

    def send_partial_head(self, status, headers):
        self.connection.send_partial_headers(self.stream_id, _fields(status, headers))

    def send_data(self, chunk):
        self.connection.send_data(self.stream_id, chunk, end_stream=False)

    def end(self):
        self.connection.send_data(self.stream_id, b"", end_stream=True)

    def drop_connection(self):
        self.connection._drop_after_flush()


def serve(sock, context) -> None:
    Http2Connection(sock, context).serve()
