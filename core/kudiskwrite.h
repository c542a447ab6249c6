#pragma once

#include <QString>

#include "kupendingfile.h"

// Files written whole or not at all, and copied, with the system's reason for a failure;
// every byte is checked, so that a full disk never passes for a write that went through.
namespace kuDiskWrite {

// Writes data to a new file beside path, flushes it to the disk and renames it over path
// (kuPendingFile). A file that is replaced keeps its mode and group; a new one is made as
// creation says. A link at path keeps pointing where it pointed. On failure path is as it
// was and reason (when given) says why in the user's words.
bool writeWhole(const QString& path, const QByteArray& data, QString* reason = nullptr,
                kuPendingFile::Creation creation = kuPendingFile::Private);

// write() until every byte is out; false with errno set otherwise. A short count is no
// success: the disk may take part of a file and refuse the rest.
bool writeAll(int fd, const char* data, qint64 size);

// Copies the regular file from to a new file to (made, never replaced); on failure to is
// removed and error holds errno.
bool copyFile(const QString& from, const QString& to, int* error = nullptr);

// ENOSPC or EDQUOT: the disk (or the user's share of it) has no room left.
bool isNoSpace(int error);
// errno in the user's words: "недостаточно места на диске" for a full disk.
QString errorText(int error);

// For tests: write() of this namespace answers as on a disk with this many more bytes of
// room: the write that fills it gets a short count, every later one -1 with ENOSPC.
// Negative for the real disk alone (the default).
void setSpaceLeftForTesting(qint64 bytes);

} // namespace kuDiskWrite
