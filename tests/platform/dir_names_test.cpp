// Directory drives: names, aliases and searches.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "dir_drive_fixture.h"
#include "drives/dir_drive_class.h"
#include "drives/dos_names.h"

namespace {

using Names = std::vector<std::string>;

// Lets a listing's lifetime pass: what another program changed shows then.
void outlive_listings() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(LISTING_LIFETIME_NS) + std::chrono::milliseconds(50));
}

TEST_F(DirDriveTest, NamesAreUpperCaseAndOthersGetStableAliases) {
    make_file("readme.txt", "read me");
    make_file("My Document.doc", "long name");
    make_file("a.b.c", "dots");
    make_file("Makefile");
    Names names = list("*.*", 0x16);
    ASSERT_EQ(names.size(), 4u);
    std::string alias = host_name_alias("My Document.doc", 1);
    std::string dots = host_name_alias("a.b.c", 1);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"README.TXT", "MAKEFILE", alias, dots}));
    // Every path resolves an alias or a name in any case back to its host entry.
    EXPECT_EQ(read_dos(("C:\\" + alias).c_str()), "long name");
    EXPECT_EQ(read_dos("c:\\ReadMe.TxT"), "read me");
    EXPECT_EQ(read_dos(dots.c_str()), "dots");

    // Another run (a new drive on the same directory) sees the same names,
    // and another entry does not move them.
    make_file("zz other long name.doc");
    mount(2, root);
    Names again = list("*.*", 0x16);
    EXPECT_EQ(again.size(), 5u);
    EXPECT_NE(std::find(again.begin(), again.end(), alias), again.end());
}

TEST_F(DirDriveTest, NamesThatUpperCaseAlikeAndAliasSuffixes) {
    make_file("NOTES.TXT", "upper");
    make_file("notes.txt", "lower");
    Names names = list("*.*", 0);
    std::string second = host_name_alias("notes.txt", 1);
    // The first in byte order keeps the name; the other gets an alias.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"NOTES.TXT", second}));
    EXPECT_EQ(read_dos("NOTES.TXT"), "upper");
    EXPECT_EQ(read_dos(second.c_str()), "lower");

    // Two long names whose aliases clash: the second in byte order takes ~2.
    std::string first_name, second_name;
    std::map<std::string, std::string> seen;
    for (int i = 0; i < 100000 && first_name.empty(); i++) {
        std::string name = "ab long " + std::to_string(i) + ".doc";
        std::string a = host_name_alias(name, 1);
        auto it = seen.find(a);
        if (it != seen.end()) {
            first_name = std::min(it->second, name);
            second_name = std::max(it->second, name);
        }
        seen[a] = name;
    }
    ASSERT_FALSE(first_name.empty());
    make_file(first_name, "first");
    make_file(second_name, "second");
    std::string a1 = host_name_alias(first_name, 1), a2 = host_name_alias(second_name, 2);
    EXPECT_EQ(read_dos(a1.c_str()), "first");
    EXPECT_EQ(read_dos(a2.c_str()), "second");
    EXPECT_NE(a1, a2);
}

