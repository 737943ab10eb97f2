"""Installing: `cmake --install` into a scratch prefix, and the Debian package, whose Depends
must be exactly the packages that own the libraries the program is linked against."""

from __future__ import annotations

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
    "share/man/man1/norvane.1": "doc/norvane.1",
    "share/bash-completion/completions/norvane": "completions/norvane.bash",
    "share/fish/vendor_completions.d/norvane.fish": "completions/norvane.fish",
}


def build_directory() -> Path:
    return Path(norvane_binary()).resolve().parent


def configured_libdir(build: Path) -> str:
    """The library directory under the prefix that the build was configured with."""
    cache = (build / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_INSTALL_LIBDIR:PATH=(.*)$", cache, re.MULTILINE).group(1)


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
        self.assert_runs(prefix / "bin" / "norvane")

    def test_installs_into_a_prefix(self):
        run("cmake", "--install", str(self.build), "--prefix", str(self.scratch))
        self.assert_layout(self.scratch, "share/zsh/site-functions")
        files = sorted(str(p.relative_to(self.scratch)) for p in self.scratch.rglob("*")
                       if p.is_file())
        modules = [f"{configured_libdir(self.build)}/norvane/{module}" for module in MODULES]
        self.assertEqual(sorted([*INSTALLED_FILES, "bin/norvane", *modules,
                                 "share/zsh/site-functions/_norvane"]), files)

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
