// Cutting a file spec into its directory part and its name part, and
// joining a directory and a name.
#include <gtest/gtest.h>

#include <cstring>

#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// Checks the two opposite operations on file specs: split_file_spec cuts a path in place and
// copies its last part out, and join_path puts a directory and a name together. Both return 0 on
// success and 1 when the result does not fit the size given, which includes the end zero.
struct SplitSpecCase {
    const char* spec;
    const char* directory;
    const char* name;
};

// The cut falls after the last separator or colon, which stays with the directory: "A:B:C" gives
// "A:B:" and "C". An empty name part becomes "*.*", so a bare directory means all its files.
TEST(SplitFileSpec, Table) {
    const SplitSpecCase cases[] = {
        {"C:\\DOCS\\*.TXT", "C:\\DOCS\\", "*.TXT"},
        {"A:FOO", "A:", "FOO"},
        {"FOO", "", "FOO"},
        {"C:\\DOCS\\", "C:\\DOCS\\", "*.*"},
        {"", "", "*.*"},
        {"C:", "C:", "*.*"},
        {"\\", "\\", "*.*"},
        {"\\ROOT.TXT", "\\", "ROOT.TXT"},
        {"..\\A\\B.C", "..\\A\\", "B.C"},
        {"A:B:C", "A:B:", "C"},
    };
    for (const SplitSpecCase& c : cases) {
        char path[64];
        std::strcpy(path, c.spec);
        char name[16] = "garbage";
        EXPECT_EQ(split_file_spec(path, name, sizeof name), 0) << c.spec;
        EXPECT_STREQ(path, c.directory) << c.spec;
        EXPECT_STREQ(name, c.name) << c.spec;
    }
}

TEST(SplitFileSpec, NamePartTooLongForItsBufferChangesNothing) {
    char path[] = "C:\\DIR\\AVERYLONGNAME.TXT";
    char name[13];
    EXPECT_EQ(split_file_spec(path, name, sizeof name), 1);
    EXPECT_STREQ(path, "C:\\DIR\\AVERYLONGNAME.TXT");
    // The array starts uninitialised, so the refused call itself must have stored the empty
    // string; only the path is left as it was.
    EXPECT_STREQ(name, "");
    // Exactly filling it fits.
    char path2[] = "C:\\DIR\\ABCDEFGH.TXT";
    // Eight characters, the dot, three more and the zero make exactly 13.
    char name2[13];
    EXPECT_EQ(split_file_spec(path2, name2, sizeof name2), 0);
    EXPECT_STREQ(name2, "ABCDEFGH.TXT");
    // "*.*" needs four bytes.
    char path3[] = "C:\\";
    char name3[3];
    EXPECT_EQ(split_file_spec(path3, name3, sizeof name3), 1);
    EXPECT_STREQ(path3, "C:\\");
}

TEST(SplitFileSpec, FollowsThePathSeparator) {
    char saved = path_separator;
    path_separator = '/';
    char path[] = "C:/DOCS/A.TXT";
    char name[16];
    EXPECT_EQ(split_file_spec(path, name, sizeof name), 0);
    EXPECT_STREQ(path, "C:/DOCS/");
    EXPECT_STREQ(name, "A.TXT");
    // The separator is a global that the other cases expect to be a backslash. The checks above
    // are EXPECT, which carry on after a failure, so this line is still reached; an ASSERT could
    // return before it.
    path_separator = saved;
}

// A separator is added only when the directory is not empty and does not already end in one. An
// empty name still gets it, leaving "C:\DOCS\".
TEST(JoinPath, OneSeparatorBetweenDirectoryAndName) {
    struct JoinCase {
        const char* directory;
        const char* name;
        const char* joined;
    };
    const JoinCase cases[] = {
        {"C:\\DOCS", "A.TXT", "C:\\DOCS\\A.TXT"},
        {"C:\\", "A.TXT", "C:\\A.TXT"},
        {"", "A.TXT", "A.TXT"},
        {"C:\\DOCS", "", "C:\\DOCS\\"},
    };
    for (const JoinCase& c : cases) {
        char out[32] = "garbage";
        EXPECT_EQ(join_path(out, sizeof out, c.directory, c.name), 0) << c.joined;
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(JoinPath, APathThatDoesNotFitLeavesTheBufferAlone) {
    char out[12] = "untouched";
    EXPECT_EQ(join_path(out, 12, "C:\\DIR", "ABCD"), 0);  // 11 characters and the zero
    EXPECT_STREQ(out, "C:\\DIR\\ABCD");
    char kept[12] = "untouched";
    // One more letter needs 13 bytes with the zero. The refusal must come before anything is
    // written, or the old text would be damaged.
    EXPECT_EQ(join_path(kept, 12, "C:\\DIR", "ABCDE"), 1);
    EXPECT_STREQ(kept, "untouched");
}

}  // namespace
