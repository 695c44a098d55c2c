// TEMPORARY FORM of the layer clipboard, kept until the tools are built:
// nothing is ever saved, so a paste changes no slot.
#include "tools/clipboard.h"

void clipboard_paste() {}
