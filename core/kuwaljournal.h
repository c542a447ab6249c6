#pragma once

#include <QSet>
#include <QString>

// SQLite's database header and write-ahead log (WAL), read by hand as SQLite reads them, so that a
// file is judged before SQLite opens it, and without changing it.
namespace kuWalJournal {

// Adds data to SQLite's running checksum of a WAL (s1, s2), in 32-bit words of the WAL's byte
// order, two at a time: a last part shorter than 8 bytes is not summed.
void checksum(const char* data, qint64 size, bool bigEndianWords, quint32* s1, quint32* s2);

// The pages of committed transactions in the WAL at path: frames whose salts and running checksum
// hold, up to the last commit. None when it has no valid header.
QSet<quint32> committedPages(const QString& path);

// The page size in the header of the WAL at path; 0 when it has no valid header.
qint64 pageSize(const QString& path);

// What the header and size of the database file at path tell: empty when they fit a database
// SQLite wrote. SQLite reads what a cut file lacks as zeros, and its WAL may hide the loss; a file is
// short of nothing, though, when its WAL holds every page past its end (a checkpoint stopped part
// way, by a full disk, say). A first page of zeros is what an empty file was given to have its WAL
// (wal, empty for none) read: it has no header yet, and SQLite's check tells whether the WAL holds one.
QString headerDamage(const QString& path, const QString& wal);

} // namespace kuWalJournal
