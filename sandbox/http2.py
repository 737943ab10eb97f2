"""HTTP/2 (RFC 9113) on one accepted TLS connection.

One I/O thread owns the socket: it reads and parses frames, answers SETTINGS and PING, keeps
the flow-control windows and writes every outgoing frame. Each request is answered on a
thread of its own, which queues frames for the I/O thread and waits for window space, so a
stalled or slow reply never holds up the others or the connection's housekeeping.
"""

from __future__ import annotations

import select
import socket
import ssl
import struct
import threading

from sandbox import hpack
from sandbox.exchange import Request, play

PREFACE = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"

DATA, HEADERS, PRIORITY, RST_STREAM, SETTINGS = 0x0, 0x1, 0x2, 0x3, 0x4
PUSH_PROMISE, PING, GOAWAY, WINDOW_UPDATE, CONTINUATION = 0x5, 0x6, 0x7, 0x8, 0x9

END_STREAM = 0x1
ACK = 0x1
END_HEADERS = 0x4
PADDED = 0x8
PRIORITY_FLAG = 0x20

SETTINGS_HEADER_TABLE_SIZE = 0x1
SETTINGS_ENABLE_PUSH = 0x2
SETTINGS_MAX_CONCURRENT_STREAMS = 0x3
SETTINGS_INITIAL_WINDOW_SIZE = 0x4
SETTINGS_MAX_FRAME_SIZE = 0x5

NO_ERROR, PROTOCOL_ERROR, INTERNAL_ERROR, FLOW_CONTROL_ERROR = 0x0, 0x1, 0x2, 0x3
STREAM_CLOSED, FRAME_SIZE_ERROR, COMPRESSION_ERROR = 0x5, 0x6, 0x9

DEFAULT_WINDOW = 65535
DEFAULT_MAX_FRAME = 16384
MAX_WINDOW = 2**31 - 1
OUR_MAX_CONCURRENT_STREAMS = 100


class ConnectionError_(Exception):
    """A fault that ends the whole connection with GOAWAY and `code`."""

    def __init__(self, code: int, reason: str):
        super().__init__(reason)
        self.code = code


def frame(kind: int, flags: int, stream_id: int, payload: bytes = b"") -> bytes:
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + \
        struct.pack(">I", stream_id & MAX_WINDOW) + payload


class _Stream:
    def __init__(self, stream_id: int, send_window: int):
        self.id = stream_id
        self.fields: list[tuple[bytes, bytes]] = []
        self.body = bytearray()
        self.send_window = send_window
        self.reset = False
        self.remote_closed = False


