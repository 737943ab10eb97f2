"""Test certificates for the sandbox, made with the openssl command.

One call of `generate` makes a private certificate authority, the server certificates the
sandbox presents and a set of client certificates in every key form the client must read.
`Pki` names the files; nothing here is trusted by anything but the sandbox and its tests.
"""

from __future__ import annotations

import os
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path

# Every name the server certificate answers for. 127.0.0.1 is a host of its own to a client,
# sub.localhost a subdomain of localhost, and api.norvane.test resolves only through the
# test proxy.
SERVER_DNS_NAMES = ("localhost", "sub.localhost", "api.norvane.test")
SERVER_IP_ADDRESSES = ("127.0.0.1",)
PROXY_ONLY_HOST = "api.norvane.test"

VALID_DAYS = "3650"


@dataclass(frozen=True)
class ClientIdentity:
    """One client certificate: the certificate file (leaf first), its keys and its subject."""

    cert: Path
    keys: dict[str, Path]  # key form ("pkcs1", "pkcs8", "sec1") -> file
    subject: str

    @property
    def key(self) -> Path:
        """The key in PKCS #8 form, which every algorithm has."""
        return self.keys["pkcs8"]


@dataclass(frozen=True)
class Pki:
    """Paths of everything `generate` made."""

    directory: Path
    ca_cert: Path
    ca_key: Path
    server_cert: Path
    server_key: Path
    expired_server_cert: Path
    untrusted_server_cert: Path
    untrusted_server_key: Path
    rsa_client: ClientIdentity
    ec_client: ClientIdentity
    ed25519_client: ClientIdentity
    # A leaf issued by an intermediate CA; its cert file holds the leaf only.
    intermediate_leaf: ClientIdentity
    # The same leaf with the intermediate after it.
    intermediate_chain: ClientIdentity
    # An RSA key that belongs to no certificate.
    stray_rsa_key: Path

    def private_keys(self) -> list[Path]:
        """Every private-key file, so tests can make sure none of them is ever printed."""
        keys = [self.ca_key, self.server_key, self.untrusted_server_key, self.stray_rsa_key,
                self.directory / "intermediate-ca.key"]
        for client in (self.rsa_client, self.ec_client, self.ed25519_client,
                       self.intermediate_leaf):
            keys.extend(client.keys.values())
        return keys


def _openssl(*args: str, cwd: Path) -> None:
    done = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)} failed: "
                           f"{done.stderr.decode(errors='replace')}")


class _Maker:
    """Issues keys and certificates into one directory."""

    def __init__(self, directory: Path):
        self.dir = directory

    def key(self, name: str, algorithm: str) -> Path:
        path = self.dir / f"{name}.key"
        options = {
            "rsa": ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"],
            "ec": ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"],
            "ed25519": ["-algorithm", "ED25519"],
        }[algorithm]
        _openssl("genpkey", *options, "-out", path.name, cwd=self.dir)
        return path

    def rsa_pkcs1(self, pkcs8: Path, name: str) -> Path:
        path = self.dir / name
        _openssl("rsa", "-in", pkcs8.name, "-traditional", "-out", path.name, cwd=self.dir)
        return path

    def ec_sec1(self, pkcs8: Path, name: str) -> Path:
        path = self.dir / name
        _openssl("ec", "-in", pkcs8.name, "-out", path.name, cwd=self.dir)
        return path

    def self_signed_ca(self, name: str, subject: str) -> tuple[Path, Path]:
        key = self.key(name, "ec")
        cert = self.dir / f"{name}.pem"
        _openssl("req", "-x509", "-new", "-key", key.name, "-subj", subject, "-days", VALID_DAYS,
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 "-out", cert.name, cwd=self.dir)
        return cert, key

    def issue(self, name: str, key: Path, subject: str, issuer: tuple[Path, Path],
              extensions: list[str], days: str = VALID_DAYS) -> Path:
        """Signs a certificate for `key` with the issuer's (cert, key)."""
        csr = self.dir / f"{name}.csr"
        ext = self.dir / f"{name}.ext"
        cert = self.dir / f"{name}.pem"
        _openssl("req", "-new", "-key", key.name, "-subj", subject, "-out", csr.name,
                 cwd=self.dir)
        ext.write_text("[v3]\n" + "\n".join(extensions) + "\n")
        _openssl("x509", "-req", "-in", csr.name, "-CA", issuer[0].name, "-CAkey",
                 issuer[1].name, "-CAcreateserial", "-days", days, "-extfile", ext.name,
                 "-extensions", "v3", "-out", cert.name, cwd=self.dir)
        csr.unlink()
        ext.unlink()
        return cert

    def client(self, name: str, algorithm: str, issuer: tuple[Path, Path]) -> ClientIdentity:
        key = self.key(name, algorithm)
        subject = f"CN=sandbox-{name}"
        cert = self.issue(name, key, "/" + subject, issuer, CLIENT_EXTENSIONS)
        keys = {"pkcs8": key}
        if algorithm == "rsa":
            keys["pkcs1"] = self.rsa_pkcs1(key, f"{name}.pkcs1.key")
        elif algorithm == "ec":
            keys["sec1"] = self.ec_sec1(key, f"{name}.sec1.key")
        return ClientIdentity(cert=cert, keys=keys, subject=subject)


