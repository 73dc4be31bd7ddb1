// MORVIX, the presentation player.
#include "platform/host.h"
#include "player_run.h"

int main(int argc, char** argv) {
    host_start(ProgramKind::Player, argc, argv);
    return player_main(argc, argv);
}
