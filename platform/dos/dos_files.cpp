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

// Keeps the table of open handles and carries out the DOS file calls on it. A call that names a
// path resolves it to a drive and hands the work to that drive; a call that names a handle looks
// up the slot and goes by its kind. A drive's error reaches the caller through dos_result(), with
// the call's function word. The table starts with every slot free, so dos_reset_files() must run
// before handles 0-4 answer.
constexpr int HANDLE_COUNT = 20;

enum class HandleKind { Free, Input, Output, Error, Aux, Printer, File };

// The fields after kind mean something only when it is File. The slot owns the file object but not
// the drive. Assigning a fresh Handle() destroys the object without calling the drive's close(),
// so that call has to come first.
struct Handle {
    HandleKind kind = HandleKind::Free;
    Drive* drive = nullptr;
    std::unique_ptr<DriveFile> file;
    uint32_t position = 0;
    FileAccess access = FileAccess::read;
    bool written = false;  // written through this handle since it was opened
};

// The process's handles: the one table the file services below share, made
// fresh by dos_reset_files().
class HandleTable {
public:
    // The open handle `h`, or nullptr.
    Handle* at(uint16_t h) {
        // The range test comes first so that a number from 20 up never indexes the table. The
        // pointer is to the slot itself, so after a close it shows a free slot.
        if (h >= HANDLE_COUNT || slots_[h].kind == HandleKind::Free) return nullptr;
        return &slots_[h];
    }

    // Create and open ask this before they go to the drive, so that a full table fails the call
    // with no file created or opened.
    bool full() const { return free_slot() < 0; }

    // Gives the open file the lowest free handle; a full table closes it.
    [[nodiscard]] DosError install(Drive* drive, std::unique_ptr<DriveFile> file, FileAccess access, uint16_t* handle) {
        int h = free_slot();
        if (h < 0) {
            (void)drive->close(*file);  // no handle is free: that is the answer
            return DosError::too_many_files;
        }
        // The written flag needs no setting here: close and reset leave a free slot as a default
        // Handle, where it is false.
        slots_[h].kind = HandleKind::File;
        slots_[h].drive = drive;
        slots_[h].file = std::move(file);
        slots_[h].position = 0;
        slots_[h].access = access;
        *handle = static_cast<uint16_t>(h);
        return DosError::ok;
    }

    // Closes every file; handles 0-4 are the standard devices again.
    void reset() {
        for (Handle& h : slots_) {
            if (h.kind == HandleKind::File && h.file)
                (void)h.drive->close(*h.file);  // a reset starts afresh whatever a close answers
            h = Handle();
        }
        // Has to follow the loop, which leaves all 20 slots free; 15 remain for files.
        slots_[0].kind = HandleKind::Input;
        slots_[1].kind = HandleKind::Output;
        slots_[2].kind = HandleKind::Error;
        slots_[3].kind = HandleKind::Aux;
        slots_[4].kind = HandleKind::Printer;
    }

private:
    // The lowest free slot matters to programs that redirect a device: once handle 1 is closed,
    // with handle 0 still open, the next file opened becomes handle 1 and takes the writes made to
    // it.
    int free_slot() const {
        for (int h = 0; h < HANDLE_COUNT; h++)
            if (slots_[h].kind == HandleKind::Free) return h;
        return -1;
    }

    Handle slots_[HANDLE_COUNT];
};

HandleTable handles;

// The access an open's byte asks for: its low three bits, 0 read, 1 write,
// 2 both; bit 3, the sharing bits and the inheritance bit above them change
// nothing.  False for the modes 3 to 7, which DOS does not define.
[[nodiscard]] bool access_of_byte(uint8_t byte, FileAccess* access) {
    // A byte of 0x42 masks to 2 and asks for both; 0x03 is refused and leaves *access unwritten.
    switch (byte & 0x07) {
        case 0:
            *access = FileAccess::read;
            return true;
        case 1:
            *access = FileAccess::write;
            return true;
        case 2:
            *access = FileAccess::both;
            return true;
        default:
            return false;
    }
}

}  // namespace

void dos_reset_files() { handles.reset(); }

