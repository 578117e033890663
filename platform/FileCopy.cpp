// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileCopy.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/MappedFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>
#ifdef _WIN32
#include <malloc.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Kernel steps (range copy, splice) adapt to keep each between these durations.
constexpr auto FastStep = std::chrono::milliseconds(2);
constexpr auto SlowStep = std::chrono::milliseconds(8);
constexpr int64_t FirstKernelStep = 1 << 20;
constexpr int64_t LargestKernelStep = 64 << 20;
// Copies longer than this reserve their room on the disk first: below it, the
// system call costs more than the allocation in one piece saves.
constexpr int64_t LongCopy = 8 << 20;

#ifdef __linux__
constexpr bool KernelCopyAvailable = true;

// A system call that a signal interrupted is made again, unless the signal
// asked the run to stop.
template <typename Call> ssize_t Retried(const Call& call)
{
    ssize_t n;
    while ((n = call()) < 0 && errno == EINTR)
        CheckInterruption();
    return n;
}

// Returns the bytes the kernel moved, 0 at the source's end, or -1 when this
// pair of files (or this error) needs the buffered path to speak for it.
int64_t KernelCopy(NativeHandle in, NativeHandle out, int64_t count)
{
    return Retried([&] { return ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(count), 0); });
}

// Moves bytes from one file's position to another's through a pipe: splicing
// pages in and out copies them once, in batches of the pipe's size.
class SplicePipe {
public:
    SplicePipe() = default;
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;
    ~SplicePipe() { Close(); }

    // Returns the bytes moved (both positions stand after them), 0 at the
    // source's end, or -1 when a call failed before any byte passed. Whatever a
    // failed write leaves in the pipe goes back to the source, so that the
    // buffered path starts where the destination stands and names the error.
    int64_t Move(NativeHandle in, NativeHandle out, int64_t count)
    {
        if (!Open(in))
            return -1;
        int64_t moved = 0;
        while (moved < count) {
            const ssize_t got = Retried([&] {
                return ::splice(in, nullptr, ends_[1], nullptr, static_cast<size_t>(std::min(count - moved, capacity_)),
                                SPLICE_F_MOVE);
            });
            if (got <= 0)
                return moved > 0 ? moved : got;
            int64_t inPipe = got;
            while (inPipe > 0) {
                const ssize_t put = Retried([&] {
                    return ::splice(ends_[0], nullptr, out, nullptr, static_cast<size_t>(inPipe), SPLICE_F_MOVE);
                });
                if (put <= 0) {
                    ::lseek(in, -inPipe, SEEK_CUR);
                    Close(); // and with it what the pipe held
                    return moved > 0 ? moved : -1;
                }
                inPipe -= put;
                moved += put;
            }
        }
        return moved;
    }

private:
    // The size measured fastest on ext4 against 64 KiB (the range copy's own
    // batch), 1 MiB and 4 MiB.
    static constexpr int WantedCapacity = 256 << 10;

    bool Open(NativeHandle in)
    {
        if (ends_[0] >= 0)
            return true;
        // What a failed write leaves in the pipe must be able to go back.
        if (::lseek(in, 0, SEEK_CUR) < 0)
            return false;
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0)
            return false;
        // A user over the system's share of pipe memory keeps the default size.
        const int capacity = ::fcntl(ends_[1], F_SETPIPE_SZ, WantedCapacity);
        capacity_ = capacity > 0 ? capacity : ::fcntl(ends_[1], F_GETPIPE_SZ);
        if (capacity_ <= 0)
            capacity_ = 4096;
        return true;
    }

    void Close()
    {
        for (int& end : ends_)
            if (end >= 0)
                ::close(std::exchange(end, -1));
    }

    std::array<int, 2> ends_{-1, -1};
    int64_t capacity_ = 0;
};

