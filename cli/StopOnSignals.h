// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Signals that stop a split or join cleanly.
#include <csignal>
#include <iterator>

namespace cli {

// The signal that asked a split or join to stop; 0 while none has. On Windows
// the console's events stand for signals: Ctrl+C for SIGINT, Ctrl+Break for
// SIGBREAK, closing the console, logging off and shutting down for SIGTERM.
extern volatile std::sig_atomic_t StopSignal;

// While a split or join writes files, an interrupt, a termination or a hang-up
// stops it at its next pump, or at once where a read or write was waiting
// (ERunStopped, as the window's stop does), so that
// the engine removes the part or output it left unfinished rather than the
// process dying with it on disk. Signals ignored when the command began (nohup,
// a background job) stay ignored.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The engines' pump: ends the run with ERunStopped once a signal asked to stop.
    static void Pump();

#ifdef _WIN32
    // The console's handler (SetConsoleCtrlHandler): true for the events it
    // takes. For the events after which the system ends the process, it
    // returns only when the process ends, so that the run's clean-up finishes.
    static int __stdcall ConsoleEvent(unsigned long type);
#endif

private:
#ifndef _WIN32
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(Signals)]{};
#endif
};

} // namespace cli
