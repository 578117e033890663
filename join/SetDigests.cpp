#include "join/SetDigests.h"

#include "join/JoinPlan.h"

namespace join {

namespace {

QByteArray HexOf(TinyHash::Md5& digest) { return TinyHash::DigestToHex(digest.Final()).toLatin1(); }

// The first part but i whose recorded digest the bytes give.
template <typename Matches>
std::optional<size_t> OtherMatch(size_t i, size_t count, const Matches& matches)
{
    for (size_t j = 0; j < count; ++j)
        if (j != i && matches(j))
            return j;
    return std::nullopt;
}

} // namespace

SetDigests::SetDigests(const PartExpectations& expected)
    : expected_(expected), parts_([this](const char* data, int64_t count) {
          if (hashes_) {
              partHash_.Update(data, count);
              wholeHash_.Update(data, count);
          }
          if (partMd5_)
              partMd5_->Update(data, count);
      })
{
    if (!expected.Md5s.empty()) {
        wholeMd5_.emplace();
        wholeMd5Watch_.emplace([this](const char* data, int64_t count) { wholeMd5_->Update(data, count); });
    }
}

std::vector<platform::ByteWatch*> SetDigests::Watches()
{
    std::vector<platform::ByteWatch*> watches{&parts_};
    if (wholeMd5Watch_)
        watches.push_back(&*wholeMd5Watch_);
    return watches;
}

void SetDigests::StartPart()
{
    partHash_.Reset();
    if (wholeMd5_)
        partMd5_.emplace();
}

SetDigests::PartFinding SetDigests::FindPart(size_t i)
{
    if (hashes_) {
        const TinyHash::Xxh128Digest got = partHash_.Digest();
        if (got != expected_.Hashes[i])
            return {false,
                    OtherMatch(i, expected_.Hashes.size(), [&](size_t j) { return expected_.Hashes[j] == got; })};
    }
    if (partMd5_) {
        const QByteArray got = HexOf(*partMd5_);
        if (got != expected_.Md5s[i])
            return {false, OtherMatch(i, expected_.Md5s.size(), [&](size_t j) { return expected_.Md5s[j] == got; })};
    }
    return {};
}

std::optional<QString> SetDigests::PartProblem(size_t i, const QStringList& parts)
{
    const PartFinding found = FindPart(i);
    if (found.Matches)
        return std::nullopt;
    if (found.HoldsPart && *found.HoldsPart < size_t(parts.size()))
        return PartHoldsOtherPartText(parts[qsizetype(i)], parts[qsizetype(*found.HoldsPart)]);
    return PartDigestText(parts[qsizetype(i)], expected_.RecordPath);
}

bool SetDigests::WholeMatches()
{
    return !(hashes_ && wholeHash_.Digest() != *expected_.OutputHash)
        && !(wholeMd5_ && HexOf(*wholeMd5_) != expected_.OutputMd5);
}

std::optional<QString> SetDigests::OutputProblem(const QString& outputPath)
{
    if (!WholeMatches())
        return OutputDigestText(outputPath, expected_.RecordPath);
    return std::nullopt;
}

} // namespace join
