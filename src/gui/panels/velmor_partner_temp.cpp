// TEMPORARY: idle stand-in for the about screen's dispatcher (weak: the
// owner's definition replaces it at link time).
#include "gui/panels/velmor_partner_temp.h"

__attribute__((weak)) void velmor_dispatch(uint8_t, source_ctx*) {}
