"""cmake --install and the Debian package: every file in its place and nothing
else, nothing that points back into the source or build tree, the installed
programs and manual pages working from there; the package's fields and
contents, lintian, and an install into a scratch root with dpkg."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

parser = argparse.ArgumentParser(add_help=False)
parser.add_argument("--build", required=True)
parser.add_argument("--source", required=True)
# A sanitizer build names the source of every check it adds, in the program
# itself: such a build is tested, never installed for use.
parser.add_argument("--sanitized", action="store_true")
ARGS, REST = parser.parse_known_args()
sys.argv = [sys.argv[0]] + REST
BUILD = os.path.realpath(ARGS.build)
SOURCE = os.path.realpath(ARGS.source)

PROGRAMS = ["MORVIX", "NQ", "RX", "SX", "KZ", "showc", "dosdrives"]
PAGES = ["man1/%s.1.gz" % p for p in PROGRAMS] + ["man7/quennet.7.gz"]
DOC = "share/doc/quennet-suite/"
# Every file an install puts under its prefix.
INSTALLED = sorted(
    ["bin/" + p for p in PROGRAMS] + ["share/man/" + p for p in PAGES] +
    ["share/quennet-suite/DEMO.PVX"] +
    ["share/bash-completion/completions/" + p for p in PROGRAMS] +
    [DOC + f for f in ("README.md", "showc.md", "copyright", "changelog.gz",
                       "examples/quennet_demo.txt")])

VERSIONS = {
    "MORVIX": b"MORVIX, Quennet Issue, version 1.0\r\n",
    "NQ": b"NQ-Notelo, Quennet Issue, version 1.0\r\n",
    "RX": b"RX-Revivex, Quennet Issue, version 1.0\r\n",
    "SX": b"SX-Scrubix, Quennet Issue, version 1.0\r\n",
    "KZ": b"KZ-Blankor, Quennet Issue, version 1.0\r\n",
    "showc": b"showc, Quennet Issue, version 1.0\n",
    "dosdrives": b"dosdrives, Quennet Issue, version 1.0\n",
}


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **kw)


def checked(args, **kw):
    r = run(args, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s%s" % (" ".join(args), r.returncode,
                                                       r.stdout.decode("utf-8", "replace"),
                                                       r.stderr.decode("utf-8", "replace")))
    return r


def files_under(root):
    """The files under root, relative, and the symbolic links among them."""
    files, links = [], []
    for folder, dirs, names in os.walk(root):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            (links if os.path.islink(path) else files).append(os.path.relpath(path, root))
    return sorted(files), links


def clean_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DOSDRIVE", "PC_"))}
    env.update({"PC_SOUND": "off", "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    return env


class Installed:
    """The checks of an installed tree under `root` + `prefix`."""

    def check_programs_run(self, bin_dir):
        with tempfile.TemporaryDirectory(prefix="elsewhere-") as elsewhere:
            for program, text in VERSIONS.items():
                with self.subTest(program=program):
                    r = run([os.path.join(bin_dir, program), "--version"], cwd=elsewhere,
                            env=clean_environment())
                    self.assertEqual((r.returncode, r.stdout), (0, text), r.stderr)

    def check_demo_plays(self, bin_dir, data_dir):
        """The installed demo, played by its host path from another directory on the
        headless machine: its first slide is drawn."""
        with tempfile.TemporaryDirectory(prefix="elsewhere-") as elsewhere:
            log = os.path.join(elsewhere, "log")
            env = clean_environment()
            env.update({"PC_SCREEN": "virtual", "PC_LOG": log, "PC_IDLE_LIMIT": "60"})
            r = run([os.path.join(bin_dir, "MORVIX"), os.path.join(data_dir, "DEMO.PVX")],
                    cwd=elsewhere, env=env)
            self.assertEqual(r.returncode, 124, r)  # it waits for a key
            with open(log, encoding="utf-8") as f:
                record = f.read()
            self.assertIn("T H E   Q U E N N E T   S U I T E", record)
            self.assertNotIn("FILE NOT FOUND", record)

    def check_completion(self, completions_dir):
        """Each program's completion file, as bash-completion loads it by the program's name,
        gives the program its completion."""
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(completions_dir, program)
                r = run(["bash", "--norc", "--noprofile", "-c",
                         '. "$0" && complete -p "$1" && COMP_WORDS=("$1" --h) COMP_CWORD=1 && '
                         '_quennet_suite "$1" && printf "%s\\n" "${COMPREPLY[@]}"', path, program])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode().splitlines(),
                                 ["complete -F _quennet_suite " + program, "--help"])

    def check_pages_render(self, man_dir):
        for page in PAGES:
            with self.subTest(page=page):
                path = os.path.join(man_dir, page)
                r = run(["man", "--warnings", "-l", path], env=clean_environment())
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr, b"")
                self.assertIn(b"NAME", r.stdout)
                self.assertIn(b"SEE ALSO", r.stdout)
        # man finds them by name below the prefix (in any case of the name).
        for name, page in (("NQ", "man1/NQ.1.gz"), ("morvix", "man1/MORVIX.1.gz"),
                           ("quennet", "man7/quennet.7.gz")):
            with self.subTest(name=name):
                r = run(["man", "-M", man_dir, "-w", name], env=clean_environment())
                self.assertEqual(r.stdout.decode().strip(), os.path.join(man_dir, page))


class InstallTree(unittest.TestCase, Installed):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="install-")
        cls.prefix = os.path.join(cls.work, "prefix")
        checked(["cmake", "--install", BUILD, "--prefix", cls.prefix])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_every_file_in_its_place(self):
        files, links = files_under(self.prefix)
        self.assertEqual(files, INSTALLED)
        self.assertEqual(links, [])
        for name in files:
            mode = os.stat(os.path.join(self.prefix, name)).st_mode & 0o777
            self.assertEqual(mode, 0o755 if name.startswith("bin/") else 0o644, name)

    def test_nothing_points_into_the_source_or_build_tree(self):
        # The programs find nothing by a path of the build (no run path, no
        # data file), and the texts name none.  Debug information, which names
        # the sources as it does in any build, is set aside.
        trees = [SOURCE.encode(), BUILD.encode()]
        with tempfile.TemporaryDirectory() as scratch:
            for name in INSTALLED:
                path = os.path.join(self.prefix, name)
                with self.subTest(file=name):
                    if name.startswith("bin/"):
                        dynamic = checked(["readelf", "-d", path]).stdout
                        self.assertNotRegex(dynamic, rb"RPATH|RUNPATH")
                        if ARGS.sanitized:
                            continue
                        stripped = os.path.join(scratch, os.path.basename(name))
                        checked(["objcopy", "--strip-debug", path, stripped])
                        with open(stripped, "rb") as f:
                            data = f.read()
                    elif name.endswith(".gz"):
                        with gzip.open(path) as f:
                            data = f.read()
                    else:
                        with open(path, "rb") as f:
                            data = f.read()
                    for tree in trees:
                        at = data.find(tree)
                        self.assertEqual(at, -1, "%s names %s at offset %d: %r"
                                         % (name, tree.decode(), at, data[max(0, at - 40):at + 80]))

    def test_installed_programs_run(self):
        self.check_programs_run(os.path.join(self.prefix, "bin"))

    def test_installed_demo_plays(self):
        self.check_demo_plays(os.path.join(self.prefix, "bin"),
                              os.path.join(self.prefix, "share", "quennet-suite"))

    def test_installed_manual_pages(self):
        self.check_pages_render(os.path.join(self.prefix, "share", "man"))

    def test_installed_completion(self):
        self.check_completion(os.path.join(self.prefix, "share", "bash-completion", "completions"))

    def test_a_moved_install_still_works(self):
        moved = os.path.join(self.work, "moved")
        shutil.copytree(self.prefix, moved, symlinks=True)
        self.check_programs_run(os.path.join(moved, "bin"))
        self.check_demo_plays(os.path.join(moved, "bin"), os.path.join(moved, "share", "quennet-suite"))

    def test_page_sources_lint_clean(self):
        for page in PAGES:
            source = os.path.join(SOURCE, "man", os.path.basename(page)[:-3])
            with self.subTest(page=source):
                r = run(["groff", "-ww", "-z", "-man", "-Tutf8", source])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                r = run(["mandoc", "-T", "lint", "-W", "warning", source])
                self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))


def depends_clauses(field):
    """'a (>= 1), b | c' -> [[('a', '>=', '1')], [('b', None, None), ('c', None, None)]]"""
    clauses = []
    for clause in field.split(","):
        alternatives = []
        for alt in clause.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9.+-]+)(?::\w+)?\s*(?:\(\s*([<>=]+)\s*([^)\s]+)\s*\))?\s*", alt)
            if not m:
                raise AssertionError("cannot read the dependency %r" % alt)
            alternatives.append(m.groups())
        clauses.append(alternatives)
    return clauses


def installed_version(package):
    r = run(["dpkg-query", "-W", "-f", "${Status} ${Version}", package])
    words = r.stdout.decode().split()
    if r.returncode != 0 or words[:3] != ["install", "ok", "installed"]:
        return None
    return words[3]


class DebianPackage(unittest.TestCase, Installed):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="package-")
        out = os.path.join(cls.work, "out")
        checked(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake")])
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(out, debs[0])
        arch = checked(["dpkg", "--print-architecture"]).stdout.decode().strip()
        assert debs[0] == "quennet-suite_1.0_%s.deb" % arch, debs

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def field(self, name):
        return checked(["dpkg-deb", "-f", self.deb, name]).stdout.decode().strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quennet-suite")
        self.assertEqual(self.field("Version"), "1.0")
        self.assertEqual(self.field("Section"), "utils")
        self.assertEqual(self.field("Priority"), "optional")
        # The player loads its sound libraries when they are there: without
        # them it is silent, so they are recommended, not required.
        self.assertEqual(self.field("Recommends"), "libpulse0 | libasound2")
        depends = [alt[0][0] for alt in depends_clauses(self.field("Depends"))]
        self.assertIn("libc6", depends)
        self.assertNotIn("libpulse0", depends)
        self.assertNotIn("libasound2", depends)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")

    def test_contents(self):
        listing = checked(["dpkg-deb", "-c", self.deb]).stdout.decode().splitlines()
        files = []
        for line in listing:
            mode, owner, _size, _day, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("-"):
                files.append(path)
                self.assertEqual(mode, "-rwxr-xr-x" if "/bin/" in path else "-rw-r--r--", line)
            else:
                self.assertTrue(mode.startswith("d"), line)  # no links, nothing else
        self.assertEqual(sorted(files), ["./usr/" + f for f in INSTALLED])

    def test_lintian_passes(self):
        r = run(["lintian", "--fail-on", "error,warning", self.deb])
        tags = [line for line in r.stdout.decode().splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_dependencies_are_met_on_this_machine(self):
        for clause in depends_clauses(self.field("Depends")):
            with self.subTest(clause=clause):
                met = False
                for package, relation, version in clause:
                    have = installed_version(package)
                    if have and (relation is None or
                                 run(["dpkg", "--compare-versions", have, relation, version]).returncode == 0):
                        met = True
                self.assertTrue(met)

    def test_installs_and_removes_in_a_scratch_root(self):
        # dpkg itself, into a root of its own: the dependencies are those of
        # this machine (checked above), not of the scratch root.
        root = os.path.join(self.work, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("updates", "info", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", "--root=" + root, "--force-depends", "--force-not-root"]
        checked(dpkg + ["-i", self.deb])
        status = checked(["dpkg-query", "--admindir=" + admin, "-W", "-f", "${Status}", "quennet-suite"])
        self.assertEqual(status.stdout, b"install ok installed")
        files, links = files_under(os.path.join(root, "usr"))
        self.assertEqual(files, INSTALLED)
        self.check_programs_run(os.path.join(root, "usr", "bin"))
        self.check_demo_plays(os.path.join(root, "usr", "bin"), os.path.join(root, "usr", "share", "quennet-suite"))
        self.check_pages_render(os.path.join(root, "usr", "share", "man"))
        self.check_completion(os.path.join(root, "usr", "share", "bash-completion", "completions"))
        checked(dpkg + ["-r", "quennet-suite"])
        self.assertFalse(os.path.exists(os.path.join(root, "usr", "bin", "MORVIX")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
