/*
 * Reads SQLite's database header and WAL file with plain QFile reads and no writes. headerDamage
 * checks the database header against the file's size; when the file is shorter than its page
 * count, it asks committedPages which pages the WAL holds. committedPages walks the WAL frame by
 * frame, carrying one running checksum from the header through every frame, and keeps only the
 * pages of transactions that ended in a commit frame.
 */
#include "kuwaljournal.h"

#include <QByteArray>
#include <QFile>

#include <utility>

namespace {

// Reads size bytes starting at at as one unsigned big-endian number; the caller must make sure
// those bytes exist.
quint32 bigEndian(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// SQLite's pages are a power of two from 512 to 65536 bytes.
bool isPageSize(qint64 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The WAL's page size in its first 32 bytes, header; 0 when they are no WAL's header.
qint64 headerPageSize(const QByteArray& header)
{
    // The first four bytes, with their lowest bit masked off, must hold this fixed value; that bit
    // chooses the checksum's word order.
    if (header.size() < 32 || (bigEndian(header, 0, 4) & 0xfffffffe) != 0x377f0682)
        return 0;
    const qint64 size = bigEndian(header, 8, 4);
    return isPageSize(size) ? size : 0;
}

} // namespace

namespace kuWalJournal {

void checksum(const char* data, qint64 size, bool bigEndianWords, quint32* s1, quint32* s2)
{
    const auto word = [data, bigEndianWords](qint64 at) {
        const auto* b = reinterpret_cast<const quint8*>(data + at);
        return bigEndianWords ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                              : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    };
    // Each step adds two words and each sum feeds the other, so the order of the data changes the
    // result.
    for (qint64 at = 0; at + 8 <= size; at += 8) {
        *s1 += word(at) + *s2;
        *s2 += word(at + 4) + *s1;
    }
}

QSet<quint32> committedPages(const QString& path)
{
    QFile wal(path);
    const QByteArray header = wal.open(QIODevice::ReadOnly) ? wal.read(32) : QByteArray();
    const qint64 pageSize = headerPageSize(header);
    if (pageSize == 0)
        return {};
    const bool bigEndianWords = bigEndian(header, 0, 4) & 1;
    quint32 s1 = 0;
    quint32 s2 = 0;
    // The sum starts from the header's first 24 bytes, and its result must match the two words
    // stored right after them.
    checksum(header.constData(), 24, bigEndianWords, &s1, &s2);
    if (s1 != bigEndian(header, 24, 4) || s2 != bigEndian(header, 28, 4))
        return {};
    QSet<quint32> pages;
    QSet<quint32> uncommitted;
    for (;;) {
        const QByteArray frame = wal.read(24 + pageSize);
        // A short read, or salts that differ from the header's, ends the walk: what follows
        // belongs to no current frame.
        if (frame.size() < 24 + pageSize || frame.mid(8, 8) != header.mid(16, 8))
            break;
        // Each frame continues the sum left by the frame before it, over the frame's first 8 bytes
        // and then its page; the salts and the stored checksum are skipped.
        checksum(frame.constData(), 8, bigEndianWords, &s1, &s2);
        checksum(frame.constData() + 24, pageSize, bigEndianWords, &s1, &s2);
        if (s1 != bigEndian(frame, 16, 4) || s2 != bigEndian(frame, 20, 4))
            break;
        uncommitted.insert(bigEndian(frame, 0, 4));
        // A nonzero second word marks a commit frame. Only then do the pages gathered since the
        // last commit join the result, so a trailing transaction with no commit is left out.
        if (bigEndian(frame, 4, 4) != 0)
            pages += std::exchange(uncommitted, {});
    }
    return pages;
}

qint64 pageSize(const QString& path)
{
    QFile wal(path);
    return headerPageSize(wal.open(QIODevice::ReadOnly) ? wal.read(32) : QByteArray());
}

QString headerDamage(const QString& path, const QString& wal)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return QString();
    const QByteArray header = file.read(100);
    // An all-zero header with a WAL named is a file given a blank first page so that its WAL can
    // be read; it is judged no further.
    if (!wal.isEmpty() && header == QByteArray(100, '\0'))
        return QString();
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("no SQLite header");
    qint64 pageSize = bigEndian(header, 16, 2);
    // A stored 1 stands for 65536, which two bytes cannot hold.
    if (pageSize == 1)
        pageSize = 65536;
    if (!isPageSize(pageSize))
        return QStringLiteral("page size %1 in the header").arg(pageSize);
    // For example, 10000 bytes with 4096-byte pages are not a whole number of pages.
    if (size % pageSize != 0)
        return QStringLiteral("%1 bytes are no whole number of pages of %2 bytes").arg(size).arg(pageSize);
    // The page count is valid only when written with the change counter it names.
    const qint64 pages = bigEndian(header, 28, 4);
    // A count of 0, a counter that does not match, or a file at least as long as the count says
    // leaves nothing to check.
    if (pages == 0 || bigEndian(header, 24, 4) != bigEndian(header, 92, 4) || size >= pages * pageSize)
        return QString();
    const QSet<quint32> inWal = wal.isEmpty() ? QSet<quint32>() : committedPages(wal);
    // Pages are numbered from 1. For 8192 bytes of 4096-byte pages with a count of 4, pages 3 and
    // 4 must both be committed in the WAL, or the result reports 8192 bytes of 16384.
    for (qint64 page = size / pageSize + 1; page <= pages; ++page) {
        if (!inWal.contains(quint32(page)))
            return QStringLiteral("cut short: %1 bytes of %2").arg(size).arg(pages * pageSize);
    }
    return QString();
}

} // namespace kuWalJournal
