"""A FAT12, FAT16 or FAT32 volume image read as raw bytes, for the tests that look below the file
system: the layout from the boot sector, sectors and clusters, FAT entries and chains, and
directory slots (erased entries and the slots after the end mark included); and writes that
damage a volume on purpose (a FAT entry, a directory field, a cluster's bytes).

    raw = rawfat.RawFat(path)                    # reads the file as it is at each call
    offset, entry = raw.entry(rawfat.name11("KEEP.BIN"))
    raw.chain(entry.start)                       # [5, 6, 7]
    before = rawfat.RawFat(path, snapshot=True)  # the bytes of this moment, for comparing
                                                 # with what a run leaves

FAT entries read the same on both widths: a 12-bit value from FF0h up comes back with the
high four bits set (FFFh, the end of a chain, as FFFFh; FF7h, a bad cluster, as BAD_MARK).
A FAT32 entry comes back without its upper four bits (0FFFFFFFh ends a chain), and fat_set
keeps them as they are.  On FAT32 the root directory (start 0) is the chain from the root
cluster, and start clusters take the high word at offset 20 (`raw.start_of(entry)`).  Big
sparse images are read piece by piece; do not take a snapshot of them.
Python 3 standard library only."""

import struct

ENTRY_BYTES = 32
ERASED = 0xE5
ATTRIBUTE_LABEL = 0x08
ATTRIBUTE_DIRECTORY = 0x10
# A bad cluster's FAT entry, as fat_get gives it on both widths (and fat_set takes it).
BAD_MARK = 0xFFF7
# The suite takes 16-bit FAT entries from the highest cluster number 4080 (0FF0h) on. The
# image drives refuse the volumes of 4,079 to 4,084 clusters, where formatters choose
# otherwise, so on every volume a program serves this agrees with how the volume was made.
FAT16_MAX_CLUSTER = 4080


def name11(name):
    """The 11-byte directory form of an 8.3 name ("KEEP.BIN" -> b"KEEP    BIN")."""
    base, _, ext = name.partition(".")
    return (base.ljust(8) + ext.ljust(3)).encode("latin-1")


class Entry(bytes):
    """The 32 bytes of a directory slot, with its fields by name; `offset` is where the slot
    lies in the image."""

    FIELDS = {"attribute": ("<B", 11), "time": ("<H", 22), "date": ("<H", 24),
              "start": ("<H", 26), "size": ("<I", 28), "start_high": ("<H", 20)}

    def __new__(cls, raw, offset):
        if len(raw) != ENTRY_BYTES:
            raise ValueError("a directory slot at %d runs past the end of the image" % offset)
        entry = super().__new__(cls, raw)
        entry.offset = offset
        return entry

    name11 = property(lambda self: bytes(self[:11]))
    attribute = property(lambda self: self[11])
    time = property(lambda self: struct.unpack_from("<H", self, 22)[0])
    date = property(lambda self: struct.unpack_from("<H", self, 24)[0])
    start = property(lambda self: struct.unpack_from("<H", self, 26)[0])
    start_high = property(lambda self: struct.unpack_from("<H", self, 20)[0])
    size = property(lambda self: struct.unpack_from("<I", self, 28)[0])
    erased = property(lambda self: self[0] == ERASED)
    end_mark = property(lambda self: self[0] == 0)

    @property
    def text_name(self):
        """"NAME.EXT" (or "NAME"), as the 8.3 name reads with its padding taken off."""
        base = self[0:8].decode("latin-1").rstrip()
        ext = self[8:11].decode("latin-1").rstrip()
        return base + ("." + ext if ext else "")


