// Program entry: everything happens in program_main.
#include "engine/program_entry.h"

namespace {

// Runs before every constructor, the libraries' and ours: a stop signal that
// comes during them waits for the handler program_main installs first thing,
// instead of being lost (a launcher that left SIGINT ignored) or ending the
// program before any of its code ran.
void hold_stop_signals(int, char**, char**) { program_hold_stop_signals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*hold_stop_signals_first)(int, char**, char**) =
    hold_stop_signals;

}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv); }
