// The plug-in's resource table: the one data symbol through which the host binds the plug-in's resources to its
// module handle. Test executables register the same table under a handle of their own.

#include "host/win/Module.h"
#include "resources/Bitmaps.h"
#include "resources/Dialogs.h"
#include "resources/Strings.h"

extern "C" {
__attribute__((visibility("default"))) extern const ModuleResources ModuleResourceTable;
const ModuleResources ModuleResourceTable = {
    kStringTable, kStringTableSize, kDialogTable, kDialogTableSize, nullptr, 0, kBitmapTable, kBitmapTableSize,
};
}
