// The access byte of an open (3Dh) on every kind of drive: which bytes open
// a file, for what (read, write, both), and what is refused and how.  The
// low three bits say the access; the sharing bits (4-6), the inheritance bit
// (7) and bit 3 above them change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"
#include "drives/dir_drive.h"
#include "drives/drive_table.h"
#include "drives/memory_drive.h"
#include "exfat/exfat_drive.h"
#include "fat/image_drive.h"
#include "platform/dos.h"

namespace {

// A scratch host file or directory, gone with the test.
struct Scratch {
    std::string path;
    explicit Scratch(const char* pattern, bool directory) {
        std::string name = pattern;
        if (directory) {
            const char* made = mkdtemp(name.data());
            EXPECT_NE(made, nullptr);
        } else {
            int fd = mkstemp(name.data());
            EXPECT_GE(fd, 0);
            close(fd);
            unlink(name.c_str());
        }
        path = name;
    }
    ~Scratch() { (void)std::system(("rm -rf " + path).c_str()); }  // a scratch left behind harms nothing
};

struct DriveKind {
    const char* name;
    std::function<std::unique_ptr<Drive>(const std::string& scratch, std::string* reason)> make;
    bool directory;  // the scratch is a directory, else an image file
};

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const DriveKind DRIVE_KINDS[] = {
    {"Directory", [](const std::string& dir, std::string* reason) { return open_dir_drive(dir, reason); }, true},
    {"Fat12Image",
     [](const std::string& image, std::string* reason) {
         EXPECT_TRUE(run("mkfs.fat -C -F 12 " + image + " 1440"));
         return open_volume_drive(image, "", reason);
     },
     false},
    {"ExfatImage",
     [](const std::string& image, std::string* reason) {
         EXPECT_TRUE(run("truncate -s 8M " + image + " && mkfs.exfat " + image));
         return open_volume_drive(image, "", reason);
     },
     false},
    {"Memory", [](const std::string&, std::string*) { return std::unique_ptr<Drive>(new MemoryDrive()); }, true},
};

// What a handle opened with a byte does: the open's answer, then (when it
// opened) a read's and a write's.
struct Outcome {
    DosError open;
    DosError read = DosError::ok;
    DosError write = DosError::ok;
};

constexpr Outcome READS{DosError::ok, DosError::ok, DosError::access_denied};
constexpr Outcome WRITES{DosError::ok, DosError::access_denied, DosError::ok};
constexpr Outcome BOTH{DosError::ok, DosError::ok, DosError::ok};
constexpr Outcome REFUSED{DosError::bad_access};

struct ByteCase {
    uint8_t access;
    Outcome file;        // on a file that may be written
    DosError read_only;  // the open's answer on a read-only file
    DosError missing;    // the open's answer on a name that is not there
};

constexpr ByteCase BYTE_CASES[] = {
    {0x00, READS, DosError::ok, DosError::file_not_found},
    {0x01, WRITES, DosError::access_denied, DosError::file_not_found},
    {0x02, BOTH, DosError::access_denied, DosError::file_not_found},
    {0x03, REFUSED, DosError::bad_access, DosError::bad_access},
    {0x04, REFUSED, DosError::bad_access, DosError::bad_access},
    {0x07, REFUSED, DosError::bad_access, DosError::bad_access},
    {0x08, READS, DosError::ok, DosError::file_not_found},
    {0x0A, BOTH, DosError::access_denied, DosError::file_not_found},
    {0x0B, REFUSED, DosError::bad_access, DosError::bad_access},
    {0x10, READS, DosError::ok, DosError::file_not_found},
    {0x21, WRITES, DosError::access_denied, DosError::file_not_found},
    {0x32, BOTH, DosError::access_denied, DosError::file_not_found},
    {0x40, READS, DosError::ok, DosError::file_not_found},
    {0x41, WRITES, DosError::access_denied, DosError::file_not_found},
    {0x42, BOTH, DosError::access_denied, DosError::file_not_found},
    {0x43, REFUSED, DosError::bad_access, DosError::bad_access},
    {0x80, READS, DosError::ok, DosError::file_not_found},
    {0xC2, BOTH, DosError::access_denied, DosError::file_not_found},
    {0xC5, REFUSED, DosError::bad_access, DosError::bad_access},
    {0xFF, REFUSED, DosError::bad_access, DosError::bad_access},
};

class OpenAccess : public ::testing::TestWithParam<DriveKind> {
protected:
    std::unique_ptr<Scratch> scratch;

