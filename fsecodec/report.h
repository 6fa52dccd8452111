// The error exit of fsecodec: the message on standard error, with the system's
// text when a system call failed, then exit status 1.
#pragma once

namespace fsecodec {

[[noreturn]] void report_and_exit(const char* message);

}  // namespace fsecodec
