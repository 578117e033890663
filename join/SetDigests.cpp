// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/SetDigests.h"

#include "join/JoinPlan.h"

namespace join {

namespace {

// The first part but i whose recorded digest the bytes give.
template <typename Matches> std::optional<size_t> OtherMatch(size_t i, size_t count, const Matches& matches)
{
    // Returns the first index other than i whose recorded digest matches, or nothing when none
    // does. For example, with i = 2 over five parts and the bytes matching part 4's record, it
    // gives 4.
    for (size_t j = 0; j < count; ++j)
        if (j != i && matches(j))
            return j;
    return std::nullopt;
}

} // namespace

// hashes_ is set from expected_ before digests_ is built, because it is declared between them. The
// MD5s are only computed when the record lists them. expected_ is a reference, so the expectations
// must outlive this object.
SetDigests::SetDigests(const PartExpectations& expected)
    : expected_(expected), digests_(hashes_, !expected.Md5s.empty())
{
}

std::vector<platform::ByteWatch*> SetDigests::Watches() { return digests_.Watches(); }

void SetDigests::StartPart() { digests_.StartPart(); }

SetDigests::PartFinding SetDigests::FindPart(size_t i)
{
    // XXH3 is checked first, and a mismatch returns at once without reading the MD5. A set whose
    // record has no hashes is judged by MD5 alone.
    if (hashes_) {
        const TinyHash::Xxh128Digest got = digests_.PartHash();
        if (got != expected_.Hashes[i])
            return {false,
                    OtherMatch(i, expected_.Hashes.size(), [&](size_t j) { return expected_.Hashes[j] == got; })};
    }
    if (!expected_.Md5s.empty()) {
        const QByteArray got = digests_.PartMd5();
        if (got != expected_.Md5s[i])
            return {false, OtherMatch(i, expected_.Md5s.size(), [&](size_t j) { return expected_.Md5s[j] == got; })};
    }
    // With neither kind recorded, both checks are skipped and the part counts as matching.
    return {};
}

std::optional<QString> SetDigests::PartProblem(size_t i, const QStringList& parts)
{
    const PartFinding found = FindPart(i);
    if (found.Matches)
        return std::nullopt;
    // The other part's index comes from the record, so it is checked against the names actually
    // passed before it is used to index parts.
    if (found.HoldsPart && *found.HoldsPart < size_t(parts.size()))
        return PartHoldsOtherPartText(parts[qsizetype(i)], parts[qsizetype(*found.HoldsPart)]);
    return PartDigestText(parts[qsizetype(i)], expected_.RecordPath);
}

bool SetDigests::WholeMatches()
{
    // Each kind of digest counts only when the record has it. OutputHash is dereferenced only when
    // hashes_ is true, and hashes_ requires OutputHash to be set.
    return !(hashes_ && digests_.WholeHash() != *expected_.OutputHash)
           && !(!expected_.Md5s.empty() && digests_.WholeMd5() != expected_.OutputMd5);
}

std::optional<QString> SetDigests::OutputProblem(const QString& outputPath)
{
    // This calls WholeMatches, so it takes up that method's single asking.
    if (!WholeMatches())
        return OutputDigestText(outputPath, expected_.RecordPath);
    return std::nullopt;
}

} // namespace join
