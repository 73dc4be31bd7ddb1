// Directory drives: files, error codes, links, permissions, sizes and locks.
#include <sys/file.h>
#include <sys/wait.h>

#include <cstring>

#include "dir_drive_fixture.h"

namespace {

// Takes one file through its whole life on a single handle. Each write lands at the position the
// calls before it left, so the order of the calls is part of what is tested.
TEST_F(DirDriveTest, CreateWriteSeekReadCutAndTimes) {
    uint16_t h, done;
    ASSERT_EQ(dos_create("C:\\new.txt", 0, &h), DosError::ok);
    ASSERT_EQ(dos_write(h, "hello world", 11, &done), DosError::ok);
    EXPECT_EQ(done, 11);
    uint32_t pos;
    // The second argument picks the origin: 0 counts from the start, 2 from the end. Position 6 is
    // the "w" of "world", so "there" goes over that word and the length stays 11, which the seek
    // to the end then shows.
    ASSERT_EQ(dos_seek(h, 0, 6, &pos), DosError::ok);
    EXPECT_EQ(pos, 6u);
    ASSERT_EQ(dos_write(h, "there", 5, &done), DosError::ok);
    ASSERT_EQ(dos_seek(h, 2, 0, &pos), DosError::ok);
    EXPECT_EQ(pos, 11u);
    // Position 5 is just after "hello", so the cut that follows drops " there" and leaves the 5
    // bytes checked below.
    ASSERT_EQ(dos_seek(h, 0, 5, &pos), DosError::ok);
    ASSERT_EQ(dos_write(h, "", 0, &done), DosError::ok);  // a write of 0 bytes cuts the file here
    // Date 0 and time 0 give 1980-01-01 00:00, kept through the close.
    ASSERT_EQ(dos_set_file_time(h, 0, 0), DosError::ok);
    ASSERT_EQ(dos_close(h), DosError::ok);
    EXPECT_EQ(read_host("NEW.TXT"), "hello");  // created with the name as DOS gives it
    DosFindData d = entry("NEW.TXT");
    // A DOS date holds the year since 1980 from bit 9 up, the month from bit 5 and the day below
    // it, so this is year 0, month 1, day 1. The unary + hands EXPECT_EQ a plain value, as the
    // macro would otherwise bind a reference to the record's field.
    EXPECT_EQ(+d.date, (1 << 5) | 1);
    EXPECT_EQ(+d.time, 0);
    EXPECT_EQ(+d.size, 5u);

    ASSERT_EQ(dos_open("NEW.TXT", 0, &h), DosError::ok);
    char buffer[16];
    ASSERT_EQ(dos_read(h, buffer, sizeof buffer, &done), DosError::ok);
    EXPECT_EQ(std::string(buffer, done), "hello");
    EXPECT_EQ(dos_write(h, "x", 1, &done), DosError::access_denied);  // opened for reading
    uint16_t time, date;
    ASSERT_EQ(dos_get_file_time(h, &time, &date), DosError::ok);
    // The stamp was set with date 0, but what comes back is 33, the first valid DOS date, because
    // month and day count from 1.
    EXPECT_EQ(date, (1 << 5) | 1);
    ASSERT_EQ(dos_close(h), DosError::ok);
    // The first close frees the handle, so the same number must no longer be accepted.
    EXPECT_EQ(dos_close(h), DosError::bad_handle);

    // Creating an existing file cuts it to nothing.
    ASSERT_EQ(dos_create("NEW.TXT", 0, &h), DosError::ok);
    ASSERT_EQ(dos_close(h), DosError::ok);
    EXPECT_EQ(read_host("NEW.TXT"), "");
    // The access modes are 0 for reading, 1 for writing and 2 for both; 3 is none of them and is
    // refused before the existing file matters.
    EXPECT_EQ(dos_open("NEW.TXT", 3, &h), DosError::bad_access);
}

TEST_F(DirDriveTest, MissingPathsAndBadNames) {
    make_dir("sub");
    make_file("file.txt", "x");
    uint16_t h;
    // The table separates two failures: a well-formed last name that is absent gives
    // file_not_found, while a missing directory, a missing drive or a malformed name gives
    // path_not_found.
    struct Case {
        const char* path;
        DosError open_error;
    } cases[] = {
        {"NOPE.TXT", DosError::file_not_found},
        {"SUB\\NOPE.TXT", DosError::file_not_found},
        {"NODIR\\X.TXT", DosError::path_not_found},
        {"FILE.TXT\\X.TXT", DosError::path_not_found},   // a path through a file
        {"LONGFILENAME.TXT", DosError::path_not_found},  // a name too long
        {"FILE.TEXT", DosError::path_not_found},
        {"A+B.TXT", DosError::path_not_found},
        {"Q:\\FILE.TXT", DosError::path_not_found},    // no drive Q
        {"\\..\\FILE.TXT", DosError::path_not_found},  // above the root
        {"F*.TXT", DosError::file_not_found},
        {"SUB", DosError::access_denied},  // a directory
        {"SUB\\", DosError::path_not_found},
    };
    // The path is added to the message so that a failing row can be told from the others; the loop
    // still goes on to the rest.
    for (const Case& c : cases) EXPECT_EQ(dos_open(c.path, 0, &h), c.open_error) << c.path;
    EXPECT_EQ(dos_create("NODIR\\X.TXT", 0, &h), DosError::path_not_found);
    // A wildcard in the name gives a different error here than when opening: opening F*.TXT finds
    // no file, while creating it is a bad path.
    EXPECT_EQ(dos_create("F*.TXT", 0, &h), DosError::path_not_found);
    EXPECT_EQ(dos_create("SUB", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_delete("NOPE.TXT"), DosError::file_not_found);
    EXPECT_EQ(dos_delete("SUB"), DosError::access_denied);
    EXPECT_EQ(dos_change_directory("NODIR"), DosError::path_not_found);
    EXPECT_EQ(dos_change_directory("FILE.TXT"), DosError::path_not_found);
    // Searches write their result into the record set here, so it must be in place before the
    // first dos_find_first.
    DosFindData d{};
    dos_set_dta(&d);
    EXPECT_EQ(dos_find_first("NODIR\\*.*", 0x16), DosError::path_not_found);
    // The directory exists and only the pattern matches nothing, so the search has run out of
    // files; the missing directory in the call before is a path error instead.
    EXPECT_EQ(dos_find_first("*.XYZ", 0x16), DosError::no_more_files);
    uint8_t attribute;
    EXPECT_EQ(dos_get_attributes("NOPE.TXT", &attribute), DosError::file_not_found);
    EXPECT_EQ(dos_rename("NOPE.TXT", "X.TXT"), DosError::file_not_found);
    EXPECT_EQ(dos_rename("FILE.TXT", "NODIR\\X.TXT"), DosError::path_not_found);
    EXPECT_EQ(dos_rename("FILE.TXT", "D:\\X.TXT"), DosError::not_same_device);
}

TEST_F(DirDriveTest, CurrentDirectoriesAndThe63CharacterLimit) {
    make_dir("sub");
    make_file("sub/in.txt", "inside");
    ASSERT_EQ(dos_change_directory("sub"), DosError::ok);
    char dir[64];
    // Drives count from 1 in this call, with 0 for the current one, so 3 is C: and 4 is D:.
    // dos_select_drive and dos_current_drive count from 0, where 3 is D:.
    ASSERT_EQ(dos_current_directory(0, dir), DosError::ok);
    EXPECT_STREQ(dir, "SUB");
    EXPECT_EQ(read_dos("IN.TXT"), "inside");
    EXPECT_EQ(read_dos("..\\SUB\\.\\IN.TXT"), "inside");
    ASSERT_EQ(dos_current_directory(4, dir), DosError::ok);  // D: stays at its root
    EXPECT_STREQ(dir, "");
    EXPECT_EQ(dos_current_directory(9, dir), DosError::bad_drive);
    // The result is the number of drive letters, not the drive chosen, so it is 26 even when the
    // selection is ignored. Only dos_current_drive tells whether the drive changed.
    EXPECT_EQ(dos_select_drive(3), 26);
    EXPECT_EQ(dos_current_drive(), 3);
    EXPECT_EQ(dos_select_drive(16), 26);  // no drive Q: ignored
    EXPECT_EQ(dos_current_drive(), 3);
    EXPECT_EQ(read_dos("C:IN.TXT"), "inside");  // C:'s own current directory

    // Seven levels of 8 characters: 7 * 9 - 1 = 62 characters after "C:\".
    std::string rel, dos = "C:";
    // Builds the same path twice, with slashes for the host and with backslashes for DOS. Each
    // level is made on the host directly, so the DOS limit plays no part in creating the tree.
    for (int i = 0; i < 7; i++) {
        rel += (i ? "/" : "") + std::string("dddddddd");
        dos += "\\DDDDDDDD";
        make_dir(rel);
    }
    uint16_t h;
    // The limit covers the whole path after "C:\", file name included: 62 + 1 backslash + 1 letter
    // = 64, one too many. The directory alone, at 62, is still accepted by the next call.
    EXPECT_EQ(dos_create((dos + "\\A").c_str(), 0, &h), DosError::path_not_found);  // 64 characters
    // D: is the current drive here, so this changes only C:'s own directory, and the query after
    // it has to name drive 3.
    EXPECT_EQ(dos_change_directory(dos.c_str()), DosError::ok);
    ASSERT_EQ(dos_current_directory(3, dir), DosError::ok);
    EXPECT_EQ(std::strlen(dir), 62u);
    ASSERT_EQ(dos_select_drive(2), 26);
    ASSERT_EQ(dos_change_directory("\\"), DosError::ok);
    // Dropping one letter gives 61 characters, and "\A" brings it to exactly 63, the longest path
    // that works.
    make_dir(rel.substr(0, rel.size() - 1));  // "...\ddddddd": 61 characters
    std::string shorter = dos.substr(0, dos.size() - 1);
    EXPECT_EQ(dos_create((shorter + "\\A").c_str(), 0, &h), DosError::ok);  // 63 characters
    EXPECT_EQ(dos_close(h), DosError::ok);
}

TEST_F(DirDriveTest, SymbolicLinksAreNeverFollowed) {
    std::string outside = other + "/target.txt";
    FILE* f = std::fopen(outside.c_str(), "w");
    std::fputs("outside", f);
    std::fclose(f);
    // Upper-case link names: a DOS name made as given would be the link itself.
    ASSERT_EQ(symlink(outside.c_str(), host("LINK.TXT").c_str()), 0);
    // The other links cover a link to a directory, one whose target does not exist, and one whose
    // name is not in DOS spelling.
    ASSERT_EQ(symlink(other.c_str(), host("LINKDIR").c_str()), 0);
    ASSERT_EQ(symlink("missing", host("DANGLING").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), host("lower.txt").c_str()), 0);
    make_file("real.txt", "real");

    // None of the four links is listed, so a program sees only the regular file.
    EXPECT_EQ(list("*.*", 0x16), (std::vector<std::string>{"REAL.TXT"}));
    uint16_t h;
    // To calls that need an existing file a link counts as absent. To calls that would make a
    // name, the host entry is in the way, so creating or renaming onto it gives access_denied
    // instead.
    EXPECT_EQ(dos_open("LINK.TXT", 0, &h), DosError::file_not_found);
    EXPECT_EQ(dos_open("LINKDIR\\TARGET.TXT", 0, &h), DosError::path_not_found);
    EXPECT_EQ(dos_create("LINK.TXT", 0, &h), DosError::access_denied);  // creation never follows
    EXPECT_EQ(dos_create("DANGLING", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_rename("REAL.TXT", "LINK.TXT"), DosError::access_denied);
    EXPECT_EQ(dos_rename("LINK.TXT", "OTHER.TXT"), DosError::file_not_found);
    EXPECT_EQ(dos_delete("LINK.TXT"), DosError::file_not_found);
    EXPECT_EQ(dos_set_attributes("LINK.TXT", 0x01), DosError::file_not_found);
    EXPECT_EQ(dos_change_directory("LINKDIR"), DosError::path_not_found);
    EXPECT_EQ(dos_rename("REAL.TXT", "LINKDIR\\REAL.TXT"), DosError::path_not_found);
    DosFindData d{};
    dos_set_dta(&d);
    EXPECT_EQ(dos_find_first("LINKDIR\\*.*", 0x16), DosError::path_not_found);
    // Nothing outside the drive changed, and the links are still links.
    f = std::fopen(outside.c_str(), "r");
    char text[16] = {};
    ASSERT_TRUE(std::fgets(text, sizeof text, f));
    std::fclose(f);
    EXPECT_STREQ(text, "outside");
    struct stat st;
    // lstat looks at the link itself; stat would follow it, and S_ISLNK could then never be true.
    ASSERT_EQ(lstat(host("LINK.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(host("DANGLING").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_host("real.txt"), "real");
    // A lower-case link is not the DOS name: a new file is made beside it.
    ASSERT_EQ(dos_create("LOWER.TXT", 0, &h), DosError::ok);
    uint16_t done;
    ASSERT_EQ(dos_write(h, "new", 3, &done), DosError::ok);
    EXPECT_EQ(dos_close(h), DosError::ok);
    EXPECT_EQ(read_host("LOWER.TXT"), "new");
    ASSERT_EQ(lstat(host("lower.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The target is read a second time because the write to LOWER.TXT came after the first check
    // and could have gone through lower.txt.
    f = std::fopen(outside.c_str(), "r");
    ASSERT_TRUE(std::fgets(text, sizeof text, f));
    std::fclose(f);
    EXPECT_STREQ(text, "outside");
}

TEST_F(DirDriveTest, OtherKindsOfEntriesAreNotSeen) {
    ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0644), 0);
    make_file("plain");
    EXPECT_EQ(list("*.*", 0x16), (std::vector<std::string>{"PLAIN"}));
    uint16_t h;
    // Opening a FIFO for reading normally blocks on the host until a writer comes, so the drive
    // has to turn it down without waiting for one.
    EXPECT_EQ(dos_open("PIPE", 0, &h), DosError::file_not_found);
    EXPECT_EQ(dos_create("PIPE", 0, &h), DosError::access_denied);
}

TEST_F(DirDriveTest, ReadOnlyAndHardLinkedFiles) {
    // Root may write to a file whatever its mode, so under root the refusals below can only come
    // from the drive looking at the permission bits itself.
    if (geteuid() == 0) GTEST_LOG_(INFO) << "running as root: permission bits are what is checked";
    make_file("locked.txt", "keep");
    ASSERT_EQ(chmod(host("locked.txt").c_str(), 0444), 0);
    uint8_t attribute;
    ASSERT_EQ(dos_get_attributes("LOCKED.TXT", &attribute), DosError::ok);
    // 21h is the archive bit 20h plus the read-only bit 01h, which stands for the missing write
    // permission.
    EXPECT_EQ(attribute, 0x21);
    uint16_t h;
    EXPECT_EQ(dos_open("LOCKED.TXT", 2, &h), DosError::access_denied);
    EXPECT_EQ(dos_create("LOCKED.TXT", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_delete("LOCKED.TXT"), DosError::access_denied);
    // The refused create must not have cut the file on its way to the error.
    EXPECT_EQ(read_host("locked.txt"), "keep");
    // Clearing 01h gives the owner write permission; setting it takes it away.
    ASSERT_EQ(dos_set_attributes("LOCKED.TXT", 0x20), DosError::ok);
    struct stat st;
    ASSERT_EQ(stat(host("locked.txt").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    ASSERT_EQ(dos_set_attributes("LOCKED.TXT", 0x27), DosError::ok);  // hidden, system, archive: not kept
    ASSERT_EQ(stat(host("locked.txt").c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others, so setting read-only has to clear all
    // three and not just the owner's.
    EXPECT_FALSE(st.st_mode & 0222);
    ASSERT_EQ(dos_get_attributes("LOCKED.TXT", &attribute), DosError::ok);
    EXPECT_EQ(attribute, 0x21);
    // 10h is the directory bit, which cannot be given to a file.
    EXPECT_EQ(dos_set_attributes("LOCKED.TXT", 0x10), DosError::access_denied);

    // A file with a second name outside the drive: read-only, and it stays so.
    make_file("shared.txt", "shared data");
    // Both names share one inode, so a write through the drive would also change the file seen
    // outside it. That is why even clearing the read-only bit is refused, while reading still
    // works.
    ASSERT_EQ(link(host("shared.txt").c_str(), (other + "/elsewhere.txt").c_str()), 0);
    ASSERT_EQ(dos_get_attributes("SHARED.TXT", &attribute), DosError::ok);
    EXPECT_EQ(attribute, 0x21);
    EXPECT_EQ(dos_set_attributes("SHARED.TXT", 0x20), DosError::access_denied);
    EXPECT_EQ(dos_open("SHARED.TXT", 1, &h), DosError::access_denied);
    EXPECT_EQ(dos_delete("SHARED.TXT"), DosError::access_denied);
    EXPECT_EQ(read_dos("SHARED.TXT"), "shared data");
}

// The limit is 2^32 - 65536 = 4294901760 bytes. The cases sit exactly on it, far above it and one
// byte below it, and only the last may be opened.
TEST_F(DirDriveTest, FilesOf4GiBLess64KBOrMoreAreRefused) {
    struct Case {
        // The size listed for a refused file is FFFFFFFFh, not the low 32 bits of its real size:
        // 5000000000 would otherwise show as 705032704.
        const char* name;
        uint64_t size;
        uint32_t listed;
        bool opens;
    } cases[] = {
        {"big.bin", 4294901760ull, 0xFFFFFFFFu, false},
        {"huge.bin", 5000000000ull, 0xFFFFFFFFu, false},
        {"under.bin", 4294901759ull, 4294901759u, true},
    };
    for (const Case& c : cases) {
        int fd = open(host(c.name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so the files take hardly any disk space.
        // Where the host cannot do that, the test is skipped and not failed.
        if (ftruncate(fd, static_cast<off_t>(c.size)) != 0) {
            close(fd);
            GTEST_SKIP() << "the file system cannot hold a sparse file of this size";
        }
        close(fd);
    }
    for (const Case& c : cases) {
        std::string upper = c.name;
        // toupper is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        DosFindData d = entry(upper.c_str());
        EXPECT_EQ(+d.size, c.listed) << c.name;
        uint16_t h;
        DosError err = dos_open(upper.c_str(), 0, &h);
        EXPECT_EQ(err, c.opens ? DosError::ok : DosError::access_denied) << c.name;
        if (err == DosError::ok) {
            // A write never takes the file to the refused size.
            EXPECT_EQ(dos_close(h), DosError::ok);
            ASSERT_EQ(dos_open(upper.c_str(), 2, &h), DosError::ok);
            uint32_t pos;
            EXPECT_EQ(dos_seek(h, 2, 0, &pos), DosError::ok);
            uint16_t done = 1;
            // The file is 4294901759 bytes long, so even one more byte would reach the limit. The
            // call succeeds but takes nothing, and done starts at 1 so that the 0 is known to come
            // from the call.
            EXPECT_EQ(dos_write(h, "ab", 2, &done), DosError::ok);
            EXPECT_EQ(done, 0);
            EXPECT_EQ(dos_close(h), DosError::ok);
        }
    }
}

TEST_F(DirDriveTest, RenameNeverReplaces) {
    make_file("a.txt", "A");
    make_file("b.txt", "B");
    make_dir("sub");
    // A host rename silently replaces an existing file, so the drive must check the target itself.
    // The lower-case spelling and the directory below test the same rule.
    EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), DosError::access_denied);
    EXPECT_EQ(dos_rename("A.TXT", "b.txt"), DosError::access_denied);
    EXPECT_EQ(dos_rename("A.TXT", "SUB"), DosError::access_denied);
    EXPECT_EQ(read_host("a.txt"), "A");
    EXPECT_EQ(read_host("b.txt"), "B");
    ASSERT_EQ(dos_rename("A.TXT", "SUB\\MOVED.TXT"), DosError::ok);
    // The host file gets the new name in upper case, while the directory keeps its own lower-case
    // name.
    EXPECT_EQ(read_host("sub/MOVED.TXT"), "A");
    EXPECT_FALSE(host_exists("a.txt"));
    EXPECT_EQ(dos_rename("SUB", "NEWSUB"), DosError::ok);
    EXPECT_EQ(read_dos("NEWSUB\\MOVED.TXT"), "A");
}

TEST_F(DirDriveTest, TooManyOpenFiles) {
    make_file("f.txt", "x");
    std::vector<uint16_t> open_handles;
    uint16_t h;
    // 15 files plus the 5 standard handles make 20, the default DOS limit for a program. The
    // numbers 0 to 4 are taken, so files start at 5.
    for (int i = 0; i < 15; i++) {
        ASSERT_EQ(dos_open("F.TXT", 0, &h), DosError::ok) << i;
        EXPECT_GE(h, 5);
        open_handles.push_back(h);
    }
    EXPECT_EQ(dos_open("F.TXT", 0, &h), DosError::too_many_files);
    EXPECT_EQ(dos_create("G.TXT", 0, &h), DosError::too_many_files);
    // The lack of a handle has to be noticed before the host file is made, or an empty file would
    // be left behind.
    EXPECT_FALSE(host_exists("G.TXT"));
    ASSERT_EQ(dos_close(open_handles.back()), DosError::ok);
    EXPECT_EQ(dos_open("F.TXT", 0, &h), DosError::ok);
    // Only the handle just closed is free, so the next open must give out that number again.
    EXPECT_EQ(h, open_handles.back());
}

TEST_F(DirDriveTest, AFileAnotherProgramHoldsForWritingIsRefused) {
    make_file("shared.dat", "original");
    // The two pipes keep the processes in step: the child uses ready to say that it holds the
    // file, and the parent uses done to let it go.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens the file after the fork, so its lock is its own and not one shared with the
    // parent through an inherited descriptor.
    if (child == 0) {
        uint16_t h;
        char result = dos_open("SHARED.DAT", 2, &h) == DosError::ok ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &result, 1);
        ignored = read(done[0], &result, 1);
        (void)ignored;
        // _exit ends the child without returning into the test, so the fixture's teardown does not
        // run twice. The kernel closes its descriptors, which also ends the lock.
        _exit(0);
    }
    char result = 0;
    // This read blocks until the child has tried its open, so the checks below cannot run too
    // early.
    ASSERT_EQ(read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'y');
    uint16_t h;
    EXPECT_EQ(dos_open("SHARED.DAT", 1, &h), DosError::access_denied);
    EXPECT_EQ(dos_create("SHARED.DAT", 0, &h), DosError::access_denied);
    EXPECT_EQ(read_host("shared.dat"), "original");  // nothing was cut
    EXPECT_EQ(read_dos("SHARED.DAT"), "original");   // reading is allowed
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status;
    // Waiting for the child to end makes sure its lock is gone before the next open, which has to
    // succeed.
    waitpid(child, &status, 0);
    EXPECT_EQ(dos_open("SHARED.DAT", 1, &h), DosError::ok);
    // This run's own second handle shares the lock.
    uint16_t second;
    EXPECT_EQ(dos_open("SHARED.DAT", 2, &second), DosError::ok);
    EXPECT_EQ(dos_close(h), DosError::ok);
    // After one of them closes, the other still holds it.
    int fd = open(host("shared.dat").c_str(), O_RDONLY);
    // A flock taken through a separately opened descriptor conflicts even within one process, so
    // this one can probe the lock. LOCK_NB makes it return -1 at once instead of waiting.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(dos_close(second), DosError::ok);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    for (int p : {ready[0], ready[1], done[0], done[1]}) close(p);
}

TEST_F(DirDriveTest, ImagesOfThisRunAreRefused) {
    make_file("disk.img", "image bytes");
    struct stat st;
    ASSERT_EQ(stat(host("disk.img").c_str(), &st), 0);
    // The file is registered by device and inode, not by name, so the refusal does not depend on
    // how a path spells it.
    dir_drive_refuse_file(st.st_dev, st.st_ino);
    uint16_t h;
    EXPECT_EQ(dos_open("DISK.IMG", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_create("DISK.IMG", 0, &h), DosError::access_denied);
    EXPECT_EQ(dos_delete("DISK.IMG"), DosError::access_denied);
    EXPECT_EQ(dos_rename("DISK.IMG", "X.IMG"), DosError::access_denied);
    EXPECT_EQ(read_host("disk.img"), "image bytes");
}

TEST_F(DirDriveTest, DriveLevelServices) {
    uint8_t params[18];
    // The filler makes a byte that the call does not set stand out, as EEh matches none of the
    // exact values expected below.
    std::memset(params, 0xEE, sizeof params);
    ASSERT_EQ(dos_drive_params(0, params), DosError::ok);
    EXPECT_EQ(params[0], 2);  // C:
    // Words are stored low byte first, and the shift binds tighter than the |, so this joins bytes
    // 2 and 3.
    EXPECT_EQ(params[2] | params[3] << 8, 512);
    // Byte 4 holds the sectors per cluster less one and byte 5 the same count as a power of two:
    // 64 sectors would be 63 and 6.
    unsigned sectors = params[4] + 1u;
    EXPECT_EQ(1u << params[5], sectors);
    EXPECT_GE(sectors * 512, 512u);
    EXPECT_LE(sectors * 512, 32768u);
    EXPECT_EQ(params[6] | params[7] << 8, 1);
    EXPECT_EQ(params[8], 2);
    EXPECT_EQ(params[9] | params[10] << 8, 16);
    EXPECT_EQ(params[11] | params[12] << 8, 4);
    EXPECT_EQ(params[13] | params[14] << 8, 65525);
    EXPECT_EQ(params[15], 1);
    // The layout adds up: 1 reserved sector and 2 FATs of 1 sector each put the root directory at
    // sector 3. Its 16 entries of 32 bytes fill one sector, so the data start at sector 4.
    EXPECT_EQ(params[16] | params[17] << 8, 3);
    uint8_t untouched[18];
    std::memset(untouched, 0x55, sizeof untouched);
    // This call counts drives from 1, so 17 is Q:. On failure the caller's buffer must be left as
    // it was.
    EXPECT_NE(dos_drive_params(17, untouched), DosError::ok);  // no drive Q
    EXPECT_EQ(untouched[0], 0x55);

    uint16_t spc, free_clusters, bps, total;
    ASSERT_EQ(dos_free_space(3, &spc, &free_clusters, &bps, &total), DosError::ok);
    // 64 sectors of 512 bytes make clusters of 32768 bytes, the largest size the drive parameters
    // above may give.
    EXPECT_EQ(spc, 64);
    EXPECT_EQ(bps, 512);
    EXPECT_LE(free_clusters, total);
    // This service reports a bad drive as the word FFFFh and not as an error code, so the expected
    // value is built from that word.
    EXPECT_EQ(dos_free_space(9, &spc, &free_clusters, &bps, &total), dos_function_word_result(0xFFFF));

    uint16_t attributes = 0;
    ASSERT_EQ(dos_ioctl_remote(3, &attributes), DosError::ok);
    EXPECT_EQ(attributes, 0x1000);
    EXPECT_EQ(dos_ioctl_remote(9, &attributes), DosError::bad_drive);
    uint8_t sector[512];
    // A directory drive has no sectors behind it, so absolute access must fail in both directions.
    // Drives count from 0 here, so 2 is C:.
    EXPECT_NE(dos_absolute_read(2, FirstSector{0}, SectorCount{1}, sector), DosError::ok);
    EXPECT_NE(dos_absolute_write(2, FirstSector{0}, SectorCount{1}, sector), DosError::ok);
    // The low byte is the major version and the high byte the minor one: 03h and 1Eh, which is 30,
    // give 3.30.
    EXPECT_EQ(dos_version(), 0x1E03);
    EXPECT_EQ(dos_switch_char(), '/');
}

// The bytes a host file holds: its size in whole clusters when the host has
// those blocks, so that writing them takes no space; a sparse file holds only
// its size.
TEST_F(DirDriveTest, HeldBytesAreTheBlocksTheHostFileHas) {
    uint8_t params[18];
    ASSERT_EQ(dos_drive_params(3, params), DosError::ok);
    // Byte 5 is the shift from sectors to clusters: a shift of 3 would give 512 << 3 = 4096 bytes.
    uint32_t cluster = 512u << params[5];
    make_file("one.txt", "x");
    make_file("empty.txt");
    int fd = ::open(host("sparse.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8 * 1024 * 1024 + 1), 0);
    ::close(fd);

    struct Case {
        const char* path;
        uint32_t held;
    } cases[] = {{"ONE.TXT", cluster}, {"EMPTY.TXT", 0}, {"SPARSE.BIN", 8 * 1024 * 1024 + 1}};
    for (const Case& c : cases) {
        uint16_t h;
        ASSERT_EQ(dos_open(c.path, 2, &h), DosError::ok) << c.path;
        // Starting at 1 shows that the 0 expected for the empty file was really stored by the
        // call.
        uint32_t held = 1;
        EXPECT_EQ(dos_held_bytes(h, &held), DosError::ok) << c.path;
        EXPECT_EQ(held, c.held) << c.path;
        ASSERT_EQ(dos_close(h), DosError::ok);
    }

    // Writing over what the file holds takes no block more.
    struct stat before, after;
    ASSERT_EQ(stat(host("one.txt").c_str(), &before), 0);
    uint16_t h, done;
    ASSERT_EQ(dos_open("ONE.TXT", 2, &h), DosError::ok);
    std::string fill(cluster, 'w');
    // The length is passed in 16 bits, which is enough because a cluster is at most 32768 bytes.
    ASSERT_EQ(dos_write(h, fill.data(), static_cast<uint16_t>(fill.size()), &done), DosError::ok);
    ASSERT_EQ(dos_close(h), DosError::ok);
    ASSERT_EQ(stat(host("one.txt").c_str(), &after), 0);
    // An unchanged block count shows that the held size was true: growing from 1 byte to a full
    // cluster used only space the host had already set aside.
    EXPECT_EQ(after.st_blocks, before.st_blocks);

    uint32_t held = 0;
    EXPECT_EQ(dos_held_bytes(1, &held), DosError::bad_handle);  // standard output is no file
}

TEST_F(DirDriveTest, DeviceInformationOfHandles) {
    uint16_t h, done, info = 0;
    ASSERT_EQ(dos_create("D:\\NEW.TXT", 0, &h), DosError::ok);
    ASSERT_EQ(dos_ioctl_device_info(h, &info), DosError::ok);
    // The low bits hold the drive counted from 0, so D: is 3. Bit 40h means not yet written, and
    // the first write clears it: 43h becomes 03h.
    EXPECT_EQ(info, 0x0043);  // drive D, not written yet
    ASSERT_EQ(dos_write(h, "x", 1, &done), DosError::ok);
    ASSERT_EQ(dos_ioctl_device_info(h, &info), DosError::ok);
    EXPECT_EQ(info, 0x0003);
    ASSERT_EQ(dos_close(h), DosError::ok);
    EXPECT_EQ(dos_ioctl_device_info(h, &info), DosError::bad_handle);
    // Redirected standard handles are files of the current drive; AUX and PRN devices.
    const uint16_t expected[] = {0x0002, 0x0002, 0x0002, 0x80C0, 0x80A0};
    for (uint16_t standard = 0; standard < 5; standard++) {
        ASSERT_EQ(dos_ioctl_device_info(standard, &info), DosError::ok);
        // Bit 80h tells devices from files. The first three handles lack it and carry only drive
        // 2, which is C:, while AUX and PRN have it set.
        EXPECT_EQ(info, expected[standard]) << standard;
    }
    ConsoleSetup terminal;
    terminal.output_is_terminal = true;
    console_setup(terminal);
    ASSERT_EQ(dos_ioctl_device_info(1, &info), DosError::ok);
    // The same handle gave 0002h while redirected; with a terminal behind it, bit 80h is set and
    // the low bits no longer name a drive.
    EXPECT_EQ(info, 0x80D3);  // the console
    // The console setup outlives this test, so it is put back to its defaults to keep the terminal
    // setting out of later ones.
    console_setup(ConsoleSetup());
}

}  // namespace
