// The comment table in memory: slot bits, the checksum, and how names are
// matched against records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "comment_file.h"

namespace {

class CommentTableTest : public ::testing::Test {
protected:
    std::vector<uint8_t> block = std::vector<uint8_t>(COMMENT_HEADER_BYTES + 20 * COMMENT_RECORD_BYTES);
    CommentTable comments{};

    void SetUp() override {
        set_up_comment_table_in(comments, block.data(), static_cast<uint16_t>(block.size()));
        new_comment_table(comments);
    }

    // A record of `size` name bytes (no terminator when it is 12).
    void add_record(const char* name, size_t size) {
        int slot = comments.record_count++;
        std::memset(record_at(comments, slot), 'Z', COMMENT_RECORD_BYTES);
        std::memcpy(record_at(comments, slot), name, size);
        comment_records_changed(comments);
    }

    void erase_by_hand(int slot) {
        record_at(comments, slot)[0] = ERASED_MARK;
        comment_records_changed(comments);
    }
};

TEST_F(CommentTableTest, CapacityComesFromTheBlockSize) {
    EXPECT_EQ(comments.table_capacity, 20);
    std::vector<uint8_t> small(COMMENT_HEADER_BYTES + COMMENT_RECORD_BYTES - 1);
    set_up_comment_table_in(comments, small.data(), static_cast<uint16_t>(small.size()));
    EXPECT_EQ(comments.table_capacity, 0);
}

TEST_F(CommentTableTest, ANewTableHasTheSignatureAndNothingElse) {
    const uint8_t signature[5] = {'K', 'Q', 'V', 'X', 0};
    EXPECT_EQ(std::memcmp(block.data(), signature, 5), 0);
    for (int i = 5; i < COMMENT_HEADER_BYTES; ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(header_checksum(comments), 'K' + 'Q' + 'V' + 'X');
}

TEST_F(CommentTableTest, SlotZeroIsTheTopBitOfTheFirstByte) {
    set_slot_bit(comments, 0, true);
    set_slot_bit(comments, 9, true);
    EXPECT_EQ(block[HEADER_SLOT_BITS], 0x80);
    EXPECT_EQ(block[HEADER_SLOT_BITS + 1], 0x40);
    set_slot_bit(comments, 0, false);
    EXPECT_EQ(block[HEADER_SLOT_BITS], 0x00);
    set_slot_bit(comments, SLOTS_MAX - 1, true);
    EXPECT_EQ(block[HEADER_SLOT_BITS + SLOT_BITS_BYTES - 1], 0x01);
}

TEST_F(CommentTableTest, TheChecksumAddsBytesWithWrapAround) {
    std::memset(block.data() + HEADER_SLOT_BITS, 0xFF, SLOT_BITS_BYTES);
    block[HEADER_RECORD_COUNT] = 0xFF;
    block[HEADER_RECORD_COUNT + 1] = 0x7F;
    block[HEADER_CHECKSUM] = 0xAA;  // not part of the sum
    uint32_t sum = 'K' + 'Q' + 'V' + 'X' + 0xFF + 0x7F + 128 * 0xFF;
    EXPECT_EQ(header_checksum(comments), static_cast<uint16_t>(sum & 0xFFFF));
}

TEST_F(CommentTableTest, NamesMatchExactlyUpToTheTerminator) {
    add_record("README.TXT", 11);
    add_record("README", 7);
    add_record("ABCDEFGH.TXT", 12);  // twelve characters, no terminator
    EXPECT_EQ(find_comment(comments, "README.TXT"), 0);
    EXPECT_EQ(find_comment(comments, "README"), 1);
    EXPECT_EQ(find_comment(comments, "ABCDEFGH.TXT"), 2);
    EXPECT_EQ(find_comment(comments, "README.TX"), -1);
    EXPECT_EQ(find_comment(comments, "README.TXTX"), -1);
    EXPECT_EQ(find_comment(comments, "readme.txt"), -1);
    EXPECT_EQ(find_comment(comments, "ABCDEFGH.TX"), -1);
}

TEST_F(CommentTableTest, ErasedRecordsNeverMatchAndTheFirstOfTwoWins) {
    add_record("\xE5"
               "EADME.TXT",
               11);
    add_record("A.TXT", 6);
    add_record("A.TXT", 6);
    EXPECT_EQ(find_comment(comments, "\xE5"
                                     "EADME.TXT"),
              -1);
    EXPECT_EQ(find_comment(comments, "A.TXT"), 1);
    EXPECT_EQ(all_records_erased(comments), 0);
    erase_by_hand(1);
    EXPECT_EQ(find_comment(comments, "A.TXT"), 2);
    erase_by_hand(2);
    EXPECT_EQ(all_records_erased(comments), 1);
}

TEST_F(CommentTableTest, NoRecordsCountAsAllErased) { EXPECT_EQ(all_records_erased(comments), 1); }

TEST_F(CommentTableTest, ManyNamesAreEachFoundAtTheirFirstSlot) {
    std::vector<uint8_t> big(COMMENT_HEADER_BYTES + SLOTS_MAX * COMMENT_RECORD_BYTES);
    set_up_comment_table_in(comments, big.data(), static_cast<uint16_t>(big.size()));
    new_comment_table(comments);
    char name[13];
    for (int i = 0; i < SLOTS_MAX; ++i) {
        std::snprintf(name, sizeof name, "F%05d.DAT", i % 600);  // the last 424 repeat earlier names
        add_record(name, std::strlen(name) + 1);
    }
    for (int i = 0; i < 600; ++i) {
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        ASSERT_EQ(find_comment(comments, name), i) << name;
    }
    EXPECT_EQ(find_comment(comments, "F00600.DAT"), -1);
    erase_by_hand(5);
    EXPECT_EQ(find_comment(comments, "F00005.DAT"), 605);
}

TEST_F(CommentTableTest, GivenNamesAreComparedForTwelveCharacters) {
    add_record("ABCDEFGH.TXT", 12);
    EXPECT_EQ(find_comment(comments, "ABCDEFGH.TXTX"), 0);
    EXPECT_EQ(find_comment(comments, "\xE5"), -1);
}

TEST_F(CommentTableTest, ANameThatBeginsWithTheErasedMarkCannotHoldAComment) {
    EXPECT_TRUE(name_can_hold_comment("A.TXT"));
    EXPECT_FALSE(name_can_hold_comment("\xE5"
                                       "BC.TXT"));
    EXPECT_FALSE(name_can_hold_comment(""));
}

}  // namespace
