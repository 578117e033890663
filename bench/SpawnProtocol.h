// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Between the benchmark and its spawner: a request is its length (uint32_t)
// and NUL-terminated words (the standard-output path, the program, its
// arguments); the answer is a SpawnResult.
#include <cerrno>
#include <cstddef>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

namespace bench {

struct SpawnResult {
    int status; // exit status, 128 for a signal, -1 when the program could not start
    double seconds;
    double cpuSeconds;
    long peakKib;
};

// Moves exactly size bytes with read or write, again after a signal; false
// when the other end is gone.
template <typename Bytes, typename Io> bool Exactly(Io io, int fd, Bytes* data, size_t size)
{
    auto* bytes = reinterpret_cast<std::conditional_t<std::is_const_v<Bytes>, const char, char>*>(data);
    while (size > 0) {
        const ssize_t n = io(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// User and system seconds of a resource usage.
inline double CpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename T> bool WriteExactly(int fd, const T* data, size_t size) { return Exactly(::write, fd, data, size); }
template <typename T> bool ReadExactly(int fd, T* data, size_t size) { return Exactly(::read, fd, data, size); }

} // namespace bench
