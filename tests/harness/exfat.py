"""exFAT volumes for the black-box tests, made and checked by other implementations.

    import exfat
    vol = exfat.make_volume(path, 64 << 20)                  # a sparse image, mkfs.exfat
    vol = exfat.make_volume(path, 8 << 30, sector_bytes=4096, cluster_bytes=32768,
                            table="gpt")                      # in a GPT partition: PATH#1
    reason = exfat.fuse_usable()                              # None, or why a test must skip
    with exfat.mounted(vol) as root:                          # exfat-fuse on a loop device
        open(os.path.join(root, "Long name.txt"), "w").write("...")
    exfat.fsck(vol)                                           # fsck.exfat -n: (code, report)
    exfat.dump(vol)                                           # dump.exfat's text

A `Volume` names the image file, the volume's place in it (`offset`, `size`, bytes) and the
drive setting that reaches it (`setting`: PATH, or PATH#1 in a partition table). Images are
sparse: only what the tools write takes room. Loop devices are attached for the tool that
needs one (mkfs.exfat of a partition or of 4 KB sectors, fsck and dump of a partition,
exfat-fuse) and always detached again, whatever happens in between. Every function that
needs losetup or FUSE raises `Unusable` with the reason where the machine cannot give them
(not root, no /dev/loop-control, no /dev/fuse, a tool missing); `fuse_usable()` and
`loop_usable()` tell it beforehand so that a test can skip with that reason.

Python 3 standard library only.
"""

import contextlib
import os
import shutil
import subprocess
import tempfile
import time

from dosharness import loop_usable  # noqa: F401 (a test asks it through this module)

PARTITION_START = 1 << 20  # the partition of a partitioned image starts at 1 MiB


class Unusable(Exception):
    """What the machine lacks for a loop device or a FUSE mount."""


class Volume:
    def __init__(self, image, offset, size, sector_bytes, table):
        self.image = str(image)
        self.offset = offset
        self.size = size
        self.sector_bytes = sector_bytes
        self.table = table

    @property
    def setting(self):
        return self.image + "#1" if self.table else self.image

    def __repr__(self):
        return "Volume(%s, offset=%d, size=%d, sectors=%d, table=%s)" % (
            self.image, self.offset, self.size, self.sector_bytes, self.table)


def _need(tool):
    path = shutil.which(tool)
    if path is None:
        raise Unusable("%s is not installed (scripts/test installs it)" % tool)
    return path


def fuse_usable():
    """None when exfat-fuse can mount a loop device here, else the reason."""
    reason = loop_usable()
    if reason:
        return reason
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse here"
    for tool in ("mount.exfat-fuse", "fusermount3" if shutil.which("fusermount3") else "fusermount"):
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    return None


def _run(args, input=None):
    proc = subprocess.run(args, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), proc.returncode,
                                                      proc.stderr.decode("latin-1")))
    return proc.stdout.decode("latin-1")


