// The thin DOS file services.
#include "platform/dos.h"
#include "utillib/paths.h"

namespace {

// What the last find_first or find_next gave.
DosError last_search_result = DosError::ok;

// Keeps the full DOS code before reducing it to 1 or 0, so that search_failed can still tell why a
// search gave 0.
int search_result(DosError result) {
    last_search_result = result;
    return result == DosError::ok ? 1 : 0;
}

}  // namespace

void set_dta(FindData* data) { dos_set_dta(data); }

int find_first(const char* spec, uint8_t attributes) { return search_result(dos_find_first(spec, attributes)); }

int find_next() { return search_result(dos_find_next()); }

// Tells a disk error from a search that merely found nothing more: ok and the three not-found
// codes give 0, any other code 1. It speaks of the latest search alone, so ask before another
// find_first or find_next replaces the result.
int search_failed() {
    DosError r = last_search_result;
    return r != DosError::ok && r != DosError::file_not_found && r != DosError::path_not_found &&
                   r != DosError::no_more_files
               ? 1
               : 0;
}

DosError open_handle_rw(uint16_t* handle, const char* name) { return dos_open(name, 2, handle); }

DosError create_handle(uint16_t* handle, const char* name, uint8_t attribute) {
    return dos_create(name, attribute, handle);
}

DosError close_handle(uint16_t handle) { return dos_close(handle); }

// Gives 0 for done and 1 for failed. Reaching the end of the file is no failure: asking for 512
// bytes with 100 left gives 0 and *done 100.
uint16_t read_handle(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    uint16_t got = 0;
    if (dos_read(handle, buffer, count, &got) != DosError::ok) {
        *done = 0;
        return 1;
    }
    *done = got;
    return 0;
}

uint32_t seek_handle(uint16_t handle, uint8_t method, int32_t offset) {
    uint32_t position = 0;
    // A failed seek leaves the position 0, which the callers take as the start.
    (void)dos_seek(handle, method, offset, &position);
    return position;
}

DosError delete_file(const char* name) { return dos_delete(name); }
