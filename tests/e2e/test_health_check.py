"""The health check end to end: both ways of signing in, the client certificate forms, and
how each kind of answer is written."""

import re

from .harness import TIME, NorvaneTestCase, Reply

JSON_TYPE = [("Content-Type", "application/json")]
HEALTH_JSON = ('{\n  "service": "norvane-sandbox",\n  "status": "ok",\n'
               '  "version": "1.4.2"\n}\n')


class HealthCheckAuthTest(NorvaneTestCase):
    def assert_one_request(self, listener, authorization, client_subject=None):
        [request] = self.sandbox.requests
        self.assertEqual(("GET", "/health", "", listener, authorization, client_subject),
                         (request.method, request.path, request.query, request.listener,
                          request.header("Authorization"), request.client_subject))
        self.assertEqual("gzip", request.header("Accept-Encoding"))
        return request

    def test_token_mode_sends_the_bearer_token_over_http2(self):
        cases = [  # arguments, environment, Authorization expected
            (["--token", "nvk_from_option"], {}, "Bearer nvk_from_option"),
            ([], {"NORVANE_API_TOKEN": "nvk_from_env"}, "Bearer nvk_from_env"),
            (["--token="], {"NORVANE_API_TOKEN": "nvk_from_env"}, "Bearer nvk_from_env"),
            ([], {}, None),
            (["--cert", "only-a-cert.pem"], {}, None),
            (["--key", "only-a-key.pem"], {}, None),
        ]
        for args, env, authorization in cases:
            with self.subTest(args=args, env=env):
                self.sandbox.reset()
                result = self.run_norvane("--health", *args, env=env)
                self.assert_result(result, 0, out=f"GET {self.api_url('/health')}\n" +
                                   HEALTH_JSON)
                request = self.assert_one_request("api", authorization)
                self.assertEqual(("h2", "HTTP/2"), (request.alpn, request.protocol))

    def test_certificate_mode_presents_the_certificate_over_http1(self):
        pki = self.pki
        cases = [
            ("RSA leaf, PKCS #1 key", pki.rsa_client, pki.rsa_client.keys["pkcs1"]),
            ("RSA leaf, PKCS #8 key", pki.rsa_client, pki.rsa_client.keys["pkcs8"]),
            ("EC leaf, SEC 1 key", pki.ec_client, pki.ec_client.keys["sec1"]),
            ("EC leaf, PKCS #8 key", pki.ec_client, pki.ec_client.keys["pkcs8"]),
            ("Ed25519 leaf", pki.ed25519_client, pki.ed25519_client.key),
            ("leaf then intermediate", pki.intermediate_chain, pki.intermediate_chain.key),
        ]
        for name, identity, key in cases:
            with self.subTest(name):
                self.sandbox.reset()
                result = self.run_norvane("--health", "--cert", str(identity.cert),
                                          "--key", str(key))
                self.assert_result(result, 0, out=f"GET {self.data_url('/health')}\n" +
                                   HEALTH_JSON)
                request = self.assert_one_request("data", None, identity.subject)
                self.assertIn(request.alpn, (None, "http/1.1"))
                self.assertEqual("HTTP/1.1", request.protocol)

    def test_unusable_key_pair_ends_the_run_before_any_output(self):
        pki = self.pki
        missing = str(self.workdir / "missing.pem")
        cases = [
            ("key file missing", pki.rsa_client.cert, missing),
            ("certificate file missing", missing, pki.rsa_client.key),
            ("key of another certificate", pki.rsa_client.cert, pki.stray_rsa_key),
            ("EC key for an RSA leaf", pki.rsa_client.cert, pki.ec_client.key),
            ("files swapped", pki.rsa_client.key, pki.rsa_client.cert),
            ("key file holds a certificate", pki.ec_client.cert, pki.ec_client.cert),
        ]
        for name, cert, key in cases:
            with self.subTest(name):
                result = self.run_norvane("--health", "--cert", str(cert), "--key", str(key))
                self.assert_result(result, 1, err=re.compile(
                    re.escape(TIME + "ERROR: load cert/key pair: ") + r"[^\n]+\n"))
        self.assertEqual([], self.sandbox.requests)
        self.assertEqual([], self.sandbox.tls_failures, "a connection was attempted")

    def test_leaf_of_an_intermediate_without_the_chain_is_refused_by_the_service(self):
        leaf = self.pki.intermediate_leaf
        result = self.run_norvane("--health", "--cert", str(leaf.cert), "--key", str(leaf.key))
        url = self.data_url("/health")
        self.assert_result(result, 1, out=f"GET {url}\n", err=re.compile(
            re.escape(f'{TIME}ERROR: health check: Get "{url}": ') + r"[^\n]+\n"))
        self.assertEqual([], self.sandbox.requests)

    def test_refused_token_shows_the_status_and_raw_body(self):
        result = self.run_norvane("--health", "--token", "not-a-token")
        self.assert_result(result, 1, out=f"GET {self.api_url('/health')}\n",
                           err='Error 401: {"error":"invalid API token"}\n')


class HealthCheckAnswerTest(NorvaneTestCase):
    def check(self, reply, out, *args):
        self.sandbox.reset()
        self.sandbox.on("/health", reply)
        result = self.run_norvane("--health", "--token", "nvk_answers", *args)
        self.assert_result(result, 0, out=f"GET {self.api_url('/health')}\n" + out)

    def test_json_answers_are_indented_whatever_the_pretty_flag(self):
        nested = ('{\n  "a": {\n    "c": {},\n    "d": []\n  },\n  "b": 1\n}\n')
        cases = [
            ('{"b":1,"a":{"d":[],"c":{}}}', nested),
            ('  [1, "x", null, true]\n', '[\n  1,\n  "x",\n  null,\n  true\n]\n'),
            ('"up"', '"up"\n'),
            ("null", "null\n"),
            ("1E2", "100\n"),
            ('{"html":"<b>&</b>","dup":1,"dup":2}',
             '{\n  "dup": 2,\n  "html": "\\u003cb\\u003e\\u0026\\u003c/b\\u003e"\n}\n'),
        ]
        for body, out in cases:
            for pretty in ([], ["--pretty=false"]):
                with self.subTest(body=body, pretty=pretty):
                    self.check(Reply(headers=JSON_TYPE, body=body), out, *pretty)

    def test_answers_that_are_not_json_are_written_raw(self):
        cases = [
            ("OK", "OK\n"),
            ("", "\n"),
            ('{"unterminated": ', '{"unterminated": \n'),
            ("[1] trailing", "[1] trailing\n"),
        ]
        for body, out in cases:
            with self.subTest(body=body):
                self.check(Reply.text(body), out)

    def test_large_answer_arrives_whole_through_http2_flow_control(self):
        body = "x" * 3_000_000
        self.check(Reply.text(body), body + "\n")
        self.assertEqual("HTTP/2", self.sandbox.requests[0].protocol)

    def test_statuses_other_than_200_show_the_raw_body(self):
        cases = [
            (500, b"internal failure: database unreachable"),
            (404, b"<html><body>Not Found</body></html>\n"),
            (503, b""),
            (201, b'{"created":true}'),
            (204, b""),
            (500, b"bytes \xff\xfe kept as they are"),
        ]
        for status, body in cases:
            with self.subTest(status=status, body=body):
                self.sandbox.reset()
                self.sandbox.on("/health", Reply(status=status, body=body))
                result = self.run_norvane("--health")
                self.assert_result(result, 1, out=f"GET {self.api_url('/health')}\n",
                                   err=b"Error %d: %s\n" % (status, body))
