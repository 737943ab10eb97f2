"""The device operations end to end: the log configuration push (by mask and by names), the
module listing and deployment creation; each request as the service received it and both
output streams."""

import json
import re

from .harness import TIME, NorvaneTestCase, Reply

TOKEN = "nvk_devices"
AUTH = ("--token", TOKEN)
PUSH = ("--send-log-config", "--application-id", "app-1", "--device-serial", "SN1", *AUTH)
QUEUED = Reply.json({"status": "queued", "request_id": "lc-1"})
QUEUED_OUT = '{\n  "request_id": "lc-1",\n  "status": "queued"\n}\n'
HINT = "\nUse --modules NAME1,NAME2 with --send-log-config to enable specific modules.\n"


class DeviceTestCase(NorvaneTestCase):
    def only_request(self, method, path):
        [request] = self.sandbox.requests
        self.assertEqual((method, path, "api", f"Bearer {TOKEN}"),
                         (request.method, request.path, request.listener,
                          request.header("Authorization")))
        if method == "POST":
            self.assertEqual("application/json", request.header("Content-Type"))
            self.assertEqual(str(len(request.body)), request.header("Content-Length"))
        return request


class LogConfigTest(DeviceTestCase):
    def test_mask_variant_sends_the_low_32_bits(self):
        cases = [  # extra arguments, module_flags sent
            ((), 4294967295),
            (("--module-flags", "4294967296"), 0),
            (("--module-flags=8589934591",), 4294967295),
            (("--module-flags", "0x14", "--modules="), 20),
        ]
        for extra, flags in cases:
            with self.subTest(extra=extra):
                self.sandbox.reset()
                self.sandbox.on("/log-config", QUEUED)
                result = self.run_norvane(*PUSH, *extra)
                self.assert_result(
                    result, 0, out=QUEUED_OUT,
                    err=f"POST {self.api_url('/log-config')}\n"
                        f"  application_id=app-1 device_serial=SN1 log_level=INFO "
                        f"module_flags={flags} timeout=300s\n")
                request = self.only_request("POST", "/log-config")
                self.assertEqual(
                    '{"application_id":"app-1","device_serial":"SN1","log_level":"INFO",'
                    f'"module_flags":{flags},"timeout_seconds":300}}'.encode(), request.body)

    def test_names_variant_sends_the_cleaned_names(self):
        cases = [  # --modules, log_modules sent, as the parameter line shows them
            (" sensor , ,System ", ["SENSOR", "SYSTEM"], "SENSOR,SYSTEM"),
            (",", [], ""),
            ("   ", [], ""),
            ("a,A,ota\u3000", ["A", "A", "OTA"], "A,A,OTA"),
        ]
        for modules, names, shown in cases:
            with self.subTest(modules=modules):
                self.sandbox.reset()
                self.sandbox.on("/log-config", QUEUED)
                result = self.run_norvane(*PUSH, "--modules", modules, "--module-flags", "7",
                                          "--log-level", "debug", "--config-timeout", "-5",
                                          "--pretty=false")
                self.assert_result(
                    result, 0, out='{"request_id":"lc-1","status":"queued"}\n',
                    err=f"POST {self.api_url('/log-config')}\n"
                        f"  application_id=app-1 device_serial=SN1 log_level=debug "
                        f"modules={shown} timeout=-5s\n")
                request = self.only_request("POST", "/log-config")
                self.assertEqual(
                    '{"application_id":"app-1","device_serial":"SN1","log_level":"debug",'
                    f'"log_modules":{json.dumps(names, separators=(",", ":"))},'
                    '"timeout_seconds":-5}', request.body.decode())

    def test_demo_service_takes_known_names_and_refuses_others(self):
        result = self.run_norvane(*PUSH, "--modules", "sensor,ota", "--pretty=false")
        self.assertEqual(0, result.status, result.describe())
        self.assertEqual({"status": "queued", "module_flags": 20},
                         {k: v for k, v in json.loads(result.out).items()
                          if k in ("status", "module_flags")})
        result = self.run_norvane(*PUSH, "--modules", "sensor,bogus")
        self.assert_result(result, 1,
                           err=f"POST {self.api_url('/log-config')}\n"
                               "  application_id=app-1 device_serial=SN1 log_level=INFO "
                               "modules=SENSOR,BOGUS timeout=300s\n"
                               'Error 400: {"error":"unknown log modules: BOGUS"}\n')

    def test_only_200_is_accepted(self):
        for status, body in ((201, '{"status":"created"}'), (204, "")):
            with self.subTest(status=status):
                self.sandbox.reset()
                self.sandbox.on("/log-config", Reply(status=status, body=body))
                result = self.run_norvane(*PUSH)
                self.assert_result(result, 1, err=re.compile(
                    re.escape(f"POST {self.api_url('/log-config')}\n") + r"  [^\n]+\n" +
                    re.escape(f"Error {status}: {body}\n")))