// Sets aside the room a copy is about to fill, without changing the file's
// size, so that the file system allocates it in one piece. Only a hint: where
// the file system cannot, or the disk is too full, the writes find out as
// before. A copy that fails gives back what it did not fill.
class Reservation {
public:
    Reservation(NativeHandle fd, int64_t offset, int64_t length)
        : fd_(fd), held_(::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0)
    {
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation()
    {
        // Cutting a file to its own size frees what lies beyond its end and nothing else.
        struct stat status;
        if (held_ && !filled_ && ::fstat(fd_, &status) == 0)
            (void)::ftruncate(fd_, status.st_size);
    }
    void Filled() { filled_ = true; }

private:
    NativeHandle fd_;
    bool held_;
    bool filled_ = false;
};
#else
// Windows has no range copy or splice that keeps the pump's cadence: the buffer only.
constexpr bool KernelCopyAvailable = false;
int64_t KernelCopy(NativeHandle, NativeHandle, int64_t) { return -1; }
class SplicePipe {
public:
    int64_t Move(NativeHandle, NativeHandle, int64_t) { return -1; }
};
class Reservation {
public:
    Reservation(NativeHandle, int64_t, int64_t) {}
    void Filled() {}
};
#endif

// True when the file system made the range of fd a clone: every extent of it
// is shared with another file (btrfs, XFS), which no copy through a buffer can
// match.
bool RangeIsShared(NativeHandle fd, int64_t offset, int64_t length)
{
#ifdef __linux__
    constexpr unsigned MostExtents = 8;
    alignas(fiemap) unsigned char storage[sizeof(fiemap) + MostExtents * sizeof(fiemap_extent)]{};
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

// Steps smaller than this are seen on the copying thread: waking another
// costs more than hashing them.
constexpr int64_t SmallestHandedStep = 64 << 10;

class BufferedCopy {
public:
    // to: nothing for a read that only the watches see. count: the bytes the
    // copy will take from the source's position.
    BufferedCopy(FileStream& from, FileStream* to, int64_t count, const CopyOptions& options)
        : from_(from), to_(to), bufferSize_(std::min(count, options.bufferSize)), watches_(options.watches)
    {
        // A copy of one buffer or less costs more to map than to read.
        if (options.viewSource && !watches_.empty() && count > options.bufferSize) {
            view_.emplace(from.Handle(), MappedFile::DefaultWindow, Slots);
            at_ = from.Position();
            end_ = at_ + count;
        }
    }
    BufferedCopy(const BufferedCopy&) = delete;
    BufferedCopy& operator=(const BufferedCopy&) = delete;
    // The watches may still be looking at a buffer: it is freed only after them.
    ~BufferedCopy()
    {
        for (ByteWatch* watch : watches_)
            try {
                watch->Wait();
            } catch (...) { // the copy is failing already; its own error is the one to report
            }
    }

    void Step(int64_t n)
    {
        // Buffers (or windows of the view) in turn while watches look: one is
        // read into while they see the others, handed before.
        const char* bytes = view_ ? view_->View(at_, n) : nullptr;
        const bool inView = bytes != nullptr;
        if (inView) {
            from_.Seek(n, SEEK_CUR);
            viewed_ = true;
        } else {
            char* buffer = Buffer(watches_.empty() ? 0 : slot_);
            slot_ = (slot_ + 1) % Slots;
            from_.ReadBuffer(buffer, n);
            bytes = buffer;
        }
        at_ += n;
        for (ByteWatch* watch : watches_) {
            if (n >= SmallestHandedStep)
                watch->Hand(bytes, n);
            else
                watch->SeeHere(bytes, n);
        }
        if (to_) {
            try {
                to_->WriteBuffer(bytes, n);
            } catch (const EWriteError& error) {
                // The system met a page of the view it could not read.
                if (inView && error.Reason() == EFAULT)
                    ThrowViewFailed();
                throw;
            }
        }
        if (view_ && view_->Failed())
            ThrowViewFailed();
    }

    // Every byte stepped over has been seen.
    void Finish()
    {
        for (ByteWatch* watch : watches_)
            watch->Wait();
        // A file cut shorter after its bytes were viewed shows zeros where it
        // ended without any fault: its size now tells.
        if (viewed_ && (view_->Failed() || view_->CurrentSize() < end_))
            ThrowViewFailed();
    }

private:
    static constexpr size_t PageSize = 4096;
    static constexpr int Slots = ByteWatch::BuffersInTurn;

    [[noreturn]] void ThrowViewFailed() const
    {
        const int64_t size = view_->CurrentSize();
        throw EReadError(ReadErrorText(from_.Name(), size >= 0 && size < end_ ? ErrorEndOfFile : ErrorInputOutput));
    }

    char* Buffer(int slot)
    {
        // A page or less needs no alignment and no allocation: a join of many
        // small parts copies that often.
        if (bufferSize_ <= int64_t(sizeof(small_[0])))
            return small_[slot];
        auto& buffer = buffers_[slot];
        if (!buffer) {
            // Page-aligned, so that the system's copies to and from it run whole pages.
            const size_t size = (static_cast<size_t>(bufferSize_) + PageSize - 1) / PageSize * PageSize;
#ifdef _WIN32
            buffer.reset(static_cast<char*>(::_aligned_malloc(size, PageSize)));
#else
            buffer.reset(static_cast<char*>(std::aligned_alloc(PageSize, size)));
#endif
            if (!buffer)
                throw std::bad_alloc();
        }
        return buffer.get();
    }

    struct Free {
#ifdef _WIN32
        void operator()(char* p) const { ::_aligned_free(p); }
#else
        void operator()(char* p) const { std::free(p); }
#endif
    };
    FileStream& from_;
    FileStream* to_;
    int64_t bufferSize_;
    const std::vector<ByteWatch*>& watches_;
    int slot_ = 0;
    std::unique_ptr<char, Free> buffers_[Slots];
    char small_[Slots][PageSize];
    // Destroyed after the destructor has waited for the watches.
    std::optional<MappedFile> view_;
    int64_t at_ = 0, end_ = 0; // the source's offsets, for the view
    bool viewed_ = false;      // some bytes came from the view
};

// Which way the next step goes. While ways are on trial they take turns, each
// timed; then the fastest of their best rates goes on alone.
class MethodChoice {
public:
    MethodChoice(const CopyOptions& options, int64_t count)
    {
        const bool watched = !options.watches.empty();
        const bool kernel = KernelCopyAvailable && options.kernelCopy && !watched;
        if (options.only)
            chosen_ = watched ? CopyMethod::Buffer : *options.only;
        else if (!kernel || (count < SmallestKernelCopy && count <= options.bufferSize))
            chosen_ = CopyMethod::Buffer;
        else if (count <= TrialRounds * options.bufferSize * int64_t(Ways.size()))
            chosen_ = CopyMethod::RangeCopy;
        else
            for (int round = 0; round < TrialRounds; ++round)
                trials_.insert(trials_.end(), Ways.begin(), Ways.end());
    }

    CopyMethod Next() const { return OnTrial() ? trials_[next_] : chosen_; }
    bool OnTrial() const { return next_ < trials_.size(); }

    // A way that failed (or does not work between these files) is not taken again.
    void Failed(CopyMethod way)
    {
        if (!OnTrial()) {
            chosen_ = CopyMethod::Buffer;
            return;
        }
        rates_[Index(way)] = -1;
        trials_.erase(std::remove(trials_.begin() + std::ptrdiff_t(next_), trials_.end(), way), trials_.end());
        if (!OnTrial())
            Decide();
    }

    // No more trials: a clone is faster than any copy at any rate, and a way
    // an earlier copy measured is taken as it stands.
    void Settle(CopyMethod way)
    {
        trials_.clear();
        next_ = 0;
        chosen_ = way;
    }

    void Timed(CopyMethod way, int64_t bytes, Clock::duration took)
    {
        const double rate = static_cast<double>(bytes) / std::max<double>(1, double(took.count()));
        double& best = rates_[Index(way)];
        best = std::max(best, rate);
        if (++next_ == trials_.size())
            Decide();
    }

private:
    // For one step of less than a page, setting up a range copy costs more
    // than copying the bytes twice: joining 20,000 parts of 1,000 bytes took a
    // quarter less processor time through the buffer.
    static constexpr int64_t SmallestKernelCopy = 4096;
    // Two steps of each: the first of each may pay for faults the second does not.
    static constexpr int TrialRounds = 2;
    static constexpr std::array<CopyMethod, 3> Ways{CopyMethod::RangeCopy, CopyMethod::Splice, CopyMethod::Buffer};

    static size_t Index(CopyMethod way) { return static_cast<size_t>(way); }

    void Decide()
    {
        // The buffer always works: it is the way left when the others failed.
        chosen_ = CopyMethod::Buffer;
        for (CopyMethod way : Ways)
            if (rates_[Index(way)] > rates_[Index(chosen_)])
                chosen_ = way;
    }

    std::vector<CopyMethod> trials_;
    size_t next_ = 0;
    CopyMethod chosen_ = CopyMethod::Buffer;
    std::array<double, 3> rates_{};
};

} // namespace

std::optional<CopyHistory::Verdict> CopyHistory::Find(uint64_t fromDevice, uint64_t toDevice) const
{
    if (verdict_ && fromDevice == fromDevice_ && toDevice == toDevice_)
        return verdict_;
    return std::nullopt;
}

void CopyHistory::Remember(uint64_t fromDevice, uint64_t toDevice, std::optional<Verdict> verdict)
{
    fromDevice_ = fromDevice;
    toDevice_ = toDevice;
    verdict_ = verdict;
}

void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump, const CopyOptions& options)
{
    int64_t remaining = count;
    BufferedCopy buffered(from, &to, count, options);
    SplicePipe pipe;
    std::optional<Reservation> reservation;
    MethodChoice choice(options, count);
    int64_t kernelStep = FirstKernelStep;
    bool cloned = false;
    bool anyFailed = false;
    // A pipe or a device has no position to reserve room from or look for clones at.
    const bool stored = count <= options.bufferSize || EntryOf(to.Handle()).kind == EntryKind::File;
    if (!stored)
        choice.Settle(CopyMethod::Buffer);
    // Only a copy long enough to be timed asks what an earlier one measured.
    const bool timed = options.history && choice.OnTrial();
    // The history tells file systems apart by the volume of each file's identity.
    const uint64_t fromDevice = timed ? EntryOf(from.Handle()).identity.volume : 0;
    const uint64_t toDevice = timed ? EntryOf(to.Handle()).identity.volume : 0;
    const std::optional<CopyHistory::Verdict> known =
        timed ? options.history->Find(fromDevice, toDevice) : std::nullopt;
    if (known) {
        choice.Settle(known->way);
        cloned = known->cloned;
    }
    while (remaining > 0) {
        const CopyMethod way = choice.Next();
        const bool kernel = way != CopyMethod::Buffer;
        // Steps on trial are of one size, so that their times compare.
        const int64_t step = std::min(remaining, kernel && !choice.OnTrial() ? kernelStep : options.bufferSize);
        const bool firstStep = remaining == count;
        // Only a first range copy on trial asks whether it cloned, and where.
        const bool askIfCloned = firstStep && way == CopyMethod::RangeCopy && choice.OnTrial();
        const int64_t destinationAt = askIfCloned ? to.Position() : 0;
        const auto started = Clock::now();
        int64_t moved = -1;
        if (kernel) {
            moved = way == CopyMethod::RangeCopy ? KernelCopy(from.Handle(), to.Handle(), step)
                                                 : pipe.Move(from.Handle(), to.Handle(), step);
            if (moved > 0 && askIfCloned && RangeIsShared(to.Handle(), destinationAt, moved)) {
                cloned = true;
                choice.Settle(CopyMethod::RangeCopy);
            }
        }
        // An error or an early end: the buffered path finds out which side
        // failed and reports it in the platform's words.
        const bool failed = kernel && moved <= 0;
        if (failed)
            choice.Failed(way);
        anyFailed = anyFailed || failed;
        if (moved <= 0) {
            moved = std::min(remaining, options.bufferSize);
            buffered.Step(moved);
        }
        const auto took = Clock::now() - started;
        if (!failed && choice.OnTrial()) {
            choice.Timed(way, moved, took);
        } else if (kernel && !failed && took < FastStep) {
            kernelStep = std::min(kernelStep * 2, LargestKernelStep);
        } else if (kernel && !failed && took > SlowStep) {
            kernelStep = std::max(kernelStep / 2, options.bufferSize);
        }
        remaining -= moved;
        if (options.progress)
            options.progress(moved);
        // A clone takes no room of its own: only a copy reserves what is left.
        if (firstStep && stored && !cloned && count > LongCopy && remaining > 0)
            reservation.emplace(to.Handle(), to.Position(), remaining);
        if (pump)
            pump();
    }
    buffered.Finish();
    if (reservation)
        reservation->Filled();
    // A way that failed on the way may fail for a reason that passes: the next copy measures again.
    if (timed)
        options.history->Remember(fromDevice, toDevice,
                                  anyFailed ? std::nullopt
                                            : std::optional(CopyHistory::Verdict{choice.Next(), cloned}));
}

