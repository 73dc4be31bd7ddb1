"""Compares two folders of run records (runrecord.py): compare_records.py A B [NOISE] [-v].

Records pair up by file, test and place within the test. A pair that differs only in
fields that also differ between A and NOISE (a second recording with the binaries of A)
counts as noise: the clock, random test data, made-up partition IDs. Times of day in the
output are read as one. Prints each other difference (with -v, the fields side by side) and
a count of the pairs; exits 1 when any pair differs beyond noise.
"""

import collections
import json
import os
import re
import sys


def load(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        count = collections.Counter()
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                record = json.loads(line)
                for field in ("stdout", "stderr", "log"):
                    if isinstance(record.get(field), str):
                        record[field] = re.sub(r"\b\d{1,2}:\d\d(?: ?[ap]m?\b)?", "HH:MM", record[field])
                test = record.get("test", "")
                out[(name, test, count[test])] = record
                count[test] += 1
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    a, b = load(args[0]), load(args[1])
    noise = load(args[2]) if len(args) == 3 else {}
    same = noisy = differ = 0
    for key, first in a.items():
        if key not in b:
            continue
        second = b[key]
        if first == second:
            same += 1
            continue
        fields = [f for f in first if first[f] != second.get(f)]
        if key in noise and all(first[f] != noise[key].get(f) for f in fields):
            noisy += 1
            continue
        differ += 1
        print("DIFF", key, first["command"][:3], fields)
        if "-v" in sys.argv:
            for f in fields:
                print("   ", f, repr(first[f])[:400], "|||", repr(second[f])[:400])
    only_b = sorted({k[:2] for k in b if k not in a})
    print("same %d, noise %d, differing %d, only in A %d, only in B %d"
          % (same, noisy, differ, sum(1 for k in a if k not in b), sum(1 for k in b if k not in a)))
    for name, test in only_b:
        print("  only in B:", name, test)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
