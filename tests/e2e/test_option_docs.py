"""The manual page and the bash, zsh and fish completions against the option table, as the
built client's usage listing shows it, so that none of them can drift from it; the manual
renders without warnings and the bash, zsh and fish completions offer what the parser
accepts."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

from .harness import REPO, norvane_binary

MANUAL = REPO / "doc" / "norvane.1"
BASH = REPO / "completions" / "norvane.bash"
ZSH = REPO / "completions" / "_norvane"
FISH = REPO / "completions" / "norvane.fish"

# The options whose values are a fixed set of words, each taken from its usage text.
WORD_OPTIONS = ("endpoint", "time-field", "project-type", "log-level")


@dataclass(frozen=True)
class Option:
    name: str
    kind: str  # "string", "int", "uint", or "" for a switch
    usage: str
    default: str | None  # as the listing's suffix shows it; None when there is no suffix

    @property
    def switch(self) -> bool:
        return self.kind == ""

    def default_in_manual(self) -> str:
        """How the manual states the default: the suffix's text, else the kind's zero value."""
        if self.default is not None:
            return self.default
        return {"string": "empty", "": "false"}.get(self.kind, "0")

    def words(self) -> list[str]:
        """The fixed values that the usage text lists."""
        quoted = re.findall(r'"([^"]+)"', self.usage)
        return quoted or re.findall(r"\b[A-Z]{4,}\b", self.usage.split("(")[0])


def option_table() -> list[Option]:
    """Parses the usage listing: two lines per option."""
    done = subprocess.run([norvane_binary(), "-h"], capture_output=True, text=True, check=False)
    assert done.returncode == 0 and done.stdout == "", done
    lines = done.stderr.splitlines()
    assert lines[0].startswith("Usage of "), lines[0]
    options = []
    for head, text in zip(lines[1::2], lines[2::2]):
        name, _, kind = head.removeprefix("  -").partition(" ")
        usage = text.removeprefix("    \t")
        default = None
        if matched := re.fullmatch(r"(.*) \(default (.*)\)", usage):
            usage, default = matched.groups()
        options.append(Option(name, kind, usage, default))
    return options


def need(program: str) -> None:
    if shutil.which(program) is None:
        raise unittest.SkipTest(f"{program} is not installed (scripts/install-deps installs it)")


class OptionTableTest(unittest.TestCase):
    options: list[Option]

    @classmethod
    def setUpClass(cls) -> None:
        if not os.access(norvane_binary(), os.X_OK):
            raise unittest.SkipTest("no client binary; set NORVANE_BIN")
        cls.options = option_table()
        cls.by_name = {option.name: option for option in cls.options}

    def test_the_listing_is_the_whole_table_in_byte_order(self):
        names = [option.name for option in self.options]
        self.assertEqual(32, len(names))
        self.assertEqual(sorted(names, key=str.encode), names)
        self.assertTrue(all(option.kind in ("", "string", "int", "uint")
                            for option in self.options))
        for name in WORD_OPTIONS:
            self.assertGreaterEqual(len(self.by_name[name].words()), 2, name)

    def names(self, dashes: str = "--") -> set[str]:
        return {dashes + option.name for option in self.options} | {dashes + "help"}


class ManualTest(OptionTableTest):
    def test_renders_without_warnings(self):
        need("groff")
        done = subprocess.run(["groff", "-man", "-ww", "-z", str(MANUAL)],
                              capture_output=True, text=True, check=False)
        self.assertEqual((0, ""), (done.returncode, done.stderr))

    def rendered_options(self) -> dict[str, tuple[str, str]]:
        """Each option of the OPTIONS section: its argument word and its paragraph's text."""
        need("groff")
        text = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", str(MANUAL)],
                              capture_output=True, text=True, check=True).stdout
        text = text.replace("\u2010", "-").replace("\u2212", "-")
        section = text.split("\nOPTIONS\n", 1)[1].split("\nAUTHENTICATION\n", 1)[0]
        entries = {}
        for matched in re.finditer(r"^ {7}--([a-z-]+)(?: (\S+))?\n((?: {14}.*\n)+)", section,
                                   re.MULTILINE):
            name, argument, paragraph = matched.groups()
            entries[name] = (argument or "", " ".join(paragraph.split()))
        return entries

    def test_documents_every_option_with_its_kind_and_default(self):
        entries = self.rendered_options()
        self.assertEqual({option.name for option in self.options}, set(entries))
        for option in self.options:
            with self.subTest(option.name):
                argument, paragraph = entries[option.name]
                self.assertEqual(option.switch, argument == "", "argument word")
                self.assertTrue(paragraph.endswith(f"Default: {option.default_in_manual()}."),
                                paragraph)
                for word in option.words() if option.name in WORD_OPTIONS else ():
                    self.assertIn(word, paragraph)


