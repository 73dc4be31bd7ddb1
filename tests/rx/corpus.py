"""A corpus of erased files for judging recovery: FAT12, FAT16 and FAT32 images whose files
mtools writes, erased as the common deleter erases them (the chain freed in every FAT copy,
E5h on the short entry and on its long-name entries, and on FAT32 the start cluster's high
word cleared, FSInfo counting the clusters free again) or as mtools does (mdel: the high word
kept).  The files are of the signed types and text, with short and long names, contiguous and
fragmented, some of their clusters taken again by files written after the erasing; on FAT32
the files of a second group lie 65,536 clusters (or a multiple) past those of the first, so
that a start without its high word names a cluster of the first group.

build(path, plan) writes one image and gives its manifest: every erased file with its slot,
names, true start, chain and content digest.  judge(path, manifest) sorts each erased file,
after a recovery tool has run on the image, as "exact", "refused" or "wrong"; judge_folder does
the same for a tool that recovers into a folder.  As a program it builds the corpus a plan
list names and prints the manifests' sums:

    python3 tests/rx/corpus.py WORKDIR
"""

import gzip
import hashlib
import io
import os
import random
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import rawfat  # noqa: E402

HIGH_STEP = 65536


# ---- contents of the types ----

def _random(rng, n):
    return rng.randbytes(n) if n > 0 else b""


def _text(rng, n, form):
    words = ["alpha", "beta", "gamma", "delta", "photo", "card", "report", "total", "value"]
    out = io.StringIO()
    row = 0
    while out.tell() < n:
        row += 1
        cells = [rng.choice(words) + str(rng.randrange(1000)) for _ in range(rng.randrange(2, 8))]
        if form == "csv":
            out.write(",".join(cells) + "\r\n")
        elif form == "htm":
            out.write("<p>" + " ".join(cells) + "</p>\n")
        elif form == "xml":
            out.write("<row n=\"%d\">%s</row>\n" % (row, " ".join(cells)))
        else:
            out.write(" ".join(cells) + "\r\n")
    head = {"htm": "<html><body>\n", "xml": "<?xml version=\"1.0\"?>\n<rows>\n"}.get(form, "")
    return (head + out.getvalue())[:n].encode("ascii")


def _zip(rng, n):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        z.writestr("word/document.xml", _random(rng, max(1, n - 200)))
    return buffer.getvalue()


def content(kind, rng, n):
    """About n bytes that a file of `kind` (its extension, lower case) holds."""
    body = _random(rng, max(0, n - 16))
    if kind == "jpg":
        return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + body + b"\xff\xd9"
    if kind == "png":
        return b"\x89PNG\r\n\x1a\n" + body + b"\x00\x00\x00\x00IEND\xaeB`\x82"
    if kind == "gif":
        return b"GIF89a" + body + b";"
    if kind == "bmp":
        return b"BM" + struct.pack("<I", n) + body
    if kind == "tif":
        return b"II*\x00" + body
    if kind == "pdf":
        return b"%PDF-1.4\n" + body + b"\n%%EOF\n"
    if kind in ("zip", "docx", "xlsx", "epub", "jar"):
        return _zip(rng, n)
    if kind in ("doc", "xls", "ppt"):
        return b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + body
    if kind == "rar":
        return b"Rar!\x1a\x07\x00" + body
    if kind == "7z":
        return b"7z\xbc\xaf\x27\x1c" + body
    if kind == "gz":
        return gzip.compress(body, 1, mtime=0)
    if kind == "mp3":
        return b"ID3\x03\x00\x00" + body
    if kind == "wav":
        return b"RIFF" + struct.pack("<I", n) + b"WAVEfmt " + body
    if kind == "avi":
        return b"RIFF" + struct.pack("<I", n) + b"AVI LIST" + body
    if kind in ("mp4", "mov", "m4a"):
        return b"\x00\x00\x00\x18ftypmp42" + body
    if kind == "exe":
        return b"MZ\x90\x00" + body
    if kind in ("txt", "csv", "htm", "xml", "log"):
        return _text(rng, n, kind)
    return _random(rng, n)


