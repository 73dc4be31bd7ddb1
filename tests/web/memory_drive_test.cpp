// The memory drive (the browser's drive C:) behind the DOS services, as the
// player and any program reach it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"
#include "drives/drive_table.h"
#include "drives/dos_names.h"
#include "drives/memory_drive.h"
#include "platform/dos.h"

namespace {

// Drives an in-memory drive C: through the DOS service calls and checks names, dates, errors and
// contents as a program would see them. The fixture puts a new drive in the drive table for each
// test. Files get in by a direct handover to the drive, by DOS create and write, or by a fetch
// callback when a missing name is opened; the checks then go through open, read and search. Search
// results arrive in a DTA record, which has to be set before the first find. The stamp packs 10:30
// as 53C0h and 17 May 1991 as 16B1h.
constexpr uint16_t STAMP_TIME = (10 << 11) | (30 << 5), STAMP_DATE = ((1991 - 1980) << 9) | (5 << 5) | 17;

class MemoryDriveTest : public ::testing::Test {
protected:
    // Not owned: the drive table holds the drive from SetUp until TearDown clears it. Tests need
    // the pointer for add_file and set_fetch, which are calls on the drive itself and not DOS
    // services.
    MemoryDrive* drive = nullptr;

    void SetUp() override {
        auto d = std::make_unique<MemoryDrive>();
        // Taken before the move below, which leaves d empty.
        drive = d.get();
        drive_table_clear();
        // The table counts drives from 0, so C: is 2 here; dos_free_space and dos_ioctl_remote
        // further down take 3 for the same drive.
        drive_table_set(2, std::move(d));
        machine_select(nullptr);
        console_setup(ConsoleSetup());
        dos_reset(2);
    }

    void TearDown() override {
        dos_reset(2);
        drive_table_clear();
    }

    // Returns the DOS name the drive chose, which can differ from the host name given. A refusal
    // is reported as a test failure, but the test goes on.
    std::string add(const std::string& host, const std::string& bytes) {
        std::string name;
        EXPECT_EQ(drive->add_file(host, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), STAMP_TIME,
                                  STAMP_DATE, &name),
                  DosError::ok);
        return name;
    }

    // Reads in blocks of 7 bytes so that longer files take several calls: "show bytes" comes as 7,
    // then 3, and a read of 0 ends the loop. A read error ends it too and shows up as text cut
    // short.
    std::string read_all(const char* path) {
        uint16_t h;
        EXPECT_EQ(dos_open(path, 0, &h), DosError::ok) << path;
        std::string out;
        char block[7];
        uint16_t done;
        while (dos_read(h, block, sizeof block, &done) == DosError::ok && done > 0) out.append(block, done);
        EXPECT_EQ(dos_close(h), DosError::ok);
        return out;
    }

    // Collects the names in the order the drive gives them. The DTA is local to this call, so a
    // test that searches by itself sets its own first.
    std::vector<std::string> listing(const char* spec, uint8_t attributes = 0) {
        DosFindData dta;
        dos_set_dta(&dta);
        std::vector<std::string> names;
        for (DosError r = dos_find_first(spec, attributes); r == DosError::ok; r = dos_find_next())
            names.push_back(dta.name);
        return names;
    }
};

