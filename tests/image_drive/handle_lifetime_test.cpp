// Handles of an image drive and the drive's own end: a handle that outlives
// its drive (a drive table cleared before the handles) ends quietly, and
// the drive's nodes follow the handles that share them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fat/image_drive.h"

namespace {

std::string make_floppy()
{
    char name[] = "/tmp/lifetime-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    unlink(name);
    EXPECT_EQ(std::system((std::string("mkfs.fat -C -F 12 ") + name + " 1440 >/dev/null 2>&1").c_str()), 0);
    return name;
}

TEST(ImageHandles, AHandleMayOutliveItsDrive)
{
    std::string image = make_floppy();
    std::string reason;
    std::unique_ptr<Drive> drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    std::unique_ptr<DriveFile> file;
    ASSERT_EQ(drive->create("\\A.TXT", 0, &file), 0);
    uint32_t done = 0;
    ASSERT_EQ(drive->write(*file, 0, "abc", 3, &done), 0);
    drive.reset();
    file.reset();
    // The image was put on the device and unlocked: it mounts again.
    drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    ASSERT_EQ(drive->open("\\A.TXT", 0, &file), 0);
    EXPECT_EQ(drive->size(*file), 3u);
    unlink(image.c_str());
}

TEST(ImageHandles, HandlesOnOneFileShareIt)
{
    std::string image = make_floppy();
    std::string reason;
    std::unique_ptr<Drive> drive = open_image_drive(image, "", &reason);
    ASSERT_TRUE(drive) << reason;
    std::unique_ptr<DriveFile> writer;
    std::unique_ptr<DriveFile> reader;
    ASSERT_EQ(drive->create("\\B.TXT", 0, &writer), 0);
    ASSERT_EQ(drive->open("\\B.TXT", 0, &reader), 0);
    uint32_t done = 0;
    ASSERT_EQ(drive->write(*writer, 0, "hello", 5, &done), 0);
    char text[8] = {};
    ASSERT_EQ(drive->read(*reader, 0, text, sizeof text, &done), 0);
    EXPECT_EQ(std::string(text, done), "hello");
    EXPECT_EQ(drive->write(*reader, 0, "x", 1, &done), 5);  // opened for reading
    EXPECT_EQ(drive->read(*writer, 0, text, 1, &done), 0);  // create gives read and write
    EXPECT_EQ(drive->close(*writer), 0);
    EXPECT_EQ(drive->remove("\\B.TXT"), 5);  // still open through the reader
    EXPECT_EQ(drive->close(*reader), 0);
    EXPECT_EQ(drive->remove("\\B.TXT"), 0);
    unlink(image.c_str());
}

}  // namespace
