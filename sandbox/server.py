"""The sandbox: a local stand-in for the Norvane service over real HTTPS.

In-process use (the test harness):

    sandbox = Sandbox(cert_dir).start()
    sandbox.on("/health", Reply.json({"status": "ok"}, gzip=True))
    ... run the client against sandbox.env() ...
    sandbox.requests  # what arrived, in order
    sandbox.reset()   # forget scripts and requests between tests
    sandbox.stop()

As a process, `python3 -m sandbox` (or `python3 sandbox/server.py`) prints the variables to
export and serves the demo data until interrupted.
"""

from __future__ import annotations

import argparse
import itertools
import os
import signal
import socket
import ssl
import sys
import tempfile
import threading
import traceback
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Union

if __package__ in (None, ""):  # run as a script: make the package importable
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from sandbox import http1, http2, pki as pki_module  # noqa: E402
from sandbox.demo_service import DEMO_TOKEN, DemoService  # noqa: E402
from sandbox.exchange import Reply, Request  # noqa: E402

Handler = Callable[[Request], Reply]
Script = Union[Reply, Handler, list]

HANDSHAKE_TIMEOUT = 10.0


@dataclass
class _Rule:
    pattern: str  # a path, or a prefix ending in "*"
    script: Script
    method: str | None
    host: str | None
    listener: str | None
    served: int = 0

    def matches(self, request: Request) -> bool:
        if self.pattern.endswith("*"):
            if not request.path.startswith(self.pattern[:-1]):
                return False
        elif request.path != self.pattern:
            return False
        if self.method is not None and request.method != self.method:
            return False
        if self.host is not None and request.host_name != self.host:
            return False
        return self.listener is None or request.listener == self.listener

    def next_reply(self, request: Request) -> Reply:
        script = self.script
        if isinstance(script, list):
            script = script[min(self.served, len(script) - 1)]
        self.served += 1
        return script(request) if callable(script) else script


def _subject_text(certificate: dict | None) -> str | None:
    if not certificate or "subject" not in certificate:
        return None
    short = {"commonName": "CN", "organizationName": "O", "organizationalUnitName": "OU",
             "countryName": "C", "localityName": "L", "stateOrProvinceName": "ST"}
    parts = []
    for rdn in certificate["subject"]:
        for key, value in rdn:
            parts.append(f"{short.get(key, key)}={value}")
    return ",".join(parts)


class _ConnectionContext:
    """What a protocol handler needs to know about its connection."""

    def __init__(self, sandbox: "Sandbox", listener: str, alpn: str | None,
                 client_subject: str | None, connection_id: int):
        self.sandbox = sandbox
        self.listener = listener
        self.alpn = alpn
        self.client_subject = client_subject
        self.connection_id = connection_id

    def dispatch(self, request: Request) -> tuple[Reply, threading.Event]:
        return self.sandbox._dispatch(request)

    def stopping(self) -> bool:
        return self.sandbox._stopped.is_set()


class _Listener:
    def __init__(self, name: str, context: ssl.SSLContext, port: int):
        self.name = name
        self.context = context
        self.socket = socket.create_server(("127.0.0.1", port), backlog=64)
        self.port = self.socket.getsockname()[1]
        self.thread: threading.Thread | None = None