DosError dos_create(const char* path, uint8_t attribute, uint16_t* handle) {
    dos_enter();
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Name, &p);
    // Wildcards in the name come back as file_not_found, which a create reports as path_not_found.
    if (err != DosError::ok) return err == DosError::file_not_found ? DosError::path_not_found : err;
    if (handles.full()) return DosError::too_many_files;
    std::unique_ptr<DriveFile> file;
    err = p.target->create(p.path, attribute, &file);
    if (err != DosError::ok) return dos_result(0x3C00, err);
    return handles.install(p.target, std::move(file), FileAccess::both, handle);
}

DosError dos_open(const char* path, uint8_t access, uint16_t* handle) {
    dos_enter();
    FileAccess mode;
    // Tested before the path is resolved, so an undefined mode on a missing file gives bad_access.
    if (!access_of_byte(access, &mode)) return DosError::bad_access;
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Name, &p);
    if (err != DosError::ok) return err;
    if (handles.full()) return DosError::too_many_files;
    std::unique_ptr<DriveFile> file;
    err = p.target->open(p.path, mode, &file);
    // The access byte forms the low half of the function word: access 2 gives 0x3D02.
    if (err != DosError::ok) return dos_result(static_cast<uint16_t>(0x3D00 | access), err);
    return handles.install(p.target, std::move(file), mode, handle);
}

DosError dos_close(uint16_t handle) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    DosError err = DosError::ok;
    // The drive needs the file object, so its close runs before the slot is cleared. The slot is
    // freed even when the close fails: the caller gets the error, but the handle is gone.
    if (h->kind == HandleKind::File) err = h->drive->close(*h->file);
    *h = Handle();
    return dos_result(0x3E00, err);
}

DosError dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    switch (h->kind) {
        case HandleKind::Input:
        case HandleKind::Output:
        case HandleKind::Error:
            *done = console_read(buffer, count);
            return DosError::ok;
        case HandleKind::Aux:
        case HandleKind::Printer:
            return dos_result(0x3F00, DRIVE_CRITICAL);  // no device is attached
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DosError::bad_handle;
    }
    if (!access_reads(h->access)) return DosError::access_denied;
    uint32_t got = 0;
    DosError err = h->drive->read(*h->file, h->position, buffer, count, &got);
    // On an error the position and *done stay as they were, so a repeated read starts at the same
    // place.
    if (err != DosError::ok) return dos_result(0x3F00, err);
    h->position += got;
    *done = static_cast<uint16_t>(got);
    return DosError::ok;
}

// Calls dos_enter() only on the way to a file; console writes skip it, since they add to the very
// output it would send.
DosError dos_write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    // Console output keeps its order without a flush of its own.
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    switch (h->kind) {
        // A write to handle 0 goes to standard output. *done is the full count even if the output
        // is later lost, because console_write() returns nothing.
        case HandleKind::Input:
        case HandleKind::Output:
            console_write(ConsoleStream::output, buffer, count);
            *done = count;
            return DosError::ok;
        case HandleKind::Error:
            console_write(ConsoleStream::error, buffer, count);
            *done = count;
            return DosError::ok;
        case HandleKind::Aux:
        case HandleKind::Printer:
            return dos_result(0x4000, DRIVE_CRITICAL);  // no device is attached
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DosError::bad_handle;
    }
    dos_enter();
    if (!access_writes(h->access)) return DosError::access_denied;
    uint32_t put = 0;
    DosError err = h->drive->write(*h->file, h->position, buffer, count, &put);
    // Set before the error is looked at, so a failed write also counts as one for
    // dos_ioctl_device_info().
    h->written = true;
    if (err != DosError::ok) return dos_result(0x4000, err);
    h->position += put;
    *done = static_cast<uint16_t>(put);
    return DosError::ok;
}

DosError dos_seek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    if (method > 2) return DosError::function;
    if (h->kind != HandleKind::File) {
        *position = 0;
        return DosError::ok;
    }
    // Worked out in 64 bits, then cut to 32: position 10, method 1 and offset -20 give -10, kept
    // as 0xFFFFFFF6. Method 2 counts from the file's size, and nothing holds the result within it.
    int64_t base = method == 0 ? 0 : method == 1 ? h->position : h->drive->size(*h->file);
    // DOS keeps the position as a 32-bit number: a seek before the start wraps.
    h->position = static_cast<uint32_t>(base + offset);
    *position = h->position;
    return DosError::ok;
}

