"""Trust and credentials: the server is always verified, whatever the environment says; the
token travels only to the first host (and its subdomains) and only encrypted, and no TLS
session secret is ever written out; the bundle download gets neither the token nor the client
certificate. (The harness also searches every run for the token and private-key text.)"""

from __future__ import annotations

from .faults import PlainHttpServer
from .harness import TIME, NorvaneTestCase, Reply

# Variables that switch verification off in other tools; none may do so here.
SWITCH_OFF_ATTEMPTS = {
    "CURL_CA_BUNDLE": "", "CURL_INSECURE": "1", "SSL_NO_VERIFY": "1", "GIT_SSL_NO_VERIFY": "1",
    "NODE_TLS_REJECT_UNAUTHORIZED": "0", "PYTHONHTTPSVERIFY": "0", "GODEBUG": "x509ignoreCN=1",
    "NORVANE_INSECURE": "1", "NORVANE_TLS_SKIP_VERIFY": "1", "NORVANE_SKIP_VERIFY": "true",
}
UNTRUSTED = "SSL certificate problem: unable to get local issuer certificate"
EXPIRED = "SSL certificate problem: certificate has expired"
WRONG_HOST = "wrong-name.norvane.test"


class TrustTest(NorvaneTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        for kind in ("untrusted", "expired"):
            cls.sandbox.add_listener(kind, server_cert=kind)
            cls.sandbox.add_listener(f"{kind}-data", server_cert=kind, client_certificates=True)

    def setUp(self) -> None:
        super().setUp()
        # Only the test proxy knows this name; it leads to the sandbox, whose certificate does
        # not cover it.
        self.proxy.hosts[WRONG_HOST] = "127.0.0.1"
        self.addCleanup(self.proxy.hosts.pop, WRONG_HOST)

    def test_servers_that_fail_verification_are_refused_in_both_modes(self):
        client = self.pki.rsa_client
        token = ["--token", self.sandbox.token]
        certificate = ["--cert", str(client.cert), "--key", str(client.key)]
        wrong_host = self.sandbox.url(listener="api", host=WRONG_HOST)
        wrong_host_cause = ("SSL: no alternative certificate subject name matches target host "
                            f"name '{WRONG_HOST}'")
        cases = [  # name, arguments, base URL variable, base URL, cause
            ("untrusted issuer", token, "NORVANE_API_BASE_URL",
             self.sandbox.url(listener="untrusted"), UNTRUSTED),
            ("expired", token, "NORVANE_API_BASE_URL", self.sandbox.url(listener="expired"),
             EXPIRED),
            ("wrong host name", token, "NORVANE_API_BASE_URL", wrong_host, wrong_host_cause),
            ("untrusted issuer, certificate mode", certificate, "NORVANE_DATA_API_BASE_URL",
             self.sandbox.url(listener="untrusted-data"), UNTRUSTED),
            ("expired, certificate mode", certificate, "NORVANE_DATA_API_BASE_URL",
             self.sandbox.url(listener="expired-data"), EXPIRED),
        ]
        for name, args, variable, base, cause in cases:
            with self.subTest(name):
                self.sandbox.reset()
                env = {**SWITCH_OFF_ATTEMPTS, variable: base, "HTTPS_PROXY": self.proxy.url}
                result = self.run_norvane("--health", *args, env=env)
                url = f"{base}/health"
                self.assert_result(result, 1, out=f"GET {url}\n",
                                   err=f'{TIME}ERROR: health check: Get "{url}": {cause}\n')
                self.assertEqual([], self.sandbox.requests)  # nothing was sent

    def test_the_download_verifies_its_server_too(self):
        lookup = self.api_url("/certificate-bundle")
        for kind, cause in (("untrusted", UNTRUSTED), ("expired", EXPIRED)):
            with self.subTest(kind):
                self.sandbox.reset()
                download = self.sandbox.url("/files/bundle.zip", listener=kind)
                self.sandbox.on("/certificate-bundle", Reply.json({"download_url": download}))
                result = self.run_norvane("--download-certs", "--token", self.sandbox.token,
                                          env=SWITCH_OFF_ATTEMPTS)
                self.assert_result(result, 1, err=(
                    f"GET {lookup}\nDownloading certificate-bundle.zip ...\n"
                    f'{TIME}ERROR: download certificate bundle: Get "{download}": {cause}\n'))
                self.assertEqual(["/certificate-bundle"], [r.path for r in self.sandbox.requests])
                self.assertEqual(["home"], sorted(p.name for p in self.workdir.iterdir()))


class CredentialTest(NorvaneTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.plain = PlainHttpServer()
        self.addCleanup(self.plain.stop)

    def test_the_token_never_travels_unencrypted(self):
        for host in ("localhost", "sub.localhost"):  # the first host itself, and a subdomain
            with self.subTest(host=host):
                self.sandbox.reset()
                self.plain.requests.clear()
                self.sandbox.on("/health", Reply.redirect(self.plain.url("/plain", host=host)))
                result = self.run_norvane("--health", "--token", self.sandbox.token)
                self.assert_result(result, 0, out=(
                    f"GET {self.api_url('/health')}\n" + '{\n  "status": "plain"\n}\n'))
                [first] = self.sandbox.requests
                self.assertEqual(f"Bearer {self.sandbox.token}", first.header("Authorization"))
                [plain] = self.plain.requests
                self.assertNotIn("authorization", plain)

    def test_the_download_gets_no_token_and_no_certificate_wherever_it_leads(self):
        client = self.pki.rsa_client
        modes = [("token", ["--token", self.sandbox.token], "api"),
                 ("certificate", ["--cert", str(client.cert), "--key", str(client.key)], "data")]
        for mode, credentials, listener in modes:
            # The download lies at the service's own host, at a subdomain, and behind a
            # redirect back to the service's host.
            locations = [self.sandbox.url("/files/a.zip", listener=listener),
                         self.sandbox.url("/files/a.zip", listener=listener, host="sub.localhost"),
                         self.sandbox.url("/files/moved", listener=listener)]
            for location in locations:
                with self.subTest(mode=mode, location=location):
                    self.sandbox.reset()
                    self.sandbox.on("/certificate-bundle", Reply.json({"download_url": location}))
                    self.sandbox.on("/files/moved", Reply.redirect("/files/a.zip"))
                    self.sandbox.on("/files/a.zip", Reply(body=b"zip"))
                    result = self.run_norvane("--download-certs", *credentials)
                    self.assertEqual(0, result.status, result.describe())
                    lookup, *downloads = self.sandbox.requests
                    self.assertTrue(lookup.header("Authorization") or lookup.client_subject)
                    self.assertTrue(downloads)
                    for download in downloads:
                        self.assertEqual((None, None), (download.header("Authorization"),
                                                        download.client_subject))

    def test_tls_session_secrets_are_never_logged(self):
        keylog = self.workdir / "tls-keys.log"
        client = self.pki.rsa_client
        self.sandbox.on("/certificate-bundle",
                        Reply.json({"download_url": self.api_url("/files/a.zip")}))
        self.sandbox.on("/files/a.zip", Reply(body=b"zip"))
        runs = [["--health", "--token", self.sandbox.token],
                ["--health", "--cert", str(client.cert), "--key", str(client.key)],
                ["--download-certs", "--token", self.sandbox.token]]
        for args in runs:
            with self.subTest(args=args[:2]):
                result = self.run_norvane(*args, env={"SSLKEYLOGFILE": str(keylog)})
                self.assertEqual(0, result.status, result.describe())
                self.assertEqual(b"", keylog.read_bytes() if keylog.exists() else b"")


PASSWORD = "hunter2pw"


class RedactionTest(NorvaneTestCase):
    """What the client prints never shows a URL's password, a cookie's value or the token,
    whatever the server sends back (the harness searches every run for all three)."""

    def with_password(self, path: str = "", host: str = "localhost") -> str:
        return self.api_url(path, host=host).replace("https://", f"https://bob:{PASSWORD}@")

    def shown(self, path: str = "") -> str:
        return self.api_url(path).replace("https://", "https://bob:***@")

    def test_url_passwords_show_as_stars_in_request_lines_errors_and_the_trace(self):
        self.sandbox.on("/applications", Reply.redirect(self.with_password("/listing")))
        self.sandbox.on("/listing", Reply.json({"applications": [], "customer_id": "c"}))
        self.sandbox.on("/loop", Reply.redirect(self.with_password("/loop")))
        base = {"NORVANE_API_BASE_URL": self.with_password()}
        token = ["--token", self.sandbox.token]
        cases = [  # name, arguments, environment, exit status, what standard error holds
            ("request line and traced Location", ["--list-applications", *token],
             {**base, "NORVANE_DEBUG": "1"}, 0,
             [f"GET {self.shown('/applications')}",
              f"* < location: {self.shown('/listing')}",
              f"* following the 302 redirect to {self.shown('/listing')}"]),
            ("too many redirects", ["--health", *token],
             {"NORVANE_API_BASE_URL": self.with_password("/loop#")}, 1,
             [f'ERROR: health check: Get "{self.shown("/loop")}": stopped after 10 redirects']),
            ("a URL that does not parse", ["--list-applications", *token],
             {"NORVANE_API_BASE_URL": f"https://bob:{PASSWORD}@local host"}, 1,
             ['ERROR: create request: parse "https://bob:***@local host/applications": ']),
            ("the health check's request line", ["--health", *token], base, 0, []),
        ]
        for name, args, env, status, shown in cases:
            with self.subTest(name):
                result = self.run_norvane(*args, env=env)
                self.assertEqual(status, result.status, result.describe())
                for text in shown:
                    self.assertIn(text, result.err_text)
        self.assertTrue(result.out.startswith(f"GET {self.shown('/health')}\n".encode()))

    def test_a_password_holding_any_character_stays_hidden(self):
        # The parser takes the first "/", "#" or "?" for the end of the host and port, "bob" and
        # "pa", and refuses the URL; ":", a quote and a blank parse and the request goes out.
        token = ["--token", self.sandbox.token]
        for character in ("/", "#", "?", "@", ":", '"', "'", " ", "\t"):
            base = self.api_url().replace("https://", f"https://bob:pa{character}ssSECRET1@")
            modules = ["--list-modules", "--application-id", "a", "--device-serial", "d"]
            for args in (["--health", *token], ["--list-applications", *token],
                         [*modules, *token]):
                with self.subTest(character=character, operation=args[0]):
                    result = self.run_norvane(*args, env={"NORVANE_API_BASE_URL": base,
                                                          "NORVANE_DEBUG": "1"})
                    both = result.out + result.err
                    self.assertNotIn(b"SECRET1", both, result.describe())
                    self.assertIn(f"{self.shown()}/".encode(), both, result.describe())

    def test_cookies_and_an_echoed_token_stay_hidden(self):
        token = self.sandbox.token
        self.more_secrets += [b"cookievalue123", b"othervalue456"]
        echo = [("Set-Cookie", "sid=cookievalue123; Path=/; HttpOnly"),
                ("Set-Cookie", "pref=othervalue456"), ("X-Echo", f"Bearer {token}")]
        self.sandbox.on("/health", Reply.json({"status": "ok"}, headers=echo))
        result = self.run_norvane("--health", "--token", token, env={"NORVANE_DEBUG": "1"})
        self.assertEqual(0, result.status, result.describe())
        for line in ("* < set-cookie: sid=***; Path=/; HttpOnly", "* < set-cookie: pref=***",
                     "* < x-echo: Bearer ***"):
            self.assertIn(line, result.err_text.splitlines())
        self.sandbox.on("/applications", Reply.text(f"unknown token {token}", 401))
        result = self.run_norvane("--list-applications", "--token", token)
        self.assert_result(result, 1, err=f"GET {self.api_url('/applications')}\n"
                                          "Error 401: unknown token ***\n")


class CleartextTest(NorvaneTestCase):
    """Nothing secret is asked for, or fetched, over plain HTTP: not the API with a base URL
    that is not https (a loopback test server aside), not the bundle, which holds a key."""

    def setUp(self) -> None:
        super().setUp()
        self.plain = PlainHttpServer()
        self.addCleanup(self.plain.stop)

    def test_a_plain_http_base_url_is_refused_unless_it_is_loopback(self):
        client = self.pki.rsa_client
        certificate = ["--cert", str(client.cert), "--key", str(client.key)]
        cases = [  # variable, arguments
            ("NORVANE_API_BASE_URL", ["--token", self.sandbox.token]),
            ("NORVANE_DATA_API_BASE_URL", certificate),
        ]
        for variable, credentials in cases:
            with self.subTest(variable):
                result = self.run_norvane("--list-applications", *credentials,
                                          env={variable: "http://user:pw@api.example.com:8080"})
                self.assert_result(result, 1, err=(
                    f'{TIME}ERROR: {variable}: "http://user:***@api.example.com:8080/" is not '
                    "https (plain http is allowed only to a loopback host)\n"))
        # A local server over plain HTTP stays reachable, for tests and development.
        result = self.run_norvane("--health", env={"NORVANE_API_BASE_URL": self.plain.url()})
        self.assert_result(result, 0, out=(
            f"GET {self.plain.url()}/health\n" + '{\n  "status": "plain"\n}\n'))

    def test_the_bundle_is_never_fetched_over_plain_http(self):
        refused = 'unencrypted "http" refused: https is required'
        plain = self.plain.url("/b.zip")
        cases = [  # download location, what the download hops to first
            (plain, None),
            (self.api_url("/files/moved"), Reply.redirect(plain)),
        ]
        for location, hop in cases:
            with self.subTest(location=location):
                self.sandbox.reset()
                self.sandbox.on("/certificate-bundle", Reply.json({"download_url": location}))
                if hop is not None:
                    self.sandbox.on("/files/moved", hop)
                for args, what in ((["--download-certs"], "certificate-bundle.zip"),
                                   (["--extract-certs"], "certificate bundle")):
                    result = self.run_norvane(*args, "--token", self.sandbox.token)
                    self.assert_result(result, 1, err=(
                        f"GET {self.api_url('/certificate-bundle')}\nDownloading {what} ...\n"
                        f'{TIME}ERROR: download certificate bundle: Get "{plain}": {refused}\n'))
                self.assertEqual([], self.plain.requests)
                self.assertEqual(["home"], sorted(p.name for p in self.workdir.iterdir()))


class KeyFileTest(NorvaneTestCase):
    def test_certificate_and_key_files_over_a_mebibyte_are_refused(self):
        client = self.pki.rsa_client
        large = self.workdir / "large.pem"
        large.write_bytes(client.cert.read_bytes().ljust(1024 * 1024 + 1, b"\n"))
        cases = [  # certificate, key, the file named
            ("/dev/zero", str(client.key), "/dev/zero"),
            (str(client.cert), "/dev/zero", "/dev/zero"),
            (str(large), str(client.key), str(large)),
        ]
        for cert, key, named in cases:
            with self.subTest(cert=cert, key=key):
                result = self.run_norvane("--list-applications", "--cert", cert, "--key", key)
                self.assert_result(result, 1, err=(
                    f"{TIME}ERROR: load cert/key pair: read {named}: larger than 1048576 "
                    "bytes\n"))
                self.assertLess(result.elapsed, 5)
        self.assertEqual([], self.sandbox.requests)
