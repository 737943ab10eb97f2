"""The modules of an installed tree (cmake --install with DESTDIR into a scratch directory) that
cannot mislead: a missing Unicode module stops a run whose output it would change before
anything is sent, a module that another user could have written is refused, and a module of
another build is refused before anything in it runs. Each test works on its own copy of the
tree."""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from .harness import TIME, NorvaneTestCase, Reply

from sandbox.bundle import make_zip  # noqa: E402  (importable once the harness set the path)

PREFIX = "/opt/norvane"
OPERATIONS = "norvane-operations.so"
UNICODE = "norvane-unicode.so"
ARCHIVE = "norvane-archive.so"
NOT_FOUND = "cannot open shared object file: No such file or directory"


def install(build: Path, stage: Path, umask: int) -> None:
    """Installs the build under PREFIX in `stage`. Only the default component: its manifest is
    a file of its own, so that a `make install` of another test in the same build is left
    alone."""
    previous = os.umask(umask)
    try:
        subprocess.run(["cmake", "--install", str(build), "--prefix", PREFIX,
                        "--component", "Unspecified"], env={**os.environ, "DESTDIR": str(stage)},
                       check=True, capture_output=True)
    finally:
        os.umask(previous)


class InstalledTreeTestCase(NorvaneTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.build = Path(cls.program).resolve().parent
        if not (cls.build / "cmake_install.cmake").exists():
            raise unittest.SkipTest(f"no CMake build directory at {cls.build}")
        cls.stage = Path(tempfile.mkdtemp(prefix="norvane-installed-"))
        cls.addClassCleanup(shutil.rmtree, cls.stage, True)
        install(cls.build, cls.stage, 0o022)
        cache = (cls.build / "CMakeCache.txt").read_text()
        cls.libdir = re.search(r"^CMAKE_INSTALL_LIBDIR:\w+=(.*)$", cache, re.MULTILINE).group(1)
        identity = (cls.build / "generated" / "build_identity.h").read_text()
        cls.identity = re.search(r'BUILD_IDENTITY "([^"]+)"', identity).group(1)

    def setUp(self) -> None:
        super().setUp()
        self.root = self.workdir / "root"
        shutil.copytree(self.stage, self.root, symlinks=True)
        self.program = str(self.root / PREFIX.lstrip("/") / "bin" / "norvane")
        self.modules = Path(self.program).parent / ".." / self.libdir / "norvane"
        self.token = ("--token", self.sandbox.token)

    def module(self, name: str) -> Path:
        return self.modules / name

    def shown(self, name: str) -> str:
        """The module's path as the program names it: from its own directory, unresolved."""
        return f"{Path(self.program).parent}/../{self.libdir}/norvane/{name}"

    def push(self, modules: str):
        self.sandbox.on("/log-config", Reply.json({"status": "queued"}))
        return self.run_norvane("--send-log-config", "--application-id", "app-1",
                                "--device-serial", "SN1", "--modules", modules,
                                "--pretty=false", *self.token)

    def extract(self):
        url = self.sandbox.url("/files/bundle.zip", listener="api")
        self.sandbox.on("/certificate-bundle", Reply.json({"download_url": url}))
        self.sandbox.on("/files/bundle.zip", Reply(body=make_zip([("readme.txt", b"r")])))
        return self.run_norvane("--extract-certs", "--output-dir", "out", *self.token)

    def health(self):
        self.sandbox.on("/health", Reply.json({"status": "ok"}))
        return self.run_norvane("--health")

    def assert_failed_before_sending(self, result, line: str) -> None:
        self.assert_result(result, 1, err=f"{TIME}{line}\n")
        self.assertEqual([], self.sandbox.requests)


class MissingUnicodeModuleTest(InstalledTreeTestCase):
    def test_names_beyond_ascii_are_not_pushed_without_it(self):
        result = self.push("gr\u00f6\u00dfe, \u00f1et")
        self.assertEqual(0, result.status, result.describe())
        self.assertIn("modules=GR\u00d6\u00dfE,\u00d1ET timeout=300s\n", result.err_text)
        [request] = self.sandbox.requests
        self.assertEqual(["GR\u00d6\u00dfE", "\u00d1ET"], json.loads(request.body)["log_modules"])

        self.sandbox.reset()
        self.module(UNICODE).unlink()
        self.assert_failed_before_sending(
            self.push("gr\u00f6\u00dfe, \u00f1et"),
            f"ERROR: load {UNICODE}: {self.shown(UNICODE)}: {NOT_FOUND}")

    def test_runs_that_it_would_not_change_need_neither_companion(self):
        self.module(UNICODE).unlink()
        self.module(ARCHIVE).unlink()
        self.assert_result(self.run_norvane("-h"), 0, err=self.usage())
        self.assert_result(self.health(), 0,
                           out=f"GET {self.api_url('/health')}\n{{\n  \"status\": \"ok\"\n}}\n")
        result = self.push(" sensor ,system")
        self.assertEqual(0, result.status, result.describe())
        self.assertIn("modules=SENSOR,SYSTEM timeout=300s\n", result.err_text)
        self.assert_result(self.run_norvane("--limit=\u00e9"), 1,
                           err=f"{TIME}ERROR: load {UNICODE}: {self.shown(UNICODE)}: {NOT_FOUND}\n")


class UntrustedModuleTest(InstalledTreeTestCase):
    """A module is loaded only when it and its directory belong to root or the running user and
    nobody else can write them."""

    def test_a_directory_or_module_others_can_write_is_refused(self):
        directory = f"{Path(self.program).parent}/../{self.libdir}/norvane"
        self.modules.chmod(0o757)
        self.assert_failed_before_sending(
            self.health(), f"ERROR: load operations: {self.shown(OPERATIONS)}: refused: its "
                           f"directory {directory} is writable by others")
        self.modules.chmod(0o755)
        self.module(UNICODE).chmod(0o646)
        self.assert_failed_before_sending(
            self.push("\u00f1et"),
            f"ERROR: load {UNICODE}: {self.shown(UNICODE)}: refused: writable by others")

        self.module(ARCHIVE).chmod(0o666)
        result = self.extract()
        self.assertEqual(1, result.status, result.describe())
        self.assertTrue(result.err_text.endswith(
            f"\n{TIME}ERROR: open zip: {self.shown(ARCHIVE)}: refused: writable by others\n"),
            result.err_text)
        self.assertFalse((self.workdir / "out" / "readme.txt").exists())

    def test_an_install_under_umask_002_works_for_its_user(self):
        stage = self.workdir / "umask002"
        install(self.build, stage, 0o002)
        self.program = str(stage / PREFIX.lstrip("/") / "bin" / "norvane")
        modules = Path(self.program).parent / ".." / self.libdir / "norvane"
        self.assertEqual(0o775, modules.stat().st_mode & 0o777)
        self.assertEqual(os.getegid(), modules.stat().st_gid)
        self.assert_result(self.health(), 0,
                           out=f"GET {self.api_url('/health')}\n{{\n  \"status\": \"ok\"\n}}\n")
        result = self.push("\u00f1et")
        self.assertEqual(0, result.status, result.describe())

    def test_what_another_user_owns_or_can_write_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("making a file another user's needs root")
        import grp
        import pwd
        nobody = pwd.getpwnam("nobody")
        group = grp.getgrnam("nogroup").gr_gid
        os.chown(self.module(OPERATIONS), nobody.pw_uid, -1)
        self.assert_failed_before_sending(
            self.health(), f"ERROR: load operations: {self.shown(OPERATIONS)}: refused: owned by "
                           f"uid {nobody.pw_uid}, neither root nor the running user (uid 0)")
        os.chown(self.module(OPERATIONS), 0, group)
        self.module(OPERATIONS).chmod(0o775)
        self.assert_failed_before_sending(
            self.health(), f"ERROR: load operations: {self.shown(OPERATIONS)}: refused: "
                           f"writable by group {group}, not the running user's own")


class ModuleOfAnotherBuildTest(InstalledTreeTestCase):
    """Each module's table carries the identity of its build: a module patched to another
    build's identity stands for one that an upgrade put in place while a run was under way."""

    def from_another_build(self, name: str) -> str:
        other = self.identity[:-16] + "0123456789abcdef"
        self.assertNotEqual(self.identity, other)
        data = self.module(name).read_bytes()
        self.assertIn(self.identity.encode(), data)
        self.module(name).write_bytes(data.replace(self.identity.encode(), other.encode()))
        return (f"from build {other} (table layout 1), this program is build {self.identity} "
                "(table layout 1)")

    def test_each_module_of_another_build_is_refused_before_it_runs(self):
        mismatch = self.from_another_build(OPERATIONS)
        self.assert_failed_before_sending(
            self.health(), f"ERROR: load operations: {self.shown(OPERATIONS)}: {mismatch}")

        shutil.copy2(self.stage / self.module(OPERATIONS).relative_to(self.root),
                     self.module(OPERATIONS))
        mismatch = self.from_another_build(UNICODE)
        self.assert_failed_before_sending(
            self.push("\u00f1et"), f"ERROR: load {UNICODE}: {self.shown(UNICODE)}: {mismatch}")

        mismatch = self.from_another_build(ARCHIVE)
        result = self.extract()
        self.assertEqual(1, result.status, result.describe())
        self.assertTrue(result.err_text.endswith(
            f"\n{TIME}ERROR: open zip: {self.shown(ARCHIVE)}: {mismatch}\n"), result.err_text)
        self.assertFalse((self.workdir / "out" / "readme.txt").exists())


if __name__ == "__main__":
    unittest.main()
