#pragma once

#include <string>
#include <string_view>

namespace zentu {

// Text made safe to stand in one line of a log or a diagnostic: line breaks
// and other control characters (C0, DEL, C1, and the Unicode line and
// paragraph separators) are written as escapes: \n, \r, \t, \xHH for the
// other C0 bytes and DEL, \u{HHHH} for the others. Whatever a peer, a page or
// a program text holds, it cannot start a line of its own or steer the
// terminal. Backslashes are left as they are. With `keep_tabs`, tabs stay
// (a source line shown above a caret keeps its alignment).
std::string one_line_text(std::string_view utf8, bool keep_tabs = false);

// Whether `one_line_text` would change the text.
bool needs_line_escapes(std::string_view utf8, bool keep_tabs = false);

}
