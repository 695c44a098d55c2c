/*
 * Holds the one hook table, whose entries all start null.
 */
#include "core/device_hooks.h"

device_hooks_t device_hooks;
