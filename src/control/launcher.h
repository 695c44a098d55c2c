// The eight launcher banks.
#pragma once

void launcher_clear();
