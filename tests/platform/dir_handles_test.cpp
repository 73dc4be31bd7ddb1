// Directory drives: the open directories kept from one call to the next.
// Another program may move a directory the drive holds open, swap it for a
// link or mount something over it between two calls; no later call may then
// reach outside the drive.
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include "dir_drive_fixture.h"
#include "drives/dir_drive_class.h"

namespace {

using Names = std::vector<std::string>;

class DirHandlesTest : public DirDriveTest {
protected:
    std::string outside;  // a host directory of no drive

    void SetUp() override {
        DirDriveTest::SetUp();
        outside = make_temp();
    }

    void TearDown() override {
        DirDriveTest::TearDown();
        nftw(outside.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // The names in a host directory, sorted.
    static Names host_names(const std::string& dir) {
        Names names;
        DIR* d = opendir(dir.c_str());
        if (!d) return {"<missing>"};
        while (struct dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every call that would work in SUB\DEEP or SUB fails as a missing path,
    // and nothing of `moved` (where they went) changes.
    void expect_unreachable(const std::string& moved) {
        Names before = host_names(moved), deep_before = host_names(moved + "/deep");
        uint16_t h;
        EXPECT_EQ(dos_open("SUB\\A.TXT", 0, &h), DosError::path_not_found);
        EXPECT_EQ(dos_open("SUB\\DEEP\\B.TXT", 2, &h), DosError::path_not_found);
        EXPECT_EQ(dos_create("SUB\\NEW.TXT", 0, &h), DosError::path_not_found);
        EXPECT_EQ(dos_create("SUB\\DEEP\\NEW.TXT", 0, &h), DosError::path_not_found);
        EXPECT_EQ(dos_delete("SUB\\DEEP\\B.TXT"), DosError::path_not_found);
        EXPECT_EQ(dos_rename("TOP.TXT", "SUB\\DEEP\\TOP.TXT"), DosError::path_not_found);
        EXPECT_EQ(dos_set_attributes("SUB\\A.TXT", 0x01), DosError::path_not_found);
        DosFindData data{};
        dos_set_dta(&data);
        EXPECT_EQ(dos_find_first("SUB\\DEEP\\*.*", 0x16), DosError::path_not_found);
        EXPECT_EQ(dos_change_directory("SUB\\DEEP"), DosError::path_not_found);
        EXPECT_EQ(host_names(moved), before);
        EXPECT_EQ(host_names(moved + "/deep"), deep_before);
        EXPECT_EQ(read_host("top.txt"), "top");
        EXPECT_EQ(read_file(moved + "/deep/b.txt"), "b");
    }

    static std::string read_file(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        char buffer[64] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        return std::string(buffer, n);
    }

    // SUB\A.TXT and SUB\DEEP\B.TXT, reached once so that the drive keeps
    // both directories open.
    void make_tree_and_visit() {
        make_file("top.txt", "top");
        make_dir("sub");
        make_dir("sub/deep");
        make_file("sub/a.txt", "a");
        make_file("sub/deep/b.txt", "b");
        ASSERT_EQ(read_dos("SUB\\A.TXT"), "a");
        ASSERT_EQ(read_dos("SUB\\DEEP\\B.TXT"), "b");
        ASSERT_EQ(list("SUB\\DEEP\\*.*", 0), Names{"B.TXT"});
    }

    static int open_descriptors() {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (d && readdir(d)) n++;
        if (d) closedir(d);
        return n;
    }
};

TEST_F(DirHandlesTest, ADirectoryMovedAwayOrSwappedForALinkIsNotReachedAgain) {
    struct Swap {
        const char* name;
        const char* moved;  // the directory that went outside, below `outside`
        void (*swap)(const std::string& root, const std::string& outside);
    };
    const Swap swaps[] = {
        {"moved out", "sub",
         [](const std::string& root, const std::string& out) {
             ASSERT_EQ(::rename((root + "/sub").c_str(), (out + "/sub").c_str()), 0);
         }},
        {"swapped for a link", "sub",
         [](const std::string& root, const std::string& out) {
             ASSERT_EQ(::rename((root + "/sub").c_str(), (out + "/sub").c_str()), 0);
             ASSERT_EQ(symlink((out + "/sub").c_str(), (root + "/sub").c_str()), 0);
         }},
        {"its parent swapped for a link", "sub",
         [](const std::string& root, const std::string& out) {
             // The link's target holds a directory DEEP, as SUB did.
             ASSERT_EQ(::rename((root + "/sub").c_str(), (out + "/sub").c_str()), 0);
             ASSERT_EQ(symlink((out + "/sub").c_str(), (root + "/SUB").c_str()), 0);
         }},
        {"moved deeper, a link left in its place", "sub/deep",
         [](const std::string& root, const std::string& out) {
             ASSERT_EQ(::rename((root + "/sub/deep").c_str(), (out + "/deep").c_str()), 0);
             ASSERT_EQ(symlink((out + "/deep").c_str(), (root + "/sub/deep").c_str()), 0);
             ASSERT_EQ(::rename((root + "/sub").c_str(), (out + "/sub").c_str()), 0);
             ASSERT_EQ(symlink((out + "/sub").c_str(), (root + "/sub").c_str()), 0);
         }},
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.name);
        make_tree_and_visit();
        s.swap(root, outside);
        expect_unreachable(outside + "/sub");
        // The drive's own view: SUB is gone, or a link it does not show.
        EXPECT_EQ(list("*.*", 0x16), Names{"TOP.TXT"});
        nftw(outside.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        mkdir(outside.c_str(), 0700);
        ::remove((root + "/sub").c_str());
        ::remove((root + "/SUB").c_str());
        ::remove((root + "/top.txt").c_str());
    }
}

TEST_F(DirHandlesTest, ADirectoryReplacedByAnotherIsWalkedAfresh) {
    make_tree_and_visit();
    ASSERT_EQ(::rename(host("sub").c_str(), (outside + "/sub").c_str()), 0);
    make_dir("sub");
    make_dir("sub/deep");
    make_file("sub/deep/c.txt", "c");
    EXPECT_EQ(read_dos("SUB\\DEEP\\C.TXT"), "c");
    EXPECT_EQ(read_dos("SUB\\DEEP\\B.TXT"), "<no open>");
    uint16_t h;
    ASSERT_EQ(dos_create("SUB\\DEEP\\NEW.TXT", 0, &h), DosError::ok);
    EXPECT_EQ(dos_close(h), DosError::ok);
    EXPECT_TRUE(host_exists("sub/deep/NEW.TXT"));
    EXPECT_EQ(host_names(outside + "/sub/deep"), Names{"b.txt"});
}

TEST_F(DirHandlesTest, ADirectoryThisProgramRenamesIsLeftUnderItsOldName) {
    make_tree_and_visit();
    ASSERT_EQ(dos_rename("SUB", "NEW"), DosError::ok);
    EXPECT_EQ(read_dos("NEW\\DEEP\\B.TXT"), "b");
    EXPECT_EQ(read_dos("SUB\\DEEP\\B.TXT"), "<no open>");
    make_dir("sub");  // another program makes a new one under the old name
    uint16_t h;
    EXPECT_EQ(dos_create("SUB\\DEEP\\X.TXT", 0, &h), DosError::path_not_found);
    ASSERT_EQ(dos_create("SUB\\X.TXT", 0, &h), DosError::ok);
    EXPECT_EQ(dos_close(h), DosError::ok);
    EXPECT_TRUE(host_exists("sub/X.TXT"));
    EXPECT_EQ(host_names(host("NEW")), (Names{"a.txt", "deep"}));
}

TEST_F(DirHandlesTest, AMountOverAKeptDirectoryIsRefused) {
    make_tree_and_visit();
    // A mount namespace of its own, in a child, so that the mount ends with
    // it; the drive is opened again there, since descriptors opened before
    // would go on seeing the mounts of the namespace they were opened in.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        drive_table_clear();
        mount(2, root);
        dos_reset(2);
        bool seen = read_dos("SUB\\DEEP\\B.TXT") == "b";
        if (::mount("tmpfs", host("sub/deep").c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
        uint16_t h;
        DosFindData data{};
        dos_set_dta(&data);
        bool refused = dos_create("SUB\\DEEP\\NEW.TXT", 0, &h) == DosError::path_not_found &&
                       dos_open("SUB\\DEEP\\B.TXT", 0, &h) == DosError::path_not_found &&
                       dos_find_first("SUB\\DEEP\\*.*", 0x16) == DosError::path_not_found &&
                       host_names(host("sub/deep")).empty();
        _exit(seen && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_dos("SUB\\DEEP\\B.TXT"), "b");
}

TEST_F(DirHandlesTest, TheDirectoriesKeptAreBounded) {
    constexpr int DIRS = 200;
    for (int i = 0; i < DIRS; i++) {
        make_dir("d" + std::to_string(i));
        make_dir("d" + std::to_string(i) + "/in");
        make_file("d" + std::to_string(i) + "/in/f.txt", std::to_string(i));
    }
    int before = open_descriptors();
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < DIRS; i++) {
            std::string dir = "D" + std::to_string(i) + "\\IN";
            ASSERT_EQ(read_dos((dir + "\\F.TXT").c_str()), std::to_string(i)) << dir;
            ASSERT_EQ(list((dir + "\\*.*").c_str(), 0x10), (Names{".", "..", "F.TXT"})) << dir;
        }
    }
    EXPECT_LE(open_descriptors() - before, static_cast<int>(HANDLES_KEPT + LISTINGS_KEPT));
}

}  // namespace