class RawFat:
    """The volume of the image file at `path` (its boot sector at byte 0). Without
    `snapshot` every read goes to the file as it is then; with it, reads come from the bytes
    of the file when the object was made (or last reload()ed). Writes go to the file, and to
    those bytes.  `offset` is where the volume begins in the file (a partition's byte
    offset); every offset the methods take or give is relative to it."""

    def __init__(self, path, snapshot=False, offset=0):
        self.path = path
        self.base = offset
        self.data = None
        if snapshot:
            self.reload()
        boot = self.read(0, 512)
        if len(boot) < 512:
            raise ValueError("%s: shorter than a boot sector" % path)
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fat_count,
         self.root_entries, total16, _media, self.fat_sectors) = struct.unpack_from(
            "<HBHBHHBH", boot, 11)
        self.total_sectors = total16 or struct.unpack_from("<I", boot, 32)[0]
        if self.bytes_per_sector < ENTRY_BYTES or self.sectors_per_cluster == 0:
            raise ValueError("%s: no FAT layout in the boot sector" % path)
        # FAT32: no 16-bit FAT size; the 32-bit one, the root cluster, FSInfo and the boot copy.
        self.fat32 = self.fat_sectors == 0
        self.root_cluster = 0
        self.fsinfo_sector = self.backup_boot_sector = None
        if self.fat32:
            (self.fat_sectors, self.fat_flags, _version, self.root_cluster, self.fsinfo_sector,
             self.backup_boot_sector) = struct.unpack_from("<IHHIHH", boot, 36)
        self.first_root_sector = self.reserved + self.fat_count * self.fat_sectors
        root_bytes = self.root_entries * ENTRY_BYTES
        self.root_sectors = (root_bytes + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.first_data_sector = self.first_root_sector + self.root_sectors
        self.cluster_bytes = self.bytes_per_sector * self.sectors_per_cluster
        self.clusters = max(0, self.total_sectors - self.first_data_sector) // self.sectors_per_cluster
        self.max_cluster = self.clusters + 1
        self.fat16 = not self.fat32 and self.max_cluster >= FAT16_MAX_CLUSTER
        self.fat_bits = 32 if self.fat32 else 16 if self.fat16 else 12
        self.chain_end = 0x0FFFFFFF if self.fat32 else 0xFFFF

    # ---- bytes ----
    def reload(self):
        """Takes the bytes of the file as they are now (a snapshot from here on)."""
        with open(self.path, "rb") as f:
            self.data = f.read()
        return self

    def read(self, offset, length):
        offset += self.base
        if self.data is not None:
            return self.data[offset:offset + length]
        with open(self.path, "rb") as f:
            f.seek(offset)
            return f.read(length)

    def write(self, offset, data):
        offset += self.base
        with open(self.path, "r+b") as f:
            f.seek(offset)
            f.write(data)
        if self.data is not None:
            self.data = self.data[:offset] + bytes(data) + self.data[offset + len(data):]

    def sector_offset(self, sector):
        return sector * self.bytes_per_sector

    def sector(self, sector):
        return self.read(self.sector_offset(sector), self.bytes_per_sector)

    def cluster_sector(self, cluster):
        return (cluster - 2) * self.sectors_per_cluster + self.first_data_sector

    def cluster_offset(self, cluster):
        return self.sector_offset(self.cluster_sector(cluster))

    def cluster(self, cluster):
        return self.read(self.cluster_offset(cluster), self.cluster_bytes)

    def write_cluster(self, cluster, content):
        self.write(self.cluster_offset(cluster), content)

    def root_area(self):
        """The root directory's sectors."""
        start = self.sector_offset(self.first_root_sector)
        return self.read(start, self.root_sectors * self.bytes_per_sector)

    def system_area(self):
        """Sectors 1 to first_data_sector - 1: the reserved sectors after the boot sector,
        the FAT copies and the root directory."""
        start = self.bytes_per_sector
        return self.read(start, self.sector_offset(self.first_data_sector) - start)

    # ---- the FAT ----
    def fat_copy_sector(self, copy):
        return self.reserved + copy * self.fat_sectors

    def fat_copy(self, copy=0):
        start = self.sector_offset(self.fat_copy_sector(copy))
        return self.read(start, self.fat_sectors * self.bytes_per_sector)

    def _entry_place(self, n):
        """Where entry n lies in a FAT copy: its byte offset (of a 16-bit word in both of the
        narrow widths, of a 32-bit one on FAT32)."""
        return 4 * n if self.fat32 else 2 * n if self.fat16 else 3 * n // 2

    def _entry_value(self, word, n):
        if self.fat32:
            return word & 0x0FFFFFFF
        if self.fat16:
            return word
        value = word >> 4 if n & 1 else word & 0xFFF
        return value | 0xF000 if value >= 0xFF0 else value

    def _word_format(self):
        return "<I" if self.fat32 else "<H"

    def fat_get(self, n, copy=0):
        start = self.sector_offset(self.fat_copy_sector(copy))
        form = self._word_format()
        word = struct.unpack(form, self.read(start + self._entry_place(n), struct.calcsize(form)))[0]
        return self._entry_value(word, n)

    def fat_entries(self, copy=0):
        """Every entry of a FAT copy, from entry 0 to max_cluster, read at once."""
        fat = self.fat_copy(copy)
        if self.fat32:
            return [word & 0x0FFFFFFF for (word,) in
                    struct.iter_unpack("<I", fat[:4 * (self.max_cluster + 1)])]
        return [self._entry_value(struct.unpack_from("<H", fat, self._entry_place(n))[0], n)
                for n in range(self.max_cluster + 1)]

    def fat_set(self, n, value):
        """Sets entry n in every FAT copy (on FAT32 its low 28 bits)."""
        for copy in range(self.fat_count):
            offset = self.sector_offset(self.fat_copy_sector(copy)) + self._entry_place(n)
            if self.fat32:
                old = struct.unpack("<I", self.read(offset, 4))[0]
                self.write(offset, struct.pack("<I", old & 0xF0000000 | value & 0x0FFFFFFF))
                continue
            if self.fat16:
                word = value & 0xFFFF
            else:
                word = struct.unpack("<H", self.read(offset, 2))[0]
                value12 = value & 0xFFF
                word = (word & 0x000F) | (value12 << 4) if n & 1 else (word & 0xF000) | value12
            self.write(offset, struct.pack("<H", word))

    def chain(self, start, limit=None):
        """The clusters of a chain from `start`, up to its end mark or the first number that
        is no cluster of the volume (at most `limit`, else max_cluster, so a loop ends)."""
        limit = limit or self.max_cluster
        entries = self.fat_entries()
        out = []
        cluster = start
        while 2 <= cluster <= self.max_cluster and len(out) < limit:
            out.append(cluster)
            cluster = entries[cluster]
        return out

    def free_clusters(self):
        entries = self.fat_entries()
        return [n for n in range(2, self.max_cluster + 1) if entries[n] == 0]

    # ---- FSInfo (FAT32) ----
    def fsinfo(self):
        """(free count, next-free hint) of the FSInfo sector."""
        return struct.unpack_from("<II", self.sector(self.fsinfo_sector), 488)

    # ---- directories ----
    def start_of(self, entry):
        """The start cluster of an entry: on FAT32 with the high word."""
        return entry.start_high << 16 | entry.start if self.fat32 else entry.start

    def directory_offsets(self, start=0):
        """Image offsets of every 32-byte slot of the root (start 0) or of a subdirectory."""
        if start == 0 and self.fat32:
            start = self.root_cluster
        if start == 0:
            base = self.sector_offset(self.first_root_sector)
            return [base + ENTRY_BYTES * i for i in range(self.root_entries)]
        out = []
        for cluster in self.chain(start):
            base = self.cluster_offset(cluster)
            out += [base + ENTRY_BYTES * i for i in range(self.cluster_bytes // ENTRY_BYTES)]
        return out

    def slot(self, offset):
        return Entry(self.read(offset, ENTRY_BYTES), offset)

    def entries(self, start=0):
        """(offset, Entry) for every slot of a directory, end mark and later slots included."""
        return [(offset, self.slot(offset)) for offset in self.directory_offsets(start)]

    def entry(self, name11, start=0):
        """The first slot whose 11 name bytes equal name11 (bytes or text, first byte E5h for
        an erased one): (offset, Entry)."""
        if isinstance(name11, str):
            name11 = name11.encode("latin-1")
        for offset, entry in self.entries(start):
            if entry.name11 == name11:
                return offset, entry
        raise KeyError(name11)

    def directory_start(self, name11):
        """The start cluster of a directory of the root."""
        return self.start_of(self.entry(name11)[1])

    def set_entry_field(self, offset, field, value):
        fmt, position = Entry.FIELDS[field]
        self.write(offset + position, struct.pack(fmt, value))

    def directory(self, path=""):
        """The entries of a directory given as "SUB/DEEP" ("" for the root) up to its end
        mark, erased ones included."""
        start = 0
        for part in [p for p in path.split("/") if p]:
            found = [e for e in self._listed(start) if not e.erased and e.text_name == part.upper()]
            if not found:
                raise KeyError(path)
            start = self.start_of(found[0])
        return self._listed(start)

    def file(self, path):
        """The live entry of a file ("SUB/NAME.EXT")."""
        directory, _, name = path.rpartition("/")
        not_a_file = ATTRIBUTE_LABEL | ATTRIBUTE_DIRECTORY
        for e in self.directory(directory):
            if not e.erased and e.text_name == name.upper() and not e.attribute & not_a_file:
                return e
        raise KeyError(path)

    def _listed(self, start):
        out = []
        for _, entry in self.entries(start):
            if entry.end_mark:
                break
            out.append(entry)
        return out
