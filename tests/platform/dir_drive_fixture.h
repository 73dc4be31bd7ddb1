// A directory drive C: on a fresh temporary directory, behind the DOS services.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/console.h"
#include "drives/dir_drive.h"
#include "platform/dos.h"
#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "dos/machine_select.h"

// Gives each test two drives, C: and D:, on temporary host directories of their own. SetUp makes
// and mounts the directories before it resets the DOS state; TearDown resets, empties the drive
// table and then deletes both trees through remove_entry. Tests can work from two sides: some
// helpers touch the host directory under C: directly, others go through the DOS services, so what
// one side writes can be checked from the other.
inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    chmod(path, 0700);
    return ::remove(path);
}

class DirDriveTest : public ::testing::Test {
protected:
    std::string root;   // the host directory of C:
    std::string other;  // the host directory of D:

    void SetUp() override {
        root = make_temp();
        other = make_temp();
        drive_table_clear();
        // Drives count from A: as 0, so C: is 2 and D: is 3.
        mount(2, root);
        mount(3, other);
        machine_select(nullptr);
        console_setup(ConsoleSetup());
        dos_reset(2);
    }

    void TearDown() override {
        dos_reset(2);
        drive_table_clear();
        // FTW_DEPTH visits a directory after its contents, since only an empty one can be removed;
        // FTW_PHYS keeps the walk from following symbolic links out of the tree. A failed removal
        // returns nonzero, which ends the walk.
        nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        nftw(other.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    static std::string make_temp() {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/dirdrive-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        return made ? made : "";
    }

    static void mount(int drive, const std::string& path) {
        std::string reason;
        auto d = open_dir_drive(path, &reason);
        // A failed assertion leaves only this function; SetUp goes on.
        ASSERT_TRUE(d) << reason;
        drive_table_set(drive, std::move(d));
    }

    std::string host(const std::string& rel) const { return root + "/" + rel; }

    void make_file(const std::string& rel, const std::string& content = "") const {
        FILE* f = std::fopen(host(rel).c_str(), "wb");
        ASSERT_NE(f, nullptr) << rel;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    void make_dir(const std::string& rel) const { ASSERT_EQ(mkdir(host(rel).c_str(), 0755), 0) << rel; }

    std::string read_host(const std::string& rel) const {
        std::string out;
        FILE* f = std::fopen(host(rel).c_str(), "rb");
        if (!f) return "<missing>";
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
        return out;
    }

    bool host_exists(const std::string& rel) const {
        struct stat st;
        // lstat looks at a link itself, so a dangling one counts as existing.
        return lstat(host(rel).c_str(), &st) == 0;
    }

    // Every name a search of `spec` with `mask` gives, in order.
    static std::vector<std::string> list(const char* spec, uint8_t mask) {
        std::vector<std::string> names;
        DosFindData data{};
        // The searches fill this record, so it must be set before the first one and outlive the
        // loop.
        dos_set_dta(&data);
        for (DosError err = dos_find_first(spec, mask); err == DosError::ok; err = dos_find_next()) {
            names.push_back(data.name);
            // Stops at 1001 names, so a search that never ends fails a test instead of hanging it.
            if (names.size() > 1000) break;
        }
        return names;
    }

    // The search record of the one entry `spec` names.
    static DosFindData entry(const char* spec, uint8_t mask = 0x16) {
        DosFindData data{};
        dos_set_dta(&data);
        EXPECT_EQ(dos_find_first(spec, mask), DosError::ok) << spec;
        return data;
    }

    // Reads a whole file through the DOS services.
    static std::string read_dos(const char* path) {
        uint16_t h;
        if (dos_open(path, 0, &h) != DosError::ok) return "<no open>";
        // A read of zero bytes ends the loop, and so does an error, which leaves the part read so
        // far.
        std::string out;
        char buffer[512];
        uint16_t done;
        while (dos_read(h, buffer, sizeof buffer, &done) == DosError::ok && done > 0) out.append(buffer, done);
        EXPECT_EQ(dos_close(h), DosError::ok);
        return out;
    }
};
