"""The telemetry query and the application listing end to end: the request as the service
received it, the answer on standard output, the summary lines on standard error."""

import re

from .harness import TIME, NorvaneTestCase, Reply

TOKEN = "nvk_queries"
AUTH = ("--token", TOKEN)


class TelemetryQueryTest(NorvaneTestCase):
    def assert_one_get(self, path, query, listener="api", authorization=f"Bearer {TOKEN}"):
        [request] = self.sandbox.requests
        self.assertEqual(("GET", path, query, listener, authorization, b""),
                         (request.method, request.path, request.query, request.listener,
                          request.header("Authorization"), request.body))
        self.assertIsNone(request.header("Content-Type"))

    def test_logs_query_writes_answer_and_summary(self):
        self.sandbox.on("/logs", Reply.json(
            {"logs": [{"message": "<boot> & go", "_time": "t1"}], "customer_id": "c1",
             "count": 1000000}))
        result = self.run_norvane("--start", "1h", *AUTH)
        self.assert_result(
            result, 0,
            out='{\n  "count": 1000000,\n  "customer_id": "c1",\n  "logs": [\n    {\n'
                '      "_time": "t1",\n      "message": "\\u003cboot\\u003e \\u0026 go"\n'
                '    }\n  ]\n}\n',
            err=f"GET {self.api_url('/logs')}\n"
                "  params: limit=1000 start=1h end=now time_field=_time\n"
                "\n→ 1e+06 log entries returned for customer_id: c1\n")
        self.assert_one_get("/logs", "end=now&limit=1000&start=1h&time_field=_time")

    def test_filters_travel_form_escaped_and_show_as_typed(self):
        self.sandbox.on("/metrics", Reply.json({"count": 0, "customer_id": "c1"}))
        result = self.run_norvane(
            "--endpoint", "metrics", "--start", "2024-01-01T00:00:00+02:00", "--end=",
            "--application-id", "my app", "--device-serial", "café", "--device-type", "t/1",
            "--metric-name", "temp", "--time-field", "ignored", "--limit", "-5",
            "--pretty=false", *AUTH)
        self.assert_result(
            result, 0, out='{"count":0,"customer_id":"c1"}\n',
            err=f"GET {self.api_url('/metrics')}\n"
                "  params: limit=-5 start=2024-01-01T00:00:00+02:00 application_id=my app "
                "device_serial=café device_type=t/1 metric_name=temp\n"
                "\n→ 0 metrics returned for customer_id: c1\n")
        self.assert_one_get(
            "/metrics", "application_id=my+app&device_serial=caf%C3%A9&device_type=t%2F1"
                        "&limit=-5&metric_name=temp&start=2024-01-01T00%3A00%3A00%2B02%3A00")

    def test_device_types_has_no_time_field_and_no_summary(self):
        result = self.run_norvane("--endpoint", "device-types", "--application-id",
                                  "app-coldchain", "--pretty=false", *AUTH)
        self.assert_result(
            result, 0,
            out='{"application_id":"app-coldchain","count":1,"device_types":[{"description":'
                '"GNSS cold-chain tracker","device_count":2,"name":"tracker"}]}\n',
            err=f"GET {self.api_url('/device-types')}\n"
                "  params: limit=1000 end=now application_id=app-coldchain\n")
        self.assert_one_get("/device-types", "application_id=app-coldchain&end=now&limit=1000")

    def test_odd_answers_still_get_a_summary(self):
        cases = [  # answer body, stdout, summary values
            ("null", "null\n", "? events returned for customer_id: "),
            ('{"count":null}', '{"count":null}\n', "<nil> events returned for customer_id: "),
            ('{"customer_id":12345678,"count":"many"}',
             '{"count":"many","customer_id":12345678}\n',
             "many events returned for customer_id: 1.2345678e+07"),
        ]
        for body, out, summary in cases:
            with self.subTest(body=body):
                self.sandbox.reset()
                self.sandbox.on("/events", Reply(body=body))
                result = self.run_norvane("--endpoint", "events", "--pretty=false", *AUTH)
                self.assert_result(result, 0, out=out,
                                   err=f"GET {self.api_url('/events')}\n"
                                       f"  params: limit=1000 end=now\n\n→ {summary}\n")

    def test_certificate_mode_queries_the_data_api(self):
        client = self.pki.rsa_client
        result = self.run_norvane("--endpoint", "events", "--limit", "1", "--device-serial",
                                  "GW-0100", "--pretty=false", "--cert", str(client.cert),
                                  "--key", str(client.key))
        self.assertEqual(0, result.status, result.describe())
        self.assertEqual(f"GET {self.data_url('/events')}\n"
                         "  params: limit=1 end=now device_serial=GW-0100\n"
                         "\n→ 1 events returned for customer_id: cust-0042\n", result.err_text)
        self.assert_one_get("/events", "device_serial=GW-0100&end=now&limit=1", listener="data",
                            authorization=None)
        self.assertEqual(client.subject, self.sandbox.requests[0].client_subject)

    def test_refused_query_shows_status_and_raw_body_only(self):
        self.sandbox.on("/logs", Reply.text("no such collection <here>\n", status=404))
        result = self.run_norvane("--start", "1h", *AUTH)
        self.assert_result(result, 1,
                           err=f"GET {self.api_url('/logs')}\n"
                               "  params: limit=1000 start=1h end=now time_field=_time\n"
                               "Error 404: no such collection <here>\n\n")

    def test_no_answer_names_the_endpoint(self):
        self.sandbox.on("/artifact-versions", Reply.json({}, delay=5))
        result = self.run_norvane("--endpoint", "artifact-versions", "--application-id", "a",
                                  "--timeout", "1", *AUTH)
        url = self.api_url("/artifact-versions") + "?application_id=a&end=now&limit=1000"
        self.assert_result(result, 1, err=re.compile(re.escape(
            f"GET {self.api_url('/artifact-versions')}\n"
            "  params: limit=1000 end=now application_id=a\n"
            f'{TIME}ERROR: query artifact-versions: Get "{url}": ') + r"[^\n]+\n"))


