"""A small HTTP CONNECT proxy for the tests: records every target and tunnels to it.

Names in `hosts` resolve to the address given there, which is how a host name that nothing
else can resolve (the sandbox's proxy-only name) becomes reachable through the proxy alone.
Only loopback addresses are ever dialled.
"""

from __future__ import annotations

import ipaddress
import select
import socket
import threading

MAX_HEAD = 16 * 1024


class ConnectProxy:
    def __init__(self, hosts: dict[str, str] | None = None):
        self.hosts = dict(hosts or {})
        self._lock = threading.Lock()
        self._targets: list[str] = []
        self._sockets: set[socket.socket] = set()
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        self._thread = threading.Thread(target=self._accept_loop, name="connect-proxy",
                                        daemon=True)

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    @property
    def targets(self) -> list[str]:
        """The host:port of every CONNECT request, in order."""
        with self._lock:
            return list(self._targets)

    def start(self) -> "ConnectProxy":
        self._thread.start()
        return self

    def reset(self) -> None:
        with self._lock:
            self._targets.clear()

    def stop(self) -> None:
        try:
            self._server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._server.close()
        with self._lock:
            open_sockets = list(self._sockets)
        for sock in open_sockets:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._thread.join(timeout=5)

    def _accept_loop(self) -> None:
        while True:
            try:
                client, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client: socket.socket) -> None:
        upstream = None
        with self._lock:
            self._sockets.add(client)
        try:
            head = self._read_head(client)
            if head is None:
                return
            method, target, _ = (head.split(b"\r\n", 1)[0].decode("latin-1").split(" ") +
                                 ["", "", ""])[:3]
            if method != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            with self._lock:
                self._targets.append(target)
            upstream = self._dial(target)
            if upstream is None:
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self._tunnel(client, upstream)
        except OSError:
            pass
        finally:
            with self._lock:
                self._sockets.discard(client)
            client.close()
            if upstream is not None:
                upstream.close()

    @staticmethod
    def _read_head(client: socket.socket) -> bytes | None:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = client.recv(4096)
            if not chunk or len(data) > MAX_HEAD:
                return None
            data += chunk
        return data

    def _dial(self, target: str) -> socket.socket | None:
        host, _, port = target.rpartition(":")
        host = host.strip("[]")
        address = self.hosts.get(host)
        try:
            if address is None:
                address = socket.getaddrinfo(host, None, socket.AF_INET)[0][4][0]
            if not ipaddress.ip_address(address).is_loopback:
                return None
            return socket.create_connection((address, int(port)), timeout=10)
        except (OSError, ValueError):
            return None

    @staticmethod
    def _tunnel(a: socket.socket, b: socket.socket) -> None:
        a.settimeout(None)
        b.settimeout(None)
        peers = {a: b, b: a}
        while True:
            readable, _, _ = select.select(list(peers), [], [], 60)
            if not readable:
                return
            for sock in readable:
                data = sock.recv(65536)
                if not data:
                    return
                peers[sock].sendall(data)
