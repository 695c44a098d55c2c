// Program entry: everything happens in program_main.
#include "engine/program_entry.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
