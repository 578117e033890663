// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The copy loop shared by the split and the join: moves an exact number of bytes
// from one file stream's position to another's, pumping messages between steps.
#include "platform/FileStream.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

using Pump = std::function<void()>;

// The largest user-space buffer one copy may hold: measured on ext4 against
// 256 KiB and 2 MiB, 1 MiB copied fastest (larger buffers fall out of the
// processor's caches, smaller ones cost more system calls).
inline constexpr int64_t CopyBufferSize = 1 << 20;

// The ways a copy can move bytes: the kernel's range copy, which passes nothing
// through this process and clones shared extents where the file system can
// (btrfs, XFS); a pipe the kernel splices pages through, one copy and larger
// batches than the range copy takes on file systems that cannot clone; and
// one page-aligned buffer in this process.
enum class CopyMethod { RangeCopy, Splice, Buffer };

// What a run's earlier copies measured: later long copies between the same two
// file systems go straight to the way found fastest instead of timing each
// again. One per run, kept by whoever runs the copies.
class CopyHistory {
public:
    struct Verdict {
        CopyMethod way;
        bool cloned; // the range copy shared extents
    };
    std::optional<Verdict> Find(uint64_t fromDevice, uint64_t toDevice) const;
    void Remember(uint64_t fromDevice, uint64_t toDevice, std::optional<Verdict> verdict);

private:
    uint64_t fromDevice_ = 0, toDevice_ = 0;
    std::optional<Verdict> verdict_;
};

// Sees the bytes of copies on a thread of its own while the copy goes on: a
// digest then overlaps the copy's writing and its next read instead of taking
// turns with them on one processor. One per run, kept by whoever runs the
// copies; each copy hands it every step and waits for it before it returns.
class ByteWatch {
public:
    // Steps handed and not yet seen, at most. With one, the copy and every
    // watch went in lockstep and each short stall of one (its processor
    // lent to another thread for a moment) stopped the others; a few steps
    // of slack let them go on through it: a split measured a quarter faster.
    static constexpr int Depth = 3;
    // Buffers whoever hands steps takes in turn, so that none is read into
    // while a watch may still see it: the one being filled, and Depth handed.
    static constexpr int BuffersInTurn = Depth + 1;

    using See = std::function<void(const char* data, int64_t count)>;
    explicit ByteWatch(See see);
    ~ByteWatch();
    ByteWatch(const ByteWatch&) = delete;
    ByteWatch& operator=(const ByteWatch&) = delete;

    // Queues bytes to be seen after those handed before, and returns once at
    // most Depth handed steps are unseen: the bytes must stay untouched until
    // Depth more steps have been handed, or until Wait returns.
    void Hand(const char* data, int64_t count);
    // Sees bytes on the calling thread, after the bytes handed before: for
    // steps so small that handing them over costs more.
    void SeeHere(const char* data, int64_t count);
    // Returns once every handed byte is seen; rethrows what seeing them threw.
    void Wait();

private:
    void Run();

    See see_;
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Step {
        const char* data = nullptr;
        int64_t count = 0;
    };
    std::array<Step, Depth> queue_;
    int first_ = 0, queued_ = 0;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

struct CopyOptions {
    int64_t bufferSize = CopyBufferSize;
    // Let the kernel move the bytes (range copy or splice) where both ends
    // allow it and it measures faster than the buffer. Its steps grow or
    // shrink so that the pump still runs every few milliseconds. Linux only:
    // elsewhere the bytes always pass through the buffer.
    bool kernelCopy = true;
    // See every byte as it passes (digests of the copy, say), each on its own
    // thread; with any, the bytes go through the buffer, never through the kernel.
    std::vector<ByteWatch*> watches;
    // One way for every step instead of the measured choice, so that each
    // meets every boundary in tests. A way that fails still hands over to the
    // buffer, which reports the error.
    std::optional<CopyMethod> only = std::nullopt;
    // Where a run keeps its measurements from copy to copy; none, each long
    // copy measures for itself.
    CopyHistory* history = nullptr;
    // Told the bytes of every step once they are moved, before the pump: a
    // run's progress in bytes.
    std::function<void(int64_t count)> progress = nullptr;
    // With watches, take a stored source's bytes where the page cache holds
    // them (MappedFile) instead of copying them into the buffer first: a read
    // costs half as much. The watches then see the file itself, not a copy of
    // it taken at one moment: bytes another program writes meanwhile may
    // differ between what they saw and what was written. Only for runs that
    // stand on something else there: a split checks its source unchanged
    // after every part.
    bool viewSource = false;
};

// Copies exactly count bytes. A source that ends early throws "Stream read
// error"; a destination that stores fewer bytes than given throws "Stream write
// error". pump runs after every step.
//
// No way wins everywhere: on ext4 the range copy moves pages through a small
// pipe of its own, splicing them in larger batches costs less, and the buffer
// costs a second copy; on btrfs the range copy clones. A long copy therefore
// times steps of each and goes on with the fastest; a copy of one buffer or
// less is one kernel call, and one of less than a page, where the kernel's
// set-up costs more than the bytes, goes through the buffer. A long copy also
// reserves its room on the disk first (given back if the copy fails), so that
// the file system allocates it in one piece instead of step by step.
void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump, const CopyOptions& options = {});

// A source whose length is known only at its end (a pipe, standard input),
// read through buffers of the options' size and handed out in pieces of the
// lengths asked for, the options' watches seeing every byte. What a piece
// leaves of a buffer is kept for the next, so nothing is read twice and
// memory holds two buffers whatever the stream's length.
class StreamCopy {
public:
    StreamCopy(FileStream& from, const CopyOptions& options);
    ~StreamCopy();
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    // Copies count bytes to `to`, fewer only where the stream ended; returns
    // how many. Every byte copied has been seen when it returns. A read that
    // fails throws EReadError; a write, EWriteError.
    int64_t CopyUpTo(FileStream& to, int64_t count, const Pump& pump);
    // True once every byte has been copied and the stream has ended: reads
    // ahead, waiting for the writer, to know.
    bool AtEnd();

private:
    // Reads the next buffer as full as the stream gives it; false at its end.
    bool Fill();

    FileStream& from_;
    int64_t bufferSize_;
    std::vector<ByteWatch*> watches_;
    std::function<void(int64_t count)> progress_;
    std::unique_ptr<char[]> buffers_[2];
    int slot_ = 0;
    bool handed_[2] = {false, false}; // buffers the watches may still be looking at
    int64_t filled_ = 0, at_ = 0;
    bool ended_ = false;
};

// Reads exactly count bytes from the stream's position for the options'
// watches alone, as CopyBytes would copy them: a check that writes nothing.
void ReadThrough(FileStream& from, int64_t count, const Pump& pump, const CopyOptions& options);

} // namespace platform
