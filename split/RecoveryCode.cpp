// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/RecoveryCode.h"

#include "split/SplitPlan.h"

#include <algorithm>
#include <isa-l/erasure_code.h>
#include <stdexcept>

namespace split {

// Throws for a count outside 0 to MostRecoveryFiles, then cuts the parts into the fewest groups
// that fit one stripe. For example, 601 parts with 4 recovery files allow 251 parts in a group, so
// (601 + 250) / 251 = 3 groups, groupSize_ 200 and largeGroups_ 1, which gives groups of 201, 200
// and 200 parts.
RecoveryLayout::RecoveryLayout(const std::vector<int64_t>& partSizes, int recoveryCount)
    : recoveryCount_(recoveryCount), partCount_(static_cast<int32_t>(partSizes.size()))
{
    if (recoveryCount < 0 || recoveryCount > MostRecoveryFiles)
        throw std::invalid_argument("recovery count out of range");
    // Leaves every size at zero, and keeps max_element away from an empty vector.
    if (Empty())
        return;
    shardSize_ = *std::max_element(partSizes.begin(), partSizes.end());
    const int32_t mostParts = MostShards - recoveryCount;
    groupCount_ = (partCount_ + mostParts - 1) / mostParts;
    groupSize_ = partCount_ / groupCount_;
    largeGroups_ = partCount_ % groupCount_;
}

// The large groups come first. With groups of 201, 200 and 200, inLarge is 201: part 200 falls in
// group 0, part 201 in group 1 and part 401 in group 1 + 200 / 200 = 2.
int32_t RecoveryLayout::GroupOf(int32_t part) const
{
    const int32_t inLarge = largeGroups_ * (groupSize_ + 1);
    return part < inLarge ? part / (groupSize_ + 1) : largeGroups_ + (part - inLarge) / groupSize_;
}

// The inverse of GroupOf: group 2 of 201, 200 and 200 starts at 2 * 200 + min(2, 1) = 401.
int32_t RecoveryLayout::FirstPartOf(int32_t group) const { return group * groupSize_ + std::min(group, largeGroups_); }

int32_t RecoveryLayout::PartsIn(int32_t group) const { return groupSize_ + (group < largeGroups_ ? 1 : 0); }

QString RecoveryFileName(const QString& sourceName, int index)
{
    return sourceName + QStringLiteral(".recovery") + QString::number(index);
}

// gf_gen_cauchy1_matrix puts unit rows above the Cauchy rows, so only the rows from dataCount *
// dataCount on are parity, and only those are expanded into tables at 32 bytes per coefficient.
ReedSolomon::ReedSolomon(int dataCount, int parityCount)
    : dataCount_(dataCount), parityCount_(parityCount), matrix_(size_t(dataCount + parityCount) * size_t(dataCount)),
      tables_(32 * size_t(dataCount) * size_t(parityCount))
{
    if (dataCount < 1 || parityCount < 1 || dataCount + parityCount > MostShards)
        throw std::invalid_argument("shard counts out of range");
    gf_gen_cauchy1_matrix(matrix_.data(), dataCount + parityCount, dataCount);
    ec_init_tables(dataCount, parityCount, matrix_.data() + size_t(dataCount) * size_t(dataCount), tables_.data());
}

// Multiplies this one shard's bytes by its column of the parity rows and adds the products into
// parity, so parity can build up as the parts pass without holding them all at once.
void ReedSolomon::AddData(int dataIndex, const unsigned char* data, int count, unsigned char** parity) const
{
    // ISA-L reads the data without writing it; its signature lacks the const.
    ec_encode_data_update(count, dataCount_, parityCount_, dataIndex, const_cast<unsigned char*>(tables_.data()),
                          const_cast<unsigned char*>(data), parity);
}

ReedSolomon::Decoder::Decoder(const ReedSolomon& code, const std::vector<int>& survivors, const std::vector<int>& lost)
    : dataCount_(code.dataCount_), lostCount_(static_cast<int>(lost.size()))
{
    const size_t k = size_t(dataCount_);
    if (survivors.size() != k || lost.empty())
        throw std::invalid_argument("a rebuild takes as many survivors as data shards");
    // The rows that made the survivors, inverted, make the data shards from them.
    std::vector<unsigned char> made(k * k), inverse(k * k);
    for (size_t r = 0; r < k; ++r)
        std::copy_n(code.matrix_.begin() + std::ptrdiff_t(size_t(survivors[r]) * k), k,
                    made.begin() + std::ptrdiff_t(r * k));
    // A nonzero result means the chosen rows were singular, which Cauchy rows with unit rows above
    // them rule out for distinct shards.
    if (gf_invert_matrix(made.data(), inverse.data(), int(k)) != 0)
        throw std::logic_error("a Cauchy submatrix did not invert");
    std::vector<unsigned char> rows(lost.size() * k);
    for (size_t l = 0; l < lost.size(); ++l) {
        unsigned char* row = rows.data() + l * k;
        const size_t shard = size_t(lost[l]);
        // A part's own row is a unit row, so its row of the inverse alone remakes it from the
        // survivors.
        if (shard < k) {
            std::copy_n(inverse.begin() + std::ptrdiff_t(shard * k), k, row);
            continue;
        }
        // A recovery shard: its own row of the code applied to the data shards,
        // each of which is a row of the inverse applied to the survivors.
        for (size_t j = 0; j < k; ++j) {
            unsigned char sum = 0;
            for (size_t t = 0; t < k; ++t)
                sum ^= gf_mul(code.matrix_[shard * k + t], inverse[t * k + j]);
            row[j] = sum;
        }
    }
    // ec_init_tables takes 32 bytes for each of lostCount rows of dataCount coefficients.
    tables_.resize(32 * k * lost.size());
    ec_init_tables(dataCount_, lostCount_, rows.data(), tables_.data());
}

// Unlike AddData, ec_encode_data overwrites lostBytes, so one call over all the survivors yields
// count finished bytes of each lost shard.
void ReedSolomon::Decoder::Rebuild(unsigned char** survivorBytes, unsigned char** lostBytes, int count) const
{
    ec_encode_data(count, dataCount_, lostCount_, const_cast<unsigned char*>(tables_.data()), survivorBytes, lostBytes);
}

} // namespace split
