/*
 * Runs a program in a forked child and captures what it prints. The child's standard output and
 * standard error both go to one file under the test temp directory, and a memory limit can be set.
 * The parent waits for the child, reads the file back and deletes it. It returns the exit status,
 * with all printed text together in out.
 */
#include "run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs in the child between fork and exec.
void limitMemory(uint64_t memoryLimit) {
#ifdef TESTS_UNDER_ASAN
    const char* old = getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(old != nullptr ? old : "") +
        ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(memoryLimit >> 20);
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
    const rlimit limit = {rlim_t(memoryLimit), rlim_t(memoryLimit)};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, uint64_t memoryLimit) {
    // The process id in the name keeps test processes running at the same time from sharing a
    // capture file.
    const std::string capture = testing::TempDir() + "run_program_" + std::to_string(getpid()) + ".out";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        if (memoryLimit != 0) limitMemory(memoryLimit);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; 127 is then the status the parent sees.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const Bytes printed = readFile(capture);
    remove(capture.c_str());
    return RunResult{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
                     std::string(printed.begin(), printed.end())};
}
