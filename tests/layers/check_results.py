"""A result the compiler checks cannot be dropped: each probe named "ignored_..." drops the
result of one [[nodiscard]] call and must fail to build on that warning; the probe "voided"
voids them all and must compile (see CMakeLists.txt)."""

import argparse
import subprocess
import sys

DROPPED = ("nodiscard", "warn_unused_result", "unused-result")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("probes", nargs="+")
    args = parser.parse_args()
    failures = []
    for name in args.probes:
        proc = subprocess.run(["cmake", "--build", args.build, "--target", "result_probe_" + name],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = proc.stdout.decode("utf-8", "replace")
        if name.startswith("ignored_"):
            if proc.returncode == 0 or not any(word in output for word in DROPPED):
                failures.append("%s: the dropped result should stop the build\n%s" % (name, output))
        elif proc.returncode != 0:
            failures.append("%s: should compile\n%s" % (name, output))
        print("%-24s %s" % (name, "refused" if proc.returncode else "compiles"))
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
