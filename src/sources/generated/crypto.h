// The voucher notice source: prints a public address that serves as a
// voucher code and a one-line notice about the offer, white on black. It
// carries the black source's three levels, which the drawing does not use.
#pragma once
#include <cstdint>

#include "sources/generated/colour_levels.h"

struct source_ctx;

using crypto_params = colour_levels;

extern crypto_params crypto_static;
// Handed to the text printer as its format: no percent sign in the address,
// a doubled one in the notice.
extern const char voucher_address[];
extern const char voucher_notice[];

void crypto_dispatch(uint8_t command, source_ctx* ctx);
