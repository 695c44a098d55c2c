// TEMPORARY: the about screen's dispatcher, built elsewhere; the weak idle
// form in velmor_partner_temp.cpp stands in until its owner lands.
#pragma once
#include <cstdint>

struct source_ctx;

void velmor_dispatch(uint8_t command, source_ctx* ctx);
