// What every test process shares (see test_run.cpp).
#pragma once

// Ends every program this test process started that still runs, with the
// programs they started (orphans this process took in): what the end of
// every test does, however the test ended.
void test_children_end();