CLIENT_EXTENSIONS = [
    "basicConstraints=CA:FALSE",
    "keyUsage=critical,digitalSignature",
    "extendedKeyUsage=clientAuth",
]


def _server_extensions() -> list[str]:
    names = [f"DNS:{n}" for n in SERVER_DNS_NAMES] + [f"IP:{a}" for a in SERVER_IP_ADDRESSES]
    return [
        "basicConstraints=CA:FALSE",
        "keyUsage=critical,digitalSignature,keyEncipherment",
        "extendedKeyUsage=serverAuth",
        "subjectAltName=" + ",".join(names),
    ]


def generate(directory: str | os.PathLike) -> Pki:
    """Makes every certificate and key in `directory` (created if missing); raises
    RuntimeError naming the openssl command that failed."""
    root = Path(directory)
    root.mkdir(parents=True, exist_ok=True)
    make = _Maker(root)
    ca = make.self_signed_ca("ca", "/CN=Norvane Sandbox Test CA")
    server_key = make.key("server", "ec")
    server_cert = make.issue("server", server_key, "/CN=localhost", ca, _server_extensions())
    # notAfter lands a day before notBefore, so the certificate is expired from the start.
    expired = make.issue("server-expired", server_key, "/CN=localhost", ca,
                         _server_extensions(), days="-1")
    stranger_ca = make.self_signed_ca("untrusted-ca", "/CN=Untrusted Test CA")
    untrusted_key = make.key("server-untrusted", "ec")
    untrusted = make.issue("server-untrusted", untrusted_key, "/CN=localhost", stranger_ca,
                           _server_extensions())
    (root / "untrusted-ca.key").unlink()

    intermediate_key = make.key("intermediate-ca", "ec")
    intermediate = make.issue("intermediate-ca", intermediate_key,
                              "/CN=Norvane Sandbox Intermediate CA", ca,
                              ["basicConstraints=critical,CA:TRUE,pathlen:0",
                               "keyUsage=critical,keyCertSign,cRLSign"])
    leaf = make.client("intermediate-client", "ec", (intermediate, intermediate_key))
    chain = root / "intermediate-client-chain.pem"
    chain.write_bytes(leaf.cert.read_bytes() + intermediate.read_bytes())

    pki = Pki(
        directory=root,
        ca_cert=ca[0], ca_key=ca[1],
        server_cert=server_cert, server_key=server_key,
        expired_server_cert=expired,
        untrusted_server_cert=untrusted, untrusted_server_key=untrusted_key,
        rsa_client=make.client("rsa-client", "rsa", ca),
        ec_client=make.client("ec-client", "ec", ca),
        ed25519_client=make.client("ed25519-client", "ed25519", ca),
        intermediate_leaf=leaf,
        intermediate_chain=ClientIdentity(cert=chain, keys=leaf.keys, subject=leaf.subject),
        stray_rsa_key=make.key("stray-rsa", "rsa"),
    )
    for serial in root.glob("*.srl"):
        serial.unlink()
    return pki


_cache: dict[Path, Pki] = {}
_cache_lock = threading.Lock()


def shared(directory: str | os.PathLike) -> Pki:
    """`generate` once per directory and process; later calls return the same files."""
    root = Path(directory).resolve()
    with _cache_lock:
        if root not in _cache:
            _cache[root] = generate(root)
        return _cache[root]