SIGNED = ["jpg", "png", "gif", "bmp", "tif", "pdf", "zip", "docx", "doc", "xls", "rar", "7z", "gz",
          "mp3", "wav", "avi", "mp4", "mov", "m4a", "exe"]
TEXT = ["txt", "csv", "htm", "xml", "log"]
UNSIGNED = ["bin", "dat"]


# ---- the image ----

def _mtools(args, vfat):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    if not vfat:
        env["MTOOLS_NO_VFAT"] = "1"
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if proc.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), proc.stderr.decode("latin-1")))
    return proc.stdout


class Fat:
    """The FAT copies of an image in memory, written back whole by flush()."""

    def __init__(self, path):
        self.path = path
        self.raw = rawfat.RawFat(path)
        self.entries = self.raw.fat_entries()
        self.changed = False

    def set(self, n, value):
        self.entries[n] = value
        self.changed = True

    def flush(self):
        if not self.changed:
            return
        raw = self.raw
        fat = bytearray(raw.fat_copy(0))
        if raw.fat32:
            for n in range(2, raw.max_cluster + 1):
                old = struct.unpack_from("<I", fat, 4 * n)[0]
                struct.pack_into("<I", fat, 4 * n, old & 0xF0000000 | self.entries[n])
        elif raw.fat16:
            for n in range(2, raw.max_cluster + 1):
                struct.pack_into("<H", fat, 2 * n, self.entries[n])
        else:
            for n in range(2, raw.max_cluster + 1):
                at = n * 3 // 2
                word = struct.unpack_from("<H", fat, at)[0]
                v = self.entries[n] & 0xFFF
                word = (word & 0x000F) | (v << 4) if n & 1 else (word & 0xF000) | v
                struct.pack_into("<H", fat, at, word)
        with open(self.path, "r+b") as f:
            for copy in range(raw.fat_count):
                f.seek(raw.sector_offset(raw.fat_copy_sector(copy)))
                f.write(fat)
        if raw.fat32:
            free = sum(1 for n in range(2, raw.max_cluster + 1) if self.entries[n] == 0)
            offset = raw.sector_offset(raw.fsinfo_sector) + 488
            raw.write(offset, struct.pack("<I", free))
        self.changed = False


