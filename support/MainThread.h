#pragma once

#include <functional>

namespace zentu {

// The main thread is the one that runs the GLib main loop of the default
// main context: the desktop application's, or the plain loop of a headless
// run. Views, panels and the web page are touched only there.

// Runs `work` on the main thread: at once when called there, else as soon
// as the main loop gets to it. Callable from any thread.
void invoke_on_main_thread(std::function<void()> work);
// Runs `work` on the main thread later, even when called there: for work
// that must not run inside what the caller is doing (a toolkit's size
// allocation, say). Callable from any thread.
void post_to_main_thread(std::function<void()> work);

// True on the thread that owns the default main context.
bool is_main_thread();

}
