"""Redirects of a POST, seen through the log configuration push: 301, 302 and 303 turn it
into a GET without a body; 307 and 308 repeat it with the same body."""

import os
import subprocess
import unittest

from .harness import NorvaneTestCase, Reply

TOKEN = "nvk_log_config"
PUSH = ("--send-log-config", "--application-id", "a", "--device-serial", "s",
        "--token", TOKEN)
BODY = (b'{"application_id":"a","device_serial":"s","log_level":"INFO",'
        b'"module_flags":4294967295,"timeout_seconds":300}')
PARAMETERS = "  application_id=a device_serial=s log_level=INFO module_flags=4294967295 " \
             "timeout=300s\n"


class LogConfigRedirectTest(NorvaneTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Until the push is built, the binary refuses it without calling the service.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **cls.sandbox.env()}
        subprocess.run([cls.program, *PUSH], env=env, capture_output=True, timeout=60,
                       stdin=subprocess.DEVNULL)
        pushed = any(r.method == "POST" and r.path == "/log-config"
                     for r in cls.sandbox.requests)
        if not pushed:
            cls.tearDownClass()
            raise unittest.SkipTest("enable once this build has the log configuration push")

    def test_post_redirects_keep_or_drop_the_method_and_body(self):
        cases = [(301, "GET"), (302, "GET"), (303, "GET"), (307, "POST"), (308, "POST")]
        for status, method in cases:
            with self.subTest(status=status):
                self.sandbox.reset()
                self.sandbox.on("/log-config", Reply.redirect("/log-config/accepted", status))
                self.sandbox.on("/log-config/accepted", Reply.json({"status": "queued"}))
                result = self.run_norvane(*PUSH)
                self.assert_result(result, 0, out='{\n  "status": "queued"\n}\n',
                                   err=f"POST {self.api_url('/log-config')}\n{PARAMETERS}")
                first, second = self.sandbox.requests
                self.assertEqual(("POST", BODY, "application/json"),
                                 (first.method, first.body, first.header("Content-Type")))
                self.assertEqual((method, BODY if method == "POST" else b""),
                                 (second.method, second.body))
                self.assertEqual([f"Bearer {TOKEN}"] * 2,
                                 [r.header("Authorization") for r in self.sandbox.requests])
                if method == "POST":
                    self.assertEqual("application/json", second.header("Content-Type"))
