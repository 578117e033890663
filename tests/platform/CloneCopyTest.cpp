// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The copy on a file system that shares extents: a btrfs image mounted through
// a loop device (root only; skipped where the system allows no such mount).
#include "platform/FileCopy.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace platform;

namespace {

bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The bytes of the file whose extents the file system shares with another file.
int64_t SharedBytes(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    constexpr unsigned MostExtents = 256;
    std::vector<unsigned char> storage(sizeof(fiemap) + MostExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(storage.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = MostExtents;
    int64_t shared = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
                shared += static_cast<int64_t>(map->fm_extents[i].fe_length);
    if (fd >= 0)
        ::close(fd);
    return shared;
}

class CloneCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting an image needs root";
        const QString image = dir(QStringLiteral("btrfs.img"));
        QDir().mkpath(mount);
        if (!RunTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("300M"), image})
            || !RunTool(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), image})
            || !RunTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mount}))
            GTEST_SKIP() << "no btrfs image could be made and mounted here";
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            RunTool(QStringLiteral("umount"), {mount});
    }

    TempFolder dir;
    const QString mount = dir(QStringLiteral("mnt"));
    bool mounted = false;
};

} // namespace

TEST_F(CloneCopyTest, AlignedRangesAreClonedAndOthersCopiedExactly)
{
    const QString source = mount + QStringLiteral("/source.bin");
    QFile::copy(dir.MakeFile(QStringLiteral("source.bin"), 24 << 20, 3), source);
    ::sync();

    struct Case {
        int64_t offset, count;
        bool cloned;
    };
    // Whole blocks at the same place in both files clone; a range that starts
    // inside a block cannot, and goes through the faster of the two copies.
    for (const Case c : {Case{0, 24 << 20, true}, Case{8 << 20, 8 << 20, true}, Case{1000, (16 << 20) + 5, false}}) {
        const QString copy = mount + QStringLiteral("/copy.bin");
        {
            FileStream from(source, FileMode::OpenRead);
            from.SetPosition(c.offset);
            FileStream to(copy, FileMode::CreateReadWrite);
            CopyBytes(from, to, c.count, {});
        }
        EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(source).mid(c.offset, c.count)) << c.offset;
        if (c.cloned) {
            EXPECT_EQ(SharedBytes(copy), c.count) << c.offset;
        }
        QFile::remove(copy);
    }
}
