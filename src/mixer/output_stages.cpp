// TEMPORARY: the output stages pass the picture on unchanged until they are built.
#include "mixer/output_stages.h"

void output_stages_apply() {}