class ApplicationListingTest(NorvaneTestCase):
    def test_lists_the_demo_applications(self):
        result = self.run_norvane("--list-applications", *AUTH)
        self.assert_result(
            result, 0,
            out='{\n  "applications": [\n'
                '    {\n      "id": "app-greenhouse",\n      "name": "Greenhouse sensors"\n    },\n'
                '    {\n      "id": "app-coldchain",\n      "name": "Cold-chain trackers"\n    },\n'
                '    {\n      "id": "app-meters",\n      "name": "Water meters"\n    }\n'
                '  ],\n  "customer_id": "cust-0042"\n}\n',
            err=f"GET {self.api_url('/applications')}\n"
                "\n→ 3 application(s) found:\n"
                "  [app-greenhouse] Greenhouse sensors\n"
                "  [app-coldchain] Cold-chain trackers\n"
                "  [app-meters] Water meters\n")
        [request] = self.sandbox.requests
        self.assertEqual(("GET", "/applications", "", f"Bearer {TOKEN}"),
                         (request.method, request.path, request.query,
                          request.header("Authorization")))

    def test_odd_shapes_of_applications(self):
        get = f"GET {self.api_url('/applications')}\n"
        cases = [  # answer body, stdout, stderr after the GET line
            ('{"applications":[{"id":1000000},"foo",{"name":"B"},null]}',
             '{"applications":[{"id":1000000},"foo",{"name":"B"},null]}\n',
             "\n→ 4 application(s) found:\n  [1e+06] <nil>\n  [<nil>] B\n"),
            ('{"applications":[]}', '{"applications":[]}\n', "\n→ 0 application(s) found:\n"),
            ('{"applications":{"id":1}}', '{"applications":{"id":1}}\n', ""),
            ("null", "null\n", ""),
        ]
        for body, out, lines in cases:
            with self.subTest(body=body):
                self.sandbox.reset()
                self.sandbox.on("/applications", Reply(body=body))
                result = self.run_norvane("--list-applications", "--pretty=false", *AUTH)
                self.assert_result(result, 0, out=out, err=get + lines)

    def test_rejected_token_is_a_refusal(self):
        result = self.run_norvane("--list-applications", "--token", "not-a-norvane-token")
        self.assert_result(result, 1, err=f"GET {self.api_url('/applications')}\n"
                                          'Error 401: {"error":"invalid API token"}\n')
