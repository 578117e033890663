#include "platform/FileCopy.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <memory>
#ifdef _WIN32
#include <malloc.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Kernel copy steps adapt to keep each between these durations.
constexpr auto FastStep = std::chrono::milliseconds(2);
constexpr auto SlowStep = std::chrono::milliseconds(8);
constexpr int64_t FirstKernelStep = 1 << 20;
constexpr int64_t LargestKernelStep = 64 << 20;

#ifdef __linux__
constexpr bool KernelCopyAvailable = true;

// Returns the bytes the kernel moved, 0 at the source's end, or -1 when this
// pair of files (or this error) needs the buffered path to speak for it.
int64_t KernelCopy(NativeHandle in, NativeHandle out, int64_t count)
{
    ssize_t n;
    do
        n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(count), 0);
    while (n < 0 && errno == EINTR);
    return n;
}
#else
// Windows has no range copy that keeps the pump's cadence: the buffer only.
constexpr bool KernelCopyAvailable = false;
int64_t KernelCopy(NativeHandle, NativeHandle, int64_t) { return -1; }
#endif

// True when the file system made the range of fd a clone: every extent of it
// is shared with another file (btrfs, XFS), which no copy through a buffer can
// match.
bool RangeIsShared(NativeHandle fd, int64_t offset, int64_t length)
{
#ifdef __linux__
    constexpr unsigned MostExtents = 8;
    alignas(fiemap) unsigned char storage[sizeof(fiemap) + MostExtents * sizeof(fiemap_extent)] {};
    auto* map = reinterpret_cast<fiemap*>(storage);
    map->fm_start = static_cast<uint64_t>(offset);
    map->fm_length = static_cast<uint64_t>(length);
    map->fm_extent_count = MostExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
        return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    return true;
#else
    (void)fd, (void)offset, (void)length;
    return false;
#endif
}

class BufferedCopy {
public:
    BufferedCopy(FileStream& from, FileStream& to, int64_t bufferSize, const CopyOptions& options)
        : from_(from), to_(to), bufferSize_(bufferSize), observe_(options.observe) {}

    void Step(int64_t n)
    {
        if (!buffer_) {
            // Page-aligned, so that the system's copies to and from it run whole pages.
            const size_t size = (static_cast<size_t>(bufferSize_) + PageSize - 1) / PageSize * PageSize;
#ifdef _WIN32
            buffer_.reset(static_cast<char*>(::_aligned_malloc(size, PageSize)));
#else
            buffer_.reset(static_cast<char*>(std::aligned_alloc(PageSize, size)));
#endif
            if (!buffer_)
                throw std::bad_alloc();
        }
        from_.ReadBuffer(buffer_.get(), n);
        if (observe_)
            observe_(buffer_.get(), n);
        to_.WriteBuffer(buffer_.get(), n);
    }

private:
    static constexpr size_t PageSize = 4096;
    struct Free {
#ifdef _WIN32
        void operator()(char* p) const { ::_aligned_free(p); }
#else
        void operator()(char* p) const { std::free(p); }
#endif
    };
    FileStream& from_;
    FileStream& to_;
    int64_t bufferSize_;
    const std::function<void(const char*, int64_t)>& observe_;
    std::unique_ptr<char, Free> buffer_;
};

// Which way the next step goes. While both are on trial they take turns, each
// timed; then the faster of their best rates goes on alone.
class MethodChoice {
public:
    MethodChoice(bool kernelAllowed, int64_t count, int64_t bufferSize)
        : kernel_(kernelAllowed), trialsLeft_(kernelAllowed && count > TrialSteps * bufferSize ? TrialSteps : 0) {}

    bool Kernel() const { return kernel_ && (trialsLeft_ == 0 || trialsLeft_ % 2 == 0); }
    bool OnTrial() const { return trialsLeft_ > 0; }
    void KernelFailed() { kernel_ = false; trialsLeft_ = 0; }
    // A clone is faster than any buffer at any rate: no more trials.
    void KernelCloned() { trialsLeft_ = 0; }

    void Timed(bool kernel, int64_t bytes, Clock::duration took)
    {
        const double rate = static_cast<double>(bytes) / std::max<double>(1, double(took.count()));
        double& best = kernel ? kernelRate_ : bufferRate_;
        best = std::max(best, rate);
        if (--trialsLeft_ == 0)
            kernel_ = kernelRate_ > bufferRate_;
    }

private:
    // Two steps each: the first of each may pay for faults the second does not.
    static constexpr int TrialSteps = 4;
    bool kernel_;
    int trialsLeft_;
    double kernelRate_ = 0, bufferRate_ = 0;
};

} // namespace

void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump, const CopyOptions& options)
{
    int64_t remaining = count;
    BufferedCopy buffered(from, to, std::min(remaining, options.bufferSize), options);
    MethodChoice choice(KernelCopyAvailable && options.kernelCopy && !options.observe, count, options.bufferSize);
    int64_t kernelStep = FirstKernelStep;
    while (remaining > 0) {
        const bool kernel = choice.Kernel();
        // Steps on trial are of one size, so that their times compare.
        const int64_t step = std::min(remaining, kernel && !choice.OnTrial() ? kernelStep : options.bufferSize);
        const bool firstKernelTrial = kernel && choice.OnTrial() && remaining == count;
        const int64_t destinationAt = firstKernelTrial ? to.Position() : 0;
        const auto started = Clock::now();
        int64_t moved = -1;
        if (kernel) {
            moved = KernelCopy(from.Handle(), to.Handle(), step);
            // An error or an early end: the buffered path finds out which side
            // failed and reports it in the platform's words.
            if (moved <= 0) {
                choice.KernelFailed();
                moved = -1;
            } else if (firstKernelTrial && RangeIsShared(to.Handle(), destinationAt, moved)) {
                choice.KernelCloned();
            }
        }
        if (moved < 0) {
            moved = std::min(remaining, options.bufferSize);
            buffered.Step(moved);
        }
        const auto took = Clock::now() - started;
        if (choice.OnTrial())
            choice.Timed(kernel, moved, took);
        else if (kernel && moved > 0 && took < FastStep)
            kernelStep = std::min(kernelStep * 2, LargestKernelStep);
        else if (kernel && took > SlowStep)
            kernelStep = std::max(kernelStep / 2, options.bufferSize);
        remaining -= moved;
        if (pump)
            pump();
    }
}

} // namespace platform
