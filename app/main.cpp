/*
 * Passes every argument after the program name to run_command_line and returns its result.
 */
#include "app/CommandLine.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return zentu::run_command_line(arguments);
}
