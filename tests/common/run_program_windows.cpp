// The Windows side of running the programs: CreateProcessW with the
// arguments quoted as the C runtime splits them, the standard streams
// redirected to files. No limits (RUN_LIMITS in run_program.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "run_program.h"

namespace {

// Ten minutes; a program still running after that is terminated.
constexpr DWORD WATCHDOG_MILLISECONDS = 600 * 1000;

std::wstring wide(const std::string& utf8) { return std::filesystem::u8path(utf8).wstring(); }

// One argument as the C runtime's command-line parser reads it back: in
// quotes, with a quote escaped by a backslash and the backslashes before a
// quote (or the closing one) doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes that come before a quote are doubled, and one more escapes the quote; before
        // any other character they stay as they are. For example, a\"b becomes "a\\\"b" (a, three
        // backslashes, quote, b inside the quotes), while a\b stays a\b.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    // The TRUE field makes the handle inheritable; CreateProcessW's inherit flag needs this to
    // pass the handle to the child.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string textOf(const std::string& path) {
    const Bytes bytes = readFile(path);
    std::filesystem::remove(std::filesystem::u8path(path));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, uint64_t memoryLimit,
                     uint64_t fileSizeLimit) {
    RunResult result;
    // No limits can be applied here, so the call records a nonfatal failure and returns status -1
    // with nothing printed.
    if (memoryLimit != 0 || fileSizeLimit != 0) {
        ADD_FAILURE() << "no resource limits on Windows: the test must skip (RUN_LIMITS)";
        return result;
    }
    const std::string capture = testing::TempDir() + "run_program_" + std::to_string(GetCurrentProcessId());
    const std::string outPath = capture + ".out", errPath = capture + ".err";
    std::wstring line;
    appendQuoted(line, wide(program));
    for (const std::string& a : args) {
        line += L' ';
        appendQuoted(line, wide(a));
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Makes the child use the three handles below as its standard streams.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritable(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process = {};
    const std::wstring application = wide(program);
    // The command-line buffer must be writable, so line.data() is passed and not a constant
    // string.
    if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        DWORD code = 0;
        // On timeout the process is killed with code 255 and waited for, so it has ended before
        // its files are read; status stays -1.
        if (WaitForSingleObject(process.hProcess, WATCHDOG_MILLISECONDS) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 255);
            WaitForSingleObject(process.hProcess, INFINITE);
        } else if (GetExitCodeProcess(process.hProcess, &code)) {
            result.status = int(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The parent's copies are closed in every case, including a failed start, before the files are
    // read and deleted.
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(h);
    result.out = textOf(outPath);
    result.err = textOf(errPath);
    return result;
}

// The address space cannot be capped here, so tests that rely on it skip.
bool capAddressSpace(uint64_t) { return false; }
