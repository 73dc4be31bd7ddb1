// The DOS services of the host machine.
//
// Each function stands for one DOS call (interrupt 21h function, or
// interrupt 25h/26h) and behaves as DOS 3.30 does, over the host's drives,
// console and clock.  Results follow DOS: 0 for success and the DOS error
// code otherwise (carry set).  After a critical error (an I/O error of the
// device, a write-protected image, a bad sector) the call fails with the
// value that the critical-error mode gives: with the utilities' handler
// installed, the 16-bit function word the program passed (AH = function,
// AL = subfunction or 0); without it (the player) error 13.
//
// Paths are DOS paths: an optional drive letter and ':', components
// separated by '\' (or '/'), relative to the drive's current directory
// unless they begin with a separator.  Names are matched case-insensitively;
// every returned name is upper case.
#pragma once

#include <cstdint>
#include <span>

// The result of a DOS call: 0 (`ok`) for success, else a DOS error code
// (carry set).  A call that a critical error ends answers the value the
// critical-error mode gives, which is no DOS error code: the function word
// the program passed (dos_function_word_result), or `invalid_data`.  A few
// calls answer a value of their own for a failure (FFFFh, FFh, 0207h; see
// each).  A result is never a count: counts come back through pointers.
enum class DosError : uint16_t {
    ok = 0,
    function = 1,
    file_not_found = 2,
    path_not_found = 3,
    too_many_files = 4,
    access_denied = 5,
    bad_handle = 6,
    bad_access = 12,
    invalid_data = 13,
    bad_drive = 15,
    not_same_device = 17,
    no_more_files = 18,
    invalid_drive_word = 0xFFFF,  // 36h: no such drive
    invalid_drive_byte = 0xFF,    // 1Fh/32h: no such drive, or no DOS 3.30 record for it
};

// The result a critical error gives with the utilities' handler installed:
// the 16-bit function word (AH = function, AL = subfunction or 0).
constexpr DosError dos_function_word_result(uint16_t function_word) { return static_cast<DosError>(function_word); }

// The 16-bit value of a result, for a program that shows or passes it on.
constexpr uint16_t dos_result_value(DosError result) { return static_cast<uint16_t>(result); }

