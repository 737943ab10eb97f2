"""The command line as users meet it: help, malformed options and the checks made before any
request. None of these runs may reach the service."""

from .harness import NorvaneTestCase

CREDENTIALS_REQUIRED = ("ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are "
                        "required for authenticated requests\n")
MUTUALLY_EXCLUSIVE = "ERROR: --token and --cert/--key are mutually exclusive\n"
START_REQUIRED = "ERROR: --start is required for --endpoint logs (e.g. --start 1h)\n"


class CommandLineTest(NorvaneTestCase):
    def tearDown(self):
        self.assertEqual([], self.sandbox.requests, "the service was called")
        super().tearDown()

    def test_help_request_writes_the_usage_listing_and_succeeds(self):
        for args in (["-h"], ["--help"], ["-help=false"], ["--start", "1h", "-h", "--foo"]):
            with self.subTest(args=args):
                self.assert_result(self.run_norvane(*args), 0, err=self.usage())

    def test_malformed_command_line_exits_2_with_message_and_usage(self):
        cases = [
            (["--foo=1"], "flag provided but not defined: -foo"),
            (["---x"], "bad flag syntax: ---x"),
            (["--=x"], "bad flag syntax: --=x"),
            (["--limit=08"], 'invalid value "08" for flag -limit: parse error'),
            (["--limit=1__0"], 'invalid value "1__0" for flag -limit: parse error'),
            (["--limit=9223372036854775808"],
             'invalid value "9223372036854775808" for flag -limit: value out of range'),
            (["--limit=99999999999999999999x"],
             'invalid value "99999999999999999999x" for flag -limit: parse error'),
            (["--limit=0x1FFFFFFFFFFFFFFFFg"],
             'invalid value "0x1FFFFFFFFFFFFFFFFg" for flag -limit: parse error'),
            (["--module-flags=-1"], 'invalid value "-1" for flag -module-flags: parse error'),
            (["--module-flags=100000000000000000000_"],
             'invalid value "100000000000000000000_" for flag -module-flags: parse error'),
            (["--module-flags=18446744073709551616"],
             'invalid value "18446744073709551616" for flag -module-flags: value out of range'),
            (["--pretty=maybe"], 'invalid boolean value "maybe" for -pretty: parse error'),
            (["--health", "--timeout"], "flag needs an argument: -timeout"),
            (["--foo", "-h"], "flag provided but not defined: -foo"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_result(self.run_norvane(*args), 2,
                                   err=message + "\n" + self.usage())

    def test_token_together_with_a_certificate_or_key_is_refused(self):
        cases = [
            (["--token", "nvk_cli", "--cert", "c.pem"], {}),
            (["--token", "nvk_cli", "--key", "k.pem", "--list-applications"], {}),
            (["--cert", "c.pem", "--key", "k.pem", "--health"], {"NORVANE_API_TOKEN": "nvk_env"}),
        ]
        for args, env in cases:
            with self.subTest(args=args, env=env):
                self.assert_result(self.run_norvane(*args, env=env), 1, err=MUTUALLY_EXCLUSIVE)

    def test_operations_other_than_the_health_check_need_credentials(self):
        cases = [
            ["--start", "1h"],
            ["--cert", "c.pem", "--start", "1h"],
            ["--key", "k.pem", "--list-applications"],
            ["--token=", "--send-log-config", "--application-id", "a", "--device-serial", "s"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assert_result(self.run_norvane(*args), 1,
                                   err=CREDENTIALS_REQUIRED + self.usage())

    def test_logs_without_start_is_refused_with_usage_before_the_time_field(self):
        for extra in ([], ["--time-field", "bogus"]):
            with self.subTest(extra=extra):
                result = self.run_norvane("--token", "nvk_cli", *extra)
                self.assert_result(result, 1, err=START_REQUIRED + self.usage())

    def test_endpoint_must_match_exactly(self):
        for endpoint, shown in (("Logs", '"Logs"'), ("logs ", '"logs "'),
                                ("", '""'), ("lo\tgs", '"lo\\tgs"')):
            with self.subTest(endpoint=endpoint):
                result = self.run_norvane("--token", "nvk_cli", "--start", "1h",
                                          "--endpoint", endpoint)
                self.assert_result(result, 1, err=(
                    "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
                    f"artifact-versions; got {shown}\n"))