TEST_F(MemoryDriveTest, HandedFilesAreReadUnderTheirDosNames) {
    EXPECT_EQ(add("demo.pvx", "show bytes"), "DEMO.PVX");
    EXPECT_EQ(add("_ALT_A_Z.QM1", "Type M"), "_ALT_A_Z.QM1");
    // A name DOS cannot hold gets the alias a directory drive would give it.
    std::string alias = add("My Presentation.pvx", "long");
    EXPECT_EQ(alias, host_name_alias("My Presentation.pvx", 1));
    // A second file of the same 8.3 name gets an alias too, and neither is lost.
    std::string second = add("DEMO.pvx", "second");
    // Only the difference is checked, not the alias itself; the reads below prove that both files
    // kept their own bytes.
    EXPECT_NE(second, "DEMO.PVX");
    EXPECT_EQ(read_all("DEMO.PVX"), "show bytes");
    EXPECT_EQ(read_all(("C:\\" + alias).c_str()), "long");
    EXPECT_EQ(read_all(second.c_str()), "second");
    EXPECT_EQ(read_all("demo.pvx"), "show bytes");

    DosFindData dta;
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("DEMO.PVX", 0), DosError::ok);
    // (The record is packed: its fields are copied before they are compared.)
    EXPECT_EQ(uint32_t{dta.size}, 10u);
    EXPECT_EQ(uint16_t{dta.time}, STAMP_TIME);
    EXPECT_EQ(uint16_t{dta.date}, STAMP_DATE);
    // add_file is given no attribute; a handed file gets the archive bit.
    EXPECT_EQ(uint8_t{dta.attribute}, DOS_ATTR_ARCHIVE);

    uint16_t h;
    EXPECT_EQ(dos_open("MISSING.PVX", 0, &h), DosError::file_not_found);
    // DEMO.PVX exists in the root, so this also shows that the folder part is not simply dropped.
    EXPECT_EQ(dos_open("SUB\\DEMO.PVX", 0, &h), DosError::path_not_found);
}

TEST_F(MemoryDriveTest, SearchesGoInNameOrderAndResumeAfterChanges) {
    // Added out of order, so that the order of adding cannot pass for name order.
    for (const char* name : {"C.TXT", "A.TXT", "E.TXT", "B.DOC", "D.TXT"}) add(name, "x");
    EXPECT_EQ(listing("*.*"), (std::vector<std::string>{"A.TXT", "B.DOC", "C.TXT", "D.TXT", "E.TXT"}));
    EXPECT_EQ(listing("*.TXT"), (std::vector<std::string>{"A.TXT", "C.TXT", "D.TXT", "E.TXT"}));
    EXPECT_EQ(listing("*.*", DOS_ATTR_VOLUME), std::vector<std::string>{});
    EXPECT_EQ(listing("NONE.*"), std::vector<std::string>{});

    // Deleting and renaming during a search neither skips nor repeats a name.
    DosFindData dta;
    dos_set_dta(&dta);
    std::vector<std::string> seen;
    // At A.TXT, C.TXT goes away and A.TXT becomes Z.TXT. The search goes on with the names after
    // A.TXT, giving D, E and Z; the renamed file is met again, but under its new name.
    for (DosError r = dos_find_first("*.TXT", 0); r == DosError::ok; r = dos_find_next()) {
        seen.push_back(dta.name);
        if (seen.back() == "A.TXT") {
            EXPECT_EQ(dos_delete("C.TXT"), DosError::ok);
            EXPECT_EQ(dos_rename("A.TXT", "Z.TXT"), DosError::ok);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "D.TXT", "E.TXT", "Z.TXT"}));

    EXPECT_EQ(dos_set_attributes("D.TXT", DOS_ATTR_HIDDEN), DosError::ok);
    EXPECT_EQ(listing("*.TXT"), (std::vector<std::string>{"E.TXT", "Z.TXT"}));
    // The attribute widens the search: hidden files are added to the ordinary ones, not listed
    // alone.
    EXPECT_EQ(listing("*.TXT", DOS_ATTR_HIDDEN), (std::vector<std::string>{"D.TXT", "E.TXT", "Z.TXT"}));
}

