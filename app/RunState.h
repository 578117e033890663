// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What the window's runs share: which splits, joins and digests are running,
// the parts a split writes or a join reads, the drops held back until the
// runs have ended, and the user's request to stop them and close.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

enum class RunKind { Split, Join, Digest };

// The path fields a dropped file can land on, as the fields' tags carry them.
enum DropField : int { NoDropField = 0, SplitSourceField = 1, JoinFirstPartField = 2, ChecksumFileField = 3 };

// The parts of one file: a folder and the unsplit file's name.
struct PartSet {
    QString folder;
    QString baseName;
    // The parts of baseName (letter case ignored) in folder, however spelled.
    bool holds(const QString& folder, const QString& baseName) const;
};

class RunState : public QObject {
public:
    // routeDrop takes a held-back drop once no run goes on; closeWindow is
    // called once the last run has ended after a stop was requested.
    RunState(std::function<void(DropField, const QString&)> routeDrop, std::function<void()> closeWindow);

    // Splits, joins and digests running now (nested runs count each).
    int runningCount() const { return static_cast<int>(runningKinds_.size()); }
    // The running kinds, the innermost last.
    const std::vector<RunKind>& runningKinds() const { return runningKinds_; }

    // The pump of every run: handles the window's messages, then ends the run
    // with ERunStopped when the user chose to stop and close meanwhile.
    void pump();
    bool stopRequested() const { return stopRequested_; }
    // Every run ends at its next pump; held-back drops are dropped.
    void requestStop();
    // The window closes: nothing is held back and no stop is pending.
    void reset();

    // The parts a running split writes, so that a join started meanwhile does
    // not take the parts written so far for the whole set.
    std::optional<PartSet> splitPartsInProgress;
    // The parts a running join reads, so that a split started meanwhile does
    // not write over the parts not read yet.
    std::optional<PartSet> joinPartsInProgress;

    // A drop on a field: routed from the event loop, once the running
    // operations have ended; routes keep the order of their drops.
    void holdDrop(DropField field, const QString& path);

private:
    friend class OperationScope;
    void begin(RunKind kind);
    void end();
    // Runs the held-back drops from the event loop, once the running operations
    // and the drop being handled have returned.
    void scheduleHeldBackDrops();
    void replayHeldBackDrops();

    struct PendingDrop {
        DropField field;
        QString path;
    };
    std::vector<RunKind> runningKinds_;
    std::deque<PendingDrop> pendingDrops_;
    bool stopRequested_ = false;
    std::function<void(DropField, const QString&)> routeDrop_;
    std::function<void()> closeWindow_;
};

// Marks a split, join or digest as running for as long as it lives. Once the
// user has chosen to stop and close, no new run starts (ERunStopped).
class OperationScope {
public:
    OperationScope(RunState& runs, RunKind kind);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    RunState& runs_;
};
