// Show control's part of a replay walk: the brace groups of a record's value
// and the ramp budget of one walk (installed as the record list's walk hooks).
#pragma once

struct record;

// Expands the first brace group of a record's value (rnd, for, str).
void record_value_expand(record* r);
// Gives the {for} ramps of the next walk their whole step budget.
void record_ramp_budget_reset();
