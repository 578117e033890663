// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/MappedFile.h"

#include <algorithm>

#ifdef __linux__
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef __linux__

namespace {

// The views the guard answers for. A fixed table, read by the signal handler
// without locks: a range is published end first and withdrawn begin first.
struct GuardedRange {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0}, end{0};
    std::atomic<std::atomic<bool>*> failed{nullptr};
};
constexpr int GuardedRanges = 64;
GuardedRange guarded[GuardedRanges];
struct sigaction previousAction;
std::once_flag guardInstalled;

uintptr_t PageSize()
{
    static const auto size = uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code > 0) // raised by a fault, not sent by a process
        for (GuardedRange& range : guarded) {
            std::atomic<bool>* failed = range.failed.load(std::memory_order_acquire);
            if (failed && at >= range.begin.load(std::memory_order_acquire)
                && at < range.end.load(std::memory_order_acquire)) {
                // Zeros in place of the page that cannot be read: the access
                // is made again when this returns, and succeeds.
                void* page = static_cast<char*>(info->si_addr) - (at & (PageSize() - 1));
                if (::mmap(page, PageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                    failed->store(true, std::memory_order_release);
                    return;
                }
            }
        }
    // Not a view's: as if the guard were not there.
    ::sigaction(SIGBUS, &previousAction, nullptr);
    if (info->si_code <= 0)
        ::raise(signal);
    (void)context; // a fault returns to the access, which faults again
}

void InstallGuard()
{
    std::call_once(guardInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

int Guard(const char* start, int64_t length, std::atomic<bool>* failed)
{
    for (int i = 0; i < GuardedRanges; ++i) {
        bool expected = false;
        if (!guarded[i].taken.compare_exchange_strong(expected, true))
            continue;
        guarded[i].failed.store(failed, std::memory_order_release);
        guarded[i].end.store(reinterpret_cast<uintptr_t>(start) + uintptr_t(length), std::memory_order_release);
        guarded[i].begin.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
        return i;
    }
    return -1;
}

void Unguard(int i)
{
    guarded[i].begin.store(0, std::memory_order_release);
    guarded[i].end.store(0, std::memory_order_release);
    guarded[i].failed.store(nullptr, std::memory_order_release);
    guarded[i].taken.store(false, std::memory_order_release);
}

} // namespace

MappedFile::MappedFile(NativeHandle file, int64_t windowSize, int kept)
    : file_(file), windowSize_(windowSize), windows_(size_t(std::max(kept, 1)))
{
    struct stat status;
    mappable_ = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    if (mappable_)
        InstallGuard();
}

MappedFile::~MappedFile()
{
    for (Window& window : windows_)
        Unmap(window);
}

int64_t MappedFile::CurrentSize() const
{
    struct stat status;
    return ::fstat(file_, &status) == 0 ? int64_t(status.st_size) : -1;
}

const char* MappedFile::View(int64_t offset, int64_t count)
{
    const auto within = [&](const Window& w) {
        return w.start && offset >= w.offset && offset + count <= w.offset + w.length;
    };
    if (!within(windows_[newest_])) {
        if (!mappable_)
            return nullptr;
        newest_ = (newest_ + 1) % windows_.size();
        Unmap(windows_[newest_]);
        if (!Map(windows_[newest_], offset, count))
            return nullptr;
    }
    const Window& window = windows_[newest_];
    return window.start + (offset - window.offset);
}

bool MappedFile::Map(Window& window, int64_t offset, int64_t count)
{
    // Only bytes the file has now: a view beyond its end would fault at once.
    const int64_t size = CurrentSize();
    if (count <= 0 || offset < 0 || size < offset + count)
        return false;
    const int64_t start = offset & ~int64_t(PageSize() - 1);
    const int64_t length = std::min(std::max(windowSize_, offset + count - start), size - start);
    // Filled from the page cache in one call instead of a fault per few pages.
    void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED | MAP_POPULATE, file_, off_t(start));
    if (mapped == MAP_FAILED) {
        mappable_ = false;
        return false;
    }
    window = {static_cast<char*>(mapped), start, length, Guard(static_cast<char*>(mapped), length, &failed_)};
    if (window.guard < 0) { // more views at once than the guard answers for
        Unmap(window);
        return false;
    }
    return true;
}

void MappedFile::Unmap(Window& window)
{
    if (window.guard >= 0)
        Unguard(window.guard);
    if (window.start)
        ::munmap(window.start, size_t(window.length));
    window = {};
}

#else

MappedFile::MappedFile(NativeHandle file, int64_t windowSize, int) : file_(file), windowSize_(windowSize) {}
MappedFile::~MappedFile() = default;
const char* MappedFile::View(int64_t, int64_t) { return nullptr; }
int64_t MappedFile::CurrentSize() const { return -1; }
bool MappedFile::Map(Window&, int64_t, int64_t) { return false; }
void MappedFile::Unmap(Window&) {}

#endif

} // namespace platform
