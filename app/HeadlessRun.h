#pragma once

#include "app/RunOptions.h"
#include "frontend/ModuleLoader.h"

namespace zentu {

// `zentu run`: parses the program, runs it with a fresh interpreter and all
// globals, and returns once nothing is left to do. Exit codes: 0 when the
// program ran until idle, 1 with a diagnostic on standard error when the
// text does not parse, k_exit_unfinished (3) with a line on standard error
// when it went idle before its top level finished (a chain of the top
// level ended without delivering: nothing is left that could finish it).
// With a timeout, a program still busy after that many
// seconds ends the process with exit code 124. With `print_stats`, the
// number of nodes evaluated and of queue hops go to standard output.
// "files" reads the application's resources from `resources_folder`, and
// answers its panels from the environment (ZENTU_PANEL_ANSWER). The
// database main.db lives in `data_folder`, by default the user's data
// folder. The scripts' WebSocket server is set up as `websocket` says;
// while it is up the program is not idle.
// SIGINT and SIGTERM end the run as "quit_application" does.
constexpr int k_exit_unfinished = 3;

int run_headless(ProgramText program, RunOptions const& options);

}
