"""The layers of the build hold: an include a target may make compiles, one it may not fails
with its header not found; and no source reaches another folder by a relative path.

Probe names that hold "_not_" must fail; the others must compile (see CMakeLists.txt)."""

import argparse
import os
import re
import subprocess
import sys

PRODUCTION = ["platform", "utillib", "player", "comment_tool", "recovery_tool", "file_wiper",
              "disk_wiper", "tools"]


def build(build_dir, target):
    proc = subprocess.run(["cmake", "--build", build_dir, "--target", target],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def relative_includes(source_dir):
    found = []
    pattern = re.compile(r'^\s*#\s*include\s*"[^"]*\.\./')
    for top in PRODUCTION:
        for folder, _, files in os.walk(os.path.join(source_dir, top)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for number, line in enumerate(f, 1):
                            if pattern.match(line):
                                found.append("%s:%d: %s" % (os.path.relpath(path, source_dir), number, line.strip()))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("probes", nargs="+")
    args = parser.parse_args()
    failures = []
    for probe in args.probes:
        name, header = probe.split(":", 1)
        code, output = build(args.build, "layer_probe_" + name)
        refused = "_not_" in name
        missing = header in output and ("No such file" in output or "file not found" in output)
        if refused and (code == 0 or not missing):
            failures.append("%s: including %s should fail with the header not found\n%s" % (name, header, output))
        elif not refused and code != 0:
            failures.append("%s: including %s should compile\n%s" % (name, header, output))
        print("%-32s %-32s %s" % (name, header, "refused" if code else "compiles"))
    for line in relative_includes(args.source):
        failures.append("a relative include crosses folders: " + line)
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
