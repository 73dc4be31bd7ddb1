// The write and verify passes of the file wipe engine.
#include <cstring>

#include "file_engine.h"
#include "file_line.h"
#include "wipe_plan.h"
#include "wipe_settings.h"
#include "utillib/console.h"
#include "utillib/paths.h"

namespace {

uint16_t next_chunk(const FileWipeSettings& settings) {
    uint32_t size = settings.buffer_size;
    return static_cast<uint16_t>(settings.remaining < size ? settings.remaining : size);
}

// 1 when the first `count` bytes of the buffer all hold `value`.
int buffer_holds(const FileWipeSettings& settings, uint8_t value, uint16_t count) {
    const uint8_t* bytes = settings.buffer;
    for (uint16_t i = 0; i < count; ++i) {
        if (bytes[i] != value) {
            return 0;
        }
    }
    return 1;
}

// "Wiped clear" after repetition `repetition`: on the screen a counter that
// grows in place on the file's line, in a log one piece per repetition.
void show_wiped(const FileWipeSettings& settings, int16_t repetition, uint8_t read_only) {
    if (settings.repeat_count > 1 && !settings.log) {
        show_file_line(settings);
        if (read_only) {
            put_text("Read-only restriction removed. ");
        }
        char text[40];
        TextBuilder out(text);
        out.append("Wiped clear ");
        number_text(out, static_cast<uint16_t>(repetition), 0);
        out.append(repetition > 1 ? " times" : " time");
        put_text(out.text());
    } else {
        put_text("Wiped clear");
    }
    put_text(". ");
}

}  // namespace

int write_pass(FileWipeSettings& settings, uint8_t value, const char* path) {
    uint16_t handle = 0;
    if (open_handle_rw(&handle, path) != DosError::ok) {
        report_file_error("opening ");
        return 1;
    }
    std::memset(settings.buffer, value, settings.buffer_size);
    while (settings.remaining != 0) {
        uint16_t chunk = next_chunk(settings);
        uint16_t written = 0;
        if (write_handle(handle, settings.buffer, chunk, &written) != 0) {
            (void)close_handle(handle);  // the failed write is what is told
            report_file_error("writing ");
            return 1;
        }
        settings.remaining -= written;
    }
    if (close_handle(handle) != DosError::ok) {
        report_file_error("closing ");
    }
    return 0;
}

int verify_pass(FileWipeSettings& settings, uint8_t value, const char* path) {
    uint16_t handle = 0;
    if (open_handle_rw(&handle, path) != DosError::ok) {
        report_file_error("opening ");
        return 1;
    }
    while (settings.remaining != 0) {
        uint16_t chunk = next_chunk(settings);
        uint16_t got = 0;
        // A read that delivers nothing before the rounded length is reached
        // is a failed read: the write passes made the file that long.
        if (read_handle(handle, settings.buffer, chunk, &got) != 0 || got == 0) {
            (void)close_handle(handle);  // the failed read is what is told
            report_file_error("reading ");
            return 1;
        }
        if (!buffer_holds(settings, value, got)) {
            (void)close_handle(handle);  // the failed check is what is told
            report_file_error("verifying ");
            return 1;
        }
        settings.remaining -= got;
    }
    if (close_handle(handle) != DosError::ok) {
        report_file_error("closing ");
    }
    return 0;
}

int wipe_file_passes(FileWipeSettings& settings, const char* path, uint32_t wipe_length, uint8_t read_only) {
    WipePlan plan{settings.wipe_value, settings.repeat_count, settings.government};
    WipePass passes[WIPE_PASSES_MAX];
    int pass_count = wipe_plan_passes(plan, passes);
    for (int16_t repetition = 1; repetition <= settings.repeat_count; ++repetition) {
        for (int i = 0; i < pass_count; ++i) {
            settings.remaining = wipe_length;
            int failed = passes[i].kind == WipePassKind::Write ? write_pass(settings, passes[i].value, path)
                                                               : verify_pass(settings, passes[i].value, path);
            if (failed) {
                return 1;
            }
        }
        show_wiped(settings, repetition, read_only);
    }
    return 0;
}
