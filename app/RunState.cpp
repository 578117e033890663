// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/RunState.h"

#include "platform/ErrorReport.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Widgets.h"

#include <QTimer>

bool PartSet::holds(const QString& folder, const QString& baseName) const
{
    // The folders match through SameFile, so two spellings of one folder are the same; the names
    // ignore letter case.
    return platform::SameFile(folder, this->folder) && baseName.compare(this->baseName, Qt::CaseInsensitive) == 0;
}

RunState::RunState(std::function<void(DropField, const QString&)> routeDrop, std::function<void()> closeWindow)
    : routeDrop_(std::move(routeDrop)), closeWindow_(std::move(closeWindow))
{
}

void RunState::pump()
{
    // Messages come first, so a close handled inside them that requests a stop ends the run at
    // this same pump.
    platform::ProcessMessages();
    if (stopRequested_)
        throw platform::ERunStopped();
}

void RunState::requestStop()
{
    stopRequested_ = true;
    // No held drop is replayed after a stop.
    pendingDrops_.clear();
}

void RunState::reset()
{
    stopRequested_ = false;
    pendingDrops_.clear();
}

void RunState::holdDrop(DropField field, const QString& path)
{
    // Even with no run going, the drop is routed later from the event loop, never from inside the
    // drop handler.
    pendingDrops_.push_back({field, path});
    if (runningCount() == 0)
        scheduleHeldBackDrops();
}

void RunState::begin(RunKind kind)
{
    // Thrown before the push, so a refused run is not counted; its OperationScope never finishes
    // construction, and end is not called for it.
    if (stopRequested_)
        throw platform::ERunStopped();
    runningKinds_.push_back(kind);
}

void RunState::end()
{
    // Scopes end in reverse order of their start, so the last kind pushed is the one ending.
    runningKinds_.pop_back();
    if (runningCount() != 0)
        return;
    if (stopRequested_)
        QTimer::singleShot(0, this, [this] { closeWindow_(); });
    else if (!pendingDrops_.empty())
        scheduleHeldBackDrops();
}

void RunState::scheduleHeldBackDrops()
{
    QMetaObject::invokeMethod(
        this, [this] { replayHeldBackDrops(); }, Qt::QueuedConnection);
}

void RunState::replayHeldBackDrops()
{
    // A window that stops its runs to close takes no more actions.
    while (runningCount() == 0 && !stopRequested_ && !pendingDrops_.empty()) {
        const PendingDrop drop = pendingDrops_.front();
        pendingDrops_.pop_front();
        platform::Guarded([&] { routeDrop_(drop.field, drop.path); });
    }
}

OperationScope::OperationScope(RunState& runs, RunKind kind) : runs_(runs) { runs_.begin(kind); }

OperationScope::~OperationScope() { runs_.end(); }
