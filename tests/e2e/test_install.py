"""Installing: `make install` into a scratch prefix (stripped) and `make uninstall` after it,
and the Debian package, whose Depends must be exactly the packages that own the libraries the
program is linked against and which lintian passes without an error or a warning."""

from __future__ import annotations

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from .harness import REPO, norvane_binary

# The shared objects installed beside the executable's front end: the operations, and the
# companions that bring ICU and the archive libraries when a run first calls them.
MODULES = ("norvane-operations.so", "norvane-unicode.so", "norvane-archive.so")

# Installed path (under the prefix) -> the file in the repository it copies.
INSTALLED_FILES = {
    "share/bash-completion/completions/norvane": "completions/norvane.bash",
    "share/fish/vendor_completions.d/norvane.fish": "completions/norvane.fish",
    "share/doc/norvane/copyright": "cmake/debian/copyright",
}
MANUAL = "share/man/man1/norvane.1.gz"


def build_directory() -> Path:
    return Path(norvane_binary()).resolve().parent


def cached(build: Path, name: str) -> str:
    """A value from the build's CMake cache."""
    cache = (build / "CMakeCache.txt").read_text()
    return re.search(rf"^{name}:[A-Z]+=(.*)$", cache, re.MULTILINE).group(1)


def configured_libdir(build: Path) -> str:
    """The library directory under the prefix that the build was configured with."""
    return cached(build, "CMAKE_INSTALL_LIBDIR")