class ModuleListingTest(DeviceTestCase):
    def list_modules(self, *extra):
        return self.run_norvane("--list-modules", "--application-id", "app 1",
                                "--device-serial", "a&b", *extra, *AUTH)

    def url(self):
        return self.api_url("/device-modules") + "?application_id=app+1&device_serial=a%26b"

    def test_lists_the_demo_modules_with_their_bits(self):
        result = self.list_modules("--pretty=false")
        names = ["SYSTEM", "NETWORK", "SENSOR", "STORAGE", "OTA", "POWER", "MQTT", "SHELL"]
        modules = ",".join(f'{{"bit":{bit},"name":"{name}"}}' for bit, name in enumerate(names))
        self.assert_result(
            result, 0,
            out='{"application_id":"app 1","device_serial":"a\\u0026b",'
                f'"modules":[{modules}]}}\n',
            err=f"GET {self.url()}\n\n→ 8 module(s) available:\n" +
                "".join(f"  {name:<16} (bit {bit})\n" for bit, name in enumerate(names)) + HINT)
        request = self.only_request("GET", "/device-modules")
        self.assertEqual("application_id=app+1&device_serial=a%26b", request.query)

    def test_odd_module_entries(self):
        cases = [  # modules member (JSON text), block after the GET line
            ('[{"name":"ABCDEFGHIJKLMNOPQRST","bit":7.9},"x",{"bit":5},{"name":"N"},'
             '{"name":"T","bit":"3"},{"name":7,"bit":1}]',
             "\n→ 6 module(s) available:\n  ABCDEFGHIJKLMNOPQRST (bit 7)\n"
             "  %!s(<nil>) (bit 5)\n  N\n  T\n  %!s(float64=7               ) (bit 1)\n" + HINT),
            ('["x"]', "\n→ 1 module(s) available:\n" + HINT),
            ("[]", "\n→ No log modules found for this device.\n"),
            ("null", ""),
            ('{"name":"SYSTEM","bit":0}', ""),
        ]
        for modules, block in cases:
            with self.subTest(modules=modules):
                self.sandbox.reset()
                self.sandbox.on("/device-modules", Reply(body=f'{{"modules":{modules}}}'))
                result = self.list_modules("--pretty=false")
                self.assertEqual(0, result.status, result.describe())
                self.assertEqual(f"GET {self.url()}\n{block}", result.err_text)
                self.assertEqual(json.loads(f'{{"modules":{modules}}}'), json.loads(result.out))

    def test_answer_without_modules_writes_only_the_json(self):
        self.sandbox.on("/device-modules", Reply(body='{"b":1,"a":{"d":[],"c":{}}}'))
        result = self.list_modules()
        self.assert_result(result, 0,
                           out='{\n  "a": {\n    "c": {},\n    "d": []\n  },\n  "b": 1\n}\n',
                           err=f"GET {self.url()}\n")

    def test_refusal_and_missing_answer(self):
        self.sandbox.on("/device-modules", Reply.text("boom", status=500))
        self.assert_result(self.list_modules(), 1, err=f"GET {self.url()}\nError 500: boom\n")
        self.sandbox.reset()
        self.sandbox.on("/device-modules", Reply.json({}, delay=5))
        result = self.list_modules("--timeout", "1")
        self.assert_result(result, 1, err=re.compile(re.escape(
            f'GET {self.url()}\n{TIME}ERROR: list modules: Get "{self.url()}": ') + r"[^\n]+\n"))


class DeploymentTest(DeviceTestCase):
    REQUIRED = ("--create-deployment", "--application-id", "app-1", "--device-type", "type-a",
                "--version", "1.2.3", *AUTH)

    def post_line(self):
        return f"POST {self.api_url('/deployments/create')}\n"

    def test_defaults_against_the_demo_service(self):
        result = self.run_norvane(*self.REQUIRED, "--pretty=false")
        self.assertEqual(0, result.status, result.describe())
        answer = json.loads(result.out)
        self.assertEqual(
            self.post_line() +
            "  application_id=app-1 device_type=type-a version=1.2.3 phase=1 timeout=6h "
            "auto_advance=false\n"
            "\n✓ Deployment created successfully!\n"
            f"  deployment_id: {answer['deployment_id']}\n"
            "  device_type:   type-a\n  version:       1.2.3\n  phase:         1\n"
            f"  timeout_at:    {answer['timeout_at']}\n  auto_advance:  false\n",
            result.err_text)
        request = self.only_request("POST", "/deployments/create")
        self.assertEqual(b'{"application_id":"app-1","auto_advance":false,"device_type":"type-a",'
                         b'"phase":1,"timeout_hours":6,"version":"1.2.3"}', request.body)

    def test_options_reach_the_body_and_the_confirmation_echoes_them(self):
        self.sandbox.on("/deployments/create",
                        Reply.json({"deployment_id": 12345678, "phase": 99}, status=200))
        result = self.run_norvane(*self.REQUIRED, "--phase", "-3", "--timeout-hours", "0",
                                  "--auto-advance", "--notes", "  <night> & day")
        self.assert_result(
            result, 0, out='{\n  "deployment_id": 12345678,\n  "phase": 99\n}\n',
            err=self.post_line() +
                "  application_id=app-1 device_type=type-a version=1.2.3 phase=-3 timeout=0h "
                "auto_advance=true\n"
                "\n✓ Deployment created successfully!\n"
                "  deployment_id: 1.2345678e+07\n  device_type:   type-a\n"
                "  version:       1.2.3\n  phase:         -3\n  timeout_at:    <nil>\n"
                "  auto_advance:  true\n")
        request = self.only_request("POST", "/deployments/create")
        self.assertEqual(b'{"application_id":"app-1","auto_advance":true,"device_type":"type-a",'
                         b'"notes":"  \\u003cnight\\u003e \\u0026 day","phase":-3,'
                         b'"timeout_hours":0,"version":"1.2.3"}', request.body)

    def test_202_is_a_refusal(self):
        self.sandbox.on("/deployments/create", Reply.json({"queued": True}, status=202))
        result = self.run_norvane(*self.REQUIRED)
        self.assert_result(result, 1, err=re.compile(
            re.escape(self.post_line()) + r"  [^\n]+\n" +
            re.escape('Error 202: {"queued":true}\n')))
