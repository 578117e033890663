#pragma once
// What a join is made of: the names derived from the first part, the ordered
// work list picked out of the part listing, and the checks that refuse a join
// which would destroy a part or write a corrupted file. Rules over names; the
// current folder anchors relative paths, and only DiscoverParts and the checks
// look at the disk.
#include <QString>
#include <QStringList>
#include <optional>

namespace join {

// The warnings that end a join before anything is written.
inline const QString FileNotFoundText = QStringLiteral("File Not Found..!");
QString MissingPartText(const QString& missingPartPath);
QString OutOfSequenceText(const QString& partPath);
QString OutputIsAPartText(const QString& outputPath);
// The information box shown when the proposed output name is taken.
QString JoinFileExistsText(const QString& proposedPath);

// The name of the file the parts were cut from: what stands before the first
// ".001" anywhere in the path, without its folder; empty when there is none.
QString BaseNameOf(const QString& firstPartPath);
// The first part's folder, made absolute, followed by its base name.
QString OutputNameFor(const QString& firstPartPath);
// The names a first part gives, read at once: a relative path is taken against
// the current folder of that moment, whatever folder the listing enters later,
// and its ".001" is looked for in the path as given, never in that folder's own.
struct FirstPartNames {
    QString FirstPart; // absolute
    QString Folder;    // absolute, ending with the delimiter
    QString BaseName;
    QString OutputName() const { return Folder + BaseName; }
    QString Mask() const { return OutputName() + QStringLiteral(".*"); }
};
FirstPartNames NamesOf(const QString& firstPartPath);
// The output name moved aside: "_joined" before the last four characters of the
// file name ("movie.avi" gives "movie_joined.avi"), in front of a shorter name.
QString JoinedName(const QString& outputPath);
// The output a first part proposes: its output name, or that name moved aside
// when a file (not a folder) of that name exists. The moved name is not tested.
struct OutputProposal {
    QString Path;
    bool MovedAside = false;
};
OutputProposal ProposeOutput(const FirstPartNames& names);
OutputProposal ProposeOutput(const QString& firstPartPath);
// The listing mask for a first part: its output name followed by ".*".
QString PartMask(const QString& firstPartPath);

// The work list: the full paths of the listed parts in part-number order. The
// unsplit file (the base name, case ignored) is left out, and so is every entry
// that is not the base name followed by "." (when there is a base name), and
// every entry whose last three characters do not read as an integer (hexadecimal prefixes
// included: "x86" is a part, "md5", "bak" and "[old]" are not). Entries are
// ordered by name length, shorter first, equal lengths in listing order.
QStringList BuildWorkList(const QStringList& listing, const QString& baseName, const QString& partFolder);

// The warning that refuses this join, or nothing when it may run: no part at
// all; parts named base name, "." and decimal digits that do not run 1, 2, 3, …
// in work-list order (a number missing, repeated, or 0); the chosen first part
// found in the list but not at its head (another file would come before it:
// "a.001" itself before its own parts "a.001.001", …); an output that is one of
// the parts, however it is spelled.
std::optional<QString> CheckJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                                 const QString& chosenFirstPart = {});
QString NotFirstText(const QString& chosenFirstPart, const QString& firstListed);


// Everything a join needs from a first part, found without any window.
struct PartDiscovery {
    QString BaseName;
    QString OutputPath;
    QStringList WorkList;
};
PartDiscovery DiscoverParts(const QString& firstPartPath);

} // namespace join
