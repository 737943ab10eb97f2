"""The certificate bundle: lookup, download into the working directory, extraction into an
output directory with the containment test, and the integration guide."""

from __future__ import annotations

import json
import os
import re
import stat
import zipfile

from .harness import TIME, NorvaneTestCase, Reply

from sandbox.bundle import make_zip  # noqa: E402  (importable once the harness set the path)

CUSTOMER = "cust-0042"
SIX_PYTHON_FILES = ("certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt",
                    "endpoint.txt", "thing_name.txt", "readme.txt")
RULE = "\u2500"


def python_section(out_dir: str, customer_id: str, data_url: str) -> str:
    host = data_url.split("://", 1)[1]
    return (
        f"\u2500\u2500 Python Integration {RULE * 38}\n\n"
        "1. Install the norvane-cloud package:\n"
        "     pip install norvane-cloud\n\n"
        "   Or add to requirements.txt:\n"
        "     norvane-cloud\n\n"
        "2. Use in your Python application:\n\n"
        "     from pathlib import Path\n"
        "     from norvane_cloud import MqttConfig, DeviceInfo, get_session_token\n\n"
        "     mqtt_cfg = MqttConfig(\n"
        f"         cert_file=Path(\"{out_dir}/certificate.pem.crt\"),\n"
        f"         key_file=Path(\"{out_dir}/private.pem.key\"),\n"
        f"         customer_id={customer_id or 'YOUR_CUSTOMER_ID'},\n"
        "     )\n"
        "     device = DeviceInfo(application_id=YOUR_APP_ID, device_serial=\"1\")\n"
        "     token = get_session_token(mqtt_cfg, device)\n\n"
        f"3. For mTLS API access ({host}):\n\n"
        "     import requests\n"
        "     resp = requests.get(\n"
        f"         \"{data_url}/logs\",\n"
        f"         cert=(\"{out_dir}/certificate.pem.crt\", \"{out_dir}/private.pem.key\"),\n"
        "         params={\"start\": \"1h\"},\n"
        "     )\n\n")


def embedded_section(out_dir: str) -> str:
    return (
        f"\u2500\u2500 Embedded / C/C++ Integration {RULE * 28}\n\n"
        f"1. Copy {out_dir}/norvane_certs_keys.h into your project's source tree.\n\n"
        "2. Include the header in your TLS setup code:\n\n"
        "     #include \"norvane_certs_keys.h\"\n\n"
        "   Available symbols:\n"
        "     norvane_user_certificate   \u2014 device certificate (PEM, null-terminated)\n"
        "     norvane_user_private_key   \u2014 device private key (PEM, null-terminated)\n"
        "     norvane_CA_certificate     \u2014 CA certificate (PEM, null-terminated)\n\n"
        "3. Connect to the MQTT broker at mqtt.norvane.cloud:8883 using mutual TLS.\n\n")


class BundleTestCase(NorvaneTestCase):
    def token_args(self) -> list[str]:
        return ["--token", self.sandbox.token]

    def cert_args(self) -> list[str]:
        client = self.pki.rsa_client
        return ["--cert", str(client.cert), "--key", str(client.key)]

    def serve_bundle(self, body: bytes | Reply, answer: dict | None = None,
                     listener: str = "api") -> str:
        """Answers the lookup with `answer` (a download_url to the bundle added unless given)
        and the download with `body`; returns the lookup URL of token mode."""
        url = self.sandbox.url("/files/bundle.zip", listener=listener)
        answer = {"download_url": url, **(answer or {})}
        self.sandbox.on("/certificate-bundle", Reply.json(answer))
        self.sandbox.on("/files/bundle.zip", body if isinstance(body, Reply) else Reply(body=body))
        return self.api_url("/certificate-bundle")

    def downloads(self):
        return [r for r in self.sandbox.requests if r.path == "/files/bundle.zip"]

    def mode_of(self, path) -> int:
        return stat.S_IMODE(os.stat(path).st_mode)