class Sandbox:
    """A scriptable HTTPS service with HTTP/1.1 and HTTP/2 on one or more listeners."""

    def __init__(self, cert_dir: str | os.PathLike | None = None, *,
                 log: Callable[[Request], None] | None = None):
        self._own_dir = None
        if cert_dir is None:
            self._own_dir = tempfile.TemporaryDirectory(prefix="norvane-sandbox-")
            cert_dir = self._own_dir.name
        self.pki = pki_module.shared(cert_dir)
        self.token = DEMO_TOKEN
        self._log = log
        self._lock = threading.Lock()
        self._requests: list[Request] = []
        self._tls_failures: list[str] = []
        self._handler_errors: list[str] = []
        self._rules: list[_Rule] = []
        self._interrupt = threading.Event()
        self._stopped = threading.Event()
        self._listeners: dict[str, _Listener] = {}
        self._connections: set[socket.socket] = set()
        self._connection_ids = itertools.count(1)
        self.demo = DemoService(self)

    # Life cycle.

    def start(self, api_port: int = 0, data_port: int = 0) -> "Sandbox":
        """Opens the two standard listeners: "api" for token mode, and "data", which asks
        for a client certificate, for certificate mode."""
        self.add_listener("api", port=api_port)
        self.add_listener("data", port=data_port, client_certificates=True)
        return self

    def add_listener(self, name: str, *, port: int = 0, server_cert: str = "valid",
                     client_certificates: bool = False,
                     alpn: tuple[str, ...] = ("h2", "http/1.1")) -> int:
        """Opens a listener on 127.0.0.1 and returns its port.

        server_cert: "valid", "expired" (signed by the test CA, out of date) or "untrusted"
          (signed by a CA nobody trusts).
        client_certificates: ask for a client certificate and verify it against the test CA.
        """
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        cert, key = {
            "valid": (self.pki.server_cert, self.pki.server_key),
            "expired": (self.pki.expired_server_cert, self.pki.server_key),
            "untrusted": (self.pki.untrusted_server_cert, self.pki.untrusted_server_key),
        }[server_cert]
        context.load_cert_chain(cert, key)
        if alpn:
            context.set_alpn_protocols(list(alpn))
        if client_certificates:
            context.verify_mode = ssl.CERT_OPTIONAL
            context.load_verify_locations(cafile=self.pki.ca_cert)
        listener = _Listener(name, context, port)
        self._listeners[name] = listener
        listener.thread = threading.Thread(target=self._accept_loop, args=(listener,),
                                           name=f"sandbox-{name}", daemon=True)
        listener.thread.start()
        return listener.port

    def stop(self) -> None:
        self._stopped.set()
        self._interrupt.set()
        for listener in self._listeners.values():
            try:  # shutdown, not just close, wakes the thread blocked in accept()
                listener.socket.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.socket.close()
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for listener in self._listeners.values():
            if listener.thread:
                listener.thread.join(timeout=5)
        if self._own_dir is not None:
            self._own_dir.cleanup()

    def __enter__(self) -> "Sandbox":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    # Addresses.

    def port(self, listener: str = "api") -> int:
        return self._listeners[listener].port

    def url(self, path: str = "", *, listener: str = "api", host: str = "localhost") -> str:
        """https://<host>:<port of listener><path>"""
        return f"https://{host}:{self.port(listener)}{path}"

    def env(self) -> dict[str, str]:
        """The variables that point the client at this sandbox."""
        return {
            "NORVANE_API_BASE_URL": self.url(listener="api"),
            "NORVANE_DATA_API_BASE_URL": self.url(listener="data"),
            "SSL_CERT_FILE": str(self.pki.ca_cert),
        }

    # Scripting and inspection.

    def on(self, path: str, script: Script, *, method: str | None = None,
           host: str | None = None, listener: str | None = None) -> None:
        """Answers requests for `path` (a trailing "*" matches a prefix) with `script`: a
        Reply, a function of the Request returning one, or a list of those played in turn
        (the last one repeats). The latest matching rule wins; unmatched requests get the
        demo data."""
        with self._lock:
            self._rules.append(_Rule(path, script, method, host, listener))

    def reset(self) -> None:
        """Forgets every rule and recorded request, and ends replies still stalling."""
        with self._lock:
            self._rules.clear()
            self._requests.clear()
            self._tls_failures.clear()
            self._handler_errors.clear()
            self._interrupt.set()
            self._interrupt = threading.Event()

    @property
    def requests(self) -> list[Request]:
        with self._lock:
            return list(self._requests)

    @property
    def tls_failures(self) -> list[str]:
        with self._lock:
            return list(self._tls_failures)

    @property
    def handler_errors(self) -> list[str]:
        with self._lock:
            return list(self._handler_errors)

    def describe(self) -> str:
        """The request log (secrets masked), TLS failures and handler errors, for reports."""
        lines = [f"sandbox received {len(self.requests)} request(s):"]
        lines += [r.describe() for r in self.requests]
        lines += [f"TLS failure: {f}" for f in self.tls_failures]
        lines += [f"handler error: {e}" for e in self.handler_errors]
        return "\n".join(lines)

    def _dispatch(self, request: Request) -> tuple[Reply, threading.Event]:
        with self._lock:
            self._requests.append(request)
            interrupted = self._interrupt
            rule = next((r for r in reversed(self._rules) if r.matches(request)), None)
        if self._log:
            self._log(request)
        try:
            reply = rule.next_reply(request) if rule else self.demo.handle(request)
        except Exception:  # a broken script must not take the connection down silently
            error = traceback.format_exc()
            with self._lock:
                self._handler_errors.append(error)
            reply = Reply.text("sandbox handler failed\n", status=500)
        return reply, interrupted

    # Connections.

    def _accept_loop(self, listener: _Listener) -> None:
        while not self._stopped.is_set():
            try:
                raw, _ = listener.socket.accept()
            except OSError:
                return
            threading.Thread(target=self._serve_connection, args=(listener, raw),
                             name=f"sandbox-{listener.name}-conn", daemon=True).start()

    def _serve_connection(self, listener: _Listener, raw: socket.socket) -> None:
        with self._lock:
            self._connections.add(raw)
            connection_id = next(self._connection_ids)
        try:
            raw.settimeout(HANDSHAKE_TIMEOUT)
            tls = listener.context.wrap_socket(raw, server_side=True,
                                               do_handshake_on_connect=False)
            try:
                tls.do_handshake()
            except (ssl.SSLError, OSError) as error:
                with self._lock:
                    self._tls_failures.append(f"{listener.name}: {error}")
                tls.close()
                return
            tls.settimeout(None)
            context = _ConnectionContext(self, listener.name, tls.selected_alpn_protocol(),
                                         _subject_text(tls.getpeercert()), connection_id)
            if context.alpn == "h2":
                http2.serve(tls, context)
            else:
                http1.serve(tls, context)
                tls.close()
        except OSError:
            pass
        finally:
            with self._lock:
                self._connections.discard(raw)
            raw.close()


