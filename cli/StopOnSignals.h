#pragma once
// Signals that stop a split or join cleanly.
#include <csignal>
#include <iterator>

namespace cli {

// The signal that asked a split or join to stop; 0 while none has.
extern volatile std::sig_atomic_t StopSignal;

// While a split or join writes files, an interrupt, a termination or a hang-up
// stops it at its next pump (ERunStopped, as the window's stop does), so that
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

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(Signals)] {};
};

} // namespace cli
