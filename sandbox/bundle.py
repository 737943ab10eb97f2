"""The certificate bundle archive the sandbox hands out, and a ZIP builder for tests."""

from __future__ import annotations

import io
import zipfile

from sandbox.pki import Pki

BUNDLE_NAMES = (
    "certificate.pem.crt",
    "private.pem.key",
    "norvane_CA.pem.crt",
    "norvane_certs_keys.h",
    "endpoint.txt",
    "thing_name.txt",
    "readme.txt",
)


def make_zip(entries: list[tuple[str, bytes]],
             compression: int = zipfile.ZIP_DEFLATED) -> bytes:
    """A ZIP archive holding `entries` (name, data) in this order, names stored as given."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=compression) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 15, 12, 0, 0))
            info.compress_type = compression
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)
    return buffer.getvalue()


def c_string_literal(text: str) -> str:
    """The text as adjacent C string literals, one per line of the PEM."""
    lines = text.splitlines(keepends=True)
    literals = []
    for line in lines:
        escaped = line.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
        literals.append(f'    "{escaped}"')
    return "\n".join(literals) if literals else '    ""'


def certs_keys_header(certificate: str, private_key: str, ca_certificate: str) -> str:
    symbols = (("norvane_user_certificate", certificate),
               ("norvane_user_private_key", private_key),
               ("norvane_CA_certificate", ca_certificate))
    parts = ["/* Device credentials for the Norvane service. Generated; do not edit. */",
             "#ifndef NORVANE_CERTS_KEYS_H", "#define NORVANE_CERTS_KEYS_H", ""]
    for name, pem in symbols:
        parts.append(f"static const char {name}[] =\n{c_string_literal(pem)};\n")
    parts.append("#endif /* NORVANE_CERTS_KEYS_H */")
    return "\n".join(parts) + "\n"


def demo_bundle(pki: Pki, customer_id: str, thing_name: str, endpoint: str) -> bytes:
    """The account's bundle: the demo client certificate and key, the CA, the C header and
    three text files, deflated."""
    certificate = pki.rsa_client.cert.read_text()
    private_key = pki.rsa_client.key.read_text()
    ca_certificate = pki.ca_cert.read_text()
    readme = (f"Norvane device credentials for customer {customer_id}.\n\n"
              "certificate.pem.crt   device certificate\n"
              "private.pem.key       device private key (keep it secret)\n"
              "norvane_CA.pem.crt    certificate authority of the service\n"
              "norvane_certs_keys.h  the three PEMs as C strings for embedded projects\n"
              "endpoint.txt          the endpoint to connect to\n"
              "thing_name.txt        the device's name at the service\n")
    contents = {
        "certificate.pem.crt": certificate,
        "private.pem.key": private_key,
        "norvane_CA.pem.crt": ca_certificate,
        "norvane_certs_keys.h": certs_keys_header(certificate, private_key, ca_certificate),
        "endpoint.txt": endpoint + "\n",
        "thing_name.txt": thing_name + "\n",
        "readme.txt": readme,
    }
    return make_zip([(name, contents[name].encode()) for name in BUNDLE_NAMES])