DosError dos_delete(const char* path) {
    dos_enter();
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Name, &p);
    if (err != DosError::ok) return err;
    return dos_result(0x4100, p.target->remove(p.path));
}

DosError dos_get_attributes(const char* path, uint8_t* attribute) {
    dos_enter();
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Name, &p);
    if (err != DosError::ok) return err;
    return dos_result(0x4300, p.target->get_attributes(p.path, attribute));
}

DosError dos_set_attributes(const char* path, uint8_t attribute) {
    dos_enter();
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Name, &p);
    if (err != DosError::ok) return err;
    return dos_result(0x4301, p.target->set_attributes(p.path, attribute));
}

DosError dos_rename(const char* old_path, const char* new_path) {
    dos_enter();
    DosPath from, to;
    DosError err = resolve_dos_path(old_path, LastPart::Name, &from);
    if (err != DosError::ok) return err;
    err = resolve_dos_path(new_path, LastPart::Name, &to);
    if (err != DosError::ok) return err == DosError::file_not_found ? DosError::path_not_found : err;
    // The drive gets two paths without letters, so a rename across drives, if let through, would
    // land on the old file's drive.
    if (from.drive != to.drive) return DosError::not_same_device;
    return dos_result(0x5600, from.target->rename(from.path, to.path));
}

DosError dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    if (h->kind != HandleKind::File) {
        dos_time_now(time, date);
        return DosError::ok;
    }
    return dos_result(0x5700, h->drive->get_time(*h->file, time, date));
}

DosError dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    // A device accepts the time and drops it.
    if (h->kind != HandleKind::File) return DosError::ok;
    return dos_result(0x5701, h->drive->set_time(*h->file, time, date));
}

DosError dos_held_bytes(uint16_t handle, uint32_t* bytes) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h || h->kind != HandleKind::File) return DosError::bad_handle;
    // A local takes the answer so that *bytes is left alone when the drive fails.
    uint32_t held = 0;
    DosError err = h->drive->held_bytes(*h->file, &held);
    if (err != DosError::ok) return dos_result(0x4480, err);
    *bytes = held;
    return DosError::ok;
}

DosError dos_ioctl_device_info(uint16_t handle, uint16_t* info) {
    dos_enter();
    Handle* h = handles.at(handle);
    if (!h) return DosError::bad_handle;
    constexpr uint16_t CONSOLE = 0x80D3, AUX = 0x80C0, PRINTER = 0x80A0, NOT_WRITTEN = 0x0040;
    // Each device word has bit 7 set, by which DOS programs tell a device from a file. Standard
    // input, output and error away from a terminal answer as files do, with the bare number of the
    // current drive, 2 for C.
    switch (h->kind) {
        case HandleKind::Input:
            *info = console_on_terminal(ConsoleStream::input) ? CONSOLE : dos_current_drive();
            return DosError::ok;
        case HandleKind::Output:
            *info = console_on_terminal(ConsoleStream::output) ? CONSOLE : dos_current_drive();
            return DosError::ok;
        case HandleKind::Error:
            *info = console_on_terminal(ConsoleStream::error) ? CONSOLE : dos_current_drive();
            return DosError::ok;
        case HandleKind::Aux:
            *info = AUX;
            return DosError::ok;
        case HandleKind::Printer:
            *info = PRINTER;
            return DosError::ok;
        case HandleKind::File:
            break;
        case HandleKind::Free:
            return DosError::bad_handle;
    }
    uint16_t drive = 0;
    // Finds the drive's letter by comparing pointers; with no match the number stays 0. A file on
    // C gives 0x0042 until the first write through this handle and 0x0002 after it.
    for (int i = 0; i < 26; i++)
        if (drive_at(i) == h->drive) drive = static_cast<uint16_t>(i);
    *info = static_cast<uint16_t>(drive | (h->written ? 0 : NOT_WRITTEN));
    return DosError::ok;
}