// File attribute bits.
enum : uint8_t {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// The 43-byte disk transfer area of a directory search (4Eh/4Fh).
// Bytes 0-20 hold the state of the search; the host keeps its own state
// elsewhere and puts only a key to it there.
struct DosFindData {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
} __attribute__((packed));
static_assert(sizeof(DosFindData) == 43, "DOS search record is 43 bytes");

// ---- Version, switch character, exit ----
uint16_t dos_version();                    // 30h: major in the low byte, minor in the high byte (3.30)
uint8_t dos_switch_char();                 // 3700h: '/'
[[noreturn]] void dos_exit(uint8_t code);  // 4Ch: flushes and unlocks drives, restores the terminal

// Critical errors (interrupt 24h).  With `installed` set a failing call
// returns the function word; otherwise error 13.  Either way no question
// is asked.
void dos_set_critical_handler(bool installed);

// Break checking (33h).  The player switches it off; the utilities leave it on.
bool dos_get_break_check();
void dos_set_break_check(bool on);

// The program's exit code as it stands (the utilities give their
// exit_code): a run that DOS's break check ends (a Ctrl-C at character
// output or a key test) exits with 130, or with this code when it is
// larger, so that a script never takes a broken-off run for success.
// A run ended by a signal (SIGINT, SIGTERM, SIGHUP ...) exits with
// 128 + the signal's number, as Unix shells report it.
void dos_set_break_exit_code(const uint8_t* code);

// ---- Console (standard input, output and error) ----
void dos_put_char(uint8_t c);  // 02h: a Ctrl-C waiting in the input ends the program
uint8_t dos_read_key();        // 07h: one byte of the DOS key stream, no echo, no break check
// 07h for a key of a line that the program reads key by key until Enter.
// From a pipe or a file a line feed, or a carriage return and line feed,
// ends the line as Enter (0Dh) does; from a keyboard it is dos_read_key.
// Either read passes over the line feed of a Unix line end that directly
// follows the byte that answered the previous key read, so that one answer
// a line answers one question after another.  A key read at the end of a
// piped input gives Ctrl-C (03h) and ends the run with exit code 1 at least
// (standard input ended before the question was answered).
uint8_t dos_read_line_key();
bool dos_key_waiting();  // 0Bh: a Ctrl-C waiting ends the program
void dos_flush_keys();   // 0Ch with 06h/FFh: discard type-ahead (nothing on a pipe)

// ---- Drives and directories ----
uint8_t dos_current_drive();              // 19h: 0 = A
uint8_t dos_select_drive(uint8_t drive);  // 0Eh: 0 = A; ignores a letter with no drive; gives the drive count (26)
[[nodiscard]] DosError dos_change_directory(const char* path);  // 3Bh
[[nodiscard]] DosError dos_current_directory(uint8_t drive,
                                             char out[64]);  // 47h: drive 0 = default, 1 = A; no drive, no leading '\'
// 36h: drive 0 = default, 1 = A.  Returns ok, or invalid_drive_word (FFFFh) for an invalid drive.
// A volume whose cluster counts do not fit 16 bits (FAT32) is given in
// clusters of 32 KB, at most 65,535 of them (2 GB less 32 KB); 7303h gives
// its real figures.
[[nodiscard]] DosError dos_free_space(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                                      uint16_t* bytes_per_sector, uint16_t* total_clusters);
// 1Fh (drive 0 = default) / 32h (drive 1 = A): the first 18 bytes of the drive parameter block.
// Returns ok, or invalid_drive_byte (FFh), leaving `out` alone, for no drive and for a volume the
// DOS 3.30 record cannot describe (more than 65,535 sectors, a FAT of more
// than 255 sectors, a field past 16 bits, FAT32): 7302h describes those.
[[nodiscard]] DosError dos_drive_params(uint8_t drive, uint8_t out[18]);
// 4409h: drive 0 = default, 1 = A.  The device attribute word (1000h remote for a directory drive).
[[nodiscard]] DosError dos_ioctl_remote(uint8_t drive, uint16_t* attributes);
void dos_disk_reset();  // 0Dh: writes every image drive out to its device

// ---- Drives of later DOS versions: interrupt 21h function 73h ----
// 7302h: the extended drive parameter block (61 bytes) of a drive (0 = default, 1 = A).
//   00h-17h: the DOS 4+ drive parameter block (drive, unit, bytes per sector WORD, cluster
//     mask, shift, reserved sectors WORD, FAT count, root entries WORD, first data sector
//     WORD, max cluster WORD, sectors per FAT WORD (0 on FAT32), first root sector WORD,
//     driver address DWORD 0, media byte), 18h flags, 19h next-DPB pointer 0,
//   1Dh WORD next-free hint, 1Fh WORD free clusters low (FFFFh unknown), 21h WORD high word,
//   23h WORD active FAT / mirroring flags (bit 7: no mirroring; bits 0-3: active FAT),
//   25h WORD FSInfo sector (FFFFh none), 27h WORD backup boot sector (FFFFh none),
//   29h DWORD first data sector, 2Dh DWORD max cluster, 31h DWORD sectors per FAT,
//   35h DWORD root directory start cluster (0 on FAT12/16), 39h DWORD next-free hint.
//   Where a 16-bit field cannot hold the value it holds FFFFh and its 32-bit field is the
//   one to read.  The free count is what the drive knows without counting (FFFFFFFFh when
//   nothing is known yet).  Returns 0, or 15 for no drive.
constexpr unsigned DOS_EXT_DPB_BYTES = 61;
[[nodiscard]] DosError dos_extended_drive_params(uint8_t drive, uint8_t out[DOS_EXT_DPB_BYTES]);
// 7303h: free space with 32-bit counts (drive 0 = default, 1 = A).  Returns 0, or 15.
[[nodiscard]] DosError dos_extended_free_space(uint8_t drive, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                               uint32_t* free_clusters, uint32_t* total_clusters);

// ---- Files ----
[[nodiscard]] DosError dos_create(const char* path, uint8_t attribute, uint16_t* handle);  // 3Ch
[[nodiscard]] DosError dos_open(const char* path, uint8_t access, uint16_t* handle);  // 3Dh: 0 read, 1 write, 2 both
[[nodiscard]] DosError dos_close(uint16_t handle);                                    // 3Eh
[[nodiscard]] DosError dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);  // 3Fh
[[nodiscard]] DosError dos_write(uint16_t handle, const void* buffer, uint16_t count,
                                 uint16_t* done);     // 40h: count 0 cuts the file
