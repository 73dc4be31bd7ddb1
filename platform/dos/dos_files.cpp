// The handle table and the DOS file services.
//
// Handles 0-4 are the standard devices (input, output, error, AUX, PRN);
// at most 20 handles are open at once, as in a DOS program's table.
#include <memory>

#include "dos/console.h"
#include "dos/dos_internal.h"
#include "drives/dos_time.h"
#include "platform/dos.h"

namespace {

constexpr int HANDLE_COUNT = 20;

enum class HandleKind { Free, Input, Output, Error, Aux, Printer, File };

struct Handle {
    HandleKind kind = HandleKind::Free;
    Drive* drive = nullptr;
    std::unique_ptr<DriveFile> file;
    uint32_t position = 0;
    uint8_t access = 0;
    bool written = false;  // written through this handle since it was opened
};

// The process's handles: the one table the file services below share, made
// fresh by dos_reset_files().
class HandleTable {
public:
    // The open handle `h`, or nullptr.
    Handle* at(uint16_t h) {
        if (h >= HANDLE_COUNT || slots_[h].kind == HandleKind::Free) return nullptr;
        return &slots_[h];
    }

    bool full() const { return free_slot() < 0; }

    // Gives the open file the lowest free handle; a full table closes it.
    [[nodiscard]] uint16_t install(Drive* drive, std::unique_ptr<DriveFile> file, uint8_t access, uint16_t* handle) {
        int h = free_slot();
        if (h < 0) {
            (void)drive->close(*file);  // no handle is free: that is the answer
            return DOS_ERR_TOO_MANY_FILES;
        }
        slots_[h].kind = HandleKind::File;
        slots_[h].drive = drive;
        slots_[h].file = std::move(file);
        slots_[h].position = 0;
        slots_[h].access = access;
        *handle = static_cast<uint16_t>(h);
        return 0;
    }

    // Closes every file; handles 0-4 are the standard devices again.
    void reset() {
        for (Handle& h : slots_) {
            if (h.kind == HandleKind::File && h.file)
                (void)h.drive->close(*h.file);  // a reset starts afresh whatever a close answers
            h = Handle();
        }
        slots_[0].kind = HandleKind::Input;
        slots_[1].kind = HandleKind::Output;
        slots_[2].kind = HandleKind::Error;
        slots_[3].kind = HandleKind::Aux;
        slots_[4].kind = HandleKind::Printer;
    }

private:
    int free_slot() const {
        for (int h = 0; h < HANDLE_COUNT; h++)
            if (slots_[h].kind == HandleKind::Free) return h;
        return -1;
    }

    Handle slots_[HANDLE_COUNT];
};

HandleTable handles;

}  // namespace

void dos_reset_files() { handles.reset(); }

uint16_t dos_create(const char* path, uint8_t attribute, uint16_t* handle) {
    dos_enter();
    DosPath p;
    uint16_t err = resolve_dos_path(path, LastPart::Name, &p);
    if (err) return err == DOS_ERR_FILE_NOT_FOUND ? static_cast<uint16_t>(DOS_ERR_PATH_NOT_FOUND) : err;
    if (handles.full()) return DOS_ERR_TOO_MANY_FILES;
    std::unique_ptr<DriveFile> file;
    err = p.target->create(p.path, attribute, &file);
    if (err) return dos_result(0x3C00, err);
    return handles.install(p.target, std::move(file), 2, handle);
}

uint16_t dos_open(const char* path, uint8_t access, uint16_t* handle) {
    dos_enter();
    uint8_t mode = access & 0x07;
    if (mode > 2) return DOS_ERR_BAD_ACCESS;
    DosPath p;
    uint16_t err = resolve_dos_path(path, LastPart::Name, &p);
    if (err) return err;
    if (handles.full()) return DOS_ERR_TOO_MANY_FILES;
    std::unique_ptr<DriveFile> file;
    err = p.target->open(p.path, mode, &file);
    if (err) return dos_result(static_cast<uint16_t>(0x3D00 | access), err);
    return handles.install(p.target, std::move(file), mode, handle);
}

uint16_t dos_close(uint16_t handle) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    uint16_t err = 0;
    if (h->kind == HandleKind::File) err = h->drive->close(*h->file);
    *h = Handle();
    return dos_result(0x3E00, err);
}

uint16_t dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    switch (h->kind) {
        case HandleKind::Input:
        case HandleKind::Output:
        case HandleKind::Error:
            *done = console_read(buffer, count);
            return 0;
        case HandleKind::Aux:
        case HandleKind::Printer:
            return dos_result(0x3F00, DRIVE_CRITICAL);  // no device is attached
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DOS_ERR_BAD_HANDLE;
    }
    if (h->access == 1) return DOS_ERR_ACCESS_DENIED;
    uint32_t got = 0;
    uint16_t err = h->drive->read(*h->file, h->position, buffer, count, &got);
    if (err) return dos_result(0x3F00, err);
    h->position += got;
    *done = static_cast<uint16_t>(got);
    return 0;
}