TEST_F(DirDriveTest, SearchOrderDotsHiddenAndDirectories) {
    make_dir("sub");
    make_file("sub/zeta.txt");
    make_file("sub/alpha.txt");
    make_file("sub/.hidden");
    make_dir("sub/inner");
    std::string hidden = host_name_alias(".hidden", 1);
    // "." and ".." first, then DOS names in byte order; hidden names only with 02h.
    Names sorted = {"ALPHA.TXT", hidden, "INNER", "ZETA.TXT"};
    std::sort(sorted.begin(), sorted.end());
    sorted.insert(sorted.begin(), {".", ".."});
    EXPECT_EQ(list("C:\\SUB\\*.*", 0x16), sorted);
    EXPECT_EQ(list("C:\\SUB\\*.*", 0x10), (Names{".", "..", "ALPHA.TXT", "INNER", "ZETA.TXT"}));
    EXPECT_EQ(list("C:\\SUB\\*.*", 0x00), (Names{"ALPHA.TXT", "ZETA.TXT"}));
    Names with_hidden = {"ALPHA.TXT", hidden, "ZETA.TXT"};
    std::sort(with_hidden.begin(), with_hidden.end());
    EXPECT_EQ(list("C:\\SUB\\*.*", 0x02), with_hidden);
    EXPECT_EQ(list("C:\\SUB\\Z*.*", 0x16), (Names{"ZETA.TXT"}));
    EXPECT_EQ(list("C:\\SUB\\*", 0x16), (Names{".", "..", "INNER"}));  // "*": no extension
    EXPECT_EQ(list("C:\\SUB\\*.*", 0x08), Names{});                    // no volume label
    // The root has no "." or "..".
    EXPECT_EQ(list("C:\\*.*", 0x16), (Names{"SUB"}));
    DosFindData d = entry("C:\\SUB\\INNER");
    EXPECT_EQ(+d.attribute, 0x10);
    EXPECT_EQ(+d.size, 0u);
    d = entry(("C:\\SUB\\" + hidden).c_str());
    EXPECT_EQ(+d.attribute, 0x22);
}

TEST_F(DirDriveTest, FindNextResumesAfterTheLastNameReturned) {
    for (const char* n : {"b.txt", "d.txt", "f.txt", "h.txt"}) make_file(n);
    DosFindData data{};
    dos_set_dta(&data);
    Names seen;
    ASSERT_EQ(dos_find_first("*.TXT", 0), DosError::ok);
    seen.push_back(data.name);  // B.TXT
    // Renamed behind the search (seen again would be twice), created ahead,
    // deleted ahead, and created by another program ahead (which shows once
    // the listing's lifetime has passed).
    ASSERT_EQ(dos_rename("D.TXT", "A.TXT"), DosError::ok);
    uint16_t h;
    ASSERT_EQ(dos_create("E.TXT", 0, &h), DosError::ok);
    EXPECT_EQ(dos_close(h), DosError::ok);
    ASSERT_EQ(dos_delete("F.TXT"), DosError::ok);
    make_file("g.txt");
    outlive_listings();
    while (dos_find_next() == DosError::ok) seen.push_back(data.name);
    EXPECT_EQ(seen, (Names{"B.TXT", "E.TXT", "G.TXT", "H.TXT"}));
    EXPECT_EQ(dos_find_next(), DosError::no_more_files);

    // The wiper's own pattern: each file renamed to one character and deleted
    // as the search goes on; every file is seen once.
    Names wiped;
    ASSERT_EQ(dos_find_first("*.TXT", 0), DosError::ok);
    do {
        std::string name = data.name;
        wiped.push_back(name);
        ASSERT_EQ(dos_rename(name.c_str(), "0"), DosError::ok);
        ASSERT_EQ(dos_delete("0"), DosError::ok);
    } while (dos_find_next() == DosError::ok);
    EXPECT_EQ(wiped, (Names{"A.TXT", "B.TXT", "E.TXT", "G.TXT", "H.TXT"}));
}

TEST_F(DirDriveTest, NestedSearchesKeepTheirOwnRecords) {
    make_dir("one");
    make_dir("two");
    make_file("one/x.txt");
    make_file("two/y.txt");
    make_file("two/z.txt");
    DosFindData outer{}, inner{};
    Names seen;
    dos_set_dta(&outer);
    for (DosError e = dos_find_first("C:\\*.*", 0x10); e == DosError::ok; dos_set_dta(&outer), e = dos_find_next()) {
        std::string dir = outer.name;
        dos_set_dta(&inner);
        for (DosError f = dos_find_first(("C:\\" + dir + "\\*.*").c_str(), 0); f == DosError::ok; f = dos_find_next())
            seen.push_back(dir + "\\" + inner.name);
    }
    EXPECT_EQ(seen, (Names{"ONE\\X.TXT", "TWO\\Y.TXT", "TWO\\Z.TXT"}));
    // A record that holds no search of ours finds nothing more.
    DosFindData blank{};
    dos_set_dta(&blank);
    EXPECT_EQ(dos_find_next(), DosError::no_more_files);
}