def run(*command: str, **options) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, text=True, check=True, **options)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.build = build_directory()
        if not (self.build / "cmake_install.cmake").exists():
            self.skipTest(f"no CMake build directory at {self.build}; set NORVANE_BIN")
        self.scratch = Path(tempfile.mkdtemp(prefix="norvane-install-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def assert_runs(self, binary: Path):
        done = subprocess.run([str(binary), "-h"], capture_output=True, text=True, check=False)
        self.assertEqual(0, done.returncode)
        self.assertTrue(done.stderr.startswith(f"Usage of {binary}:\n  -application-id string\n"))
        # An operation finds the installed module: the health check gets as far as connecting
        # (to a port where nothing listens).
        done = subprocess.run([str(binary), "--health"], capture_output=True, text=True,
                              check=False, env={"NORVANE_API_BASE_URL": "https://127.0.0.1:9"})
        self.assertEqual(1, done.returncode)
        self.assertIn(" ERROR: health check: Get \"https://127.0.0.1:9/health\": ", done.stderr)

    def assert_layout(self, prefix: Path, zsh_directory: str):
        for installed, source in INSTALLED_FILES.items():
            self.assertEqual((REPO / source).read_bytes(), (prefix / installed).read_bytes())
        self.assertEqual((REPO / "completions/_norvane").read_bytes(),
                         (prefix / zsh_directory / "_norvane").read_bytes())
        self.assert_manual(prefix / MANUAL)
        self.assert_stripped(prefix / "bin" / "norvane", *self.modules(prefix))
        self.assert_runs(prefix / "bin" / "norvane")

    def modules(self, prefix: Path) -> list[Path]:
        return [prefix / configured_libdir(self.build) / "norvane" / module for module in MODULES]

    def assert_manual(self, installed: Path):
        """The manual as written, but for its header, which names this version."""
        version = cached(self.build, "CMAKE_PROJECT_VERSION")
        source = (REPO / "doc/norvane.1").read_text()
        header = re.search(r"^\.TH NORVANE 1 (\S+) \"norvane\" (.*)$", source, re.MULTILINE)
        self.assertIsNotNone(header, "the source's .TH line")
        expected = source.replace(header.group(0), f'.TH NORVANE 1 {header.group(1)} '
                                  f'"norvane {version}" {header.group(2)}')
        self.assertEqual(expected, gzip.decompress(installed.read_bytes()).decode())

    def assert_stripped(self, *binaries: Path):
        for binary in binaries:
            sections = run("readelf", "-S", "-W", str(binary)).stdout
            self.assertNotIn(".symtab", sections, binary)
            self.assertNotIn(".debug_info", sections, binary)

    def make(self, *targets: str, **variables: str) -> None:
        settings = [f"{name}={value}" for name, value in
                    {"BUILD_DIR": str(self.build), **variables}.items()]
        run("make", "-C", str(REPO), *targets, *settings)

    def installed_files(self, root: Path) -> list[str]:
        return sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())

    def test_make_install_and_uninstall_with_a_package_built_between(self):
        prefix = self.scratch / "prefix"
        self.make("install", PREFIX=str(prefix))
        self.assert_layout(prefix, "share/zsh/site-functions")
        self.assertEqual(sorted([*INSTALLED_FILES, MANUAL, "bin/norvane",
                                 *(str(module.relative_to(prefix)) for module in self.modules(prefix)),
                                 "share/zsh/site-functions/_norvane"]),
                         self.installed_files(prefix))
        # Something of someone else's in a shared directory stays, with that directory.
        (prefix / "bin" / "other-program").write_text("")
        if shutil.which("dpkg-shlibdeps") is not None:
            run("cpack", "--config", str(self.build / "CPackConfig.cmake"),
                "-B", str(self.scratch / "package"), cwd=self.build)
        self.make("uninstall")
        self.assertEqual(["bin/other-program"], self.installed_files(prefix))
        self.assertFalse(self.modules(prefix)[0].parent.exists(), "lib/norvane is ours: it goes")
        self.assertTrue((prefix / "share").is_dir(), "directories others share stay")

    def test_make_install_stages_under_destdir(self):
        stage = self.scratch / "stage"
        prefix = self.scratch / "prefix"
        self.make("install", PREFIX=str(prefix), DESTDIR=str(stage))
        staged = stage / prefix.relative_to("/")
        self.assertIn("bin/norvane", self.installed_files(staged))
        self.assertFalse(prefix.exists())
        self.make("uninstall", DESTDIR=str(stage))
        self.assertEqual([], self.installed_files(stage))

    def test_debian_package_depends_on_what_the_binary_links(self):
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "readelf", "ldd"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is missing (scripts/install-deps package)")
        run("cpack", "--config", str(self.build / "CPackConfig.cmake"), "-B", str(self.scratch),
            cwd=self.build)
        [package] = self.scratch.glob("norvane_*.deb")
        depends = run("dpkg-deb", "-f", str(package), "Depends").stdout
        self.assertEqual(self.owners_of_linked_libraries(),
                         {entry.split()[0] for entry in depends.strip().split(", ")}, depends)

        root = self.scratch / "root"
        run("dpkg-deb", "-x", str(package), str(root))
        self.assert_layout(root / "usr", "share/zsh/vendor-completions")
        changelog = gzip.decompress(
            (root / "usr/share/doc/norvane/changelog.Debian.gz").read_bytes()).decode()
        version = run("dpkg-deb", "-f", str(package), "Version").stdout.strip()
        self.assertTrue(changelog.startswith(f"norvane ({version}) "), changelog)

        if shutil.which("lintian") is None:
            self.skipTest("lintian is missing (scripts/install-deps package)")
        # Errors and warnings fail; what cannot apply is overridden with its reason.
        checked = subprocess.run(["lintian", "--fail-on", "error,warning", str(package)],
                                 capture_output=True, text=True, check=False)
        findings = [line for line in checked.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((0, []), (checked.returncode, findings), checked.stdout)

    def owners_of_linked_libraries(self) -> set[str]:
        """The Debian packages that hold the shared libraries named in the NEEDED entries of
        the executable and of every module."""
        owners = set()
        for binary in (self.build / "norvane", *(self.build / module for module in MODULES)):
            dynamic = run("readelf", "-d", str(binary)).stdout
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)
            listing = run("ldd", str(binary)).stdout
            resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, re.MULTILINE))
            # The dynamic loader itself is listed by its path alone.
            resolved.update((Path(path).name, path)
                            for path in re.findall(r"^\s*(/\S+) \(", listing, re.MULTILINE))
            for library in needed:
                self.assertIn(library, resolved)
                owners.add(self.owner(resolved[library]))
        self.assertIn("libcurl4", owners)
        return owners

    def owner(self, path: str) -> str:
        """The package that installed `path`, under whichever of /lib and /usr/lib it names."""
        real = os.path.realpath(path)
        for candidate in (path, real, re.sub(r"^/usr/lib/", "/lib/", real)):
            found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True,
                                   check=False)
            if found.returncode == 0:
                return found.stdout.split(":")[0]
        self.fail(f"no package owns {path}")


if __name__ == "__main__":
    unittest.main()
