"""The exchange every operation shares, seen through the health check: proxies, redirects,
gzip, time limits and connections that break."""

import re

from .harness import PROXY_ONLY_HOST, TIME, NorvaneTestCase, Reply, endless_redirects

TOKEN = "nvk_exchange"
HEALTHY = Reply.json({"status": "ok"})
HEALTHY_OUT = '{\n  "status": "ok"\n}\n'


def label_line(url: str) -> re.Pattern:
    """The fatal line of a health check that got no answer, with any cause text."""
    return re.compile(re.escape(f'{TIME}ERROR: health check: Get "{url}": ') + r"[^\n]+\n")


READ_FAILURE = re.compile(re.escape(f"{TIME}ERROR: read response: ") + r"[^\n]+\n")


class ProxyTest(NorvaneTestCase):
    def test_token_mode_goes_through_the_proxy_unless_the_host_is_exempt(self):
        port = self.sandbox.port("api")
        proxy_only = f"{PROXY_ONLY_HOST}:{port}"
        cases = [  # base host, proxy variables, CONNECT targets expected
            (PROXY_ONLY_HOST, {"HTTPS_PROXY": self.proxy.url}, [proxy_only]),
            (PROXY_ONLY_HOST, {"https_proxy": self.proxy.url}, [proxy_only]),
            (PROXY_ONLY_HOST, {"HTTPS_PROXY": self.proxy.url,
                               "https_proxy": "http://127.0.0.1:9"}, [proxy_only]),
            ("localhost", {"HTTPS_PROXY": self.proxy.url}, []),
            ("127.0.0.1", {"HTTPS_PROXY": self.proxy.url}, []),
            ("sub.localhost", {"HTTPS_PROXY": self.proxy.url, "NO_PROXY": "sub.localhost"},
             []),
        ]
        for host, proxy_env, targets in cases:
            with self.subTest(host=host, env=proxy_env):
                self.sandbox.reset()
                self.proxy.reset()
                base = self.api_url(host=host)
                result = self.run_norvane("--health", "--token", TOKEN,
                                          env={"NORVANE_API_BASE_URL": base, **proxy_env})
                self.assert_result(result, 0, out=f"GET {base}/health\n" +
                                   '{\n  "service": "norvane-sandbox",\n  "status": "ok",\n'
                                   '  "version": "1.4.2"\n}\n')
                self.assertEqual(targets, self.proxy.targets)
                self.assertEqual([f"{host}:{port}"], [r.host for r in self.sandbox.requests])

    def test_no_proxy_names_a_host_to_reach_directly(self):
        base = self.api_url(host=PROXY_ONLY_HOST)
        for no_proxy in (PROXY_ONLY_HOST, "norvane.test", "example.org, .norvane.test"):
            with self.subTest(no_proxy=no_proxy):
                result = self.run_norvane("--health", env={
                    "NORVANE_API_BASE_URL": base, "HTTPS_PROXY": self.proxy.url,
                    "NO_PROXY": no_proxy})
                # Only the proxy can resolve the name, so a direct connection must fail.
                self.assert_result(result, 1, out=f"GET {base}/health\n",
                                   err=label_line(f"{base}/health"))
                self.assertEqual([], self.proxy.targets)

    def test_certificate_mode_never_uses_the_proxy(self):
        identity = self.pki.ec_client
        for host, status in (("sub.localhost", 0), (PROXY_ONLY_HOST, 1)):
            with self.subTest(host=host):
                self.sandbox.reset()
                base = self.data_url(host=host)
                result = self.run_norvane(
                    "--health", "--cert", str(identity.cert), "--key", str(identity.key),
                    env={"NORVANE_DATA_API_BASE_URL": base, "HTTPS_PROXY": self.proxy.url,
                         "https_proxy": self.proxy.url})
                self.assertEqual(status, result.status, result.describe())
                self.assertEqual([], self.proxy.targets)
                expected = [identity.subject] if status == 0 else []
                self.assertEqual(expected, [r.client_subject for r in self.sandbox.requests])


    def test_a_proxy_without_port_is_reached_on_its_schemes_port(self):
        # Nothing listens on 127.0.0.2, so the failure names the port that was tried.
        base = self.api_url(host=PROXY_ONLY_HOST)
        for proxy, port in (("127.0.0.2", 80), ("http://127.0.0.2", 80),
                            ("https://127.0.0.2", 443)):
            with self.subTest(proxy=proxy):
                result = self.run_norvane("--health", env={"NORVANE_API_BASE_URL": base,
                                                           "HTTPS_PROXY": proxy})
                self.assert_result(result, 1, out=f"GET {base}/health\n", err=re.compile(
                    re.escape(f'{TIME}ERROR: health check: Get "{base}/health": ')
                    + rf"[^\n]*\bport {port}\b[^\n]*\n"))
        self.assertEqual([], self.sandbox.requests)


