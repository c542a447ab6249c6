#pragma once

#include <QString>

// Files written whole or not at all, and copied, with the system's reason for a failure;
// every byte is checked, so that a full disk never passes for a write that went through.
namespace kuDiskWrite {

// Writes data to a new file beside path (mode 0600), flushes it to the disk and renames it
// over path; a link at path keeps pointing where it pointed. On failure path is as it was and
// reason (when given) says why in the user's words.
bool writeWhole(const QString& path, const QByteArray& data, QString* reason = nullptr);

// Copies the regular file from to a new file to (made, never replaced); on failure to is
// removed and error holds errno.
bool copyFile(const QString& from, const QString& to, int* error = nullptr);

// ENOSPC or EDQUOT: the disk (or the user's share of it) has no room left.
bool isNoSpace(int error);
// errno in the user's words: "недостаточно места на диске" for a full disk.
QString errorText(int error);

// For tests: the writes of this namespace fail as on a full disk once this many more bytes
// have gone; negative for no limit (the default).
void setSpaceLeftForTesting(qint64 bytes);

} // namespace kuDiskWrite
