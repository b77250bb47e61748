#pragma once

#include <gtk/gtk.h>

namespace zentu {

// Widgets whose size is exactly their size request.
//
// A GtkFixed gives each child its natural size, and GTK widens a widget to
// at least its minimum; both come from the content (a label's text, a
// container's children), so a box would grow past the frame the layout
// gave it. These widgets ask for nothing of their own: their minimum and
// natural sizes are 0 and only the size request counts.
//
// NOTE: GTK reads a size request of 0 as "none", which with nothing asked
// for comes to the same; but GTK allocates no widget less than 1 x 1, so a
// frame of no size still covers a pixel.

// A GtkFixed that the views of the layout are placed in.
GtkWidget* sized_fixed_new();

// A wrapping label cut at the height it is given: the lines that fit are
// shown and the last of them ends in an ellipsis when text is left over.
GtkWidget* truncating_label_new(char const* text);

}