@contextlib.contextmanager
def loop_device(image, offset=0, size=None, sector_bytes=512, read_only=False):
    """A loop device over [offset, offset + size) of the image, detached at the end."""
    reason = loop_usable()
    if reason:
        raise Unusable(reason)
    args = ["losetup", "-f", "--show", "-o", str(offset), "-b", str(sector_bytes)]
    if size is not None:
        args += ["--sizelimit", str(size)]
    if read_only:
        args.append("-r")
    proc = subprocess.run(args + [str(image)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise Unusable("losetup cannot attach a loop device here: " + proc.stderr.decode().strip())
    device = proc.stdout.decode().strip()
    try:
        yield device
    finally:
        for _ in range(50):
            if subprocess.run(["losetup", "-d", device], stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)


# The volumes a tool's tests run on, each with the options of make_volume that make it: small
# and large, 512-byte and 4 KB sectors, the whole image and a partition of each table kind.
TOOL_VOLUMES = [
    ("64 MB", dict(size=64 << 20)),
    ("64 MB of 4 KB sectors in an MBR partition", dict(size=64 << 20, sector_bytes=4096, table="mbr")),
    ("8 GB in a GPT partition", dict(size=8 << 30, table="gpt")),
    ("128 GB of 4 KB sectors", dict(size=128 << 30, sector_bytes=4096)),
]


def make_volume(image, size, sector_bytes=512, cluster_bytes=None, table=None, label=None):
    """A sparse image of `size` bytes holding a fresh exFAT volume made by mkfs.exfat: the
    whole image, or (table "mbr" or "gpt") partition 1 of a partition table of 512-byte
    sectors (type 07h, or GPT basic data) from 1 MiB to 1 MiB before the end. The volume's
    own sectors are `sector_bytes` (512 or 4096; 4096 needs a loop device)."""
    image = str(image)
    if os.path.exists(image):
        os.remove(image)
    with open(image, "wb") as f:
        f.truncate(size)
    offset, volume_size = 0, size
    if table == "mbr":
        _need("sfdisk")
        offset, volume_size = PARTITION_START, size - 2 * PARTITION_START
        _run(["sfdisk", "-q", image], input=("label: dos\nstart=%d, size=%d, type=7\n" % (
            offset // 512, volume_size // 512)).encode())
    elif table == "gpt":
        _need("sgdisk")
        offset, volume_size = PARTITION_START, size - 2 * PARTITION_START
        _run(["sgdisk", "-o", "-n", "1:%d:%d" % (offset // 512, (offset + volume_size) // 512 - 1),
              "-t", "1:0700", image])
    elif table is not None:
        raise ValueError("table is mbr, gpt or None")
    args = [_need("mkfs.exfat")]
    if cluster_bytes:
        args += ["-c", str(cluster_bytes)]
    if label:
        args += ["-L", label]
    if table is None and sector_bytes == 512:
        _run(args + [image])
    else:
        with loop_device(image, offset, volume_size, sector_bytes) as device:
            _run(args + [device])
    return Volume(image, offset, volume_size, sector_bytes, table)


@contextlib.contextmanager
def _volume_device(volume, read_only=False):
    with loop_device(volume.image, volume.offset, volume.size, volume.sector_bytes, read_only) as device:
        yield device


@contextlib.contextmanager
def mounted(volume):
    """exfat-fuse mounted on a loop device over the volume: yields the mount point; the
    volume is unmounted (its writes on the image) and the device detached at the end."""
    reason = fuse_usable()
    if reason:
        raise Unusable(reason)
    mount_point = tempfile.mkdtemp(prefix="exfat-mount-")
    try:
        with _volume_device(volume) as device:
            proc = subprocess.run(["mount.exfat-fuse", device, mount_point],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if proc.returncode != 0:
                raise Unusable("exfat-fuse cannot mount here: " + proc.stderr.decode().strip())
            try:
                yield mount_point
            finally:
                os.sync()
                for _ in range(50):
                    if subprocess.run(["umount", mount_point], stderr=subprocess.DEVNULL).returncode == 0:
                        break
                    time.sleep(0.1)
                # exfat-fuse writes the volume out as it ends: wait for it to let go.
                for _ in range(100):
                    if not os.path.ismount(mount_point) and _device_free(device):
                        break
                    time.sleep(0.05)
    finally:
        os.rmdir(mount_point)


def _device_free(device):
    try:
        fd = os.open(device, os.O_RDONLY | os.O_EXCL)
    except OSError:
        return False
    os.close(fd)
    return True


def _on_volume(volume, args):
    if volume.offset == 0 and volume.sector_bytes == 512:
        return subprocess.run(args + [volume.image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    with _volume_device(volume, read_only=True) as device:
        return subprocess.run(args + [device], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def fsck(volume):
    """fsck.exfat -n on the volume: (exit code, report). 0 is a clean volume."""
    proc = _on_volume(volume, [_need("fsck.exfat"), "-n"])
    return proc.returncode, proc.stdout.decode("latin-1")


def dump(volume):
    """dump.exfat's report of the volume (boot region, root entries, statistics)."""
    return _on_volume(volume, [_need("dump.exfat")]).stdout.decode("latin-1")


def free_clusters(volume):
    """The free clusters dump.exfat counts."""
    for line in dump(volume).splitlines():
        if line.startswith("Free Clusters:"):
            return int(line.split(":")[1])
    raise AssertionError("dump.exfat gave no free-cluster count")


def read_volume(volume, offset, count):
    """Bytes of the volume (offsets from its first byte)."""
    with open(volume.image, "rb") as f:
        f.seek(volume.offset + offset)
        return f.read(count)


def count_in_volume(volume, needle, chunk=16 << 20):
    """How many times `needle` lies in the volume's bytes, read a chunk at a time and only
    where the sparse image holds data (its holes read as zeros)."""
    if not any(needle):
        raise ValueError("a needle of zeros would be found in every hole")
    found = 0
    start, end = volume.offset, volume.offset + volume.size
    with open(volume.image, "rb") as f:
        fd = f.fileno()
        at = start
        while at < end:
            try:
                data_at = os.lseek(fd, at, os.SEEK_DATA)
            except OSError:
                break
            if data_at >= end:
                break
            hole = min(os.lseek(fd, data_at, os.SEEK_HOLE), end)
            # A region at a time, each read overlapping the last by len(needle) - 1 bytes.
            pos = data_at
            while pos < hole:
                f.seek(pos)
                data = f.read(min(chunk, hole - pos) + len(needle) - 1)
                data = data[:end - pos]
                index = data.find(needle)
                while index >= 0 and index < chunk:
                    found += 1
                    index = data.find(needle, index + 1)
                pos += chunk
            at = hole
    return found


def write_volume(volume, offset, data):
    """Writes bytes into the volume below every file system (to damage it on purpose)."""
    with open(volume.image, "r+b") as f:
        f.seek(volume.offset + offset)
        f.write(data)
