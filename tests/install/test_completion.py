"""Bash completion of the seven programs (packaging/bash_completion.bash), driven as bash
drives it: the script sourced in a bash of its own, COMP_WORDS and COMP_CWORD set as for a
command line being typed, and the function `complete -p` names for the program called;
COMPREPLY is what bash would offer."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

parser = argparse.ArgumentParser(add_help=False)
parser.add_argument("--script", required=True)
ARGS, REST = parser.parse_known_args()
sys.argv = [sys.argv[0]] + REST
SCRIPT = os.path.realpath(ARGS.script)

PROGRAMS = ["MORVIX", "NQ", "RX", "SX", "KZ", "showc", "dosdrives"]

DRIVER = r"""
. "$SCRIPT" || exit 3
words=("$@")
spec=$(complete -p "${words[0]}") || exit 4
function=${spec#*-F }
function=${function%% *}
COMP_WORDS=("${words[@]}")
COMP_CWORD=$((${#words[@]} - 1))
COMP_LINE="${words[*]}"
COMP_POINT=${#COMP_LINE}
"$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


def complete(words, cwd=None, env=None):
    """What bash offers for the last of `words` (the word being typed)."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("DOSDRIVE")}
    environment.update(env or {})
    environment["SCRIPT"] = SCRIPT
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", DRIVER, "bash"] + words, cwd=cwd,
                       env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if r.returncode != 0 or r.stderr:
        raise AssertionError("%s: %d %s" % (words, r.returncode, r.stderr.decode()))
    return [line for line in r.stdout.decode().splitlines() if line]


class Completion(unittest.TestCase):
    def test_every_program_has_the_function(self):
        r = subprocess.run(["bash", "--norc", "--noprofile", "-c", '. "$0" && complete -p ' + " ".join(PROGRAMS),
                            SCRIPT], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.stdout.decode().splitlines(),
                         ["complete -F _quennet_suite %s" % p for p in PROGRAMS])

    def test_switches(self):
        cases = [
            (["NQ", "A:", "/P"], ["/P", "/PACK"]),
            (["NQ", "/"], ["/C", "/D", "/E", "/L", "/N", "/P", "/PACK", "/S", "/HELP"]),
            (["NQ", "/pa"], ["/PACK"]),  # either case, as DOS takes them
            (["RX", "A:\\", "/"], ["/A", "/HELP"]),
            (["SX", "C:\\TMP\\*.DOC", "/L"], ["/LOG"]),
            (["SX", "x", "/"], ["/G", "/LOG", "/N", "/P", "/R", "/S", "/V", "/HELP"]),
            (["KZ", "A:", "/"], ["/E", "/G", "/LOG", "/R", "/V", "/HELP"]),
            (["KZ", "--"], ["--help", "--version"]),
            (["MORVIX", "DEMO", "-m"], ["-macros", "-mem"]),
            (["MORVIX", "DEMO", "-xlate", ""], []),  # a number follows
            (["MORVIX", "--v"], ["--version"]),
            (["showc", ""], ["compile", "dump", "compile-macros", "dump-macros", "--help", "--version"]),
            (["showc", "comp"], ["compile", "compile-macros"]),
            (["dosdrives", "--h"], ["--help"]),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(words, cwd="/"), offered)

    def test_drive_letters_from_the_settings(self):
        with tempfile.TemporaryDirectory() as empty:
            settings = {"DOSDRIVE_A": "/tmp/floppy.img", "DOSDRIVE_E": "/srv", "DOSDRIVE_Z": ""}
            self.assertEqual(complete(["KZ", ""], cwd=empty, env=settings), ["A:", "C:", "E:"])
            self.assertEqual(complete(["dosdrives", "e"], cwd=empty, env=settings), ["E:"])
            self.assertEqual(complete(["RX", ""], cwd=empty), ["C:"])
            # NQ, RX and SX take a host file of the current directory (drive C:) too.
            open(os.path.join(empty, "AB.TXT"), "w").close()
            self.assertEqual(complete(["NQ", ""], cwd=empty, env=settings), ["A:", "C:", "E:", "AB.TXT"])
            self.assertEqual(complete(["SX", "A"], cwd=empty, env=settings), ["A:", "AB.TXT"])

    def test_shows_and_host_paths_for_the_player(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("DEMO.PVX", "intro.pvx", "NOTES.TXT"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "shows"))
            self.assertEqual(sorted(complete(["MORVIX", ""], cwd=folder)), ["DEMO", "intro"])
            self.assertEqual(complete(["MORVIX", "./DE"], cwd=folder), ["./DEMO.PVX"])
            self.assertEqual(complete(["showc", "dump", "DE"], cwd=folder), ["DEMO.PVX"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