class RedirectTest(NorvaneTestCase):
    def run_health(self):
        return self.run_norvane("--health", "--token", TOKEN)

    def hops(self):
        return [(r.method, r.path, r.host.rpartition(":")[0], r.header("Authorization"))
                for r in self.sandbox.requests]

    def test_authorization_is_dropped_for_other_hosts_and_never_restored(self):
        bearer = f"Bearer {TOKEN}"
        api = self.api_url
        cases = [  # name, rules, hops expected
            ("relative location", {"/health": Reply.redirect("moved"),
                                   "/moved": HEALTHY},
             [("localhost", bearer, "/health"), ("localhost", bearer, "/moved")]),
            ("subdomain keeps it", {"/health": Reply.redirect(api("/moved", "sub.localhost"),
                                                              301),
                                    "/moved": HEALTHY},
             [("localhost", bearer, "/health"), ("sub.localhost", bearer, "/moved")]),
            ("other host drops it", {"/health": Reply.redirect(api("/moved", "127.0.0.1"),
                                                               307),
                                     "/moved": HEALTHY},
             [("localhost", bearer, "/health"), ("127.0.0.1", None, "/moved")]),
            ("coming back does not restore it",
             {"/health": Reply.redirect(api("/away", "127.0.0.1"), 308),
              "/away": Reply.redirect(api("/back"), 303),
              "/back": HEALTHY},
             [("localhost", bearer, "/health"), ("127.0.0.1", None, "/away"),
              ("localhost", None, "/back")]),
        ]
        for name, rules, hops in cases:
            with self.subTest(name):
                self.sandbox.reset()
                for path, reply in rules.items():
                    self.sandbox.on(path, reply)
                self.assert_result(self.run_health(), 0,
                                   out=f"GET {api('/health')}\n{HEALTHY_OUT}")
                self.assertEqual([("GET", path, host, auth) for host, auth, path in hops],
                                 self.hops())

    def test_redirect_names_the_previous_url_as_referer(self):
        self.sandbox.on("/health", Reply.redirect(self.api_url("/moved", "sub.localhost")))
        self.sandbox.on("/moved", HEALTHY)
        self.assert_result(self.run_health(), 0,
                           out=f"GET {self.api_url('/health')}\n{HEALTHY_OUT}")
        self.assertEqual([None, self.api_url("/health")],
                         [r.header("Referer") for r in self.sandbox.requests])

    def test_location_resolves_against_the_url_that_received_it(self):
        moved = self.api_url("/p?x=1")
        cases = [  # name, rules, (target, Referer) of each request expected
            ("fragment only asks again", {"/health": Reply.redirect("/p?x=1"),
                                          "/p": [Reply.redirect("#f"), HEALTHY]},
             [("/health", None), ("/p?x=1", self.api_url("/health")), ("/p?x=1", moved)]),
            ("empty fragment asks again", {"/health": Reply.redirect("/p?x=1"),
                                           "/p": [Reply.redirect("#"), HEALTHY]},
             [("/health", None), ("/p?x=1", self.api_url("/health")), ("/p?x=1", moved)]),
            ("query after a fragment", {"/health": Reply.redirect("/p?x=1#s"),
                                        "/p": [Reply.redirect("?y"), HEALTHY]},
             [("/health", None), ("/p?x=1", self.api_url("/health")), ("/p?y", moved)]),
            ("dot segments", {"/health": Reply.redirect("/a/b/../../p/./q?z#s"),
                              "/p/q": HEALTHY},
             [("/health", None), ("/p/q?z", self.api_url("/health"))]),
        ]
        for name, rules, hops in cases:
            with self.subTest(name):
                self.sandbox.reset()
                for path, reply in rules.items():
                    self.sandbox.on(path, reply)
                self.assert_result(self.run_health(), 0,
                                   out=f"GET {self.api_url('/health')}\n{HEALTHY_OUT}")
                self.assertEqual(hops, [(r.target, r.header("Referer"))
                                        for r in self.sandbox.requests])

    def test_location_that_names_no_server_is_a_failure(self):
        health = self.api_url("/health")
        for location in (f"https:///localhost:{self.sandbox.port()}/z", "https:///z",
                         f"https:/localhost:{self.sandbox.port()}/z"):
            with self.subTest(location=location):
                self.sandbox.reset()
                self.sandbox.on("/health", Reply.redirect(location))
                self.assert_result(self.run_health(), 1, out=f"GET {health}\n", err=(
                    f'{TIME}ERROR: health check: Get "{health}": failed to parse Location '
                    f'header "{location}": parse "{location}": No host part in the URL\n'))
                self.assertEqual(["/health"], [r.target for r in self.sandbox.requests])

    def test_endless_redirects_stop_after_ten_requests(self):
        self.sandbox.on("/health", Reply.redirect("/loop/1"))
        self.sandbox.on("/loop/*", endless_redirects("/loop/"))
        result = self.run_health()
        self.assert_result(result, 1, out=f"GET {self.api_url('/health')}\n", err=(
            f'{TIME}ERROR: health check: Get "/loop/10": '
            "stopped after 10 redirects\n"))
        self.assertEqual(["/health"] + [f"/loop/{n}" for n in range(1, 10)],
                         [r.path for r in self.sandbox.requests])

    def test_redirect_without_location_is_a_refused_answer(self):
        self.sandbox.on("/health", Reply.redirect(None, 302, body="no forwarding address"))
        self.assert_result(self.run_health(), 1, out=f"GET {self.api_url('/health')}\n",
                           err="Error 302: no forwarding address\n")
        self.assertEqual(1, len(self.sandbox.requests))


