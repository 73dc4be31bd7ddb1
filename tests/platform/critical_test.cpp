// The critical-error path: a drive that fails as a broken disk does.
#include <gtest/gtest.h>

#include "dos/console.h"
#include "platform/dos.h"
#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "dos/machine_select.h"

namespace {

// A drive whose file operations report a critical error stands in as A:, and the test checks what
// the DOS services make of that. With the critical handler off, a failed open gives error 13; with
// it on, each failing call gives a result built from its own function word. The test first lets
// every path call fail, then allows opening so that the calls on a handle can fail too. Drive
// table, handler and handles are state shared by the whole process, so the test sets them up
// itself and clears the drives at its end.
struct BrokenFile : DriveFile {};

// Every operation meets an I/O error of the device.
class BrokenDrive : public Drive {
public:
    bool is_image() const override { return true; }
    DosError open(const std::string&, FileAccess, std::unique_ptr<DriveFile>* f) override {
        // While this is false even the open fails; once true, a caller gets a handle whose read,
        // write, time and close calls still fail.
        if (!opens) return DRIVE_CRITICAL;
        *f = std::make_unique<BrokenFile>();
        return DosError::ok;
    }
    DosError create(const std::string&, uint8_t, std::unique_ptr<DriveFile>*) override { return DRIVE_CRITICAL; }
    DosError read(DriveFile&, uint32_t, void*, uint32_t, uint32_t*) override { return DRIVE_CRITICAL; }
    DosError write(DriveFile&, uint32_t, const void*, uint32_t, uint32_t*) override { return DRIVE_CRITICAL; }
    uint32_t size(DriveFile&) override { return 0; }
    DosError close(DriveFile&) override { return DRIVE_CRITICAL; }
    DosError get_time(DriveFile&, uint16_t*, uint16_t*) override { return DRIVE_CRITICAL; }
    DosError set_time(DriveFile&, uint16_t, uint16_t) override { return DRIVE_CRITICAL; }
    DosError remove(const std::string&) override { return DRIVE_CRITICAL; }
    DosError rename(const std::string&, const std::string&) override { return DRIVE_CRITICAL; }
    DosError get_attributes(const std::string&, uint8_t*) override { return DRIVE_CRITICAL; }
    DosError set_attributes(const std::string&, uint8_t) override { return DRIVE_CRITICAL; }
    DosError find(const std::string&, const char*, uint8_t, std::string*, DriveEntry*) override {
        return DRIVE_CRITICAL;
    }
    void free_space(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}
    void layout(DriveLayout*) override {}
    uint16_t ioctl_attributes() const override { return 0; }
    DosError read_sectors(uint32_t, uint32_t, std::span<uint8_t>) override { return DosError{1}; }
    DosError write_sectors(uint32_t, uint32_t, std::span<const uint8_t>) override { return DosError{1}; }
    int flush() override { return 0; }
    bool opens = false;
};

TEST(CriticalErrors, TheFailingCallGivesTheFunctionWordOrError13) {
    drive_table_clear();
    auto owned = std::make_unique<BrokenDrive>();
    // The table takes ownership below, so this plain pointer is kept to change the drive later;
    // use it only while the table holds the drive.
    BrokenDrive* drive = owned.get();
    drive_table_set(0, std::move(owned));
    machine_select(nullptr);
    console_setup(ConsoleSetup());
    dos_reset(0);

    uint16_t h;
    // Without the utilities' handler (the player): error 13.
    EXPECT_EQ(dos_open("A:\\FILE.DAT", 2, &h), DosError::invalid_data);
    dos_set_critical_handler(true);
    // The calls run in order while the array is being filled, so the handler must already be on.
    // The high byte of a word is the DOS function and the low byte its AL value: opening with mode
    // 2 gives 3D02h, with mode 40h 3D40h. The search mask 16h is not part of its word.
    struct Case {
        DosError got;
        uint16_t word;
    } cases[] = {
        {dos_open("A:\\FILE.DAT", 2, &h), 0x3D02},   {dos_open("A:\\FILE.DAT", 0x40, &h), 0x3D40},
        {dos_create("A:\\FILE.DAT", 0, &h), 0x3C00}, {dos_delete("A:\\FILE.DAT"), 0x4100},
        {dos_rename("A:\\X", "A:\\Y"), 0x5600},      {dos_set_attributes("A:\\X", 0), 0x4301},
        {dos_find_first("A:\\*.*", 0x16), 0x4E00},   {dos_change_directory("A:\\SUB"), 0x3B00},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, dos_function_word_result(c.word));

    drive->opens = true;
    ASSERT_EQ(dos_open("A:\\FILE.DAT", 2, &h), DosError::ok);
    char buffer[4];
    uint16_t done;
    EXPECT_EQ(dos_read(h, buffer, 4, &done), dos_function_word_result(0x3F00));
    EXPECT_EQ(dos_write(h, buffer, 4, &done), dos_function_word_result(0x4000));
    EXPECT_EQ(dos_set_file_time(h, 0, 0), dos_function_word_result(0x5701));
    // The drive's close fails, yet the handle is released, which the second close proves.
    EXPECT_EQ(dos_close(h), dos_function_word_result(0x3E00));
    EXPECT_EQ(dos_close(h), DosError::bad_handle);  // the handle is gone all the same
    // No printer is attached: the critical path as well.
    EXPECT_EQ(dos_write(4, "x", 1, &done), dos_function_word_result(0x4000));
    dos_reset(0);
    drive_table_clear();
}

}  // namespace
