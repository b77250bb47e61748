#pragma once

#include "support/GObjectRef.h"

#include <gtk/gtk.h>

namespace zentu {

// A widget is held by sinking it (GtkWidgetRef::sink): views move between
// containers, and the holder, not the first container, keeps them alive.
using GtkWidgetRef = GObjectRef<GtkWidget>;

}
