"""The suite's HTTPS server: a generated certificate authority and nginx on 127.0.0.1.

nginx speaks TLS 1.3 only and offers HTTP/2 and HTTP/1.1 through ALPN. It answers the paths the
client asks for from files under `served/`, which the suite re-points between rows:
  /health               a small JSON object
  /logs                 served/logs.json, whatever the query
  /certificate-bundle   served/lookup.json (a lookup answer naming a file under /files/)
  /files/NAME           the payload folder
  /applications         status 500 with served/refused.txt as its body
"""

import json
import os
import socket
import subprocess
import time

CONFIG = """\
{user}
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log warn;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {work}/tmp/body;
  proxy_temp_path {work}/tmp/proxy;
  fastcgi_temp_path {work}/tmp/fastcgi;
  uwsgi_temp_path {work}/tmp/uwsgi;
  scgi_temp_path {work}/tmp/scgi;
  types {{ application/json json; application/zip zip; }}
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout 30s;
  server {{
    listen 127.0.0.1:{port} ssl http2;
    ssl_certificate {work}/server.pem;
    ssl_certificate_key {work}/server.key;
    ssl_protocols TLSv1.3;
    location = /health {{
      default_type application/json;
      return 200 '{{"status":"ok"}}';
    }}
    location = /logs {{
      default_type application/json;
      alias {work}/served/logs.json;
    }}
    location = /certificate-bundle {{
      default_type application/json;
      alias {work}/served/lookup.json;
    }}
    location /files/ {{
      alias {payloads}/;
    }}
    location = /applications {{
      return 500;
    }}
    error_page 500 /refused-body;
    location = /refused-body {{
      internal;
      default_type text/plain;
      alias {work}/served/refused.txt;
    }}
  }}
}}
"""


def _run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(work):
    """Writes ca.pem, server.pem and server.key (P-256) into `work`; returns the CA's path."""
    ca_key, ca = os.path.join(work, "ca.key"), os.path.join(work, "ca.pem")
    key, csr = os.path.join(work, "server.key"), os.path.join(work, "server.csr")
    ext = os.path.join(work, "server.ext")
    _run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-keyout", ca_key, "-out", ca, "-days", "7",
         "-subj", "/CN=norvane bench CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    _run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    _run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
         "-CAcreateserial", "-out", os.path.join(work, "server.pem"), "-days", "7",
         "-extfile", ext)
    return ca


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx in the foreground as a child of the suite; stop() ends it by its process id."""

    def __init__(self, work, payloads):
        self.work, self.payloads = work, payloads
        self.port = free_port()
        self.base = "https://127.0.0.1:%d" % self.port
        self.process = None
        for sub in ("tmp", "served"):
            os.makedirs(os.path.join(work, sub), exist_ok=True)

    def start(self):
        self.ca = make_certificates(self.work)
        config = os.path.join(self.work, "nginx.conf")
        user = "user root root;" if os.geteuid() == 0 else ""
        with open(config, "w") as f:
            f.write(CONFIG.format(user=user, work=self.work, port=self.port,
                                  payloads=self.payloads))
        self.serve_logs(os.devnull)
        self.process = subprocess.Popen(
            ["nginx", "-p", self.work, "-c", config, "-g", "daemon off;"],
            stderr=open(os.path.join(self.work, "nginx.stderr"), "w"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("nginx exited; see " + self.work + "/nginx.stderr")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start listening on port %d" % self.port)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def _point(self, name, target):
        link = os.path.join(self.work, "served", name)
        scratch = link + ".new"
        if os.path.lexists(scratch):
            os.remove(scratch)
        os.symlink(os.path.abspath(target), scratch)
        os.replace(scratch, link)

    def serve_logs(self, path):
        """From now on /logs answers with the file at `path`."""
        self._point("logs.json", path)

    def serve_bundle(self, path, filename):
        """From now on /certificate-bundle names the payload file at `path` for download."""
        lookup = os.path.join(self.work, "lookup_%s.json" % os.path.basename(path))
        with open(lookup, "w") as f:
            json.dump({
                "download_url": self.url("/files/" + os.path.basename(path)),
                "filename": filename,
                "contents": ["certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt"],
                "customer_id": "cust-000042",
            }, f)
        self._point("lookup.json", lookup)

    def serve_refusal(self, path):
        """From now on /applications is refused with status 500 and the file at `path`."""
        self._point("refused.txt", path)

    def url(self, path):
        return self.base + path
