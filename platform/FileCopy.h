#pragma once
// The copy loop shared by the split and the join: moves an exact number of bytes
// from one file stream's position to another's, pumping messages between steps.
#include "platform/FileStream.h"

#include <cstdint>
#include <functional>

namespace platform {

using Pump = std::function<void()>;

// The largest user-space buffer one copy may hold.
inline constexpr int64_t CopyBufferSize = 49120;

struct CopyOptions {
    int64_t bufferSize = CopyBufferSize;
    // Let the kernel move the bytes (copy_file_range) where both ends allow it.
    // Its steps grow or shrink so that the pump still runs every few milliseconds.
    bool kernelCopy = true;
    // Sees every byte as it passes (a digest of the copy, say); set, the bytes
    // go through the buffer, never through the kernel.
    std::function<void(const char* data, int64_t count)> observe;
};

// Copies exactly count bytes. A source that ends early throws "Stream read
// error"; a destination that stores fewer bytes than given throws "Stream write
// error". pump runs after every step.
void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump,
               const CopyOptions& options = {});

} // namespace platform
