// The program's version block, read back from the program file by the About box.
#include "ModuleVersion.h"

namespace {
[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;
}
