/*
 * Defines the process-wide state with its start values, and moves quit_state between 0 and 1 by
 * compare-exchange.
 */
#include "core/program_state.h"

uint8_t setup_mode = 1;
int32_t cmdline_windowed = 0;
int32_t cmdline_display = 1;
int32_t cmdline_size = 4;
uint8_t cmdline_adapter = 1;
char program_path[2048];
int32_t desktop_width = 0, desktop_height = 0;
std::atomic<uint32_t> main_window{0};
uint32_t fullscreen_window = 0;
std::atomic<uint8_t> quit_state{0};
std::atomic<uint8_t> setup_screen_on{0};
std::atomic<uint8_t> pump_running{0};
std::atomic<uint8_t> engine_running{0};
std::atomic<uint8_t> app_in_background{0};

// When the exchange fails, the value found lands in the local and is dropped, so asking twice
// changes nothing.
void quit_ask() {
  uint8_t running = 0;
  quit_state.compare_exchange_strong(running, 1);
}

void quit_cancel() {
  uint8_t asked = 1;
  quit_state.compare_exchange_strong(asked, 0);
}

int32_t frame_res_class = 0;
const char* const long_window_title = "Orvex Talimus - Velmor";
