// SPDX-License-Identifier: MIT
// Runs a program and writes its wait status and the most memory it held at once to
// a file, for the program runner's run_measured_program:
//     peak_memory_launcher REPORT PROGRAM [ARGUMENT...]
// The program starts from this small process rather than from the test, since a
// child's peak resident size counts the memory of the process it was forked from.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "test_platform.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: peak_memory_launcher REPORT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        return 1;
    }
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        return 1;
    }
    std::fprintf(report, "%d %llu\n", status, static_cast<unsigned long long>(resident_bytes(usage.ru_maxrss)));
    return std::fclose(report) == 0 ? 0 : 1;
}
