// MORVIX, the presentation player.
#include "platform/host.h"
#include "host_habits.h"
#include "player_run.h"

int main(int argc, char** argv) {
    // A sole --help or --version only writes text, as a utility does: no
    // screen, no sound.
    if (is_host_request(argc, argv)) {
        host_start(ProgramKind::Utility, argc, argv);
        answer_host_request(argv[1]);
    }
    host_start(ProgramKind::Player, argc, argv);
    take_host_show_path(argc, argv);
    return player_main(argc, argv);
}