void ReadThrough(FileStream& from, int64_t count, const Pump& pump, const CopyOptions& options)
{
    BufferedCopy buffered(from, nullptr, count, options);
    for (int64_t remaining = count; remaining > 0;) {
        const int64_t step = std::min(remaining, options.bufferSize);
        buffered.Step(step);
        remaining -= step;
        if (options.progress)
            options.progress(step);
        if (pump)
            pump();
    }
    buffered.Finish();
}

StreamCopy::StreamCopy(FileStream& from, const CopyOptions& options)
    : from_(from), bufferSize_(options.bufferSize), watches_(options.watches), progress_(options.progress)
{
    for (auto& buffer : buffers_)
        buffer = std::make_unique<char[]>(size_t(bufferSize_));
}

StreamCopy::~StreamCopy()
{
    // The watches may still be looking at a buffer: it is freed only after them.
    for (ByteWatch* watch : watches_)
        try {
            watch->Wait();
        } catch (...) { // the copy is failing already; its own error is the one to report
        }
}

bool StreamCopy::Fill()
{
    if (ended_)
        return false;
    slot_ ^= 1;
    // The watches let go of this buffer before it is read into again.
    if (handed_[slot_]) {
        for (ByteWatch* watch : watches_)
            watch->Wait();
        handed_[0] = handed_[1] = false;
    }
    char* buffer = buffers_[slot_].get();
    filled_ = at_ = 0;
    // A pipe gives what its writer has put in so far: reads go on until the
    // buffer is full, so that each write and hand-over moves a whole buffer.
    while (filled_ < bufferSize_) {
        if (filled_ > 0)
            CheckInterruption();
        const int64_t n = from_.Read(buffer + filled_, bufferSize_ - filled_);
        if (n == 0) {
            ended_ = true;
            break;
        }
        filled_ += n;
    }
    return filled_ > 0;
}

