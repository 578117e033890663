// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The set record's reader over any text, as found and with its own digest
// line made right (so that the facts beneath it are reached): it never
// crashes, a record it accepts is consistent, and one written back reads as
// the same record.
#include "FuzzCheck.h"
#include "split/SetRecord.h"

#include <QByteArray>

namespace {

void CheckRecord(const QByteArray& text)
{
    const split::ReadRecord read = split::ParseSetRecord(text);
    if (read.Kind != split::RecordFileKind::Record) {
        FUZZ_CHECK(!read.Problem.isEmpty());
        return;
    }
    const split::SetRecord& record = read.Record;
    int64_t total = 0;
    for (const int64_t size : record.PartSizes) {
        FUZZ_CHECK(size >= 0 && size <= record.SourceSize - total);
        total += size;
    }
    FUZZ_CHECK(total == record.SourceSize);
    FUZZ_CHECK(record.PartHashes.size() == (record.HasHashes() ? record.PartSizes.size() : 0));
    FUZZ_CHECK(record.PartMd5s.size() == (record.HasMd5s() ? record.PartSizes.size() : 0));
    // Records of the first format may be complete without digests; written
    // again, such a record would not be one.
    if (record.Complete && !record.HasHashes())
        return;
    const split::ReadRecord again = split::ParseSetRecord(split::FormatSetRecord(record));
    FUZZ_CHECK(again.Kind == split::RecordFileKind::Record, again.Problem);
    FUZZ_CHECK(again.Record.SourceName == record.SourceName, again.Record.SourceName, record.SourceName);
    FUZZ_CHECK(again.Record.PartSizes == record.PartSizes && again.Record.PartHashes == record.PartHashes
               && again.Record.SourceHash == record.SourceHash && again.Record.PartMd5s == record.PartMd5s
               && again.Record.SourceMd5 == record.SourceMd5 && again.Record.Complete == record.Complete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckRecord(text);
    const QByteArray sealed =
        text + "# record xxh128 " + TinyHash::DigestHex(TinyHash::Xxh128Of(text.constData(), text.size())) + '\n';
    CheckRecord(sealed);
    return 0;
}