class Http2Connection:
    def __init__(self, sock: ssl.SSLSocket, context):
        self.sock = sock
        self.context = context
        self.decoder = hpack.Decoder()
        self.encoder = hpack.Encoder(huffman=True)
        self.lock = threading.Condition()
        self.outgoing = bytearray()
        self.wake_read, self.wake_write = socket.socketpair()
        self.streams: dict[int, _Stream] = {}
        self.last_stream_id = 0
        self.peer_initial_window = DEFAULT_WINDOW
        self.peer_max_frame = DEFAULT_MAX_FRAME
        self.connection_send_window = DEFAULT_WINDOW
        self.closing = False  # no more frames to send; close once the queue is empty
        self.closed = False
        self.inbuf = bytearray()
        self.header_block: tuple[_Stream, int, bytearray] | None = None

    # Writing: callers queue bytes and wake the I/O thread.

    def queue(self, data: bytes) -> None:
        with self.lock:
            if self.closed or self.closing:
                return
            self.outgoing += data
        try:
            self.wake_write.send(b"x")
        except OSError:
            pass

    def drop(self) -> None:
        """Closes the TCP connection at once, whatever is still queued."""
        with self.lock:
            self.closed = True
            self.lock.notify_all()
        try:
            self.wake_write.send(b"x")
        except OSError:
            pass

    def go_away(self, code: int) -> None:
        self.queue(frame(GOAWAY, 0, 0, struct.pack(">II", self.last_stream_id, code)))
        with self.lock:
            self.closing = True

    # The I/O loop.

    def serve(self) -> None:
        try:
            self.sock.setblocking(False)
            self.queue(frame(SETTINGS, 0, 0, struct.pack(
                ">HIHI", SETTINGS_MAX_CONCURRENT_STREAMS, OUR_MAX_CONCURRENT_STREAMS,
                SETTINGS_HEADER_TABLE_SIZE, hpack.DEFAULT_TABLE_SIZE)))
            preface_seen = False
            while True:
                with self.lock:
                    if self.closed or (self.closing and not self.outgoing):
                        return
                    want_write = bool(self.outgoing)
                if self.context.stopping():
                    self.go_away(NO_ERROR)
                if not self._pump(want_write):
                    return
                if not preface_seen:
                    if len(self.inbuf) < len(PREFACE):
                        continue
                    if bytes(self.inbuf[:len(PREFACE)]) != PREFACE:
                        return
                    del self.inbuf[:len(PREFACE)]
                    preface_seen = True
                self._handle_frames()
        except ConnectionError_ as error:
            self.go_away(error.code)
            self._flush_quietly()
        except (OSError, ValueError):
            pass
        finally:
            self._close()

    def _pump(self, want_write: bool) -> bool:
        """Moves bytes each way once; False when the peer has gone."""
        readable = self.sock.pending() > 0
        if not readable:
            r, w, _ = select.select([self.sock, self.wake_read],
                                    [self.sock] if want_write else [], [], 0.5)
            readable = self.sock in r
            if self.wake_read in r:
                self.wake_read.recv(4096)
            if want_write and self.sock in w:
                self._write_some()
        if readable:
            try:
                data = self.sock.recv(65536)
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
                return True
            if not data:
                return False
            self.inbuf += data
        return True

    def _write_some(self) -> None:
        with self.lock:
            chunk = bytes(self.outgoing[:65536])
        if not chunk:
            return
        try:
            sent = self.sock.send(chunk)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
            return
        with self.lock:
            del self.outgoing[:sent]

    def _flush_quietly(self) -> None:
        self.sock.settimeout(2)
        with self.lock:
            data = bytes(self.outgoing)
            self.outgoing.clear()
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def _close(self) -> None:
        with self.lock:
            self.closed = True
            for stream in self.streams.values():
                stream.reset = True
            self.lock.notify_all()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.wake_read.close()
        self.wake_write.close()

    # Reading frames.

    def _handle_frames(self) -> None:
        while len(self.inbuf) >= 9:
            length = int.from_bytes(self.inbuf[:3], "big")
            if length > DEFAULT_MAX_FRAME:
                raise ConnectionError_(FRAME_SIZE_ERROR, "frame larger than advertised")
            if len(self.inbuf) < 9 + length:
                return
            kind, flags = self.inbuf[3], self.inbuf[4]
            stream_id = int.from_bytes(self.inbuf[5:9], "big") & MAX_WINDOW
            payload = bytes(self.inbuf[9:9 + length])
            del self.inbuf[:9 + length]
            self._on_frame(kind, flags, stream_id, payload)

    def _on_frame(self, kind: int, flags: int, stream_id: int, payload: bytes) -> None:
        if self.header_block is not None and kind != CONTINUATION:
            raise ConnectionError_(PROTOCOL_ERROR, "header block interrupted")
        handler = {
            DATA: self._on_data, HEADERS: self._on_headers, PRIORITY: self._on_priority,
            RST_STREAM: self._on_rst_stream, SETTINGS: self._on_settings,
            PUSH_PROMISE: self._on_push_promise, PING: self._on_ping, GOAWAY: self._on_goaway,
            WINDOW_UPDATE: self._on_window_update, CONTINUATION: self._on_continuation,
        }.get(kind)
        if handler is not None:  # unknown frame types are ignored
            handler(flags, stream_id, payload)

    @staticmethod
    def _unpad(flags: int, payload: bytes) -> bytes:
        if not flags & PADDED:
            return payload
        if not payload or payload[0] >= len(payload):
            raise ConnectionError_(PROTOCOL_ERROR, "bad padding")
        return payload[1:len(payload) - payload[0]]

    def _on_settings(self, flags, stream_id, payload):
        if stream_id:
            raise ConnectionError_(PROTOCOL_ERROR, "SETTINGS on a stream")
        if flags & ACK:
            if payload:
                raise ConnectionError_(FRAME_SIZE_ERROR, "SETTINGS ACK with a payload")
            return
        if len(payload) % 6:
            raise ConnectionError_(FRAME_SIZE_ERROR, "SETTINGS length")
        for offset in range(0, len(payload), 6):
            key, value = struct.unpack(">HI", payload[offset:offset + 6])
            self._apply_setting(key, value)
        self.queue(frame(SETTINGS, ACK, 0))

    def _apply_setting(self, key: int, value: int) -> None:
        if key == SETTINGS_INITIAL_WINDOW_SIZE:
            if value > MAX_WINDOW:
                raise ConnectionError_(FLOW_CONTROL_ERROR, "initial window too large")
            with self.lock:
                delta = value - self.peer_initial_window
                self.peer_initial_window = value
                for stream in self.streams.values():
                    stream.send_window += delta
                self.lock.notify_all()
        elif key == SETTINGS_MAX_FRAME_SIZE:
            if not DEFAULT_MAX_FRAME <= value <= 2**24 - 1:
                raise ConnectionError_(PROTOCOL_ERROR, "max frame size out of range")
            self.peer_max_frame = value
        elif key == SETTINGS_ENABLE_PUSH and value > 1:
            raise ConnectionError_(PROTOCOL_ERROR, "ENABLE_PUSH above 1")
        # HEADER_TABLE_SIZE needs nothing: the encoder never uses the dynamic table.

    def _on_ping(self, flags, stream_id, payload):
        if stream_id or len(payload) != 8:
            raise ConnectionError_(PROTOCOL_ERROR, "bad PING")
        if not flags & ACK:
            self.queue(frame(PING, ACK, 0, payload))

    def _on_goaway(self, flags, stream_id, payload):
        # The peer starts no new streams; the ones under way finish, then it closes.
        pass

    def _on_priority(self, flags, stream_id, payload):
        if len(payload) != 5:
            raise ConnectionError_(FRAME_SIZE_ERROR, "PRIORITY length")

    def _on_push_promise(self, flags, stream_id, payload):
        raise ConnectionError_(PROTOCOL_ERROR, "PUSH_PROMISE from a client")

    def _on_rst_stream(self, flags, stream_id, payload):
        if not stream_id or len(payload) != 4:
            raise ConnectionError_(PROTOCOL_ERROR, "bad RST_STREAM")
        with self.lock:
            stream = self.streams.pop(stream_id, None)
            if stream:
                stream.reset = True
            self.lock.notify_all()

    def _on_window_update(self, flags, stream_id, payload):
        if len(payload) != 4:
            raise ConnectionError_(FRAME_SIZE_ERROR, "WINDOW_UPDATE length")
        increment = int.from_bytes(payload, "big") & MAX_WINDOW
        with self.lock:
            if stream_id == 0:
                if increment == 0:
                    raise ConnectionError_(PROTOCOL_ERROR, "zero window increment")
                self.connection_send_window += increment
                if self.connection_send_window > MAX_WINDOW:
                    raise ConnectionError_(FLOW_CONTROL_ERROR, "connection window overflow")
            else:
                stream = self.streams.get(stream_id)
                if stream is not None:
                    if increment == 0 or stream.send_window + increment > MAX_WINDOW:
                        self._reset_locked(stream, PROTOCOL_ERROR if increment == 0
                                           else FLOW_CONTROL_ERROR)
                    else:
                        stream.send_window += increment
            self.lock.notify_all()

    def _reset_locked(self, stream: _Stream, code: int) -> None:
        stream.reset = True
        self.streams.pop(stream.id, None)
        self.outgoing += frame(RST_STREAM, 0, stream.id, struct.pack(">I", code))

    def _on_headers(self, flags, stream_id, payload):
        if stream_id == 0 or stream_id % 2 == 0:
            raise ConnectionError_(PROTOCOL_ERROR, "HEADERS on an invalid stream")
        payload = self._unpad(flags, payload)
        if flags & PRIORITY_FLAG:
            payload = payload[5:]
        if stream_id <= self.last_stream_id:
            # Trailers on an open stream are not expected from this client.
            raise ConnectionError_(PROTOCOL_ERROR, "HEADERS on a used stream")
        self.last_stream_id = stream_id
        with self.lock:
            stream = _Stream(stream_id, self.peer_initial_window)
            self.streams[stream_id] = stream
        self.header_block = (stream, flags, bytearray(payload))
        if flags & END_HEADERS:
            self._finish_header_block()

    def _on_continuation(self, flags, stream_id, payload):
        if self.header_block is None or self.header_block[0].id != stream_id:
            raise ConnectionError_(PROTOCOL_ERROR, "unexpected CONTINUATION")
        self.header_block[2].extend(payload)
        if flags & END_HEADERS:
            self._finish_header_block()

    def _finish_header_block(self) -> None:
        stream, flags, block = self.header_block
        self.header_block = None
        try:
            stream.fields = self.decoder.decode(bytes(block))
        except hpack.HpackError as error:
            raise ConnectionError_(COMPRESSION_ERROR, str(error)) from error
        if len(self.streams) > OUR_MAX_CONCURRENT_STREAMS:
            with self.lock:
                self._reset_locked(stream, 0x7)  # REFUSED_STREAM
            return
        if flags & END_STREAM:
            self._request_complete(stream)

    def _on_data(self, flags, stream_id, payload):
        if stream_id == 0:
            raise ConnectionError_(PROTOCOL_ERROR, "DATA on stream 0")
        # Flow control counts the whole payload, padding included; hand it all back at once.
        if payload:
            self.queue(frame(WINDOW_UPDATE, 0, 0, struct.pack(">I", len(payload))))
        stream = self.streams.get(stream_id)
        if stream is None or stream.remote_closed:
            self.queue(frame(RST_STREAM, 0, stream_id, struct.pack(">I", STREAM_CLOSED)))
            return
        if payload and not flags & END_STREAM:
            self.queue(frame(WINDOW_UPDATE, 0, stream_id, struct.pack(">I", len(payload))))
        stream.body += self._unpad(flags, payload)
        if flags & END_STREAM:
            self._request_complete(stream)

    def _request_complete(self, stream: _Stream) -> None:
        stream.remote_closed = True
        request = self._make_request(stream)
        if request is None:
            with self.lock:
                self._reset_locked(stream, PROTOCOL_ERROR)
            return
        reply, interrupted = self.context.dispatch(request)
        responder = _StreamResponder(self, stream)
        threading.Thread(target=play, args=(reply, responder, interrupted),
                         name=f"h2-stream-{stream.id}", daemon=True).start()

    def _make_request(self, stream: _Stream) -> Request | None:
        pseudo, headers = {}, []
        for name, value in stream.fields:
            name_text, value_text = name.decode("latin-1"), value.decode("latin-1")
            if name_text.startswith(":"):
                pseudo[name_text] = value_text
            else:
                headers.append((name_text, value_text))
        if not {":method", ":path", ":scheme"} <= pseudo.keys():
            return None
        path, _, query = pseudo[":path"].partition("?")
        return Request(method=pseudo[":method"], path=path, query=query, headers=headers,
                       body=bytes(stream.body), client_subject=self.context.client_subject,
                       alpn=self.context.alpn, listener=self.context.listener,
                       host=pseudo.get(":authority", ""), protocol="HTTP/2",
                       connection=self.context.connection_id)

    # Sending a response, called from the stream's own thread.

    def send_headers(self, stream: _Stream, fields: list[tuple[str, str]],
                     end_stream: bool, complete: bool = True) -> None:
        block = self.encoder.encode(fields)
        if not complete:
            self.queue(frame(HEADERS, 0, stream.id, block[:max(1, len(block) // 2)]))
            return
        pieces = [block[i:i + self.peer_max_frame]
                  for i in range(0, len(block), self.peer_max_frame)] or [b""]
        out = bytearray()
        for index, piece in enumerate(pieces):
            last = index == len(pieces) - 1
            flags = (END_HEADERS if last else 0)
            if index == 0:
                flags |= END_STREAM if end_stream else 0
            out += frame(HEADERS if index == 0 else CONTINUATION, flags, stream.id, piece)
        self.queue(bytes(out))

    def send_data(self, stream: _Stream, data: bytes, end_stream: bool) -> bool:
        """Queues `data` as DATA frames as the windows allow; False once the stream is gone."""
        view = memoryview(data)
        while True:
            with self.lock:
                while not (stream.reset or self.closed) and (
                        len(view) and (self.connection_send_window <= 0
                                       or stream.send_window <= 0)):
                    self.lock.wait(0.5)
                if stream.reset or self.closed:
                    return False
                size = min(len(view), self.connection_send_window, stream.send_window,
                           self.peer_max_frame) if len(view) else 0
                self.connection_send_window -= size
                stream.send_window -= size
            last = size == len(view)
            self.queue(frame(DATA, END_STREAM if (last and end_stream) else 0, stream.id,
                             bytes(view[:size])))
            view = view[size:]
            if last:
                if end_stream:
                    with self.lock:
                        self.streams.pop(stream.id, None)
                return True


class _StreamResponder:
    def __init__(self, connection: Http2Connection, stream: _Stream):
        self.connection = connection
        self.stream = stream

    def send_head(self, status, headers, end_stream):
        fields = [(":status", str(status))] + [(k.lower(), v) for k, v in headers]
        self.connection.send_headers(self.stream, fields, end_stream)
        if end_stream:
            with self.connection.lock:
                self.connection.streams.pop(self.stream.id, None)

    def send_partial_head(self, status, headers):
        fields = [(":status", str(status))] + [(k.lower(), v) for k, v in headers]
        self.connection.send_headers(self.stream, fields, False, complete=False)
        self._drop_after_flush()

    def send_data(self, chunk):
        self.connection.send_data(self.stream, chunk, end_stream=False)

    def end(self):
        self.connection.send_data(self.stream, b"", end_stream=True)

    def drop_connection(self):
        self._drop_after_flush()

    def _drop_after_flush(self) -> None:
        # Let what is queued reach the peer, then cut the connection without GOAWAY.
        with self.connection.lock:
            self.connection.closing = True
        try:
            self.connection.wake_write.send(b"x")
        except OSError:
            pass


def serve(sock, context) -> None:
    Http2Connection(sock, context).serve()
