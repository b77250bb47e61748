#pragma once

#include "objects/Log.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zentu::test {

constexpr auto k_gui_deadline = std::chrono::seconds(60);

// Runs the main context until `done` holds or the deadline passes. Wakes
// at least every 10 ms, so that a condition met on a worker thread is seen
// without a main-context event.
inline bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds deadline = k_gui_deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

// Runs the main context for a while, whatever happens.
inline void pump_for(std::chrono::milliseconds time)
{
    pump_until([] { return false; }, time);
}

// A real key press and release, as the keyboard gives them to the window:
// GTK hands them to the focused widget (a page turns them into its key
// events and typed text).
inline void press_key(GtkWidget* window, guint keyval, guint modifiers = 0)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.keyval = keyval;
        event->key.state = modifiers;
        event->key.time = GDK_CURRENT_TIME;
        if (count > 0) {
            event->key.hardware_keycode = guint16(keys[0].keycode);
            event->key.group = guint8(keys[0].group);
        }
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

// The log lines written while it lives, from any thread.
class LogCapture {
public:
    LogCapture()
    {
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~LogCapture() { set_log_sink({}); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    bool logged(std::string const& line)
    {
        std::lock_guard guard(m_mutex);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    bool logged_containing(std::string const& part)
    {
        std::lock_guard guard(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(), [&](auto const& line) { return line.find(part) != std::string::npos; });
    }
    long count(std::string const& line)
    {
        std::lock_guard guard(m_mutex);
        return long(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool wait_for(std::string const& line)
    {
        return pump_until([&] { return logged(line); });
    }
    std::string all_lines()
    {
        std::lock_guard guard(m_mutex);
        std::string all;
        for (auto const& line : m_lines)
            all += line + "\n";
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The text of a JavaScript expression evaluated in the page.
inline std::string page_value(WebKitWebView* view, std::string const& expression)
{
    struct Answer {
        bool done = false;
        std::string text;
    } answer;
    webkit_web_view_evaluate_javascript(view, expression.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                gchar* text = jsc_value_to_string(value);
                answer->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            answer->done = true;
        },
        &answer);
    while (!answer.done)
        g_main_context_iteration(nullptr, TRUE);
    return answer.text;
}

}