def _slots(raw):
    """(offset, Entry) of the root directory's slots up to the end mark (on FAT32 its chain
    followed entry by entry, not through the whole FAT)."""
    if raw.fat32:
        offsets = []
        cluster = raw.root_cluster
        while 2 <= cluster <= raw.max_cluster and len(offsets) < 65536:
            base = raw.cluster_offset(cluster)
            offsets += [base + 32 * i for i in range(raw.cluster_bytes // 32)]
            cluster = raw.fat_get(cluster)
    else:
        offsets = raw.directory_offsets()
    out = []
    for offset in offsets:
        e = raw.slot(offset)
        if e.end_mark:
            break
        out.append((offset, e))
    return out


def _find(raw, name11):
    slots = _slots(raw)
    for i, (offset, e) in enumerate(slots):
        if e.name11 == name11 and e.attribute != 0x0F:
            longs = []
            j = i - 1
            while j >= 0 and slots[j][1].attribute == 0x0F and slots[j][1].name11[:1] != b"\xe5":
                longs.append(slots[j][0])
                if slots[j][1].name11[0] & 0x40:
                    break
                j -= 1
            return offset, e, longs
    raise KeyError(name11)


def _short_of(raw, long_name):
    """The short name mtools gave a file it wrote under a long name: the entry after the
    long-name entries that spell it."""
    slots = _slots(raw)
    for i, (offset, e) in enumerate(slots):
        if e.attribute != 0x0F or e.name11[:1] == b"\xe5" or not e.name11[0] & 0x40:
            continue
        units = b""
        k = i
        while k < len(slots) and slots[k][1].attribute == 0x0F:
            part = slots[k][1]
            units = (part[1:11] + part[14:26] + part[28:32]) + units
            k += 1
        if units.decode("utf-16-le", "replace").split("\x00")[0] == long_name:
            return slots[k][1].name11
    raise KeyError(long_name)


class Builder:
    def __init__(self, path, plan):
        self.path = path
        self.plan = plan
        self.rng = random.Random(plan["seed"])
        self.work = path + ".src"
        os.makedirs(self.work, exist_ok=True)
        self.files = []  # dicts of every file written
        self.serial = 0

    def mkfs(self):
        if os.path.exists(self.path):
            os.remove(self.path)
        args = ["mkfs.fat", "-C", "-F", str(self.plan["fat"]), "-i", "12345678"]
        if self.plan.get("spc"):
            args += ["-s", str(self.plan["spc"])]
        subprocess.run(args + [self.path, str(self.plan["kb"])], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def write(self, kind, size, long_name=None, group="", keep=False):
        self.serial += 1
        data = content(kind, self.rng, size)
        ext = kind.upper()[:3]
        if long_name is None:
            name = "%s%05d.%s" % (group or "F", self.serial, ext)
        else:
            name = long_name
        source = os.path.join(self.work, "f%d" % self.serial)
        with open(source, "wb") as f:
            f.write(data)
        _mtools(["mcopy", "-o", "-i", self.path, source, "::/" + name], vfat=long_name is not None)
        os.remove(source)
        raw = rawfat.RawFat(self.path)
        name11 = _short_of(raw, long_name) if long_name else rawfat.name11(name)
        offset, entry, longs = _find(raw, name11)
        record = {"name": name, "name11": name11.decode("latin-1"), "long": long_name, "kind": kind,
                  "size": len(data), "sha": hashlib.sha256(data).hexdigest(), "slot": offset,
                  "long_slots": longs, "keep": keep, "start": raw.start_of(entry)}
        self.files.append(record)
        return record

    def filler_to(self, target):
        """A live file whose clusters (never written: zeros) run up to cluster target - 1,
        so that the next file mtools writes begins at `target` or after it."""
        filler = self.write("bin", 1, group="Z", keep=True)
        fat = Fat(self.path)
        raw = fat.raw
        first = filler["start"]  # the last cluster mtools took: the filler's chain goes on from it
        if target <= first + 1 or any(fat.entries[n] != 0 for n in range(first + 1, target)):
            return
        for n in range(first, target - 1):
            fat.set(n, n + 1)
        fat.set(target - 1, raw.chain_end)
        fat.flush()
        raw.set_entry_field(filler["slot"], "start", first & 0xFFFF)
        if raw.fat32:
            raw.set_entry_field(filler["slot"], "start_high", first >> 16)
            raw.write(raw.sector_offset(raw.fsinfo_sector) + 492, struct.pack("<I", target - 1))
        raw.set_entry_field(filler["slot"], "size", (target - first) * raw.cluster_bytes)
        self.files.remove(filler)

    def allocate_from_start(self):
        """Points FAT32's next-free hint at cluster 2, so that the next files take the first
        free clusters, holes included, as on FAT12 and FAT16."""
        raw = rawfat.RawFat(self.path)
        if raw.fat32:
            raw.write(raw.sector_offset(raw.fsinfo_sector) + 492, struct.pack("<I", 2))

    def erase(self, records, deleter):
        if deleter == "mtools":
            for r in records:
                _mtools(["mdel", "-i", self.path, "::/" + r["name"]], vfat=r["long"] is not None)
            return
        fat = Fat(self.path)
        raw = fat.raw
        for r in records:
            offset, entry, longs = _find(raw, r["name11"].encode("latin-1"))
            cluster = raw.start_of(entry)
            while 2 <= cluster <= raw.max_cluster:
                nxt = fat.entries[cluster]
                fat.set(cluster, 0)
                cluster = nxt
            for o in [offset] + longs:
                raw.write(o, b"\xe5")
            if raw.fat32:
                raw.set_entry_field(offset, "start_high", 0)
        fat.flush()

    def group(self, tag, count, sizes, long_every):
        out = []
        kinds = SIGNED + SIGNED + TEXT + UNSIGNED
        for i in range(count):
            kind = kinds[self.rng.randrange(len(kinds))]
            size = self.rng.randrange(*sizes)
            long_name = None
            if long_every and i % long_every == 0:
                long_name = "%s holiday photo %d.%s" % (tag, i, kind)
            out.append(self.write(kind, size, long_name, group=tag))
        return out


def _chain(raw, fat_entries, start):
    out = []
    cluster = start
    while 2 <= cluster <= raw.max_cluster and len(out) <= raw.max_cluster:
        out.append(cluster)
        cluster = fat_entries[cluster]
    return out


def build(path, plan):
    """Writes the image of `plan` and gives its manifest: the erased files (dicts)."""
    b = Builder(path, plan)
    b.mkfs()
    sizes = plan.get("sizes", (600, 60000))
    first = b.group("A", plan["files"], sizes, plan.get("long_every", 3))
    # A large file of data at the front, erased: the starts of the second group, without
    # their high word, then name clusters that hold its bytes.
    big = b.write("bin", plan.get("big", 0)) if plan.get("big") else None
    raw = rawfat.RawFat(path)
    groups = [first]
    if raw.fat32 and raw.max_cluster > HIGH_STEP + 1:
        for k in range(1, plan.get("groups", 2)):
            base = min(r["start"] for r in first) + k * HIGH_STEP + b.rng.randrange(0, 64)
            if base + 8 * HIGH_STEP // 100 > raw.max_cluster:
                break
            b.filler_to(base)
            groups.append(b.group("B%d" % k, plan["files"], sizes, plan.get("long_every", 3)))
    # A fragmented file: it fills the hole a small erased file left and goes on past a
    # live file.
    hole = b.write("dat", sizes[0], group="H")
    b.write("txt", sizes[0] * 2, group="K", keep=True)
    b.erase([hole], "mtools")
    b.files.remove(hole)
    b.allocate_from_start()
    frag = b.write("jpg", sizes[0] * 6, long_name="Fragmented photo.jpg")
    b.write("txt", 700, group="K", keep=True)
    erased = []
    for g in groups:
        for r in g:
            if b.rng.random() < plan.get("erase", 0.6):
                erased.append(r)
    erased.append(frag)
    if big:
        erased.append(big)
    records = {r["name"]: r for r in erased}
    fat = Fat(path)
    for r in erased:
        r["chain"] = _chain(fat.raw, fat.entries, r["start"])
        r["fragmented"] = any(b2 != a + 1 for a, b2 in zip(r["chain"], r["chain"][1:]))
    b.erase(erased, plan["deleter"])
    # Files written after the erasing take some of the freed clusters again.
    b.allocate_from_start()
    for i in range(plan.get("later", 3)):
        b.write("txt", b.rng.randrange(*sizes), group="L", keep=True)
    fat = Fat(path)
    for r in erased:
        r["retaken"] = any(fat.entries[c] != 0 for c in r["chain"])
        # A later file may have taken slots of the long name too.
        r["long_whole"] = bool(r["long_slots"]) and all(
            fat.raw.slot(o)[0] == 0xE5 and fat.raw.slot(o).attribute == 0x0F for o in r["long_slots"])
    os.rmdir(b.work)
    return list(records.values())


# ---- the referee ----

def _read_chain(raw, entries, start, size):
    out = bytearray()
    cluster = start
    with open(raw.path, "rb") as f:
        while 2 <= cluster <= raw.max_cluster and len(out) < size:
            f.seek(raw.base + raw.cluster_offset(cluster))
            out += f.read(raw.cluster_bytes)
            cluster = entries[cluster]
    return bytes(out[:size])


def judge(path, manifest):
    """{file name: "exact" | "refused" | "wrong"} after a tool gave the files back in place,
    with "long" set in each record to whether its long name came back whole."""
    raw = rawfat.RawFat(path)
    entries = raw.fat_entries()
    out = {}
    for r in manifest:
        entry = raw.slot(r["slot"])
        # A slot that a later file took holds that file: the erased one is gone.
        gone = entry.name11[1:] != r["name11"][1:].encode("latin-1") or entry.attribute == 0x0F
        if gone or entry.name11[:1] == b"\xe5":
            out[r["name"]] = "refused"
            continue
        data = _read_chain(raw, entries, raw.start_of(entry), entry.size)
        same = entry.size == r["size"] and hashlib.sha256(data).hexdigest() == r["sha"]
        out[r["name"]] = "exact" if same else "wrong"
        r["first_right"] = entry.name11 == r["name11"].encode("latin-1")
        r["long_back"] = bool(r["long_slots"]) and all(
            raw.slot(o).name11[:1] != b"\xe5" and raw.slot(o).attribute == 0x0F for o in r["long_slots"])
    return out


def judge_folder(folder, manifest):
    """The same for a tool that wrote what it recovered into `folder`: a file is found by its
    long name, or by its short name with any first character."""
    found = {}
    for directory, _, names in os.walk(folder):
        for n in names:
            found.setdefault(n.lower(), []).append(os.path.join(directory, n))
    out = {}
    for r in manifest:
        short = r["name11"]
        text = short[1:8].rstrip() + ("." + short[8:].rstrip() if short[8:].strip() else "")
        paths = []
        if r["long"]:
            paths = found.get(r["long"].lower(), [])
        if not paths:
            paths = [p for n, ps in found.items() if n[1:] == text.lower() and len(n) == len(text) + 1
                     for p in ps]
        if not paths:
            out[r["name"]] = "refused"
            continue
        with open(paths[0], "rb") as f:
            same = hashlib.sha256(f.read()).hexdigest() == r["sha"]
        out[r["name"]] = "exact" if same else "wrong"
    return out


# The plans the test runs: small volumes, each in seconds.
TEST_PLANS = [
    {"what": "FAT12 1.44 MB, mtools", "fat": 12, "kb": 1440, "files": 12, "sizes": (300, 9000),
     "deleter": "mtools", "seed": 1},
    {"what": "FAT12 1.44 MB, common deleter", "fat": 12, "kb": 1440, "files": 12,
     "sizes": (300, 9000), "deleter": "common", "seed": 2},
    {"what": "FAT16 32 MB, common deleter", "fat": 16, "kb": 32768, "files": 24,
     "deleter": "common", "seed": 1032, "erase": 0.75, "later": 6},
    {"what": "FAT32 300 MB -s 1, common deleter", "fat": 32, "kb": 307200, "spc": 1, "files": 20,
     "groups": 4, "big": 3000000, "deleter": "common", "seed": 4},
    {"what": "FAT32 300 MB -s 1, mtools", "fat": 32, "kb": 307200, "spc": 1, "files": 20,
     "groups": 3, "deleter": "mtools", "seed": 5},
]


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else "."
    for i, plan in enumerate(TEST_PLANS):
        path = os.path.join(work, "corpus%d.img" % i)
        manifest = build(path, plan)
        print("%-40s %3d erased, %d fragmented, %d retaken, %d long names" % (
            plan["what"], len(manifest), sum(r["fragmented"] for r in manifest),
            sum(r["retaken"] for r in manifest), sum(bool(r["long_slots"]) for r in manifest)))


if __name__ == "__main__":
    main()
