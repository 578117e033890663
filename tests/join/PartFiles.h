// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Parts on disk for the join tests: a source of pattern bytes and its parts,
// named and cut the way the split writes them.
#include "checksum/Xxh128.h"
#include "split/SplitPlan.h"
#include "support/TempFolder.h"

#include <QStringList>
#include <vector>

// Writes name.001, name.002, … with the given sizes, and the unsplit source as
// sourceName (nothing when it is empty). Returns the part paths in order.
inline QStringList WriteParts(const TempFolder& dir, const QString& name, const std::vector<int64_t>& sizes,
                              const QString& sourceName = {})
{
    QStringList parts;
    int64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        parts << dir.MakeFile(name + split::PartSuffix(static_cast<int64_t>(i + 1)), PatternBytes(offset, sizes[i]));
        offset += sizes[i];
    }
    if (!sourceName.isEmpty())
        dir.MakeFile(sourceName, PatternBytes(0, offset));
    return parts;
}

// The XXH3-128 digest of a whole file, as the set record keeps it.
inline TinyHash::Xxh128Digest XxhOfFile(const QString& path)
{
    const QByteArray bytes = ReadWholeFile(path);
    return TinyHash::Xxh128Of(bytes.constData(), bytes.size());
}