class BashCompletionTest(OptionTableTest):
    def setUp(self):
        need("bash")
        self.directory = Path(tempfile.mkdtemp(prefix="norvane-completion-"))
        self.addCleanup(shutil.rmtree, self.directory, True)
        (self.directory / "client.pem").write_text("")
        (self.directory / "my key.pem").write_text("")
        (self.directory / "certs").mkdir()

    def offered(self, *words: str) -> list[str]:
        """What _norvane offers for `norvane WORDS`, the last word being the one typed. Words
        are split as bash splits them: "--endpoint=lo" arrives as "--endpoint" "=" "lo"."""
        script = ('source "$1"; shift; COMP_WORDS=(norvane "$@"); COMP_CWORD=$#; _norvane; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", str(BASH),
                               *words], capture_output=True, text=True, cwd=self.directory,
                              check=False)
        self.assertEqual((0, ""), (done.returncode, done.stderr), words)
        return sorted(line for line in done.stdout.splitlines() if line)

    def test_offers_every_option_in_either_form(self):
        self.assertEqual(sorted(self.names()), self.offered(""))
        self.assertEqual(sorted(self.names()), self.offered("--"))
        self.assertEqual(sorted(self.names()), self.offered("-"))
        self.assertEqual(["--device-serial", "--device-type"], self.offered("--device-"))
        self.assertEqual(["-end", "-endpoint"], self.offered("-end"))

    def test_only_switches_let_the_next_argument_be_an_option(self):
        for option in self.options:
            with self.subTest(option.name):
                after = self.offered(f"--{option.name}", "--")
                self.assertEqual(option.switch, after == sorted(self.names()), after)

    def test_offers_the_fixed_words_files_and_directories(self):
        for name in WORD_OPTIONS:
            with self.subTest(name):
                self.assertEqual(sorted(self.by_name[name].words()), self.offered(f"--{name}", ""))
        cases = [
            (("--endpoint", "de"), ["device-types"]),
            (("-endpoint", "=", "me"), ["metrics"]),
            (("--endpoint", "="), sorted(self.by_name["endpoint"].words())),
            (("--time-field=in",), ["--time-field=inserted_at"]),  # "=" not a word break
            (("--cert", ""), ["certs", "client.pem", "my key.pem"]),
            (("--key", "my"), ["my key.pem"]),
            (("--output-dir", ""), ["certs"]),
            (("--pretty", "=", ""), ["false", "true"]),
            (("--token", ""), []),
            (("--limit", "=", "5", "--hea"), ["--health"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(expected, self.offered(*words))

    def test_offers_nothing_where_the_parser_has_stopped(self):
        for words in [("somefile", "--"), ("--", "--"), ("--pretty", "false", "--"),
                      ("--start", "1h", "-", "--")]:
            with self.subTest(words=words):
                self.assertEqual([], self.offered(*words))
        self.assertEqual(sorted(self.names()), self.offered("--notes", "--health", ""))


class ZshCompletionTest(OptionTableTest):
    # Both spellings of an option from one line, each excluding the other once given.
    SPEC = re.compile(r"^  '\(-([a-z-]+) --\1\)'\{-,--\}'\1=(-?)\[(.*)\]:+([^:']*):([^']*)' \\$",
                      re.MULTILINE)

    def test_declares_every_option_with_its_usage_text(self):
        specs = {m.group(1): m.groups()[1:] for m in self.SPEC.finditer(ZSH.read_text())}
        self.assertEqual({option.name for option in self.options}, set(specs))
        for option in self.options:
            with self.subTest(option.name):
                same_word_only, description, _, action = specs[option.name]
                self.assertEqual(option.switch, same_word_only == "-")
                self.assertEqual(option.usage, description)
                if option.name in WORD_OPTIONS:
                    self.assertEqual(f"({' '.join(option.words())})", action)
                if option.name in ("cert", "key"):
                    self.assertEqual("_files", action)
                if option.name == "output-dir":
                    self.assertEqual("_files -/", action)

    # Types each line and a tab into an interactive zsh once it is ready, and waits until the
    # completion has finished; every match it adds is also written to the output file.
    DRIVER = r"""
zmodload zsh/zpty
directory=$1 out=$2 line=$3
zpty z zsh -f -i
zpty -w z "PROMPT=''; fpath=($directory \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd() { local -a hits; builtin compadd -O hits "$@";
  (( $#hits )) && print -l -- $hits >> '$out'; builtin compadd "$@"; }'
zpty -w z 'comppostfuncs=(_completion_done); _completion_done() { print -n __comp""leted__ >/dev/tty; }'
zpty -w z 'print __re""ady__'
zpty -r z reply '*__ready__*'
zpty -w -n z "$line"$'\t'
zpty -r z reply '*__completed__*'
zpty -d z
"""

    def offered(self, line: str, cwd: Path) -> list[str]:
        need("zsh")
        out = cwd.parent / f"{cwd.name}.matches"
        out.write_text("")
        self.addCleanup(out.unlink, True)
        subprocess.run(["zsh", "-f", "-c", self.DRIVER, "zsh", str(ZSH.parent), str(out), line],
                       cwd=cwd, check=True, timeout=30, capture_output=True)
        return sorted(set(out.read_text().split()))

    def test_offers_options_words_and_directories(self):
        directory = Path(tempfile.mkdtemp(prefix="norvane-zsh-"))
        self.addCleanup(shutil.rmtree, directory, True)
        (directory / "certs").mkdir()
        (directory / "client.pem").write_text("")
        # zsh matches option names at their hyphens too (_arguments' r:|[_-]=* matcher), so
        # "--" also finds -create-deployment: every spelling of both is an option's.
        everything = self.names() | self.names("-") | {"-h"}
        offered = self.offered("norvane --", directory)
        self.assertLessEqual(self.names(), set(offered))
        self.assertLessEqual(set(offered), everything)
        for name in WORD_OPTIONS:
            with self.subTest(name):
                self.assertEqual(sorted(self.by_name[name].words()),
                                 self.offered(f"norvane --{name} ", directory))
        self.assertEqual(["certs"], self.offered("norvane --output-dir ", directory))
        self.assertEqual(["certs", "client.pem"], self.offered("norvane --cert ", directory))
        self.assertEqual(["false", "true"], self.offered("norvane --pretty=", directory))
        self.assertEqual([], self.offered("norvane somefile --", directory))
        # One dash, as the parser also takes it.
        self.assertEqual(everything, set(self.offered("norvane -", directory)))
        offered = self.offered("norvane -end", directory)
        self.assertLessEqual({"-end", "-endpoint"}, set(offered))
        self.assertLessEqual(set(offered), {"-end", "-endpoint", "--end", "--endpoint"})
        self.assertEqual(sorted(self.by_name["endpoint"].words()),
                         self.offered("norvane -endpoint ", directory))
        self.assertIn("--token", self.offered("norvane --tok", directory))
        self.assertEqual([], self.offered("norvane -token x --tok", directory), "given already")

    def test_is_valid_zsh(self):
        need("zsh")
        done = subprocess.run(["zsh", "-n", str(ZSH)], capture_output=True, text=True,
                              check=False)
        self.assertEqual((0, ""), (done.returncode, done.stderr))


class FishCompletionTest(OptionTableTest):
    def complete(self, line: str) -> list[str]:
        need("fish")
        done = subprocess.run(["fish", "--no-config", "-c",
                               f"source {FISH}; complete -C {line!r}"],
                              capture_output=True, text=True, cwd=REPO, check=False)
        self.assertEqual((0, ""), (done.returncode, done.stderr))
        return sorted(entry.split("\t")[0] for entry in done.stdout.splitlines())

    def test_declares_every_option_with_its_usage_text(self):
        declared = {}
        for line in FISH.read_text().splitlines():
            if matched := re.match(r"\$c (?:-s h )?-l ([a-z-]+) (.*)-d '(.*)'$", line):
                declared[matched.group(1)] = (matched.group(2), matched.group(3))
        declared.pop("help")
        self.assertEqual({option.name for option in self.options}, set(declared))
        for option in self.options:
            with self.subTest(option.name):
                flags, description = declared[option.name]
                self.assertEqual(option.usage, description)
                self.assertEqual(option.switch, not re.search(r"-[rx]\b", flags), flags)
                self.assertTrue(flags.startswith(f"-o {option.name} "), "the one-dash spelling")

    def test_offers_options_and_fixed_words(self):
        self.assertEqual(sorted(self.names()), self.complete("norvane --"))
        for name in WORD_OPTIONS:
            with self.subTest(name):
                self.assertEqual(sorted(self.by_name[name].words()),
                                 self.complete(f"norvane --{name} "))
        self.assertEqual([], self.complete("norvane somefile --"))
        # One dash, as the parser also takes it.
        self.assertEqual(sorted(self.names("-") | self.names() | {"-h"}), self.complete("norvane -"))
        self.assertEqual(["-end", "-endpoint"], self.complete("norvane -end"))
        self.assertEqual(sorted(self.by_name["endpoint"].words()),
                         self.complete("norvane -endpoint "))


if __name__ == "__main__":
    unittest.main()
