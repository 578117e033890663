// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Repairing a set in place from its recovery files: the parts and recovery
// files that are missing, of another size, unreadable or damaged are rebuilt,
// each under a temporary name until its digest proves it, then renamed into
// place; a damaged file is moved aside ("<name>.damaged", a part's as
// "<base>.damaged.<number>"), never removed.
#include "platform/FileCopy.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace join {

struct SetRepair {
    QString RecordPath;
    QString WholePath;
    // Why nothing was repaired: no usable record, no recovery files, or more
    // lost than they can rebuild (CannotRebuildText).
    std::optional<QString> Refusal;
    QStringList Rebuilt;                                 // paths, parts first
    std::vector<std::pair<QString, QString>> MovedAside; // a damaged file and where it went
};

struct SetRepairEvents {
    platform::Pump Pump;
    // Before a group's files are read: its first and last part, from 1.
    std::function<void(int32_t firstPart, int32_t lastPart, int32_t partCount)> GroupReading;
};

// The set of the first part's path (as CheckSet finds it). Every file of it
// is read once where nothing is lost in its group, or where something is;
// a file found damaged on the way costs its group a second reading. A stop
// (ERunStopped from the pump) removes the unfinished files and changes nothing.
SetRepair RepairSet(const QString& firstPartPath, const SetRepairEvents& events = {});

// Where no recovery files are listed.
QString NoRecoveryFilesText(const QString& recordPath);

} // namespace join
