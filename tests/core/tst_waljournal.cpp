/*
 * Tests the reader of SQLite's write-ahead journal and database header, using hand-built bytes and
 * files SQLite itself writes. Each case builds a real database with makeDatabase or the fixture's
 * leaveJournal. It then damages bytes at known offsets with writeBytes or QFile::resize, and
 * compares the reader's answer with what the frames listed by walFrames predict. init removes the
 * database, journal and shared-memory files before every case, so cases share one temporary
 * directory without seeing each other's files. The offsets follow SQLite's file formats: a 32-byte
 * journal header, 24-byte frame headers, and the database header's page size at byte 16.
 */
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sqlite3.h>

#include "../common/walfixture.h"
#include "kuwaljournal.h"

namespace {

// Reads the whole file. A file that cannot be opened reads as an empty array, so a missing journal
// gives no bytes rather than an error.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites bytes in place at offset at, without truncating what lies beyond them. ReadWrite
// creates a missing file, which pageSize relies on to make a journal from nothing. The call fails
// if the open, the seek or the full write fails.
bool writeBytes(const QString& path, const QByteArray& bytes, qint64 at)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(bytes) == bytes.size();
}

// Four bytes with the most significant first, as SQLite's headers store their integers: 1000
// becomes 00 00 03 e8.
QByteArray bigEndianBytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A database file as SQLite leaves it without a journal: a table of random rows, over pages of
// pageSize bytes.
bool makeDatabase(const QString& path, int pageSize = 4096)
{
    sqlite3* db = nullptr;
    const QByteArray sql = "pragma page_size=" + QByteArray::number(pageSize) +
                           ";create table t(x blob);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
                           "insert into t select randomblob(100) from n;";
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Called even when opening failed, since sqlite3_open can hand back a handle that still needs
    // closing, and sqlite3_close on a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// A statement of one transaction that adds rows, and pages, to the table of makeDatabase.
const char* const addRows = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                            "insert into t select randomblob(100) from n;";

// What a checkpoint stopped by a full disk leaves: the file's first page as the journal's last
// frame of it has it, with the file's new length in its header; the pages past the file's end are
// in the journal alone.
bool stopCheckpoint(const QString& path)
{
    // In SQLite's naming, the journal is the database path with -wal appended.
    const QString wal = path + QStringLiteral("-wal");
    const QVector<WalFrame> frames = walFrames(wal);
    // Walks the frames from the last one backwards, so the newest copy of page 1 is taken: the one
    // whose header names the database's length after the last commit. offset + 24 skips the frame
    // header to the page itself. Only 4096 bytes are copied, the page size of makeDatabase's
    // default.
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame) {
        if (frame->page == 1)
            return writeBytes(path, bytesOf(wal).mid(int(frame->offset + 24), 4096), 0);
    }
    // With no frame of page 1 in the journal nothing is written, and the caller's QVERIFY fails.
    return false;
}

// The pages of the journal's frames up to its kept-th commit.
QSet<quint32> pagesOfCommits(const QVector<WalFrame>& frames, int kept)
{
    // A frame with a nonzero commit field ends a transaction, so with kept = 2 the loop stops
    // right after the second such frame. Each page is held once, however many frames rewrote it.
    // kept = 0 gives an empty set, the answer expected of a journal with nothing committed.
    QSet<quint32> pages;
    for (const WalFrame& frame : frames) {
        if (kept == 0)
            break;
        pages.insert(frame.page);
        if (frame.commit != 0)
            --kept;
    }
    return pages;
}

} // namespace

// SQLite's file formats read without SQLite: the journal's checksums, page size and commits, and
// what the database file's header says of it.
class tst_WalJournal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString db() const { return m_dir.filePath(QStringLiteral("test.db")); }
    QString wal() const { return db() + QStringLiteral("-wal"); }

