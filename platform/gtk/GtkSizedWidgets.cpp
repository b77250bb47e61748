#include "platform/gtk/GtkSizedWidgets.h"

namespace zentu {

namespace {

void no_size(GtkWidget*, gint* minimum, gint* natural)
{
    *minimum = 0;
    *natural = 0;
}

void no_size_for(GtkWidget*, gint, gint* minimum, gint* natural)
{
    *minimum = 0;
    *natural = 0;
}

void no_size_and_baseline(GtkWidget*, gint, gint* minimum, gint* natural, gint* minimum_baseline, gint* natural_baseline)
{
    *minimum = 0;
    *natural = 0;
    *minimum_baseline = -1;
    *natural_baseline = -1;
}

// Every way GTK asks a widget its size, so that none of them falls back to
// the parent class's content-based answer. A wrapping label would
// otherwise ask for height-for-width, which a GtkFixed then honours.
void ask_for_nothing(GtkWidgetClass* widget_class)
{
    widget_class->get_request_mode = [](GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; };
    widget_class->get_preferred_width = no_size;
    widget_class->get_preferred_height = no_size;
    widget_class->get_preferred_width_for_height = no_size_for;
    widget_class->get_preferred_height_for_width = no_size_for;
    widget_class->get_preferred_height_and_baseline_for_width = no_size_and_baseline;
}

struct ZentuSizedFixed {
    GtkFixed parent_instance;
};
struct ZentuSizedFixedClass {
    GtkFixedClass parent_class;
};

G_DEFINE_TYPE(ZentuSizedFixed, zentu_sized_fixed, GTK_TYPE_FIXED)

void zentu_sized_fixed_class_init(ZentuSizedFixedClass* fixed_class)
{
    ask_for_nothing(GTK_WIDGET_CLASS(fixed_class));
}

void zentu_sized_fixed_init(ZentuSizedFixed*)
{
}

struct ZentuTruncatingLabel {
    GtkLabel parent_instance;
};
struct ZentuTruncatingLabelClass {
    GtkLabelClass parent_class;
};

G_DEFINE_TYPE(ZentuTruncatingLabel, zentu_truncating_label, GTK_TYPE_LABEL)

// GTK 3 gives a label's layout its allocated width but never its height:
// a wrapping label that ellipsizes is cut after its first line, or after
// a count of lines per paragraph ("lines"), not at a height. Pango itself
// cuts at a height: the layout is given the allocated height just before
// the label draws it, since the label rebuilds its layout whenever the
// text or the style changes.
// NOTE: Pango keeps at least one line, so a frame lower than a line shows
// the top of the first one, cut by the allocation.
gboolean truncating_label_draw(GtkWidget* widget, cairo_t* cr)
{
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    pango_layout_set_height(layout, gtk_widget_get_allocated_height(widget) * PANGO_SCALE);
    return GTK_WIDGET_CLASS(zentu_truncating_label_parent_class)->draw(widget, cr);
}

void zentu_truncating_label_class_init(ZentuTruncatingLabelClass* label_class)
{
    auto* widget_class = GTK_WIDGET_CLASS(label_class);
    ask_for_nothing(widget_class);
    widget_class->draw = truncating_label_draw;
}

void zentu_truncating_label_init(ZentuTruncatingLabel*)
{
}

}

GtkWidget* sized_fixed_new()
{
    return GTK_WIDGET(g_object_new(zentu_sized_fixed_get_type(), nullptr));
}

GtkWidget* truncating_label_new(char const* text)
{
    auto* label = GTK_LABEL(g_object_new(zentu_truncating_label_get_type(), nullptr));
    gtk_label_set_text(label, text);
    gtk_label_set_selectable(label, FALSE);
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD);
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    // Text starts at the top left of the frame, as in any text field.
    gtk_label_set_xalign(label, 0);
    gtk_label_set_yalign(label, 0);
    return GTK_WIDGET(label);
}

}
