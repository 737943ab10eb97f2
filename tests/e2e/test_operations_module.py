"""The program in parts: the executable holds the front end and maps none of the network
libraries; the operations load from their module only once a run gets that far, and ICU, libzip
and ISA-L from their companion modules only when a run calls them."""

import re
import shutil
import subprocess
from pathlib import Path

from .harness import TIME, NorvaneTestCase, Reply
from .usage import usage

from sandbox.bundle import make_zip  # noqa: E402  (importable once the harness set the path)

MODULE = "norvane-operations.so"
# Each module and the libraries that it alone of the program's files needs.
MODULE_LIBRARIES = {
    MODULE: ("libcurl", "libssl", "libcrypto"),
    "norvane-unicode.so": ("libicuuc",),
    "norvane-archive.so": ("libzip", "libisal"),
}
DEFERRED_LIBRARIES = ("libicu", "libzip", "libisal")


def needed_libraries(path: Path) -> list[str]:
    dynamic = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True,
                             check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)


class ExecutableLinksNoNetworkLibraryTest(NorvaneTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("readelf") is None:
            self.skipTest("readelf is missing")

    def test_each_library_is_needed_by_its_module_alone(self):
        every = tuple(name for names in MODULE_LIBRARIES.values() for name in names)
        executable = needed_libraries(Path(self.program))
        self.assertTrue(executable)
        self.assertEqual([], [name for name in executable if name.startswith(every)], executable)
        for module, own in MODULE_LIBRARIES.items():
            with self.subTest(module=module):
                needed = needed_libraries(Path(self.program).parent / module)
                for library in own:
                    self.assertTrue(any(name.startswith(library) for name in needed),
                                    f"{library} not in {needed}")
                others = tuple(name for name in every if name not in own)
                self.assertEqual([], [name for name in needed if name.startswith(others)],
                                 needed)

    def test_no_file_of_ours_defines_a_function_of_those_libraries(self):
        """The program reaches ICU, libzip and ISA-L only through their companions' tables:
        neither it nor a module defines a symbol that one of the libraries defines."""
        ours = [Path(self.program), *(Path(self.program).parent / module
                                      for module in MODULE_LIBRARIES)]
        theirs = set()
        for library in deferred_library_paths(Path(self.program).parent):
            theirs |= defined_symbols(library, dynamic=True)
        self.assertTrue({"zip_open_from_source", "isal_inflate"} <= theirs)
        for binary in ours:
            with self.subTest(binary=binary.name):
                defined = defined_symbols(binary, dynamic=False)
                self.assertTrue(defined, binary)
                self.assertEqual(set(), defined & theirs)

    def test_the_module_exports_its_entry_alone(self):
        symbols = subprocess.run(["nm", "-D", "--defined-only", str(Path(self.program).parent /
                                                                         MODULE)],
                                 capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(["norvane_operations_entry"], symbols[2::3], symbols)


def defined_symbols(path: Path, dynamic: bool) -> set[str]:
    """The names of the symbols that `path` defines: in its dynamic table, or in its whole
    symbol table."""
    listing = subprocess.run(["nm", "--defined-only", *(["-D"] if dynamic else []), str(path)],
                             capture_output=True, text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}


def deferred_library_paths(directory: Path) -> list[str]:
    """Where the companions' ICU, libzip and ISA-L are, as the loader finds them."""
    paths = []
    for module in ("norvane-unicode.so", "norvane-archive.so"):
        listing = subprocess.run(["ldd", str(directory / module)], capture_output=True,
                                 text=True, check=True).stdout
        paths += [path for name, path in re.findall(r"^\s*(\S+) => (/\S+)", listing, re.MULTILINE)
                  if name.startswith(DEFERRED_LIBRARIES)]
    return paths


def loaded_libraries(stderr: bytes) -> set[str]:
    """The file names of the shared objects that the dynamic loader reported (LD_DEBUG=libs)
    looking up or initialising."""
    text = stderr.decode("utf-8", "replace")
    paths = re.findall(r"(?:find library=|calling init: )(\S+)", text)
    return {Path(path).name for path in paths}


class LibrariesLoadedAtFirstUseTest(NorvaneTestCase):
    """What the dynamic loader reports mapping: ICU, libzip and ISA-L only for the runs that
    call them, so the health check maps no more than curl would."""

    def run_traced(self, *args):
        result = self.run_norvane(*args, env={"LD_DEBUG": "libs"})
        loaded = loaded_libraries(result.err)
        self.assertIn("libc.so.6", loaded)  # the loader did report
        return result, {name for name in loaded if name.startswith(DEFERRED_LIBRARIES)}

    def test_health_check_maps_none_of_them(self):
        self.sandbox.on("/health", Reply.json({"status": "ok"}))
        result, deferred = self.run_traced("--health")
        self.assertEqual(0, result.status, result.describe())
        self.assertEqual(f"GET {self.api_url('/health')}\n{{\n  \"status\": \"ok\"\n}}\n",
                         result.out.decode())
        self.assertEqual(set(), deferred)

    def test_only_the_runs_that_call_them_map_them(self):
        url = self.sandbox.url("/files/bundle.zip", listener="api")
        self.sandbox.on("/certificate-bundle", Reply.json({"download_url": url}))
        self.sandbox.on("/files/bundle.zip", Reply(body=make_zip([("readme.txt", b"r")])))
        # Text beyond ASCII in an answer is printed as it came: no table is asked.
        self.sandbox.on("/logs", Reply.json({"count": 1,
                                             "logs": [{"message": "caf\u00e9 \u2192"}]}))
        token = ["--token", self.sandbox.token]
        cases = [  # arguments, exit status, libraries mapped
            (["-h"], 0, set()),
            (["--limit=x"], 2, set()),
            (["--limit=\u00e9"], 2, {"libicuuc", "libicudata"}),  # quoted in the failure
            (["--start", "1h", *token], 0, set()),
            (["--send-log-config", "--application-id", "a", "--device-serial", "s", "--modules",
              "sensor, ota", *token], 0, set()),
            (["--list-applications", *token], 0, set()),
            (["--extract-certs", "--output-dir", "x", *token], 0, {"libzip", "libisal"}),
        ]
        for args, status, expected in cases:
            with self.subTest(args=args):
                result, deferred = self.run_traced(*args)
                self.assertEqual(status, result.status, result.describe())
                self.assertEqual(expected, {name.split(".so")[0] for name in deferred})


class ExecutableWithoutModuleTest(NorvaneTestCase):
    """The executable copied alone into an empty directory: everything up to the operation
    works as before, and the operation itself ends before sending anything."""

    def setUp(self):
        super().setUp()
        alone = self.workdir / "bin"
        alone.mkdir()
        self.program = str(alone / "norvane")
        shutil.copy2(self.__class__.program, self.program)

    def test_front_end_runs_without_the_module(self):
        listing = usage(self.program)
        cases = [  # arguments, environment, status, standard error
            (["-h"], {}, 0, listing),
            (["--limit=x"], {}, 2, 'invalid value "x" for flag -limit: parse error\n' + listing),
            (["--token", "nvk_a", "--cert", "c.pem"], {}, 1,
             "ERROR: --token and --cert/--key are mutually exclusive\n"),
            (["--start", "1h"], {"NORVANE_API_TOKEN": None}, 1,
             "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
             "authenticated requests\n" + listing),
        ]
        for args, env, status, err in cases:
            with self.subTest(args=args):
                self.assert_result(self.run_norvane(*args, env=env), status, err=err)
        self.assertEqual([], self.sandbox.requests)

    def test_an_operation_ends_with_the_loader_message(self):
        # Looked for in the installed layout, relative to the executable's own directory:
        # ../lib/norvane/ or wherever the configured library directory puts it.
        directory = re.escape(f"{Path(self.program).parent}/")
        expected = re.compile(f"{TIME}ERROR: load operations: {directory}\\.\\./\\S*norvane/"
                              + re.escape(f"{MODULE}: cannot open shared object file: "
                                          "No such file or directory\n"))
        for args in (["--health"], ["--token", "nvk_a", "--start", "1h"]):
            with self.subTest(args=args):
                self.assert_result(self.run_norvane(*args), 1, err=expected)
        self.assertEqual([], self.sandbox.requests)


class CompanionsMissingTest(NorvaneTestCase):
    """The executable and the operations module without the companions: a run that needs
    neither ICU nor the archive libraries works; one whose output needs ICU (a value beyond
    ASCII to quote) and an extraction end with the loader's message before writing anything
    else."""

    def setUp(self):
        super().setUp()
        alone = self.workdir / "bin"
        alone.mkdir()
        self.program = str(alone / "norvane")
        shutil.copy2(self.__class__.program, self.program)
        shutil.copy2(Path(self.__class__.program).parent / MODULE, alone / MODULE)

    def test_runs_without_the_companions(self):
        self.sandbox.on("/health", Reply.json({"status": "ok"}))
        self.assert_result(self.run_norvane("--health"), 0,
                           out=f"GET {self.api_url('/health')}\n{{\n  \"status\": \"ok\"\n}}\n")
        missing = re.escape(f"{Path(self.program).parent}/") + r"\.\./\S*norvane/{}: cannot " \
            r"open shared object file: No such file or directory\n\Z"
        result = self.run_norvane("--limit=\u00e9")
        self.assertEqual(1, result.status, result.describe())
        self.assertRegex(result.err_text, f"^{TIME}ERROR: load norvane-unicode\\.so: "
                         + missing.format(r"norvane-unicode\.so"))

        url = self.sandbox.url("/files/bundle.zip", listener="api")
        self.sandbox.on("/certificate-bundle", Reply.json({"download_url": url}))
        self.sandbox.on("/files/bundle.zip", Reply(body=make_zip([("readme.txt", b"r")])))
        result = self.run_norvane("--extract-certs", "--output-dir", "x", "--token",
                                  self.sandbox.token)
        self.assertEqual(1, result.status, result.describe())
        self.assertRegex(result.err_text, f"\n{TIME}ERROR: open zip: "
                         + missing.format(r"norvane-archive\.so"))
        self.assertFalse((self.workdir / "x" / "readme.txt").exists())
