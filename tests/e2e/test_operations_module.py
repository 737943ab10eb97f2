"""The program in two files: the executable holds the front end and maps none of the network
libraries; the operations load from their module only once a run gets that far."""

import re
import shutil
import subprocess
from pathlib import Path

from .harness import TIME, NorvaneTestCase
from .usage import usage

NETWORK_LIBRARIES = ("libcurl", "libssl", "libcrypto", "libzip", "libisal")
MODULE = "norvane-operations.so"


def needed_libraries(path: Path) -> list[str]:
    dynamic = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True,
                             check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)


class ExecutableLinksNoNetworkLibraryTest(NorvaneTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("readelf") is None:
            self.skipTest("readelf is missing")

    def test_only_the_module_needs_the_network_libraries(self):
        executable = needed_libraries(Path(self.program))
        self.assertTrue(executable)
        self.assertEqual([], [name for name in executable if name.startswith(NETWORK_LIBRARIES)],
                         executable)
        module = needed_libraries(Path(self.program).parent / MODULE)
        for library in NETWORK_LIBRARIES:
            self.assertTrue(any(name.startswith(library) for name in module),
                            f"{library} not in {module}")

    def test_the_module_exports_its_entry_alone(self):
        symbols = subprocess.run(["nm", "-D", "--defined-only", str(Path(self.program).parent /
                                                                         MODULE)],
                                 capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(["norvane_operations_call"], symbols[2::3], symbols)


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