TEST_F(MemoryDriveTest, FilesAreWrittenCutRenamedAndDeletedInMemory) {
    uint16_t h, done;
    ASSERT_EQ(dos_create("NEW.TXT", 0, &h), DosError::ok);
    ASSERT_EQ(dos_write(h, "hello, world", 12, &done), DosError::ok);
    EXPECT_EQ(done, 12);
    uint32_t at;
    ASSERT_EQ(dos_seek(h, 0, 5, &at), DosError::ok);
    ASSERT_EQ(dos_write(h, "", 0, &done), DosError::ok);  // cut at 5
    // An open file is neither deleted, renamed nor created over.
    EXPECT_EQ(dos_delete("NEW.TXT"), DosError::access_denied);
    EXPECT_EQ(dos_rename("NEW.TXT", "OTHER.TXT"), DosError::access_denied);
    uint16_t h2;
    EXPECT_EQ(dos_create("NEW.TXT", 0, &h2), DosError::access_denied);
    ASSERT_EQ(dos_close(h), DosError::ok);
    // Five of the twelve bytes are left, and the refused create has not emptied the file.
    EXPECT_EQ(read_all("NEW.TXT"), "hello");

    add("OLD.TXT", "old");
    EXPECT_EQ(dos_rename("NEW.TXT", "OLD.TXT"), DosError::access_denied);  // never over a file
    EXPECT_EQ(dos_rename("NEW.TXT", "RENAMED.TXT"), DosError::ok);
    EXPECT_EQ(read_all("RENAMED.TXT"), "hello");
    EXPECT_EQ(dos_open("NEW.TXT", 0, &h), DosError::file_not_found);

    EXPECT_EQ(dos_set_attributes("OLD.TXT", DOS_ATTR_READ_ONLY), DosError::ok);
    // Mode 1 opens for writing, which the read-only attribute forbids.
    EXPECT_EQ(dos_open("OLD.TXT", 1, &h), DosError::access_denied);
    EXPECT_EQ(dos_delete("OLD.TXT"), DosError::access_denied);
    EXPECT_EQ(dos_set_attributes("OLD.TXT", 0), DosError::ok);
    EXPECT_EQ(dos_delete("OLD.TXT"), DosError::ok);
    EXPECT_EQ(listing("*.*"), std::vector<std::string>{"RENAMED.TXT"});

    // Creating over a closed file cuts it.
    ASSERT_EQ(dos_create("RENAMED.TXT", 0, &h), DosError::ok);
    ASSERT_EQ(dos_close(h), DosError::ok);
    EXPECT_EQ(read_all("RENAMED.TXT"), "");
}

TEST_F(MemoryDriveTest, AFullDriveMovesWhatFitsAndRefusesWhatDoesNot) {
    // Leaves exactly 1024 bytes free.
    std::string big(MEMORY_DRIVE_BYTES - 1024, 'b');
    add("BIG.DAT", big);
    std::string name;
    std::string two_k(2048, 't');
    // A handed file is taken whole or not at all: 2048 bytes do not fit in 1024. The write below
    // still finds all 1024 free, so nothing of it was kept.
    EXPECT_EQ(drive->add_file("MORE.DAT", reinterpret_cast<const uint8_t*>(two_k.data()), two_k.size(), 0, 0, &name),
              DosError::access_denied);

    uint16_t h, done;
    ASSERT_EQ(dos_create("REST.DAT", 0, &h), DosError::ok);
    // A DOS write on a nearly full drive succeeds with a short count, and with 0 once the drive is
    // full. The caller has to compare done with what it asked for.
    ASSERT_EQ(dos_write(h, two_k.data(), 2048, &done), DosError::ok);
    EXPECT_EQ(done, 1024);  // the rest of the drive
    ASSERT_EQ(dos_write(h, two_k.data(), 100, &done), DosError::ok);
    EXPECT_EQ(done, 0);
    ASSERT_EQ(dos_close(h), DosError::ok);
    uint16_t per_cluster, free_clusters, sector, total;
    ASSERT_EQ(dos_free_space(3, &per_cluster, &free_clusters, &sector, &total), DosError::ok);
    EXPECT_EQ(free_clusters, 0);
    EXPECT_EQ(static_cast<uint32_t>(total) * per_cluster * sector, MEMORY_DRIVE_BYTES);
    EXPECT_EQ(dos_delete("BIG.DAT"), DosError::ok);
    ASSERT_EQ(dos_free_space(3, &per_cluster, &free_clusters, &sector, &total), DosError::ok);
    // REST.DAT still holds its 1024 bytes, two clusters of 512; all the others are free again.
    EXPECT_EQ(free_clusters, (MEMORY_DRIVE_BYTES - 1024) / 512);
}

// The site's files the page fetches on first open, and the names it was asked for.
std::vector<std::string> g_asked;

