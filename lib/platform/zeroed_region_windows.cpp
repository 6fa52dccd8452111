// The Windows side of the zeroed regions: committed memory from VirtualAlloc,
// which the system zero-fills page by page as it is first touched. The front
// that asks for huge pages gets the system's large pages when the process
// holds the privilege to lock memory (SeLockMemoryPrivilege, which an
// administrator grants); otherwise, or when the system has no large page free,
// the whole region takes normal pages.
#include <windows.h>

#include <cstdint>

#include "huge_pages.h"
#include "zeroed_region.h"

namespace platform {

namespace {

// Attempts at placing a region on a huge-page boundary: between giving back
// the probe reservation and taking the address, another thread may take it.
constexpr int PLACEMENT_ATTEMPTS = 8;

// Enables the privilege in the process token, once; large pages need it
// enabled, not only granted.
bool enableLockMemoryPrivilege() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // ERROR_NOT_ALL_ASSIGNED: not granted
    CloseHandle(token);
    return enabled;
}

// The large-page size when the process may use large pages of the size the
// regions are laid out for, 0 otherwise.
size_t usableLargePage() {
    static const size_t page = [] {
        const size_t size = GetLargePageMinimum();
        if (size == 0 || HUGE_PAGE_BYTES % size != 0) return size_t(0);
        return enableLockMemoryPrivilege() ? size : size_t(0);
    }();
    return page;
}

// An address on a huge-page boundary with bytes of free address space behind
// it, or 0: a reservation large enough to hold such a range, given back.
uintptr_t freeAlignedAddress(size_t bytes) {
    void* probe = VirtualAlloc(nullptr, bytes + HUGE_PAGE_BYTES, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) return 0;
    VirtualFree(probe, 0, MEM_RELEASE);
    return (uintptr_t(probe) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
}

void* commitAt(uintptr_t at, size_t bytes, DWORD extra) {
    return VirtualAlloc(reinterpret_cast<void*>(at), bytes, MEM_RESERVE | MEM_COMMIT | extra, PAGE_READWRITE);
}

// The region at a free aligned address: its huge front on large pages and the
// rest behind it on normal pages, as two allocations side by side; nullptr
// when either cannot be had there.
void* placeOnLargePages(uintptr_t at, size_t rounded, size_t front) {
    if (commitAt(at, front, MEM_LARGE_PAGES) == nullptr) return nullptr;
    if (front < rounded && commitAt(at + front, rounded - front, 0) == nullptr) {
        VirtualFree(reinterpret_cast<void*>(at), 0, MEM_RELEASE);
        return nullptr;
    }
    return reinterpret_cast<void*>(at);
}

}  // namespace

void* reserveZeroedRegion(size_t bytes, size_t hugeBytes, void** mapping) {
    *mapping = nullptr;
    const size_t rounded = wholeHugePages(bytes);
    if (rounded == 0 || rounded + HUGE_PAGE_BYTES < rounded) return nullptr;
    const size_t front = (hugeBytes < rounded ? hugeBytes : rounded) & ~(HUGE_PAGE_BYTES - 1);
    const DWORD savedError = GetLastError();
    void* start = nullptr;
    for (int attempt = 0; start == nullptr && attempt < PLACEMENT_ATTEMPTS; attempt++) {
        const uintptr_t at = freeAlignedAddress(rounded);
        if (at == 0) break;
        if (front != 0 && usableLargePage() != 0) start = placeOnLargePages(at, rounded, front);
        if (start == nullptr) start = commitAt(at, rounded, 0);
    }
    SetLastError(savedError);
    *mapping = start;
    return start;
}

void releaseZeroedRegion(void* mapping, size_t bytes) {
    if (mapping == nullptr) return;
    // One allocation, or two side by side: each is given back from its base.
    const uintptr_t end = uintptr_t(mapping) + wholeHugePages(bytes);
    for (uintptr_t base = uintptr_t(mapping); base < end;) {
        uintptr_t next = base;
        MEMORY_BASIC_INFORMATION info;
        while (next < end && VirtualQuery(reinterpret_cast<void*>(next), &info, sizeof info) != 0 &&
               uintptr_t(info.AllocationBase) == base && info.State != MEM_FREE)
            next = uintptr_t(info.BaseAddress) + info.RegionSize;
        VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
        if (next == base) break;
        base = next;
    }
}

}  // namespace platform