# Running as a process.

def _print_request(request: Request) -> None:
    client = f" client={request.client_subject}" if request.client_subject else ""
    print(f"[{request.listener}] {request.method} {request.target} "
          f"({request.protocol}){client}", file=sys.stderr, flush=True)


def export_lines(sandbox: Sandbox) -> str:
    values = dict(sandbox.env())
    values["NORVANE_DEMO_TOKEN"] = sandbox.token
    values["NORVANE_DEMO_CERT"] = str(sandbox.pki.rsa_client.cert)
    values["NORVANE_DEMO_KEY"] = str(sandbox.pki.rsa_client.key)
    return "".join(f"export {name}={value}\n" for name, value in values.items())


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="sandbox", description="Serve the Norvane demo service on localhost over HTTPS.")
    parser.add_argument("--dir", help="where to put the test certificates "
                                      "(default: a temporary directory)")
    parser.add_argument("--api-port", type=int, default=0,
                        help="port of the token API (default: any free port)")
    parser.add_argument("--data-port", type=int, default=0,
                        help="port of the data API, which asks for client certificates")
    parser.add_argument("--env-file", help="also write the export lines to this file once "
                                           "the sandbox is ready")
    parser.add_argument("--quiet", action="store_true", help="do not log requests")
    options = parser.parse_args(argv)

    sandbox = Sandbox(options.dir, log=None if options.quiet else _print_request)
    sandbox.start(api_port=options.api_port, data_port=options.data_port)
    lines = export_lines(sandbox)
    if options.env_file:
        partial = options.env_file + ".partial"
        Path(partial).write_text(lines)
        os.replace(partial, options.env_file)
    sys.stdout.write(lines)
    sys.stdout.flush()
    hint = f"; or: source {options.env_file}" if options.env_file else ""
    print(f"# sandbox ready: paste the lines above into a shell{hint}. Ctrl-C stops it.",
          file=sys.stderr, flush=True)

    done = threading.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: done.set())
    while not done.wait(1):
        pass
    sandbox.stop()
    if options.env_file:  # its ports are closed now
        Path(options.env_file).unlink(missing_ok=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