    void SetUp() override {
        const DriveKind& kind = GetParam();
        scratch =
            std::make_unique<Scratch>(kind.directory ? "/tmp/access-XXXXXX" : "/tmp/access-img-XXXXXX", kind.directory);
        std::string reason;
        std::unique_ptr<Drive> drive = kind.make(scratch->path, &reason);
        ASSERT_TRUE(drive) << kind.name << ": " << reason;
        drive_table_clear();
        drive_table_set(2, std::move(drive));
        machine_select(nullptr);
        console_setup(ConsoleSetup());
        dos_reset(2);
        make_file("F.TXT", 0);
        make_file("RO.TXT", DOS_ATTR_READ_ONLY);
    }

    void TearDown() override {
        dos_reset(2);
        drive_table_clear();
    }

    static void make_file(const char* name, uint8_t attribute) {
        uint16_t h = 0, done = 0;
        ASSERT_EQ(dos_create(name, 0, &h), DosError::ok) << name;
        ASSERT_EQ(dos_write(h, "abc", 3, &done), DosError::ok) << name;
        ASSERT_EQ(dos_close(h), DosError::ok) << name;
        ASSERT_EQ(dos_set_attributes(name, attribute), DosError::ok) << name;
    }
};

TEST_P(OpenAccess, LowBitsSayTheAccess) {
    for (const ByteCase& c : BYTE_CASES) {
        SCOPED_TRACE(testing::Message() << "access byte " << std::hex << int{c.access});
        uint16_t h = 0, done = 0;
        ASSERT_EQ(dos_open("F.TXT", c.access, &h), c.file.open);
        if (c.file.open == DosError::ok) {
            char byte = 0;
            EXPECT_EQ(dos_read(h, &byte, 1, &done), c.file.read);
            if (c.file.read == DosError::ok) {
                EXPECT_EQ(byte, 'a');
            }
            EXPECT_EQ(dos_write(h, "a", 1, &done), c.file.write);  // the first byte stays as it was
            EXPECT_EQ(dos_close(h), DosError::ok);
        }
        DosError read_only = dos_open("RO.TXT", c.access, &h);
        EXPECT_EQ(read_only, c.read_only);
        if (read_only == DosError::ok) {
            EXPECT_EQ(dos_close(h), DosError::ok);
        }
        // A byte DOS does not define is refused before the name is looked at.
        EXPECT_EQ(dos_open("NONE.TXT", c.access, &h), c.missing);
    }
}

// Below the DOS layer: each drive refuses a write open of a read-only file
// itself, and an image drive's handle keeps its access (a directory drive's
// host descriptor and a memory drive leave that to the DOS layer's handle).
TEST_P(OpenAccess, EachDriveKeepsItsAccess) {
    const DriveKind& kind = GetParam();
    Drive* drive = drive_at(2);
    ASSERT_NE(drive, nullptr);
    const struct {
        FileAccess access;
        DosError read_only, read, write;
    } cases[] = {
        {FileAccess::read, DosError::ok, DosError::ok, DosError::access_denied},
        {FileAccess::write, DosError::access_denied, DosError::access_denied, DosError::ok},
        {FileAccess::both, DosError::access_denied, DosError::ok, DosError::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "access " << static_cast<int>(c.access));
        std::unique_ptr<DriveFile> file;
        DosError read_only = drive->open("\\RO.TXT", c.access, &file);
        EXPECT_EQ(read_only, c.read_only);
        if (read_only == DosError::ok) {
            EXPECT_EQ(drive->close(*file), DosError::ok);
        }
        file.reset();
        if (!drive->is_image()) continue;
        ASSERT_EQ(drive->open("\\F.TXT", c.access, &file), DosError::ok) << kind.name;
        char byte = 0;
        uint32_t done = 0;
        EXPECT_EQ(drive->read(*file, 0, &byte, 1, &done), c.read);
        EXPECT_EQ(drive->write(*file, 0, "a", 1, &done), c.write);
        EXPECT_EQ(drive->close(*file), DosError::ok);
    }
}

// A test's name is its drive kind's (GoogleTest would print the kind's bytes).
INSTANTIATE_TEST_SUITE_P(Drives, OpenAccess, ::testing::ValuesIn(DRIVE_KINDS),
                         [](const testing::TestParamInfo<DriveKind>& info) { return std::string(info.param.name); });

}  // namespace
