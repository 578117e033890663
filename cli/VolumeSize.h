// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Part sizes as people write them for split --volume, beyond the window's
// decimal units: binary units and the sizes of common media.
#include <QString>
#include <cstdint>
#include <optional>

namespace cli {

struct NamedVolume {
    const char* name;
    int64_t bytes;
    const char* what;
};
inline constexpr NamedVolume NamedVolumes[] = {
    // FAT32 holds files of up to 4 GiB less one byte: an exact 4 GiB part fails.
    {"fat32", 4294967295, "the largest file FAT32 holds"},
    {"cd", int64_t(700) << 20, "a 700 MiB CD"},
    {"dvd", 4700000000, "a 4.7 GB DVD"},
};

// The bytes of a named target ("fat32", any letter case) or of a number with a
// binary unit ("512MiB", "4 GiB"); nothing for anything else (decimal units
// and plain numbers go the window's way). A binary size that is no whole
// positive number of bytes, or too large, throws EConvertError.
std::optional<int64_t> VolumeBytes(const QString& volume);

} // namespace cli