[[nodiscard]] DosError dos_delete(const char* path);  // 41h
[[nodiscard]] DosError dos_seek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position);  // 42h
[[nodiscard]] DosError dos_get_attributes(const char* path, uint8_t* attribute);                       // 4300h
[[nodiscard]] DosError dos_set_attributes(const char* path, uint8_t attribute);                        // 4301h
[[nodiscard]] DosError dos_rename(const char* old_path, const char* new_path);                         // 56h
[[nodiscard]] DosError dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date);             // 5700h
[[nodiscard]] DosError dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date);               // 5701h

// 4400h: the device information word of a handle.  A character device has
// bit 7 set: the console (standard input, output or error on a terminal)
// is 80D3h (bits 0 and 1: console input and output), AUX 80C0h, PRN 80A0h.
// A file has bit 7 clear, its drive (0 = A) in bits 0-5 and bit 6 set until
// it is written through the handle; standard handles that are redirected
// (a host file or pipe) read as a written file of the current drive.
[[nodiscard]] DosError dos_ioctl_device_info(uint16_t handle, uint16_t* info);

// Beyond DOS 3.30, a service of this host (its function word 4480h): the
// bytes the file open on `handle` holds on its drive from its start, which
// may be written over without the drive allocating anything.  On an image
// drive the clusters of the file's chain, which a damaged volume can make
// fewer (or more) than the size in its entry needs; on a directory drive
// the size rounded up to whole clusters when the host holds those blocks,
// else the size.  0 with *bytes set, or an error (6 for a handle that is no
// file).
[[nodiscard]] DosError dos_held_bytes(uint16_t handle, uint32_t* bytes);

// ---- Directory search ----
void dos_set_dta(DosFindData* dta);                                           // 1Ah
[[nodiscard]] DosError dos_find_first(const char* spec, uint8_t attributes);  // 4Eh: 0, or 2/3/18
[[nodiscard]] DosError dos_find_next();                                       // 4Fh: 0, or 18

// ---- Clock ----
void dos_get_time(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths);  // 2Ch

// ---- Absolute sectors (interrupts 25h and 26h) ----
// drive 0 = A.  Sector numbers are relative to the volume.  A transfer that
// meets a bad sector moves the sectors before it and fails.  Directory
// drives always fail.  Returns 0 or a non-zero error.  The buffer is a span
// that must hold `count` of the drive's sectors: the drive refuses a shorter
// one with 0408h (sector not found, as for a sector past the volume's end)
// and moves nothing.
//
// Every form takes the first sector and then the count, each in a type of
// its own, so that the two numbers cannot change places unnoticed:
//     dos_absolute_read_long(drive, FirstSector{first}, SectorCount{count}, buffer)
struct FirstSector {
    uint32_t number;
};
struct SectorCount {
    uint16_t number;
};
// The 16-bit forms: on a volume of more than 65,535 sectors they fail with
// 0207h, as DOS 4 and later refuse the old form on large partitions; a
// first sector past 65,535 is then past the volume's end and fails as such.
[[nodiscard]] DosError dos_absolute_read(uint8_t drive, FirstSector first, SectorCount count,
                                         std::span<uint8_t> buffer);
[[nodiscard]] DosError dos_absolute_write(uint8_t drive, FirstSector first, SectorCount count,
                                          std::span<const uint8_t> buffer);
// The packet form (CX = FFFFh) and 7305h: 32-bit sector numbers, on every
// volume, with the same failure rules.
[[nodiscard]] DosError dos_absolute_read_long(uint8_t drive, FirstSector first, SectorCount count,
                                              std::span<uint8_t> buffer);
[[nodiscard]] DosError dos_absolute_write_long(uint8_t drive, FirstSector first, SectorCount count,
                                               std::span<const uint8_t> buffer);
