// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/StopOnSignals.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"

#include <windows.h>

namespace cli {

volatile std::sig_atomic_t StopSignal = 0;

int __stdcall StopOnSignals::ConsoleEvent(unsigned long type)
{
    switch (type) {
    case CTRL_C_EVENT:
        StopSignal = SIGINT;
        return TRUE;
    case CTRL_BREAK_EVENT:
        StopSignal = SIGBREAK;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        StopSignal = SIGTERM;
        // The system ends the process as soon as this returns: the main thread
        // stops the run at its next pump, removes what it left unfinished and
        // ends the process itself.
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

StopOnSignals::StopOnSignals()
{
    StopSignal = 0;
    // A console event does not interrupt a call; it is checked wherever a
    // transfer comes back short, as on systems with signals.
    platform::SetInterruptionCheck(&StopOnSignals::Pump);
    // A process started with Ctrl+C ignored (a new process group) is not sent
    // it; the other events reach every handler.
    ::SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ConsoleEvent), TRUE);
}

StopOnSignals::~StopOnSignals()
{
    ::SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ConsoleEvent), FALSE);
    platform::SetInterruptionCheck(nullptr);
}

void StopOnSignals::Pump()
{
    if (StopSignal)
        throw platform::ERunStopped();
}

} // namespace cli
