/*
 * Runs one of the programs under test in a forked child whose stdout and stderr both go to a
 * capture file, waits for it, and returns its exit status with everything it printed. The capture
 * path depends only on the test process id, so each runProgram call must finish before the next
 * one starts. scratchDir, fileExists and bytesOf are the small file helpers the test files share.
 */
#include "run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    // The captured text is read back after the child ends and the file is removed, so every call
    // starts from an empty capture.
    const std::string capture = testing::TempDir() + "run_program_" + std::to_string(getpid()) + ".out";
    std::vector<char*> argv;
    // argv holds pointers into program and args, which stay alive until execv has copied them;
    // argv[0] is the program path itself and the list ends with nullptr, as execv requires.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Both descriptors point at one file, so printed() holds stdout and stderr in the order
        // they were written.
        const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit ends the child without running the parent's exit
        // handlers.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const Bytes printed = readFile(capture);
    remove(capture.c_str());
    // A program killed by a signal reports -1, which matches no exit status a case expects.
    return RunResult{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, std::string(printed.begin(), printed.end())};
}

std::string scratchDir(const std::string& name) {
    const std::string dir = testing::TempDir() + "cm_cli_" + std::to_string(getpid()) + "_" + name + "/";
    // A failing mkdir for an existing directory is ignored, so repeated calls with one name reuse
    // the same directory.
    mkdir(dir.c_str(), 0700);
    return dir;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
