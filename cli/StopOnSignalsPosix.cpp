// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/StopOnSignals.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace cli {

volatile std::sig_atomic_t StopSignal = 0;

namespace {

extern "C" void RequestStop(int signal) { StopSignal = signal; }

} // namespace

StopOnSignals::StopOnSignals()
{
    StopSignal = 0;
    // Not restarted: a read or write that waits (on a pipe, say) returns when
    // the signal comes, and the stream ends the run there instead of waiting again.
    platform::SetInterruptionCheck(&StopOnSignals::Pump);
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        ::sigaction(Signals[i], nullptr, &saved_[i]);
        if (saved_[i].sa_handler != SIG_IGN)
            ::sigaction(Signals[i], &stop, nullptr);
    }
}

StopOnSignals::~StopOnSignals()
{
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &saved_[i], nullptr);
    platform::SetInterruptionCheck(nullptr);
}

void StopOnSignals::Pump()
{
    if (StopSignal)
        throw platform::ERunStopped();
}

} // namespace cli