class TransferTest(NorvaneTestCase):
    """Answers that arrive compressed, late, half way, or not at all, in both modes."""

    def modes(self):
        identity = self.pki.rsa_client
        return [("token", ["--token", TOKEN], self.api_url("/health")),
                ("certificate", ["--cert", str(identity.cert), "--key", str(identity.key)],
                 self.data_url("/health"))]

    def test_gzip_answers_are_decompressed_also_in_the_error_line(self):
        for mode, credentials, url in self.modes():
            with self.subTest(mode=mode):
                self.sandbox.reset()
                self.sandbox.on("/health", Reply.json({"zipped": True}, gzip=True))
                self.assert_result(self.run_norvane("--health", *credentials), 0,
                                   out=f"GET {url}\n" + '{\n  "zipped": true\n}\n')
                self.sandbox.on("/health", Reply.text("down for maintenance", status=503,
                                                      gzip=True))
                self.assert_result(self.run_norvane("--health", *credentials), 1,
                                   out=f"GET {url}\n", err="Error 503: down for maintenance\n")
                self.assertEqual(["gzip", "gzip"], [r.header("Accept-Encoding")
                                                    for r in self.sandbox.requests])

    def test_time_limit_covers_the_wait_for_headers_and_the_body(self):
        body = '{"status":"ok","padding":"' + "p" * 200 + '"}'
        cases = [  # name, reply, stderr expected
            ("stall before the headers", Reply.json({"status": "ok"}, delay=10), None),
            ("stall during the body", Reply.text(body, stall_after=20), READ_FAILURE),
        ]
        for mode, credentials, url in self.modes():
            for name, reply, err in cases:
                with self.subTest(mode=mode, case=name):
                    self.sandbox.reset()
                    self.sandbox.on("/health", reply)
                    result = self.run_norvane("--health", "--timeout", "1", *credentials)
                    self.assert_result(result, 1, out=f"GET {url}\n",
                                       err=err or label_line(url))
                    self.assertLess(result.elapsed, 5, "the time limit was not kept")
                    self.assertGreater(result.elapsed, 0.9, "gave up before the time limit")

    def test_broken_connections_end_the_run(self):
        body = '{"status":"ok","padding":"' + "p" * 200 + '"}'
        cases = [
            ("closed in the headers", Reply.text(body, close_in_headers=True), None),
            ("closed in the body", Reply.text(body, close_after=20), READ_FAILURE),
        ]
        for mode, credentials, url in self.modes():
            for name, reply, err in cases:
                with self.subTest(mode=mode, case=name):
                    self.sandbox.reset()
                    self.sandbox.on("/health", reply)
                    result = self.run_norvane("--health", *credentials)
                    self.assert_result(result, 1, out=f"GET {url}\n",
                                       err=err or label_line(url))

    def test_zero_timeout_sets_no_limit(self):
        self.sandbox.on("/health", Reply.json({"status": "ok"}, delay=2))
        result = self.run_norvane("--health", "--token", TOKEN, "--timeout", "0")
        self.assert_result(result, 0, out=f"GET {self.api_url('/health')}\n{HEALTHY_OUT}")
