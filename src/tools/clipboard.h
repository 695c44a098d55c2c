// The layer clipboard tool.
#pragma once

void clipboard_paste();
