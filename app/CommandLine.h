#pragma once

#include <string>
#include <vector>

namespace zentu {

// Runs the command line and returns the process exit code:
//   zentu [--headless] [--resources DIR] [--data-dir DIR] [--timeout SECONDS]
//         [--ws-allow-origin ORIGIN]... [--developer-extras]
//                         the application (headless until the desktop window
//                         exists); 0 when the program quits or on SIGINT or
//                         SIGTERM, 124 after the timeout; developer extras
//                         (also ZENTU_DEVELOPER_EXTRAS=1) give the window's
//                         pages the web inspector and the browser's menu
//   zentu run [--resources DIR] [--data-dir DIR] [--timeout SECONDS] [--stats]
//             [--ws-allow-origin ORIGIN]... FILE...
//                         run the program until idle; 1 when the text does
//                         not parse, 2 on bad usage or an unusable FILE, 3
//                         when it went idle before its top level finished,
//                         124 after the timeout;
//                         the application's resources are read from DIR,
//                         else from the installed share folder beside the
//                         program, else from the source tree's resources
//                         (--ws-allow-origin: a page origin that may connect
//                         to the scripts' WebSocket server, see
//                         websocket_allowed_origins)
//   zentu parse [--pretty] FILE...
//                         print the annotated tree as JSON (indented with
//                         --pretty); 1 when the text does not parse, 2 on bad
//                         usage or an unusable FILE
//   zentu --version       print the version
// Bad usage prints the usage after its message; a FILE that is missing, a
// folder or not UTF-8 (its byte offset said) gets its one line only.
int run_command_line(std::vector<std::string> const& arguments);

}
