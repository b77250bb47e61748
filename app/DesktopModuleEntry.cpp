// The desktop module's table of entry points, the one symbol the executable
// looks up in it.
#include "app/DesktopModule.h"
#include "app/DesktopShell.h"

extern "C" {

// Exported from the module whatever its default visibility.
__attribute__((visibility("default"))) extern zentu::DesktopModule const zentu_desktop_module;
zentu::DesktopModule const zentu_desktop_module { zentu::open_desktop_display, zentu::run_application_desktop };

}