class DownloadTest(BundleTestCase):
    def test_saves_the_archive_and_lists_its_contents_without_credentials(self):
        archive = make_zip([("a.pem", b"A"), ("b.key", b"B")])
        lookup = self.serve_bundle(archive, {"filename": "bundle.zip",
                                             "contents": ["a.pem", "b.key", 1000000, None]})
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 0, err=(
            f"GET {lookup}\nDownloading bundle.zip ...\n\n"
            f"\u2713 Downloaded bundle.zip ({len(archive)} bytes)\n\n"
            "Bundle contents:\n  a.pem\n  b.key\n  1e+06\n  <nil>\n"))
        self.assertEqual((self.workdir / "bundle.zip").read_bytes(), archive)
        self.assertEqual(self.mode_of(self.workdir / "bundle.zip"), 0o600)  # holds a key
        first, download = self.sandbox.requests
        self.assertEqual(first.header("Authorization"), f"Bearer {self.sandbox.token}")
        self.assertIsNone(download.header("Authorization"))

    def test_certificate_mode_presents_no_certificate_to_the_download(self):
        self.serve_bundle(b"zip bytes", listener="data")
        result = self.run_norvane("--download-certs", *self.cert_args())
        self.assertEqual(result.status, 0, result.describe())
        lookup, download = self.sandbox.requests
        self.assertEqual((lookup.listener, download.listener), ("data", "data"))
        self.assertIsNotNone(lookup.client_subject)
        self.assertIsNone(download.client_subject)
        self.assertIsNone(download.header("Authorization"))

    def test_suggested_names_are_reduced_to_a_file_in_the_working_directory(self):
        cases = [("../other/bundle.zip", "bundle.zip"), ("C:\\Users\\me\\bundle.zip", "bundle.zip"),
                 ("certs/", "certs"), ("/", "certificate-bundle.zip"),
                 ("..", "certificate-bundle.zip"), ("", "certificate-bundle.zip"),
                 (42, "certificate-bundle.zip")]
        for suggested, saved in cases:
            with self.subTest(suggested=suggested):
                self.sandbox.reset()
                lookup = self.serve_bundle(b"data", {"filename": suggested})
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 0, err=(
                    f"GET {lookup}\nDownloading {saved} ...\n\n"
                    f"\u2713 Downloaded {saved} (4 bytes)\n"))
                self.assertEqual((self.workdir / saved).read_bytes(), b"data")
                (self.workdir / saved).unlink()
        self.assertEqual(sorted(os.listdir(self.workdir)), ["home"])

    def test_contents_other_than_an_array_and_empty_bodies(self):
        cases = [({"contents": []}, "\nBundle contents:\n"), ({"contents": "a,b"}, "")]
        for answer, listing in cases:
            with self.subTest(answer=answer):
                self.sandbox.reset()
                lookup = self.serve_bundle(b"", answer)
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 0, err=(
                    f"GET {lookup}\nDownloading certificate-bundle.zip ...\n\n"
                    f"\u2713 Downloaded certificate-bundle.zip (0 bytes)\n{listing}"))
                self.assertEqual((self.workdir / "certificate-bundle.zip").read_bytes(), b"")

    def test_refused_download_leaves_an_existing_file_untouched(self):
        existing = self.workdir / "bundle.zip"
        existing.write_bytes(b"old bundle")
        os.chmod(existing, 0o644)
        lookup = self.serve_bundle(Reply.text("not found", status=404), {"filename": "bundle.zip"})
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {lookup}\nDownloading bundle.zip ...\n"
            f"{TIME}ERROR: download failed: 404 not found\n"))
        self.assertEqual(existing.read_bytes(), b"old bundle")
        self.assertEqual(self.mode_of(existing), 0o644)

    def test_overwriting_keeps_the_existing_file_mode(self):
        existing = self.workdir / "bundle.zip"
        existing.write_bytes(b"an older and longer bundle")
        os.chmod(existing, 0o640)
        self.serve_bundle(b"new", {"filename": "bundle.zip"})
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assertEqual(result.status, 0, result.describe())
        self.assertEqual(existing.read_bytes(), b"new")
        self.assertEqual(self.mode_of(existing), 0o640)

    def test_unusable_download_url_ends_before_any_download(self):
        for answer in ({}, {"download_url": ""}, {"download_url": 42}, None):
            with self.subTest(answer=answer):
                self.sandbox.reset()
                self.sandbox.on("/certificate-bundle", Reply(body=json.dumps(answer)))
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 1, err=(
                    f"GET {self.api_url('/certificate-bundle')}\n"
                    f"{TIME}ERROR: no download_url in response\n"))
                self.assertEqual(len(self.sandbox.requests), 1)

    def test_lookup_refused_with_201(self):
        self.sandbox.on("/certificate-bundle", Reply.text("made", status=201))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {self.api_url('/certificate-bundle')}\nError 201: made\n"))

    def test_download_that_cannot_be_sent(self):
        self.sandbox.on("/certificate-bundle", Reply.json({"download_url": "ftp://example/x"}))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assertEqual(result.status, 1, result.describe())
        self.assertRegex(result.err_text, r"\n<time> ERROR: download certificate bundle: "
                                          r"Get \"ftp://example/x\": .+\n\Z")
        self.assertFalse((self.workdir / "certificate-bundle.zip").exists())

    def test_download_redirects_resolve_against_the_url_that_received_them(self):
        archive = make_zip([("a.pem", b"A")])
        bundle = self.sandbox.url("/files/bundle.zip?v=2")
        cases = [  # name, download_url, replies of /files/bundle.zip, targets expected
            ("fragment only", bundle, [Reply.redirect("#f"), Reply(body=archive)],
             ["/files/bundle.zip?v=2", "/files/bundle.zip?v=2"]),
            ("query after a fragment", bundle + "#part", [Reply.redirect("?v=3"),
                                                          Reply(body=archive)],
             ["/files/bundle.zip?v=2", "/files/bundle.zip?v=3"]),
        ]
        for name, url, replies, targets in cases:
            with self.subTest(name):
                self.sandbox.reset()
                self.sandbox.on("/certificate-bundle", Reply.json({"download_url": url}))
                self.sandbox.on("/files/bundle.zip", replies)
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assert_result(result, 0, err=(
                    f"GET {self.api_url('/certificate-bundle')}\n"
                    "Downloading certificate-bundle.zip ...\n\n"
                    f"\u2713 Downloaded certificate-bundle.zip ({len(archive)} bytes)\n"))
                self.assertEqual(["/certificate-bundle"] + targets,
                                 [r.target for r in self.sandbox.requests])

    def test_download_url_that_names_no_server_is_never_requested(self):
        url = f"https:///localhost:{self.sandbox.port()}/files/bundle.zip"
        lookup = self.serve_bundle(b"never sent", {"download_url": url})
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {lookup}\nDownloading certificate-bundle.zip ...\n"
            f'{TIME}ERROR: download certificate bundle: parse "{url}": '
            "No host part in the URL\n"))
        self.assertEqual(["/certificate-bundle"], [r.target for r in self.sandbox.requests])

    def test_download_redirect_that_names_no_server_is_a_failure(self):
        location = f"https:///localhost:{self.sandbox.port()}/files/other.zip"
        lookup = self.serve_bundle(Reply.redirect(location))
        result = self.run_norvane("--download-certs", *self.token_args())
        self.assert_result(result, 1, err=(
            f"GET {lookup}\nDownloading certificate-bundle.zip ...\n"
            f"{TIME}ERROR: download certificate bundle: Get "
            f'"{self.sandbox.url("/files/bundle.zip")}": failed to parse Location header '
            f'"{location}": parse "{location}": No host part in the URL\n'))
        self.assertEqual(["/certificate-bundle", "/files/bundle.zip"],
                         [r.target for r in self.sandbox.requests])
        self.assertFalse((self.workdir / "certificate-bundle.zip").exists())

    def test_connection_lost_during_the_body(self):
        cases = [(Reply(body=b"0123456789", close_after=3), r"ERROR: write file: .+", None),
                 (Reply.text("not found here", status=404, close_after=3),
                  r"ERROR: download failed: 404 not", None)]
        for reply, failure, saved in cases:
            with self.subTest(failure=failure):
                self.sandbox.reset()
                lookup = self.serve_bundle(reply)
                result = self.run_norvane("--download-certs", *self.token_args())
                self.assertEqual(result.status, 1, result.describe())
                self.assertRegex(result.err_text, "^" + re.escape(
                    f"GET {lookup}\nDownloading certificate-bundle.zip ...\n<time> ")
                    + failure + "\n\Z")
                path = self.workdir / "certificate-bundle.zip"
                self.assertEqual(path.read_bytes() if path.exists() else None, saved)
                path.unlink(missing_ok=True)

    def test_time_limit_does_not_bound_the_download(self):
        self.serve_bundle(Reply(body=b"slow", delay=2.5))
        result = self.run_norvane("--download-certs", "--timeout", "1", *self.token_args())
        self.assertEqual(result.status, 0, result.describe())
        self.assertGreater(result.elapsed, 2.5)
        self.assertEqual((self.workdir / "certificate-bundle.zip").read_bytes(), b"slow")