// Records every request, also those it turns down, so that a test can count them. HUGE.DAT is as
// big as the whole drive and cannot fit beside MAIN.PVX.
bool fetch_from_site(const std::string& name, MemoryFetched* file) {
    g_asked.push_back(name);
    std::string bytes;
    if (name == "_FILE_1.PVX")
        bytes = "chained";
    else if (name == "HUGE.DAT")
        bytes.assign(MEMORY_DRIVE_BYTES, 'h');
    else
        return false;
    file->bytes.assign(bytes.begin(), bytes.end());
    file->time = STAMP_TIME;
    file->date = STAMP_DATE;
    return true;
}

TEST_F(MemoryDriveTest, FilesNotHandedAreFetchedOnceWhenOpened) {
    // The list is global and would otherwise carry over from an earlier run of the test.
    g_asked.clear();
    add("MAIN.PVX", "main");
    uint16_t h;
    // Without a way to fetch, a missing file is missing.
    EXPECT_EQ(dos_open("_FILE_1.PVX", 0, &h), DosError::file_not_found);
    // The failed open above does not count as a request: the same name is still fetched once a
    // callback is set.
    drive->set_fetch(fetch_from_site);
    // Searches and attributes never fetch: only an open does.
    EXPECT_EQ(listing("*.*"), std::vector<std::string>{"MAIN.PVX"});
    uint8_t attribute;
    EXPECT_EQ(dos_get_attributes("_FILE_1.PVX", &attribute), DosError::file_not_found);
    EXPECT_EQ(read_all("MAIN.PVX"), "main");
    EXPECT_TRUE(g_asked.empty());

    // Typed in lower case, but the callback is asked for the upper-case DOS name, as the list at
    // the end shows. The second open is served from the drive.
    EXPECT_EQ(read_all("_file_1.pvx"), "chained");
    EXPECT_EQ(read_all("_FILE_1.PVX"), "chained");
    EXPECT_EQ(listing("*.*"), (std::vector<std::string>{"MAIN.PVX", "_FILE_1.PVX"}));
    DosFindData dta;
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("_FILE_1.PVX", 0), DosError::ok);
    EXPECT_EQ(uint16_t{dta.date}, STAMP_DATE);
    // A name the site does not have is asked for once; so is one deleted since,
    // one the drive has no room for, and no name that is no DOS file name.
    EXPECT_EQ(dos_open("_ALT_A_Z.QM1", 0, &h), DosError::file_not_found);
    EXPECT_EQ(dos_open("_ALT_A_Z.QM1", 0, &h), DosError::file_not_found);
    EXPECT_EQ(dos_delete("_FILE_1.PVX"), DosError::ok);
    // Fetching again here would bring a deleted file back.
    EXPECT_EQ(dos_open("_FILE_1.PVX", 0, &h), DosError::file_not_found);
    // The first open fetches the file and fails for lack of room; the second does not ask again,
    // so the file is just missing.
    EXPECT_EQ(dos_open("HUGE.DAT", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_open("HUGE.DAT", 0, &h), DosError::file_not_found);
    EXPECT_EQ(dos_open("SUB\\_FILE_1.PVX", 0, &h), DosError::path_not_found);
    EXPECT_EQ(g_asked, (std::vector<std::string>{"_FILE_1.PVX", "_ALT_A_Z.QM1", "HUGE.DAT"}));
    // The file that did not fit has left no entry behind.
    EXPECT_EQ(listing("*.*"), std::vector<std::string>{"MAIN.PVX"});
}

TEST_F(MemoryDriveTest, NoSectorsAndARemoteDrive) {
    uint16_t attributes = 0;
    ASSERT_EQ(dos_ioctl_remote(3, &attributes), DosError::ok);
    // Masked, because the attribute word may carry other bits as well.
    EXPECT_EQ(attributes & DRIVE_REMOTE, DRIVE_REMOTE);
    uint8_t sector[512];
    // Absolute sector calls count drives from 0, so 2 is C: here, while the call above took 3.
    EXPECT_NE(dos_absolute_read(2, FirstSector{0}, SectorCount{1}, sector), DosError::ok);
    EXPECT_NE(dos_absolute_write(2, FirstSector{0}, SectorCount{1}, sector), DosError::ok);
}

}  // namespace
