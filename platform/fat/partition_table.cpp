#include "fat/partition_table.h"

#include "platform/little_endian.h"

bool read_partition_table(const uint8_t* sector, size_t length, PartitionEntry entries[4])
{
    if (length < PARTITION_SECTOR_BYTES || sector[510] != 0x55 || sector[511] != 0xAA) {
        return false;
    }
    bool any = false;
    for (int i = 0; i < 4; i++) {
        const uint8_t* e = sector + 446 + 16 * i;
        if (e[0] != 0x00 && e[0] != 0x80) {
            return false;
        }
        entries[i].type = e[4];
        entries[i].first = get_le32(e + 8);
        entries[i].sectors = get_le32(e + 12);
        if (entries[i].type != 0 && entries[i].sectors != 0) {
            any = true;
        }
    }
    return any;
}

bool is_fat_partition_type(uint8_t type) { return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E; }