class ExtractTest(BundleTestCase):
    def test_demo_bundle_into_the_working_directory_with_both_guide_sections(self):
        result = self.run_norvane("--extract-certs", *self.token_args())
        names = ("certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt",
                 "norvane_certs_keys.h", "endpoint.txt", "thing_name.txt", "readme.txt")
        self.assert_result(result, 0, err=(
            f"GET {self.api_url('/certificate-bundle')}\n"
            "Downloading certificate bundle ...\nExtracting to . ...\n\n"
            + "".join(f"  \u2713 {name}\n" for name in names)
            + "\n\u2713 Extracted 7 file(s) to .\n\n"
            + python_section(".", CUSTOMER, self.data_url())
            + embedded_section(".")))
        for name in names:
            self.assertEqual(self.mode_of(self.workdir / name), 0o600, name)
        self.assertIn(b"PRIVATE KEY", (self.workdir / "private.pem.key").read_bytes())
        lookup, download = self.sandbox.requests
        self.assertIsNotNone(lookup.header("Authorization"))
        self.assertIsNone(download.header("Authorization"))

    def test_project_types_filter_entries_and_choose_guide_sections(self):
        archive = make_zip([(n, b"x") for n in SIX_PYTHON_FILES + ("norvane_certs_keys.h",)])
        cases = [
            ("python", "py/", SIX_PYTHON_FILES,
             lambda: python_section("py/", "", self.data_url())),
            ("embedded", "emb", ("endpoint.txt", "thing_name.txt", "readme.txt",
                                 "norvane_certs_keys.h"), lambda: embedded_section("emb")),
            ("Python", "a/b/c", SIX_PYTHON_FILES + ("norvane_certs_keys.h",), lambda: ""),
        ]
        for project_type, out_dir, written, guide in cases:
            with self.subTest(project_type=project_type):
                self.sandbox.reset()
                self.serve_bundle(archive)
                result = self.run_norvane("--extract-certs", "--project-type", project_type,
                                          "--output-dir", out_dir, *self.token_args())
                self.assert_result(result, 0, err=(
                    f"GET {self.api_url('/certificate-bundle')}\n"
                    f"Downloading certificate bundle ...\nExtracting to {out_dir} ...\n\n"
                    + "".join(f"  \u2713 {name}\n" for name in written)
                    + f"\n\u2713 Extracted {len(written)} file(s) to {out_dir}\n\n"
                    + guide()))
                self.assertEqual(sorted(os.listdir(self.workdir / out_dir)), sorted(written))

    def test_entries_leaving_the_directory_are_skipped(self):
        archive = make_zip([("../evil.txt", b"1"), ("a/../../evil.txt", b"2"),
                            ("../outx/f.txt", b"3"), ("a/../b.txt", b"4"), ("sub/", b""),
                            ("/abs.txt", b"5"), ("certificate.pem.crt", b"C")])
        self.serve_bundle(archive, {"customer_id": "42"})
        (self.workdir / "outx").mkdir()
        result = self.run_norvane("--extract-certs", "--output-dir", "out", "--project-type",
                                  "all", *self.token_args())
        self.assert_result(result, 0, err=(
            f"GET {self.api_url('/certificate-bundle')}\n"
            "Downloading certificate bundle ...\nExtracting to out ...\n\n"
            "  SKIP ../evil.txt (path traversal)\n"
            "  SKIP a/../../evil.txt (path traversal)\n"
            "  SKIP ../outx/f.txt (path traversal)\n"
            "  \u2713 a/../b.txt\n  \u2713 sub/\n  \u2713 /abs.txt\n"
            "  \u2713 certificate.pem.crt\n"
            "\n\u2713 Extracted 4 file(s) to out\n\n"
            + python_section("out", "42", self.data_url())))
        self.assertEqual(sorted(os.listdir(self.workdir)), ["home", "out", "outx"])
        self.assertEqual(os.listdir(self.workdir / "outx"), [])
        self.assertEqual((self.workdir / "out" / "b.txt").read_bytes(), b"4")
        self.assertEqual((self.workdir / "out" / "abs.txt").read_bytes(), b"5")  # joined inside
        self.assertTrue((self.workdir / "out" / "sub").is_file())

    def test_failures_after_the_download(self):
        nested = make_zip([("first.txt", b"1"), ("sub/a.txt", b"2")])
        cases = [
            (nested, "out", "  \u2713 first.txt\n",
             "ERROR: create out/sub/a.txt: open out/sub/a.txt: No such file or directory"),
            (b"this is not a zip archive", "made", None, "ERROR: open zip: Not a zip archive"),
            (Reply.text("gone", status=404), "never", None, "ERROR: download failed: 404 gone"),
        ]
        for body, out_dir, lines, failure in cases:
            with self.subTest(failure=failure):
                self.sandbox.reset()
                self.serve_bundle(body)
                result = self.run_norvane("--extract-certs", "--output-dir", out_dir,
                                          *self.token_args())
                progress = "" if lines is None else f"Extracting to {out_dir} ...\n\n{lines}"
                self.assert_result(result, 1, err=(
                    f"GET {self.api_url('/certificate-bundle')}\n"
                    f"Downloading certificate bundle ...\n{progress}{TIME}{failure}\n"))
        self.assertEqual((self.workdir / "out" / "first.txt").read_bytes(), b"1")
        self.assertTrue((self.workdir / "made").is_dir())  # made before the archive was read
        self.assertFalse((self.workdir / "never").exists())

    def test_connection_lost_during_the_archive(self):
        self.serve_bundle(Reply(body=make_zip([("readme.txt", b"r" * 1000)]), close_after=100))
        result = self.run_norvane("--extract-certs", "--output-dir", "o", *self.token_args())
        self.assertEqual(result.status, 1, result.describe())
        self.assertRegex(result.err_text, r"\nDownloading certificate bundle \.\.\.\n"
                                          r"<time> ERROR: read zip data: .+\n\Z")
        self.assertFalse((self.workdir / "o").exists())

    def test_zip64_and_stored_entries_from_another_archiver(self):
        path = self.workdir / "home" / "big.zip"
        with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as archive:
            with archive.open("readme.txt", "w", force_zip64=True) as entry:
                entry.write(b"zip64 entry\n")
        self.serve_bundle(path.read_bytes())
        result = self.run_norvane("--extract-certs", "--output-dir", "z", *self.token_args())
        self.assertEqual(result.status, 0, result.describe())
        self.assertEqual((self.workdir / "z" / "readme.txt").read_bytes(), b"zip64 entry\n")

    def test_time_limit_does_not_bound_the_download(self):
        self.serve_bundle(Reply(body=make_zip([("readme.txt", b"r")]), delay=2.5))
        result = self.run_norvane("--extract-certs", "--timeout", "1", "--output-dir", "o",
                                  *self.token_args())
        self.assertEqual(result.status, 0, result.describe())
        self.assertEqual((self.workdir / "o" / "readme.txt").read_bytes(), b"r")
