// What the tests of the tools below the file system share: a drive whose
// file services all refuse (a root that is a directory, no file to open,
// nothing found), so that a test gives only its sectors and layout; and the
// start of each test, with an empty drive table and the utility's frame.
#pragma once

#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/machine_select.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "platform/dos.h"
#include "utillib/frame.h"

class SectorOnlyDrive : public Drive {
public:
    bool is_image() const override { return true; }
    DosError open(const std::string&, FileAccess, std::unique_ptr<DriveFile>*) override {
        return DosError::file_not_found;
    }
    DosError create(const std::string&, uint8_t, std::unique_ptr<DriveFile>*) override {
        return DosError::access_denied;
    }
    DosError read(DriveFile&, uint32_t, void*, uint32_t, uint32_t*) override { return DosError::access_denied; }
    DosError write(DriveFile&, uint32_t, const void*, uint32_t, uint32_t*) override { return DosError::access_denied; }
    uint32_t size(DriveFile&) override { return 0; }
    DosError close(DriveFile&) override { return DosError::ok; }
    DosError get_time(DriveFile&, uint16_t*, uint16_t*) override { return DosError::access_denied; }
    DosError set_time(DriveFile&, uint16_t, uint16_t) override { return DosError::access_denied; }
    DosError remove(const std::string&) override { return DosError::access_denied; }
    DosError rename(const std::string&, const std::string&) override { return DosError::access_denied; }
    DosError get_attributes(const std::string&, uint8_t* a) override {
        *a = DOS_ATTR_DIRECTORY;
        return DosError::ok;
    }
    DosError set_attributes(const std::string&, uint8_t) override { return DosError::access_denied; }
    DosError find(const std::string&, const char*, uint8_t, std::string*, DriveEntry*) override {
        return DosError::no_more_files;
    }
    void free_space(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}
    uint16_t ioctl_attributes() const override { return 0; }
};

// A utility with no body of its own.
inline void no_body(void*) {}
inline const UtilityProgram TEST_PROGRAM = {"T-Test, ", nullptr, DATA_PARAGRAPHS_RX, STATIC_DATA_RX, no_body, nullptr};

// No drives, no machine, the console and the frame of a utility.
inline void utility_test_start() {
    drive_table_clear();
    machine_select(nullptr);
    console_setup(ConsoleSetup());
    frame_setup(TEST_PROGRAM);
}
