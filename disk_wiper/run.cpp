// The run of the disk wiper.  Nothing on the disk is written before the
// answer Y.
#include "run.h"

#include "answer_line.h"
#include "engine.h"
#include "exfat_wipe.h"
#include "ordinal.h"
#include "wipe_plan.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/disk.h"
#include "utillib/fat.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"
#include "utillib/paths.h"

namespace {

// The drive letter of the argument "d:", or '?', which names no drive.
char drive_letter_of(const char* argument) {
    // The first test keeps an empty argument from being read past its zero; whatever follows the
    // colon is ignored.
    if (argument[0] != '\0' && argument[1] == ':') return argument[0];
    return '?';
}

void show_summary(const DiskWipeSettings& settings, const WipePlan& plan) {
    put_text("Action:       Wipe the ");
    put_text(settings.erased_only ? "Erased data space" : "Entire disk");
    if (plan.government) put_text(" using government specs.");
    put_line_end();

    put_text("Drive:        ");
    put_char(settings.drive_letter);
    put_line(":");

    put_text("Wipe count:   ");
    put_number(static_cast<uint16_t>(plan.repeat_count));
    put_line_end();

    if (plan.government) {
        char text[24];
        TextBuilder out(text);
        append_value_text(out, plan.wipe_value);
        put_line_end();
        put_line("Blankor will write 1's, then write 0's, and finally write the");
        put_text(out.text());
        put_line(".  Blankor will then verify the last write operation");
    } else {
        put_text("Wipe value:   ");
        put_number(plan.wipe_value);
        put_line_end();
    }

    put_line_end();
    put_line(settings.erased_only ? "DANGER! This will wipe-out the erased data space on the entire disk."
                                  : "DANGER! This will wipe-out the entire disk.");
}

// "Proceed (Y/N) ? [N]" with the cursor on the N; anything but Y ends the
// program with the disk untouched.
void ask_to_proceed() {
    put_text("Proceed (Y/N) ? [N]");
    put_char('\b');
    put_char('\b');
    // Keys typed before the question appeared must not answer it.
    flush_keyboard();
    char answer[2];
    read_answer_line(answer, 1);
    put_line_end();
    // Enter alone leaves the zero here, which is not Y, so the run ends just as the shown N
    // suggests.
    char first = answer[0];
    upper_char(&first);
    if (first != 'Y') exit_after_reset();
}

// The cluster is moved in one piece: from the data segment's heap, or for
// a cluster of 64 KB, which no 16-bit size holds, from a large block.
void set_up_cluster_buffer(DiskWipeSettings& settings) {
    uint32_t bytes = cluster_size(settings.drive_layout);
    if (bytes == 0) fail_out_of_memory();
    settings.cluster_bytes = bytes;
    settings.cluster_buffer =
        static_cast<uint8_t*>(bytes > 0xFFFF ? alloc_block(bytes) : heap_alloc(static_cast<uint16_t>(bytes)));
    if (settings.cluster_buffer == nullptr) fail_out_of_memory();
    // On the larger volumes clusters that follow each other go in one call.
    settings.run_clusters = 1;
    settings.run_buffer = settings.cluster_buffer;
    uint32_t run = settings.drive_layout.extended ? WIPE_RUN_BYTES / bytes : 1;
    if (run > 1) {
        settings.run_buffer = static_cast<uint8_t*>(alloc_block(run * bytes));
        if (settings.run_buffer == nullptr) fail_out_of_memory();
        settings.run_clusters = run;
    }
}

void put_pass_heading(const DiskWipeSettings& settings, int16_t pass, int16_t repeat_count) {
    put_line_end();
    put_text(settings.erased_only ? "Wiping the Erased data space" : "Wiping the disk");
    if (repeat_count > 1) {
        put_text(" for the ");
        put_number(static_cast<uint16_t>(pass));
        put_text(ordinal_suffix(static_cast<uint16_t>(pass)));
        put_text(" time");
    }
    put_line_end();
}

}  // namespace

void kz_main() {
    write_title_line();
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }

    DiskWipeSettings settings{};
    settings.erased_only = find_switch("E") != 0 ? 1 : 0;
    settings.log = find_switch("LOG") != 0 ? 1 : 0;
    WipePlan plan = make_wipe_plan(0);
    settings.government = plan.government;

    for (int16_t i = 0; i < arg_count; ++i) upper_text(arg_words[i]);
    if (arg_count == 0) stop_with("Must specify drive to wipe");
    char letter = drive_letter_of(arg_words[0]);

    check_drive(letter);
    settings.drive_letter = letter;
    require_local_drive(letter, "A: /E");
    install_critical_error_handler();
    char directory[CURRENT_DIRECTORY_SIZE];
    if (current_directory_text(letter, directory) != 0) stop_unreadable_drive(letter);
    if (!exfat_wipe_open(settings, letter)) read_drive_layout(letter, &settings.drive_layout);

    show_summary(settings, plan);
    ask_to_proceed();

    put_line_end();
    put_line("During this operation, you may press");
    put_line("BREAK (Control-C) to interrupt Blankor");

    if (exfat_wipe_active()) {
        exfat_wipe_prepare(settings);
    } else {
        if (settings.erased_only && load_fat(letter) != FatResult::done) stop_with("Error reading FAT");
        set_up_cluster_buffer(settings);
    }

    for (int16_t pass = 1; pass <= plan.repeat_count; ++pass) {
        put_pass_heading(settings, pass, plan.repeat_count);
        if (plan.government) {
            government_disk_sequence(settings, plan.wipe_value);
        } else {
            write_disk_pass(settings, plan.wipe_value);
        }
        put_line("Done");
    }
    exit_after_reset();
}
