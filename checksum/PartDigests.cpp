// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "checksum/PartDigests.h"

namespace TinyHash {

namespace {

// Finishes the MD5 through Final, which is why the header asks for each part's MD5 and the whole
// file's only once.
QByteArray HexOf(Md5& digest) { return DigestToHex(digest.Final()).toLatin1(); }

} // namespace

// Every byte passes through parts_: it feeds both XXH3s only when hashes is set, and a part MD5
// only once StartPart has created one, so bytes seen before the first StartPart get no part MD5.
PartDigests::PartDigests(bool hashes, bool md5s)
    : hashes_(hashes), parts_([this](const char* data, int64_t count) {
          if (hashes_) {
              partHash_.Update(data, count);
              wholeHash_.Update(data, count);
          }
          if (partMd5_)
              partMd5_->Update(data, count);
      })
{
    // The whole-file MD5 gets a watch of its own, created after wholeMd5_ so that its lambda never
    // reads an empty optional.
    if (md5s) {
        wholeMd5_.emplace();
        wholeMd5Watch_.emplace([this](const char* data, int64_t count) { wholeMd5_->Update(data, count); });
    }
}

std::vector<platform::ByteWatch*> PartDigests::Watches()
{
    std::vector<platform::ByteWatch*> watches{&parts_};
    if (wholeMd5Watch_)
        watches.push_back(&*wholeMd5Watch_);
    return watches;
}

// Restarts the part digests; a part MD5 exists only when MD5s were asked for.
void PartDigests::StartPart()
{
    partHash_.Reset();
    if (wholeMd5_)
        partMd5_.emplace();
}

// An empty QByteArray when MD5s were not asked for.
QByteArray PartDigests::PartMd5() { return partMd5_ ? HexOf(*partMd5_) : QByteArray(); }

QByteArray PartDigests::WholeMd5() { return wholeMd5_ ? HexOf(*wholeMd5_) : QByteArray(); }

} // namespace TinyHash
