#include "run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned WATCHDOG_SECONDS = 600;

// A build for another machine (cross-compiled, its tests run under an
// emulator) names the emulator here as words separated by spaces: the kernel
// cannot start the programs by itself, so each runs as the emulator's
// argument.
#ifdef PROGRAM_EMULATOR
std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
    std::string word;
    for (const char c : std::string(PROGRAM_EMULATOR) + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}
#else
std::vector<std::string> emulatorWords() { return {}; }
#endif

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

// Runs in the child between fork and exec. An ignored signal stays ignored
// across exec, so the program sees its writes fail instead of being killed.
void limitFileSize(uint64_t fileSizeLimit) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs in the child between fork and exec.
void redirect(int to, const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags, 0600);
    dup2(fd, to);
    close(fd);
}

std::string textOf(const std::string& path) {
    const Bytes bytes = readFile(path);
    remove(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, uint64_t memoryLimit,
                     uint64_t fileSizeLimit) {
    const std::string capture = testing::TempDir() + "run_program_" + std::to_string(getpid());
    const std::string outPath = capture + ".out", errPath = capture + ".err";
    const std::vector<std::string> emulator = emulatorWords();
    std::vector<char*> argv;
    for (const std::string& w : emulator) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        redirect(0, "/dev/null", O_RDONLY);
        redirect(1, outPath, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(2, errPath, O_WRONLY | O_CREAT | O_TRUNC);
        if (memoryLimit != 0) limitMemory(memoryLimit);
        if (fileSizeLimit != 0) limitFileSize(fileSizeLimit);
        alarm(WATCHDOG_SECONDS);  // survives exec: SIGALRM ends a hung program
        // The emulator is found on the PATH; the programs are given by path.
        if (emulator.empty()) {
            execv(program.c_str(), argv.data());
        } else {
            execvp(argv[0], argv.data());
        }
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = textOf(outPath);
    result.err = textOf(errPath);
    return result;
}

bool capAddressSpace(uint64_t margin) {
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return false;
    const bool read = fscanf(statm, "%ld", &pages) == 1;
    fclose(statm);
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(margin);
    const rlimit limit = {cap, cap};
    return read && setrlimit(RLIMIT_AS, &limit) == 0;
}
