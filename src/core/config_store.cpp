#include "core/config_store.h"

char ini_file_name[256] = "";