bool StreamCopy::AtEnd() { return at_ == filled_ && !Fill(); }

int64_t StreamCopy::CopyUpTo(FileStream& to, int64_t count, const Pump& pump)
{
    int64_t copied = 0;
    while (copied < count && !AtEnd()) {
        const int64_t n = std::min(count - copied, filled_ - at_);
        const char* bytes = buffers_[slot_].get() + at_;
        for (ByteWatch* watch : watches_) {
            if (n >= SmallestHandedStep) {
                watch->Hand(bytes, n);
                handed_[slot_] = true;
            } else {
                watch->SeeHere(bytes, n);
            }
        }
        to.WriteBuffer(bytes, n);
        at_ += n;
        copied += n;
        if (progress_)
            progress_(n);
        if (pump)
            pump();
    }
    for (ByteWatch* watch : watches_)
        watch->Wait();
    handed_[0] = handed_[1] = false;
    return copied;
}

namespace {

// A watch works in long runs for a copy that waits on it: batch work to the
// scheduler, so that a watch woken by a handed step no longer takes the
// processor from the copy at once, only when the copy waits or its turn is
// up. Where two cores run the copy and two watches, a split with recovery
// files measured a tenth faster, other copies the same or a little faster.
// Linux only; a hint, nothing fails without it.
void RunAsBatchWork()
{
#ifdef __linux__
    const sched_param batch{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
}

} // namespace

ByteWatch::ByteWatch(See see) : see_(std::move(see)), thread_([this] { Run(); }) {}

ByteWatch::~ByteWatch()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ByteWatch::Run()
{
    RunAsBatchWork();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return queued_ > 0 || ending_; });
        if (queued_ == 0)
            return;
        const Step step = queue_[size_t(first_)];
        lock.unlock();
        std::exception_ptr failure;
        try {
            see_(step.data, step.count);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        first_ = (first_ + 1) % Depth;
        --queued_;
        changed_.notify_all();
    }
}

void ByteWatch::Hand(const char* data, int64_t count)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ < Depth; });
    queue_[size_t((first_ + queued_) % Depth)] = {data, count};
    ++queued_;
    lock.unlock();
    changed_.notify_all();
}

void ByteWatch::SeeHere(const char* data, int64_t count)
{
    Wait();
    see_(data, count);
}

void ByteWatch::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

} // namespace platform