private slots:
    // Runs before every case. pageSizeAsSqliteWritesIt also calls it to start over within one
    // case. The -shm file is removed too, so SQLite builds its index afresh from the new journal.
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(db() + suffix);
    }

    // The expected sums follow the journal's checksum over pairs of 32-bit words: s1 += first +
    // s2, then s2 += second + s1. Words 1 and 2 from zero give s1 = 1 and s2 = 2 + 1 = 3. Words 1
    // to 4 go on with s1 = 1 + 3 + 3 = 7 and s2 = 3 + 4 + 7 = 14.
    void checksum_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("bigEndianWords");
        QTest::addColumn<quint32>("s1");
        QTest::addColumn<quint32>("s2");
        QTest::addColumn<quint32>("expectedS1");
        QTest::addColumn<quint32>("expectedS2");

        const QByteArray oneTwo = QByteArray::fromHex("0000000100000002");
        QTest::newRow("big-endian words") << oneTwo << true << 0u << 0u << 1u << 3u;
        // Read little-endian, the bytes 00 00 00 01 are 0x01000000, so the same arithmetic gives
        // 0x01000000 and 0x02000000 + 0x01000000 = 0x03000000.
        QTest::newRow("little-endian words") << oneTwo << false << 0u << 0u << 0x01000000u << 0x03000000u;
        QTest::newRow("each pair adds to the sums before it")
                << QByteArray::fromHex("00000001000000020000000300000004") << true << 0u << 0u << 7u << 14u;
        // Starting from s1 = 5 and s2 = 7: s1 = 5 + 1 + 7 = 13, then s2 = 7 + 2 + 13 = 22.
        QTest::newRow("carried on from earlier sums") << oneTwo << true << 5u << 7u << 13u << 22u;
        // The trailing ffffffff is a lone word with no partner, so the sums equal those of the
        // first row.
        QTest::newRow("a tail shorter than a pair is not summed")
                << QByteArray::fromHex("0000000100000002ffffffff") << true << 0u << 0u << 1u << 3u;
        // s1 = 0xffffffff, then s2 = 0xffffffff + 0xffffffff, which keeps only its low 32 bits:
        // 0xfffffffe.
        QTest::newRow("sums wrap at 32 bits")
                << QByteArray::fromHex("ffffffffffffffff") << true << 0u << 0u << 0xffffffffu << 0xfffffffeu;
        QTest::newRow("nothing") << QByteArray() << true << 9u << 11u << 9u << 11u;
    }
    void checksum()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, bigEndianWords);
        QFETCH(quint32, s1);
        QFETCH(quint32, s2);
        QFETCH(quint32, expectedS1);
        QFETCH(quint32, expectedS2);
        // s1 and s2 are read and written: checksum adds to what they hold instead of starting from
        // zero, as the carried row shows.
        kuWalJournal::checksum(data.constData(), data.size(), bigEndianWords, &s1, &s2);
        QCOMPARE(s1, expectedS1);
        QCOMPARE(s2, expectedS2);
    }

    // kept counts commits from the journal's start. Damage inside the transaction that ends with
    // commit n + 1 must leave the pages of the first n commits.
    void committedPages_data()
    {
        QTest::addColumn<QString>("damage");
        // The journal's three commits whose pages count.
        QTest::addColumn<int>("kept");

        QTest::newRow("as SQLite wrote it") << "" << 3;
        // The magic number's last bit: checksums over big-endian words.
        QTest::newRow("checksums of the other byte order") << "other byte order" << 3;
        // Sealed anew: only the missing commit tells.
        QTest::newRow("the last commit mark cleared") << "last commit cleared" << 2;
        QTest::newRow("another salt in the last frame") << "last salt" << 2;
        QTest::newRow("the last frame cut") << "last frame cut" << 2;
        // Every frame's checksum is chained to the ones before it. A byte flipped in the first
        // frame after the first commit therefore spoils that frame and every later one, and only
        // the first commit is left.
        QTest::newRow("a byte of the second transaction changed") << "second page byte" << 1;
        QTest::newRow("the header alone") << "header alone" << 0;
        // Byte 24 lies in the header's own checksum, bytes 24 to 31. Once the header fails, no
        // frame counts.
        QTest::newRow("the header's checksum off") << "header checksum" << 0;
        QTest::newRow("no magic number") << "no magic" << 0;
        // 1000 is no power of two. Even resealed, the header names no page size the reader
        // accepts, so nothing counts.
        QTest::newRow("page size 1000 in the header") << "page size 1000" << 0;
        QTest::newRow("no journal") << "no journal" << 0;
    }
    void committedPages()
    {
        QFETCH(QString, damage);
        QFETCH(int, kept);
        // The checks that follow make sure the journal really has three commits and that the last
        // transaction spans several frames. If SQLite writes the journal in another shape, the
        // case fails here rather than in the final comparison.
        QVERIFY(leaveJournal(db(), QByteArray("create table t(x blob);") + addRows + addRows));
        const QVector<WalFrame> frames = walFrames(wal());
        QCOMPARE(std::count_if(frames.cbegin(), frames.cend(), [](const WalFrame& f) { return f.commit != 0; }), 3);
        QVERIFY(frames.last().commit != 0);
        // Each commit adds pages of its own, and the last one more than one frame.
        QVERIFY(pagesOfCommits(frames, 1) != pagesOfCommits(frames, 2));
        // Each commit must add pages the earlier ones did not touch. Otherwise dropping a commit
        // could leave the expected set unchanged, and the damage rows would prove nothing.
        QVERIFY(pagesOfCommits(frames, 2) != pagesOfCommits(frames, 3));
        // The frame before the last has no commit mark, so the last transaction has at least two
        // frames. Cutting or re-salting only its last frame must drop the whole transaction, not
        // just one page.
        QVERIFY(frames.at(frames.size() - 2).commit == 0);

        const WalFrame& last = frames.last();
        if (damage == "other byte order") {
            // Byte 3 is the magic number's low byte, and flipping its last bit switches the byte
            // order the checksums are read in. After resealWal all three commits are expected, so
            // the reader must follow the order that bit names.
            QVERIFY(writeBytes(wal(), QByteArray(1, char(bytesOf(wal()).at(3) ^ 1)), 3));
            QVERIFY(resealWal(wal()));
        } else if (damage == "last commit cleared") {
            // The frame header's field at offset 4 is its commit field. Zeroed, it leaves the last
            // transaction without an end.
            QVERIFY(writeBytes(wal(), QByteArray(4, '\0'), last.offset + 4));
            QVERIFY(resealWal(wal()));
        } else if (damage == "last salt") {
            // Offset 8 in a frame header starts its salt. A salt that differs from the journal
            // header's ends the valid frames before this last frame, which is a commit.
            QVERIFY(writeBytes(wal(), QByteArray(1, char(~bytesOf(wal()).at(int(last.offset + 8)))), last.offset + 8));
        } else if (damage == "last frame cut") {
            // Keeps the frame header and 100 bytes of its page: a frame shorter than a whole page
            // does not count.
            QVERIFY(QFile::resize(wal(), last.offset + 24 + 100));
        } else if (damage == "second page byte") {
            const auto second =
                    std::find_if(frames.cbegin(), frames.cend(), [](const WalFrame& f) { return f.commit; });
            // std::next(second) is the first frame after the first commit, so byte 100 of its page
            // lies inside the second transaction.
            const qint64 at = std::next(second)->offset + 24 + 100;
            QVERIFY(writeBytes(wal(), QByteArray(1, char(~bytesOf(wal()).at(int(at)))), at));
        } else if (damage == "header alone") {
            // The 32 bytes of the journal header, with no frame after them.
            QVERIFY(QFile::resize(wal(), 32));
        } else if (damage == "header checksum") {
            QVERIFY(writeBytes(wal(), QByteArray(1, char(~bytesOf(wal()).at(24))), 24));
        } else if (damage == "no magic") {
            // Both accepted magic values end in 2 or 3; 0x377f0684 is neither of them.
            QVERIFY(writeBytes(wal(), bigEndianBytes(0x377f0684), 0));
            QVERIFY(resealWal(wal()));
        } else if (damage == "page size 1000") {
            // Offset 8 of the journal header holds its page size.
            QVERIFY(writeBytes(wal(), bigEndianBytes(1000), 8));
            QVERIFY(resealWal(wal()));
        } else if (damage == "no journal") {
            QVERIFY(QFile::remove(wal()));
        }
        // The expected pages are taken from the undamaged frame list, so the reader must stop
        // exactly at the last intact commit.
        QCOMPARE(kuWalJournal::committedPages(wal()), pagesOfCommits(frames, kept));
    }

    void pageSize_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("expected");

        // Builds a journal header: magic, a format number, the page size, then 20 bytes of 0x01.
        // Rows with a valid magic and size still expect that size, so pageSize does not judge
        // those 20 bytes.
        auto header = [](quint32 magic, quint32 pageSize) {
            return bigEndianBytes(magic) + bigEndianBytes(3007000) + bigEndianBytes(pageSize) + QByteArray(20, '\1');
        };
        // Powers of two from 512 to 65536 are taken, with either magic.
        for (const quint32 size : {512u, 4096u, 65536u}) {
            QTest::addRow("%u, little-endian checksums", size) << header(0x377f0682, size) << qint64(size);
            QTest::addRow("%u, big-endian checksums", size) << header(0x377f0683, size) << qint64(size);
        }
        // Zero, a size under 512, sizes that are no power of two, a size over 65536, and the
        // largest 32-bit value are all refused with 0.
        for (const quint32 size : {0u, 256u, 1000u, 4097u, 131072u, 0xffffffffu})
            QTest::addRow("%u", size) << header(0x377f0682, size) << qint64(0);
        QTest::newRow("no magic number") << header(0x377f0684, 4096) << qint64(0);
        // The first 100 bytes of a database file, which open with its own format string rather
        // than a journal magic.
        QTest::newRow("a database's header") << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0') << qint64(0);
        // One byte short of the 32-byte header is refused, even though the magic and the size are
        // both in it.
        QTest::newRow("31 bytes") << header(0x377f0682, 4096).left(31) << qint64(0);
        QTest::newRow("empty") << QByteArray("") << qint64(0);
        QTest::newRow("no file") << QByteArray() << qint64(0);
    }
    void pageSize()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, expected);
        // A null header leaves no file at all. An empty header that is not null makes writeBytes
        // create a file of zero bytes, so the two rows differ.
        if (!header.isNull())
            QVERIFY(writeBytes(wal(), header, 0));
        QCOMPARE(kuWalJournal::pageSize(wal()), expected);
    }

    void pageSizeAsSqliteWritesIt()
    {
        // init() clears the previous round's files first. Without that, the create table of
        // makeDatabase would meet an existing table and the round would fail.
        for (const int size : {1024, 4096}) {
            init();
            QVERIFY(makeDatabase(db(), size));
            QVERIFY(leaveJournal(db(), addRows));
            QCOMPARE(kuWalJournal::pageSize(wal()), qint64(size));
        }
    }

    void headerDamage_data()
    {
        QTest::addColumn<QString>("damage");
        // %1: the file's size, %2: the size its header names (when sound, or after the journal's last
        // commit), %3: the file's path and why it cannot be opened.
        QTest::addColumn<QString>("expected");

        // %1 is the size the file has; %2 is the size its header names, or the size after the
        // journal's last commit.
        const QString cutShort = QStringLiteral("cut short: %1 bytes of %2");
        QTest::newRow("sound") << ""
                               << "";
        QTest::newRow("empty") << "empty"
                               << "";
        // An empty file given a first page of zeros so that SQLite reads its journal.
        QTest::newRow("zeros beside a journal") << "zeros, journal"
                                                << "";
        // The same zero page without its journal is no database.
        QTest::newRow("zeros") << "zeros"
                               << "no SQLite header";
        QTest::newRow("shorter than a header") << "60 bytes"
                                               << "no SQLite header";
        QTest::newRow("another format") << "format 2"
                                        << "no SQLite header";
        QTest::newRow("page size 1000") << "page size 1000"
                                        << "page size 1000 in the header";
        // The header's two-byte page size field cannot hold 65536, so the value 1 stands for it.
        QTest::newRow("page size 1 is 65536") << "page size 1"
                                              << "%1 bytes are no whole number of pages of 65536 bytes";
        QTest::newRow("no whole number of pages") << "10 bytes more"
                                                  << "%1 bytes are no whole number of pages of 4096 bytes";
        QTest::newRow("a page cut") << "page cut" << cutShort;
        QTest::newRow("a page cut, its journal given") << "page cut, journal" << cutShort;
        // SQLite itself trusts the count only with the change counter it was written with.
        QTest::newRow("a page cut, the count of another change") << "page cut, other change"
                                                                 << "";
        // With the header's page count zeroed, the header names no size, so a shortened file is
        // taken as whole.
        QTest::newRow("a page cut, no count") << "page cut, no count"
                                              << "";
        // The first page names the length after the journal's last commit, longer than the file.
        // The journal's committed frames hold the pages past the end, so nothing is missing.
        QTest::newRow("checkpoint stopped, the journal holds the pages past the end") << "checkpoint stopped"
                                                                                      << "";
        QTest::newRow("checkpoint stopped, those pages after the journal's last commit")
                << "checkpoint stopped, commit cleared" << cutShort;
        QTest::newRow("checkpoint stopped, its journal not given") << "checkpoint stopped, no journal" << cutShort;
        QTest::newRow("no file") << "no file"
                                 << "%3";
    }
    // Builds a sound database, damages it as the row says, and compares the reader's text with the
    // row's pattern filled in with real sizes and the open error.
    void headerDamage()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        QVERIFY(makeDatabase(db()));
        const qint64 sound = QFileInfo(db()).size();
        // More than four pages, so that cutting one still leaves a file with a header. Not a
        // multiple of 65536, so that with a page size of 65536 the file is no whole number of
        // pages.
        QVERIFY(sound > 4 * 4096 && sound % 65536 != 0);
        // The size the header names. Only the checkpoint rows change it, to the length after the
        // journal's last commit.
        qint64 named = sound;
        // Rows ending in ", journal" pass the journal's path to the reader. The checkpoint rows
        // set the flag further down.
        bool journal = damage.endsWith(QStringLiteral(", journal"));
        if (damage == "empty") {
            QVERIFY(QFile::resize(db(), 0));
        } else if (damage.startsWith(QStringLiteral("zeros"))) {
            QVERIFY(leaveJournal(db(), addRows));
            // Resized to zero and then up again, so the first 4096 bytes are zeros whatever the
            // file held before.
            QVERIFY(QFile::resize(db(), 0) && QFile::resize(db(), 4096));
        } else if (damage == "60 bytes") {
            QVERIFY(QFile::resize(db(), 60));
        } else if (damage == "format 2") {
            QVERIFY(writeBytes(db(), QByteArray("SQLite format 2\0", 16), 0));
        } else if (damage == "page size 1000") {
            // Offset 16 holds the page size as two big-endian bytes; 03e8 is 1000.
            QVERIFY(writeBytes(db(), QByteArray::fromHex("03e8"), 16));
        } else if (damage == "page size 1") {
            QVERIFY(writeBytes(db(), QByteArray::fromHex("0001"), 16));
        } else if (damage == "10 bytes more") {
            // Written at the old end of the file, the 10 bytes take the length past a whole number
            // of pages.
            QVERIFY(writeBytes(db(), QByteArray(10, '\0'), sound));
        } else if (damage.startsWith(QStringLiteral("page cut"))) {
            // The journal holds other pages than the one cut away.
            if (journal)
                QVERIFY(leaveJournal(db(), "create table u(x);"));
            // One page of 4096 bytes less than the header's count.
            QVERIFY(QFile::resize(db(), sound - 4096));
            // Byte 95 is the last byte of the header's version-valid-for number. Changed, that
            // number no longer matches the change counter, and the page count is not trusted. The
            // no-count row instead zeroes the page count at byte 28.
            if (damage.endsWith(QStringLiteral("other change")))
                QVERIFY(writeBytes(db(), QByteArray(1, char(~bytesOf(db()).at(95))), 95));
            else if (damage.endsWith(QStringLiteral("no count")))
                QVERIFY(writeBytes(db(), QByteArray(4, '\0'), 28));
        } else if (damage.startsWith(QStringLiteral("checkpoint stopped"))) {
            QVERIFY(leaveJournal(db(), addRows));
            const QVector<WalFrame> frames = walFrames(wal());
            // The last frame's commit field is the database's size in pages after that commit.
            // Times 4096, it is the length the stopped checkpoint leaves in the header.
            named = qint64(frames.last().commit) * 4096;
            QVERIFY(named > sound);
            QVERIFY(stopCheckpoint(db()));
            if (damage.endsWith(QStringLiteral("commit cleared"))) {
                // With the last commit mark zeroed, the pages past the file's end belong to an
                // unfinished transaction, which the reader must not count.
                QVERIFY(writeBytes(wal(), QByteArray(4, '\0'), frames.last().offset + 4));
                QVERIFY(resealWal(wal()));
            }
            // No checkpoint row ends in ", journal", so the flag is set here: the journal is given
            // unless the row says it is not.
            journal = !damage.endsWith(QStringLiteral("no journal"));
        } else if (damage == "no file") {
            QVERIFY(QFile::remove(db()));
        }
        QFile file(db());
        // %3 comes from an open attempt of the same file, so its text matches the error the reader
        // reports for a missing file.
        const QString unopened =
                file.open(QIODevice::ReadOnly) ? QString() : db() + " cannot be read: " + file.errorString();
        // An empty journal path tells the reader no journal is given.
        QCOMPARE(kuWalJournal::headerDamage(db(), journal ? wal() : QString()),
                 QString(expected)
                         .replace("%1", QString::number(QFileInfo(db()).size()))
                         .replace("%2", QString::number(named))
                         .replace("%3", unopened));
    }
};

QTEST_GUILESS_MAIN(tst_WalJournal)
#include "tst_waljournal.moc"
