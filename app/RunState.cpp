// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/RunState.h"

#include "platform/ErrorReport.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Widgets.h"

#include <QTimer>

bool PartSet::Holds(const QString& folder, const QString& baseName) const
{
    return platform::SameFile(folder, Folder) && baseName.compare(BaseName, Qt::CaseInsensitive) == 0;
}

RunState::RunState(std::function<void(DropField, const QString&)> routeDrop, std::function<void()> closeWindow)
    : routeDrop_(std::move(routeDrop)), closeWindow_(std::move(closeWindow))
{
}

void RunState::Pump()
{
    platform::ProcessMessages();
    if (stopRequested_)
        throw platform::ERunStopped();
}

void RunState::RequestStop()
{
    stopRequested_ = true;
    pendingDrops_.clear();
}

void RunState::Reset()
{
    stopRequested_ = false;
    pendingDrops_.clear();
}

void RunState::HoldDrop(DropField field, const QString& path)
{
    pendingDrops_.push_back({field, path});
    if (Running() == 0)
        ScheduleHeldBackDrops();
}

void RunState::Begin(RunKind kind)
{
    if (stopRequested_)
        throw platform::ERunStopped();
    runningKinds_.push_back(kind);
}

void RunState::End()
{
    runningKinds_.pop_back();
    if (Running() != 0)
        return;
    if (stopRequested_)
        QTimer::singleShot(0, this, [this] { closeWindow_(); });
    else if (!pendingDrops_.empty())
        ScheduleHeldBackDrops();
}

void RunState::ScheduleHeldBackDrops()
{
    QMetaObject::invokeMethod(this, [this] { ReplayHeldBackDrops(); }, Qt::QueuedConnection);
}

void RunState::ReplayHeldBackDrops()
{
    // A window that stops its runs to close takes no more actions.
    while (Running() == 0 && !stopRequested_ && !pendingDrops_.empty()) {
        const PendingDrop drop = pendingDrops_.front();
        pendingDrops_.pop_front();
        platform::Guarded([&] { routeDrop_(drop.Field, drop.Path); });
    }
}

OperationScope::OperationScope(RunState& runs, RunKind kind) : runs_(runs) { runs_.Begin(kind); }

OperationScope::~OperationScope() { runs_.End(); }