TEST_F(DirDriveTest, InterleavedSearchesInManyDirectoriesEachGoOnInTheirOwn) {
    // More directories than the drive keeps listings of: the searches take
    // turns, so each one's directory has been put aside before it goes on.
    constexpr int DIRS = 24;
    std::vector<DosFindData> records(DIRS);
    std::vector<Names> seen(DIRS);
    for (int i = 0; i < DIRS; i++) {
        std::string dir = "D" + std::to_string(i);
        make_dir(dir);
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) make_file(dir + "/" + n);
        dos_set_dta(&records[i]);
        ASSERT_EQ(dos_find_first(("C:\\" + dir + "\\*.TXT").c_str(), 0), DosError::ok) << dir;
        seen[i].push_back(records[i].name);
    }
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < DIRS; i++) {
            dos_set_dta(&records[i]);
            if (dos_find_next() == DosError::ok) seen[i].push_back(records[i].name);
        }
    }
    for (int i = 0; i < DIRS; i++) EXPECT_EQ(seen[i], (Names{"A.TXT", "B.TXT", "C.TXT"})) << i;
}

TEST_F(DirDriveTest, SearchGoesOnInItsDirectoryWhenAnotherProgramRenamesIt) {
    make_dir("sub");
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) make_file(std::string("sub/") + n);
    DosFindData data{};
    dos_set_dta(&data);
    Names seen;
    ASSERT_EQ(dos_find_first("C:\\SUB\\*.TXT", 0), DosError::ok);
    seen.push_back(data.name);
    ASSERT_EQ(::rename(host("sub").c_str(), host("moved").c_str()), 0);
    make_file("moved/d.txt");  // created ahead of the search, in its directory
    outlive_listings();
    while (dos_find_next() == DosError::ok) seen.push_back(data.name);
    EXPECT_EQ(seen, (Names{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(dos_find_first("C:\\SUB\\*.*", 0), DosError::path_not_found);
}

TEST_F(DirDriveTest, ANewSearchSeesWhatAnotherProgramChangedAtOnce) {
    make_dir("sub");
    make_file("sub/a.txt", "1");
    make_file("sub/b.txt", "22");
    EXPECT_EQ(list("C:\\SUB\\*.*", 0), (Names{"A.TXT", "B.TXT"}));
    make_file("sub/c.txt");
    ASSERT_EQ(::remove(host("sub/a.txt").c_str()), 0);
    EXPECT_EQ(list("C:\\SUB\\*.*", 0), (Names{"B.TXT", "C.TXT"}));
    ASSERT_EQ(::rename(host("sub/b.txt").c_str(), host("sub/d.txt").c_str()), 0);
    ASSERT_EQ(::rename(host("sub").c_str(), host("other").c_str()), 0);
    ASSERT_EQ(mkdir(host("sub").c_str(), 0755), 0);
    make_file("sub/e.txt");
    EXPECT_EQ(list("C:\\SUB\\*.*", 0), (Names{"E.TXT"}));
    EXPECT_EQ(list("C:\\OTHER\\*.*", 0), (Names{"C.TXT", "D.TXT"}));
}

TEST_F(DirDriveTest, ASearchShowsWhatThisProgramChangedAtOnce) {
    // Searches keep what the reading of a directory found; whatever the
    // program changes through the drive shows in the next search record.
    make_file("a.txt", "0123456789");
    make_file("b.txt", "0123456789");
    make_file("c.txt", "0123456789");
    EXPECT_EQ(+entry("A.TXT").size, 10u);  // the listing is read
    static uint16_t held;                  // a handle left open while searches look
    uint16_t h, done;
    struct Change {
        const char* name;
        void (*make)();
        const char* file;
        uint32_t size;
        uint8_t attribute;
        uint16_t date;  // 0: any
    };
    const Change changes[] = {
        {"written, still open",
         [] {
             uint16_t n;
             ASSERT_EQ(dos_open("A.TXT", 2, &held), DosError::ok);
             uint32_t pos;
             ASSERT_EQ(dos_seek(held, 2, 0, &pos), DosError::ok);
             ASSERT_EQ(dos_write(held, "abcde", 5, &n), DosError::ok);
         },
         "A.TXT", 15, 0x20, 0},
        {"cut",
         [] {
             uint16_t h2, n;
             ASSERT_EQ(dos_open("B.TXT", 1, &h2), DosError::ok);
             ASSERT_EQ(dos_write(h2, "", 0, &n), DosError::ok);
             ASSERT_EQ(dos_close(h2), DosError::ok);
         },
         "B.TXT", 0, 0x20, 0},
        {"stamped",
         [] {
             uint16_t h2;
             ASSERT_EQ(dos_open("C.TXT", 0, &h2), DosError::ok);
             ASSERT_EQ(dos_set_file_time(h2, 0, (10 << 9) | (1 << 5) | 1), DosError::ok);
             ASSERT_EQ(dos_close(h2), DosError::ok);
         },
         "C.TXT", 10, 0x20, (10 << 9) | (1 << 5) | 1},
        {"made read-only", [] { ASSERT_EQ(dos_set_attributes("C.TXT", 0x01), DosError::ok); }, "C.TXT", 10, 0x21, 0},
        {"made writable", [] { ASSERT_EQ(dos_set_attributes("C.TXT", 0x00), DosError::ok); }, "C.TXT", 10, 0x20, 0},
        {"created over",
         [] {
             uint16_t h2, n;
             ASSERT_EQ(dos_create("C.TXT", 0, &h2), DosError::ok);
             ASSERT_EQ(dos_write(h2, "xyz", 3, &n), DosError::ok);
             ASSERT_EQ(dos_close(h2), DosError::ok);
         },
         "C.TXT", 3, 0x20, 0},
    };
    for (const Change& c : changes) {
        c.make();
        DosFindData d = entry(c.file);
        EXPECT_EQ(+d.size, c.size) << c.name;
        EXPECT_EQ(+d.attribute, +c.attribute) << c.name;
        if (c.date) {
            EXPECT_EQ(+d.date, c.date) << c.name;
        }
    }
    EXPECT_EQ(dos_close(held), DosError::ok);

    // The same in the middle of one search: a file ahead of it grows.
    DosFindData data{};
    dos_set_dta(&data);
    ASSERT_EQ(dos_find_first("*.TXT", 0), DosError::ok);
    EXPECT_STREQ(data.name, "A.TXT");
    ASSERT_EQ(dos_open("C.TXT", 1, &h), DosError::ok);
    ASSERT_EQ(dos_write(h, "0123456789", 10, &done), DosError::ok);
    ASSERT_EQ(dos_close(h), DosError::ok);
    dos_set_dta(&data);
    ASSERT_EQ(dos_find_next(), DosError::ok);
    ASSERT_EQ(dos_find_next(), DosError::ok);
    EXPECT_STREQ(data.name, "C.TXT");
    EXPECT_EQ(+data.size, 10u);
}

TEST_F(DirDriveTest, SearchRecordFields) {
    make_file("data.bin", std::string(1234, 'x'));
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    struct tm tm {};
    tm.tm_year = 87, tm.tm_mon = 2, tm.tm_mday = 1, tm.tm_hour = 13, tm.tm_min = 5, tm.tm_sec = 8;
    tm.tm_isdst = -1;
    times[1].tv_sec = mktime(&tm);
    ASSERT_EQ(utimensat(AT_FDCWD, host("data.bin").c_str(), times, 0), 0);
    make_file("old.txt");
    times[1].tv_sec = 86400 * 365;  // 1971: earlier than DOS can hold
    ASSERT_EQ(utimensat(AT_FDCWD, host("old.txt").c_str(), times, 0), 0);

    DosFindData d = entry("DATA.BIN");
    EXPECT_EQ(+d.attribute, 0x20);
    EXPECT_EQ(+d.size, 1234u);
    EXPECT_EQ(+d.date, (7 << 9) | (3 << 5) | 1);
    EXPECT_EQ(+d.time, (13 << 11) | (5 << 5) | 4);
    d = entry("OLD.TXT");
    EXPECT_EQ(+d.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(+d.time, 0);
}

}  // namespace
