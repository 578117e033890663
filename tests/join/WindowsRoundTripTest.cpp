// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// A split and its join under Windows names: non-Latin letters, as UTF-16 the
// system keeps them, in the parts, the set record and the output.
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(WindowsRoundTrip, NonLatinNamesSplitAndJoinBack)
{
    TempFolder dir;
    const QString name = QStringLiteral(u"Ταινία фильм 映画 😀.bin");
    const QString source = dir.MakeFile(name, 250007);
    const QString out = dir(QStringLiteral(u"части"));

    split::SplitJob job;
    job.SourcePath = source;
    job.OutputFolder = out;
    job.SourceFileSize = 250007;
    job.Plan = split::PlanEqualParts(250007, 3);
    job.RecordMd5s = true;
    split::RunSplit(job, {});
    const QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{name + QStringLiteral(".001"), name + QStringLiteral(".002"),
                                  name + QStringLiteral(".003"), name + QStringLiteral(".parcelon")}));
    const split::ReadRecord record = split::ReadSetRecord(split::SetRecordPath(out, name));
    ASSERT_EQ(record.Kind, split::RecordFileKind::Record);
    EXPECT_EQ(record.Record.SourceName, name);
    EXPECT_TRUE(record.Record.Complete);
    // The record names the files as UTF-8, as md5sum on Windows reads them.
    EXPECT_TRUE(ReadWholeFile(split::SetRecordPath(out, name)).contains(("  " + name + ".001\n").toUtf8()));

    const join::PartDiscovery found = join::DiscoverParts(out + QStringLiteral("\\") + name + QStringLiteral(".001"));
    EXPECT_EQ(found.BaseName, name);
    ASSERT_EQ(found.WorkList.size(), 3);
    const QString output = dir(QStringLiteral(u"ενωμένο 合并.bin"));
    const join::JoinVerdict verdict = join::VerifyJoin(found.WorkList, found.BaseName, output, found.WorkList.front());
    ASSERT_FALSE(verdict.Refusal) << verdict.Refusal->toStdString();
    EXPECT_EQ(verdict.Expected.Hashes.size(), 3u);
    EXPECT_EQ(verdict.Expected.Md5s.size(), 3u);
    join::RunJoin({found.WorkList, output, {}, verdict.Expected}, {});
    EXPECT_EQ(ReadWholeFile(output), ReadWholeFile(source));
}
