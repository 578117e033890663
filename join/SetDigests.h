// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The digests that prove a set's bytes against its record, fed by the watches
// of the copy or the read that passes them: XXH3 of each part and of the whole
// file, and each part's MD5, on one thread; the whole file's MD5 on a second.
#include "checksum/PartDigests.h"
#include "join/JoinRun.h"
#include "platform/FileCopy.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

namespace join {

class SetDigests {
public:
    explicit SetDigests(const PartExpectations& expected);
    SetDigests(const SetDigests&) = delete;
    SetDigests& operator=(const SetDigests&) = delete;

    std::vector<platform::ByteWatch*> Watches();

    // Between parts, when no watch is looking.
    void StartPart();

    // What part i's (0-based) bytes turned out to be, once every one has passed.
    // Asked once per part.
    struct PartFinding {
        bool Matches = true;
        // Parts swapped by a rename hold another part's bytes: its index, where
        // the record tells which.
        std::optional<size_t> HoldsPart;
    };
    PartFinding FindPart(size_t i);
    // The refusal for part i of parts, or nothing when its bytes are the recorded ones.
    std::optional<QString> PartProblem(size_t i, const QStringList& parts);

    // Whether every byte passed gives the whole file's recorded digests. Asked once.
    bool WholeMatches();
    std::optional<QString> OutputProblem(const QString& outputPath);

private:
    const PartExpectations& expected_;
    const bool hashes_ = !expected_.Hashes.empty() && expected_.OutputHash;
    TinyHash::PartDigests digests_;
};

} // namespace join
