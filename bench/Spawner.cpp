// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The benchmark's spawner: starts each system tool and parcelon-cli, waits for
// it with wait4 and answers with its time, processor time and peak memory, as
// /usr/bin/time does. It is a program of its own, without Qt, because the peak
// that wait4 reports for a child includes the memory of the process it was
// forked from. Requests come on standard input, answers go to standard output.
#include "SpawnProtocol.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

int main()
{
    using bench::ReadExactly;
    using Clock = std::chrono::steady_clock;
    for (;;) {
        uint32_t length = 0;
        if (!ReadExactly(STDIN_FILENO, &length, sizeof length))
            return 0;
        std::vector<char> request(length);
        if (length == 0 || !ReadExactly(STDIN_FILENO, request.data(), length) || request.back() != '\0')
            return 1;
        std::vector<char*> words;
        for (size_t at = 0; at < length; at += std::strlen(&request[at]) + 1)
            words.push_back(&request[at]);
        words.push_back(nullptr);
        if (words.size() < 3)
            return 1;

        bench::SpawnResult result{-1, 0, 0, 0};
        const auto started = Clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int input = ::open("/dev/null", O_RDONLY);
            const int output = ::open(words[0], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0)
                ::_exit(127);
            ::close(input);
            ::close(output);
            ::execvp(words[1], &words[1]);
            ::_exit(127);
        }
        if (pid > 0) {
            rusage usage{};
            int status = 0;
            while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
            result = {WIFEXITED(status) ? WEXITSTATUS(status) : 128,
                      std::chrono::duration<double>(Clock::now() - started).count(), bench::CpuSeconds(usage),
                      usage.ru_maxrss};
        }
        if (!bench::WriteExactly(STDOUT_FILENO, &result, sizeof result))
            return 1;
    }
}
