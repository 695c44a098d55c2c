// The splash shown while the engine starts.
#include "core/splash.h"

// Keeps the splash's atomic flags, where a clear request is only recorded, and a fold-back table
// that stays all zero until splash_build_fold_back runs.
std::atomic<uint8_t> splash_running{0};
std::atomic<uint8_t> splash_stop_request{0};
std::atomic<uint8_t> splash_stop_ack{0};
std::atomic<uint8_t> splash_clear_request{0};
uint8_t fold_back_table[512];

void splash_start() {}
int loader_thread(void*) { return 0; }
void splash_stop() {}
void splash_abort() {}
void splash_request_clear() { splash_clear_request = 1; }
void pump_window_messages() {}
// The upper half mirrors the lower: 255 and 256 both give 255, 300 gives 211, 511 gives 0.
void splash_build_fold_back() {
  for (int s = 0; s < 512; s++) fold_back_table[s] = static_cast<uint8_t>(s < 256 ? s : 511 - s);
}
void splash_compose(uint8_t*, const uint8_t*, const picture*, const picture*, const picture*) {}
int splash_pause_ms() { return 26; }
