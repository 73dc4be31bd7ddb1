// Handles of an image drive and the drive's own end: a handle that outlives
// its drive (a drive table cleared before the handles) ends quietly, and
// the drive's nodes follow the handles that share them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "exfat/exfat_drive.h"
#include "fat/image_drive.h"

namespace {

std::string make_floppy() {
    char name[] = "/tmp/lifetime-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    unlink(name);
    EXPECT_EQ(std::system((std::string("mkfs.fat -C -F 12 ") + name + " 1440 >/dev/null 2>&1").c_str()), 0);
    return name;
}

TEST(ImageHandles, AHandleMayOutliveItsDrive) {
    std::string image = make_floppy();
    std::string reason;
    std::unique_ptr<Drive> drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    std::unique_ptr<DriveFile> file;
    ASSERT_EQ(drive->create("\\A.TXT", 0, &file), DosError::ok);
    uint32_t done = 0;
    ASSERT_EQ(drive->write(*file, 0, "abc", 3, &done), DosError::ok);
    drive.reset();
    file.reset();
    // The image was put on the device and unlocked: it mounts again.
    drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    ASSERT_EQ(drive->open("\\A.TXT", FileAccess::read, &file), DosError::ok);
    EXPECT_EQ(drive->size(*file), 3u);
    unlink(image.c_str());
}

TEST(ImageHandles, HandlesOnOneFileShareIt) {
    std::string image = make_floppy();
    std::string reason;
    std::unique_ptr<Drive> drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    std::unique_ptr<DriveFile> writer;
    std::unique_ptr<DriveFile> reader;
    ASSERT_EQ(drive->create("\\B.TXT", 0, &writer), DosError::ok);
    ASSERT_EQ(drive->open("\\B.TXT", FileAccess::read, &reader), DosError::ok);
    uint32_t done = 0;
    ASSERT_EQ(drive->write(*writer, 0, "hello", 5, &done), DosError::ok);
    char text[8] = {};
    ASSERT_EQ(drive->read(*reader, 0, text, sizeof text, &done), DosError::ok);
    EXPECT_EQ(std::string(text, done), "hello");
    EXPECT_EQ(drive->write(*reader, 0, "x", 1, &done), DosError::access_denied);  // opened for reading
    EXPECT_EQ(drive->read(*writer, 0, text, 1, &done), DosError::ok);             // create gives read and write
    EXPECT_EQ(drive->close(*writer), DosError::ok);
    EXPECT_EQ(drive->remove("\\B.TXT"), DosError::access_denied);  // still open through the reader
    EXPECT_EQ(drive->close(*reader), DosError::ok);
    EXPECT_EQ(drive->remove("\\B.TXT"), DosError::ok);
    unlink(image.c_str());
}

// Whether another open of the file could lock it: no descriptor of the run
// still holds it.
bool unlocked(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(ImageHandles, ADriveAndEveryRefusedMountLeaveTheImageUnlocked) {
    std::string image = make_floppy();
    std::string reason;
    {
        std::unique_ptr<Drive> drive = open_volume_drive(image, "", &reason);
        ASSERT_TRUE(drive) << reason;
        EXPECT_FALSE(unlocked(image));
    }
    EXPECT_TRUE(unlocked(image));

    // Refused at each step of the mount: a partition that is not there, a
    // boot sector that is no FAT's, an exFAT boot sector without its region.
    struct {
        const char* what;
        std::string setting;
        std::string first_bytes;  // written over the image's start; empty: none
    } cases[] = {
        {"no partition table", image + "#1", ""},
        {"no boot sector", image, std::string(512, '\0')},
        {"an exFAT name only", image,
         std::string("\xEB\x76\x90"
                     "EXFAT   ")},
    };
    for (const auto& c : cases) {
        if (!c.first_bytes.empty()) {
            int fd = open(image.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, c.first_bytes.data(), c.first_bytes.size(), 0),
                      static_cast<ssize_t>(c.first_bytes.size()));
            close(fd);
        }
        reason.clear();
        EXPECT_FALSE(open_volume_drive(c.setting, "", &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_TRUE(unlocked(image)) << c.what;
    }
    unlink(image.c_str());
}

}  // namespace