uint16_t dos_write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    // Console output keeps its order without a flush of its own.
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    switch (h->kind) {
        case HandleKind::Input:
        case HandleKind::Output:
            console_write(1, buffer, count);
            *done = count;
            return 0;
        case HandleKind::Error:
            console_write(2, buffer, count);
            *done = count;
            return 0;
        case HandleKind::Aux:
        case HandleKind::Printer:
            return dos_result(0x4000, DRIVE_CRITICAL);  // no device is attached
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DOS_ERR_BAD_HANDLE;
    }
    dos_enter();
    if (h->access == 0) return DOS_ERR_ACCESS_DENIED;
    uint32_t put = 0;
    uint16_t err = h->drive->write(*h->file, h->position, buffer, count, &put);
    h->written = true;
    if (err) return dos_result(0x4000, err);
    h->position += put;
    *done = static_cast<uint16_t>(put);
    return 0;
}

uint16_t dos_seek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    if (method > 2) return DOS_ERR_FUNCTION;
    if (h->kind != HandleKind::File) {
        *position = 0;
        return 0;
    }
    int64_t base = method == 0 ? 0 : method == 1 ? h->position : h->drive->size(*h->file);
    // DOS keeps the position as a 32-bit number: a seek before the start wraps.
    h->position = static_cast<uint32_t>(base + offset);
    *position = h->position;
    return 0;
}

uint16_t dos_delete(const char* path) {
    dos_enter();
    DosPath p;
    uint16_t err = resolve_dos_path(path, LastPart::Name, &p);
    if (err) return err;
    return dos_result(0x4100, p.target->remove(p.path));
}

uint16_t dos_get_attributes(const char* path, uint8_t* attribute) {
    dos_enter();
    DosPath p;
    uint16_t err = resolve_dos_path(path, LastPart::Name, &p);
    if (err) return err;
    return dos_result(0x4300, p.target->get_attributes(p.path, attribute));
}

uint16_t dos_set_attributes(const char* path, uint8_t attribute) {
    dos_enter();
    DosPath p;
    uint16_t err = resolve_dos_path(path, LastPart::Name, &p);
    if (err) return err;
    return dos_result(0x4301, p.target->set_attributes(p.path, attribute));
}

uint16_t dos_rename(const char* old_path, const char* new_path) {
    dos_enter();
    DosPath from, to;
    uint16_t err = resolve_dos_path(old_path, LastPart::Name, &from);
    if (err) return err;
    err = resolve_dos_path(new_path, LastPart::Name, &to);
    if (err) return err == DOS_ERR_FILE_NOT_FOUND ? static_cast<uint16_t>(DOS_ERR_PATH_NOT_FOUND) : err;
    if (from.drive != to.drive) return DOS_ERR_NOT_SAME_DEVICE;
    return dos_result(0x5600, from.target->rename(from.path, to.path));
}

uint16_t dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    if (h->kind != HandleKind::File) {
        dos_time_now(time, date);
        return 0;
    }
    return dos_result(0x5700, h->drive->get_time(*h->file, time, date));
}

uint16_t dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    if (h->kind != HandleKind::File) return 0;
    return dos_result(0x5701, h->drive->set_time(*h->file, time, date));
}

uint16_t dos_held_bytes(uint16_t handle, uint32_t* bytes) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h || h->kind != HandleKind::File) return DOS_ERR_BAD_HANDLE;
    uint32_t held = 0;
    uint16_t err = h->drive->held_bytes(*h->file, &held);
    if (err) return dos_result(0x4480, err);
    *bytes = held;
    return 0;
}

uint16_t dos_ioctl_device_info(uint16_t handle, uint16_t* info) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DOS_ERR_BAD_HANDLE;
    constexpr uint16_t CONSOLE = 0x80D3, AUX = 0x80C0, PRINTER = 0x80A0, NOT_WRITTEN = 0x0040;
    switch (h->kind) {
        case HandleKind::Input:
            *info = console_on_terminal(0) ? CONSOLE : dos_current_drive();
            return 0;
        case HandleKind::Output:
            *info = console_on_terminal(1) ? CONSOLE : dos_current_drive();
            return 0;
        case HandleKind::Error:
            *info = console_on_terminal(2) ? CONSOLE : dos_current_drive();
            return 0;
        case HandleKind::Aux:
            *info = AUX;
            return 0;
        case HandleKind::Printer:
            *info = PRINTER;
            return 0;
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DOS_ERR_BAD_HANDLE;
    }
    uint16_t drive = 0;
    for (int i = 0; i < 26; i++)
        if (drive_at(i) == h->drive) drive = static_cast<uint16_t>(i);
    *info = static_cast<uint16_t>(drive | (h->written ? 0 : NOT_WRITTEN));
    return 0;
}
