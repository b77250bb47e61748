// Runs a command and prints its wall time in milliseconds and its peak
// resident set in kilobytes: "<ms> <kB>".
//
// bench/report starts the programs it measures from Python, whose own
// resident set is tens of megabytes. The kernel carries the larger of the
// old and the new image's peak across exec, so a command started straight
// from the report would report at least the report's size. Started from this
// small launcher instead, the figure is the command's own.
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak_memory COMMAND [ARGUMENT...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 2;
    }
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %ld\n", elapsed, usage.ru_maxrss);
    // The command's own exit status, so a failed run is not taken for a figure.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
