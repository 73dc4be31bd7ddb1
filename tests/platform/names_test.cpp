// DOS names: the 11-byte form, wildcards, 8.3 validity and aliases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drives/dos_names.h"
#include "platform/dos_aliases.h"

namespace {

// The 11 bytes carry no terminator, so the string is built with an explicit length; a plain
// C-string conversion would run past the array. The result has meaning only when *ok comes back
// true, so callers test that first.
std::string fcb_of(const char* text, bool wildcards, bool* ok) {
    char fcb[11];
    *ok = dos_name_to_fcb(text, std::strlen(text), wildcards, fcb);
    return std::string(fcb, 11);
}

TEST(DosNames, ElevenByteForm) {
    struct Case {
        const char* text;
        bool wildcards;
        bool ok;
        // Null for a refused text, where there is no form to compare.
        const char* fcb;
    } cases[] = {
        {"README.TXT", false, true, "README  TXT"},
        {"A", false, true, "A          "},
        {"FOO.", false, true, "FOO        "},
        {"12345678.123", false, true, "12345678123"},
        {".", false, true, ".          "},
        {"..", false, true, "..         "},
        {"*.*", true, true, "???????????"},
        {"*", true, true, "????????   "},
        {"AB*.T*", true, true, "AB??????T??"},
        {"A?C.?", true, true, "A?C     ?  "},
        {"*X.TXT", true, true, "????????TXT"},  // what follows '*' in its part is ignored
        {"*.*", false, false, nullptr},
        {"123456789", false, false, nullptr},
        {"A.1234", false, false, nullptr},
        {"A.B.C", false, false, nullptr},
        {".PROFILE", false, false, nullptr},
        {"", false, false, nullptr},
        {"A B", false, false, nullptr},
        {"A+B", false, false, nullptr},
        {"A\"B", false, false, nullptr},
        {"a", false, false, nullptr},  // callers upper-case first
        {"$~!#%&'()-@^_`{}.~", false, false, nullptr},
        {"$~!#%&'(.)-@", false, true, "$~!#%&'()-@"},
        {"\x82"
         "CRIT",
         false, true,
         "\x82"
         "CRIT      "},
    };
    for (const Case& c : cases) {
        bool ok;
        std::string fcb = fcb_of(c.text, c.wildcards, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Both flags are needed: c.ok rules out a null expectation, which must not reach a
        // std::string comparison, and ok rules out a buffer from a refused name.
        if (c.ok && ok) {
            EXPECT_EQ(fcb, c.fcb) << c.text;
        }
    }
}

TEST(DosNames, TextFormAndMatching) {
    // Room for the longest text form: 8 characters, the dot, 3 characters and the terminator make
    // 13.
    char name[13];
    dos_fcb_to_name("README  TXT", name);
    EXPECT_STREQ(name, "README.TXT");
    dos_fcb_to_name("FOO        ", name);
    EXPECT_STREQ(name, "FOO");
    dos_fcb_to_name("12345678123", name);
    EXPECT_STREQ(name, "12345678.123");

    struct Match {
        const char* pattern;
        const char* fcb;
        bool matches;
    } matches[] = {
        {"???????????", "README  TXT", true},  {"???????????", "..         ", true},
        {"????????   ", "README  TXT", false},  // "*" alone: names without an extension
        {"????????   ", "MAKEFILE   ", true},  {"R???????TXT", "README  TXT", true},
        {"R???????TXT", "README  DOC", false}, {"README  TXT", "README  TXT", true},
        {"READ    TXT", "README  TXT", false},
    };
    for (const Match& m : matches) EXPECT_EQ(dos_fcb_match(m.pattern, m.fcb), m.matches) << m.pattern << " / " << m.fcb;
}

// Lower case alone does not call for an alias, since the name is folded to upper case. The rule is
// stricter than the 11-byte conversion in one respect: "foo." is refused here, while "FOO."
// converts.
TEST(DosNames, HostNamesThatAreDosNames) {
    // clang-format off
    struct Case {
        const char* host;
        const char* upper;  // nullptr: needs an alias
    } cases[] = {
        {"readme.txt", "README.TXT"}, {"Makefile", "MAKEFILE"}, {"a", "A"},
        {"notelo.nq", "NOTELO.NQ"},   {"x~1.doc", "X~1.DOC"},   {"long_name.txt", nullptr},
        {"a.b.c", nullptr},           {".profile", nullptr},     {"foo.", nullptr},
        {"my file.doc", nullptr},     {"caf\xc3\xa9.txt", nullptr}, {"a+b", nullptr},
        {"readme.text", nullptr},     {"", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string upper;
        bool ok = host_name_is_dos_name(c.host, &upper);
        EXPECT_EQ(ok, c.upper != nullptr) << c.host;
        if (ok && c.upper) {
            EXPECT_EQ(upper, c.upper) << c.host;
        }
    }
}

// An alias: up to 2 name characters, 4 hex digits, ~K, the first 3 of the extension.
bool alias_has_form(const std::string& alias, const std::string& prefix, unsigned k, const std::string& ext) {
    std::string tail = "~" + std::to_string(k);
    std::string base = alias.substr(0, alias.find('.'));
    // The missing dot is handled apart because npos + 1 wraps to 0, and substr would then return
    // the whole alias as its extension.
    std::string got_ext = alias.find('.') == std::string::npos ? "" : alias.substr(alias.find('.') + 1);
    // The length check comes first and keeps the indexing below in range. For "MY" and k = 1 the
    // base must have 2 + 4 + 2 = 8 characters.
    if (base.size() != prefix.size() + 4 + tail.size() || base.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + 4; i++)
        if (!std::isxdigit(static_cast<unsigned char>(base[i])) || std::islower(static_cast<unsigned char>(base[i])))
            return false;
    return base.substr(prefix.size() + 4) == tail && got_ext == ext;
}

// The base has 8 places, of which 4 go to hex digits and the rest to the suffix and prefix. "~12"
// takes 3 and leaves 1 for the prefix; "~123" takes 4 and leaves none.
TEST(DosNames, AliasForm) {
    struct Case {
        const char* host;
        unsigned k;
        const char* prefix;
        const char* ext;
    } cases[] = {
        {"My Document.doc", 1, "MY", "DOC"},
        {"My Document.docx", 1, "MY", "DOC"},
        {".profile", 1, "", "PRO"},
        {"a.b.c", 1, "AB", "C"},
        {"+++", 1, "", ""},
        {"long_name.txt", 12, "L", "TXT"},  // a two-digit suffix leaves room for one character
        {"long_name.txt", 123, "", "TXT"},
        {"caf\xc3\xa9 au lait.t x t", 1, "CA", "TXT"},
    };
    for (const Case& c : cases) {
        std::string alias = host_name_alias(c.host, c.k);
        EXPECT_TRUE(alias_has_form(alias, c.prefix, c.k, c.ext)) << c.host << " -> " << alias;
        std::string upper;
        EXPECT_TRUE(host_name_is_dos_name(alias, &upper)) << alias;  // an alias is itself a DOS name
    }
    // "~1000" needs 5 places beside the 4 digits, 9 in all, so no alias fits and the result is
    // empty.
    EXPECT_EQ(host_name_alias("x", 1000), "");
    // The alias depends on the name alone.
    EXPECT_EQ(host_name_alias("My Document.doc", 1), host_name_alias("My Document.doc", 1));
    // Both names give the prefix MY and the extension DOC, so only the hex digits can tell them
    // apart.
    EXPECT_NE(host_name_alias("My Document.doc", 1), host_name_alias("My Documents.doc", 1));
}

// The DOS names of a directory's long names: in the order given, the
// first of two alike keeping a name, aliases stepping over every name
// taken before them, whichever the order.
TEST(DosNames, AliasesOfADirectory) {
    // Expected aliases come from host_name_alias itself, so the cases below test the choice of
    // suffix without fixing the hex digits.
    std::string loewe = host_name_alias("Loewe notes.doc", 1);
    std::string loewe2 = host_name_alias("Loewe notes.doc", 2);
    struct Case {
        std::vector<std::string> names;
        // One DOS name for each host name, at the same index.
        std::vector<std::string> dos;
    } cases[] = {
        {{"readme.txt", "README.TXT"}, {"README.TXT", host_name_alias("README.TXT", 1)}},
        {{"README.TXT", "readme.txt"}, {"README.TXT", host_name_alias("readme.txt", 1)}},
        // A real name that looks like an alias keeps it, before or after the long one.
        {{"Loewe notes.doc", loewe}, {loewe2, loewe}},
        {{loewe, "Loewe notes.doc"}, {loewe, loewe2}},
        {{"Loewe notes.doc", "Loewe notes.doc"}, {loewe, loewe2}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_aliases(c.names), c.dos);
    }
}

}  // namespace
