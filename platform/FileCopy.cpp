#include "platform/FileCopy.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Kernel copy steps adapt to keep each between these durations.
constexpr auto FastStep = std::chrono::milliseconds(2);
constexpr auto SlowStep = std::chrono::milliseconds(8);
constexpr int64_t FirstKernelStep = 1 << 20;
constexpr int64_t LargestKernelStep = 64 << 20;

// Returns the bytes the kernel moved, 0 at the source's end, or -1 when this
// pair of files (or this error) needs the buffered path to speak for it.
int64_t KernelCopy(int in, int out, int64_t count)
{
    ssize_t n;
    do
        n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(count), 0);
    while (n < 0 && errno == EINTR);
    return n;
}

class BufferedCopy {
public:
    BufferedCopy(FileStream& from, FileStream& to, int64_t bufferSize, const CopyOptions& options)
        : from_(from), to_(to), bufferSize_(bufferSize), observe_(options.observe) {}

    void Step(int64_t n)
    {
        if (!buffer_)
            buffer_ = std::make_unique<char[]>(static_cast<size_t>(bufferSize_));
        from_.ReadBuffer(buffer_.get(), n);
        if (observe_)
            observe_(buffer_.get(), n);
        to_.WriteBuffer(buffer_.get(), n);
    }

private:
    FileStream& from_;
    FileStream& to_;
    int64_t bufferSize_;
    const std::function<void(const char*, int64_t)>& observe_;
    std::unique_ptr<char[]> buffer_;
};

} // namespace

void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump, const CopyOptions& options)
{
    int64_t remaining = count;
    BufferedCopy buffered(from, to, std::min(remaining, options.bufferSize), options);
    bool kernel = options.kernelCopy && !options.observe;
    int64_t kernelStep = FirstKernelStep;
    while (remaining > 0) {
        int64_t moved = -1;
        if (kernel) {
            const auto started = Clock::now();
            moved = KernelCopy(from.Handle(), to.Handle(), std::min(remaining, kernelStep));
            const auto took = Clock::now() - started;
            if (moved > 0 && took < FastStep)
                kernelStep = std::min(kernelStep * 2, LargestKernelStep);
            else if (took > SlowStep)
                kernelStep = std::max(kernelStep / 2, options.bufferSize);
            // An error or an early end: the buffered path finds out which side
            // failed and reports it in the platform's words.
            if (moved <= 0) {
                kernel = false;
                moved = -1;
            }
        }
        if (moved < 0) {
            moved = std::min(remaining, options.bufferSize);
            buffered.Step(moved);
        }
        remaining -= moved;
        if (pump)
            pump();
    }
}

} // namespace platform
