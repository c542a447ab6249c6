#include <QtTest>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <optional>

#include <unistd.h>

#include "../common/diskspace.h"
#include "../common/fulldiskvfs.h"
#include "../common/logcapture.h"
#include "../common/walfixture.h"
#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kucheckcopies.h"
#include "kudatabasestart.h"
#include "kumigration.h"
#include "kusetaside.h"
#include "kusettingshash.h"

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes, qint64 at = 0)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(bytes) == bytes.size();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// What sits at path: its bytes, or for a folder the names inside.
QByteArray contentOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() ? QDir(path).entryList(QDir::Files).join(',').toUtf8() : bytesOf(path);
}

// The database file and its journal files that exist, by suffix, with their content.
QMap<QString, QByteArray> filesOf(const QString& path)
{
    QMap<QString, QByteArray> files;
    for (const QString& suffix : QStringList{QString()} + databaseCompanions()) {
        if (QFileInfo::exists(path + suffix))
            files.insert(suffix, contentOf(path + suffix));
    }
    return files;
}

} // namespace

// The start meets a damaged database with a question, and a yes keeps the user's
// file under a name that says so beside a new database.
class tst_DatabaseStart : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir home;
    const QString db() const { return kuAccessDB::databasePath(); }

    // The names the database was set aside under, without its journal files' suffixes.
    QStringList setAside() const
    {
        QStringList names;
        for (QString name :
             QDir(kuApplication::configPath())
                     .entryList({QStringLiteral("Velmoran.damaged-*.db*")}, QDir::AllEntries | QDir::System)) {
            for (const QString& suffix : databaseCompanions()) {
                if (name.endsWith(suffix))
                    name.chop(suffix.size());
            }
            if (!names.contains(name))
                names << name;
        }
        return names;
    }

    QStringList folder() const { return QDir(kuApplication::configPath()).entryList(QDir::AllEntries | QDir::System); }

    static QStringList tables(const QString& like)
    {
        QStringList names;
        kuAccessDB access;
        for (const QVariant& name :
             access.execute(QStringLiteral("select name from sqlite_master where name like ?1 order by name;"), {like}))
            names << name.toString();
        return names;
    }

    // A user's database: the schema, a chosen settings file and a candle table large
    // enough to have pages of its own.
    void makeDatabase()
    {
        QVERIFY(updateDatabaseSchema());
        kuAccessDB access;
        QVERIFY(access.executeNonQuery(
                QStringLiteral("create table tablechart_for_5(open real, high real, low real, close real, "
                               "volume real, min integer not null primary key);"
                               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                               "insert into tablechart_for_5 select i, i, i, i, 1, i * 60 from n;"
                               "create table tablechart_for_5_hist(open real, high real, low real, close real, "
                               "volume real, min integer not null primary key);"
                               "insert into tablechart_for_5_hist values(1, 2, 0, 1, 5, 86400);")));
        QVERIFY(!QFile::exists(db() + QStringLiteral("-wal")));
    }

    // What a crash while the file was first written leaves: an empty file, and every page
    // (the user's settings row, a candle table) in its journal alone.
    void makeEmptyFileWithJournal()
    {
        QVERIFY(leaveFirstJournal(db(), "insert into settings(path, description, hash, active_flag) "
                                        "values('mine.vlm', 'in the journal', 'mine', 1);"
                                        "create table tablechart_for_5(open real, high real, low real, close real, "
                                        "volume real, min integer not null primary key);"
                                        "insert into tablechart_for_5 values(1, 2, 0, 1, 5, 60);"
                                        "create table tablechart_for_5_hist(open real, high real, low real, "
                                        "close real, volume real, min integer not null primary key);"));
    }

    // A checkpoint on a full disk: the first page, with the file's new length in its header,
    // is written over; the pages past the file's end are not.
    void checkpointOnFullDisk()
    {
        FullDiskVfs vfs;
        FullDiskVfs::full = true;
        sqlite3* handle = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db()).constData(), &handle), SQLITE_OK);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // Read first: the connection takes up the WAL with its first read.
        QCOMPARE(sqlite3_exec(handle, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) & 0xff,
                 SQLITE_FULL);
        sqlite3_close(handle);
    }

    static int rootPage(const QString& table)
    {
        kuAccessDB access;
        return access.execute(QStringLiteral("select rootpage from sqlite_master where name=?1;"), {table})
                .value(0)
                .toInt();
    }

private slots:
    void init()
    {
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).removeRecursively());
        QVERIFY(QDir().mkpath(home.path()));
        qputenv("HOME", QFile::encodeName(home.path()));
    }

    void damaged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("yes");
        for (const char* damage :
             {"cut to half", "cut to 100 bytes", "random bytes", "folder", "bad settings page", "unreadable",
              "cut, real journal", "cut, random journal", "journal alone", "bad plugins page, journal, no room",
              "empty, random journal", "empty, journal without the first pages",
              "empty, journal without the first pages, no room",
              // Shorter than its header says, and the journal's frames of the pages it lacks do not count.
              "checkpoint stopped, those pages after the journal's last commit",
              "checkpoint stopped, a bad checksum before those pages"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, yes").arg(damage))) << damage << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, no").arg(damage))) << damage << false;
        }
    }
    void damaged()
    {
        QFETCH(QString, damage);
        QFETCH(bool, yes);
        makeDatabase();
        const QByteArray sound = bytesOf(db());
        if (damage == "cut to half") {
            QVERIFY(QFile::resize(db(), sound.size() / 2));
        } else if (damage == "cut to 100 bytes") {
            QVERIFY(QFile::resize(db(), 100));
        } else if (damage == "random bytes") {
            QVERIFY(writeBytes(db(), randomBytes(sound.size())));
        } else if (damage == "folder") {
            QVERIFY(QFile::remove(db()));
            QVERIFY(QDir().mkpath(db()));
            QVERIFY(writeBytes(db() + QStringLiteral("/inside"), "x"));
        } else if (damage == "bad settings page") {
            QVERIFY(writeBytes(db(), randomBytes(4096), qint64(rootPage("settings") - 1) * 4096));
            // A journal left beside it must not be read into the new database.
            QVERIFY(writeBytes(db() + QStringLiteral("-wal"), "stray journal"));
        } else if (damage == "cut, real journal" || damage == "journal alone") {
            QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"
                                       "delete from tablechart_for_5 where min < 60000;"));
            if (damage == "journal alone")
                QVERIFY(QFile::remove(db()));
            else
                QVERIFY(QFile::resize(db(), sound.size() / 2));
        } else if (damage == "cut, random journal" || damage == "empty, random journal") {
            QVERIFY(QFile::resize(db(), damage.startsWith("empty") ? 0 : sound.size() / 2));
            QVERIFY(writeBytes(db() + QStringLiteral("-wal"), randomBytes(8272)));
            QVERIFY(writeBytes(db() + QStringLiteral("-shm"), randomBytes(32768)));
        } else if (damage.startsWith("bad plugins page, journal")) {
            // A page the journal does not hold anew.
            const qint64 page = qint64(rootPage("plugins") - 1) * 4096;
            QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"));
            QVERIFY(writeBytes(db(), randomBytes(4096), page));
        } else if (damage.startsWith("checkpoint stopped")) {
            QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"
                                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                       "insert into tablechart_for_5 select i, i, i, i, 1, 1000000 + i * 60 from n;"));
            checkpointOnFullDisk();
            const QString wal = db() + QStringLiteral("-wal");
            const quint32 filePages = quint32(bytesOf(db()).size() / 4096);
            const QVector<WalFrame> frames = walFrames(wal);
            QVERIFY(qFromBigEndian<quint32>(bytesOf(db()).constData() + 28) > filePages);
            if (damage.contains("commit")) {
                // The last transaction, which alone holds the pages past the file's end, loses its
                // commit mark; the frames are sealed anew, so only the missing commit tells.
                auto last = std::find_if(frames.crbegin(), frames.crend(), [](const WalFrame& f) { return f.commit; });
                QVERIFY(last != frames.crend());
                QVERIFY(std::any_of(std::next(last), frames.crend(), [](const WalFrame& f) { return f.commit; }));
                QVERIFY(writeBytes(wal, QByteArray(4, '\0'), last->offset + 4));
                QVERIFY(resealWal(wal));
            } else {
                const auto past = std::find_if(frames.cbegin(), frames.cend(),
                                               [filePages](const WalFrame& f) { return f.page > filePages; });
                QVERIFY(past != frames.cend());
                const QByteArray byte = bytesOf(wal).mid(int(past->offset + 24 + 100), 1);
                QVERIFY(writeBytes(wal, QByteArray(1, char(~byte.at(0))), past->offset + 24 + 100));
            }
        } else if (damage.startsWith("empty, journal without")) {
            // The file had pages before this journal: they are lost with it.
            QVERIFY(leaveJournal(db(), "delete from tablechart_for_5 where min < 600;"));
            QVERIFY(QFile::resize(db(), 0));
        } else if (::geteuid() == 0) {
            QSKIP("root reads every file");
        } else {
            QVERIFY(QFile::setPermissions(db(), QFileDevice::WriteOwner));
        }
        const QMap<QString, QByteArray> before = filesOf(db());
        const QStringList listed = folder();

        QStringList questions;
        QString failure;
        LogCapture log;
        // Without room for the check's copies it reads the files in place, and changes nothing either.
        std::optional<SpaceLeft> noRoom;
        if (damage.endsWith("no room"))
            noRoom.emplace(0);
        const kuDatabaseStart result = prepareDatabase(
                [&](const QString& question) {
                    questions << question;
                    noRoom.reset();
                    return yes;
                },
                &failure);
        QCOMPARE(log.contains(QStringLiteral("checked in place")), damage.endsWith("no room"));
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().contains(db()));
        QVERIFY(log.contains(QStringLiteral("is damaged")));
        // Told by the file's length against the pages its journal holds, before SQLite reads a page.
        if (damage.startsWith("checkpoint stopped"))
            QVERIFY(log.contains(QStringLiteral("is damaged: cut short")));
        if (!yes) {
            // Looked at, nothing changed: no journal folded in, written, deleted or made.
            QCOMPARE(result, kuDatabaseStart::Declined);
            QCOMPARE(filesOf(db()), before);
            QCOMPARE(folder(), listed);
            return;
        }
        QCOMPARE(result, kuDatabaseStart::Replaced);
        QVERIFY(failure.isEmpty());
        // The name the question gave is the one the file got, and the user's bytes are there.
        QCOMPARE(setAside().size(), 1);
        const QString aside = QDir(kuApplication::configPath()).filePath(setAside().first());
        QVERIFY(questions.first().contains(aside));
        // The file and its journal files, byte for byte: never replayed into the new one.
        QCOMPARE(filesOf(aside), before);
        QVERIFY(bytesOf(db() + QStringLiteral("-wal")) != QByteArray("stray journal"));
        // A new database, its default settings row the active one.
        QCOMPARE(databaseVersion(), kuSchemaVersion);
        kuAccessDB access;
        QCOMPARE(access.execute(QStringLiteral("select path from settings where active_flag=1;")),
                 QVariantList{kuApplication::defaultSettingsFile()});
        QCOMPARE(checkDatabaseFile().state, kuDatabaseHealth::Usable);
    }

    // Nothing to ask about a sound or a new database, nor about a damaged candle cache:
    // its tables go, the file is sound again and the program's own rows stay.
    void notDamaged_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("check");
        QTest::newRow("new") << "new" << int(kuDatabaseHealth::Usable);
        QTest::newRow("sound") << "sound" << int(kuDatabaseHealth::Usable);
        QTest::newRow("sound, with its journal") << "journal" << int(kuDatabaseHealth::Usable);
        QTest::newRow("sound, with its journal, no room for a copy")
                << "journal, no room" << int(kuDatabaseHealth::Usable);
        // The file is shorter than its header says, and the journal holds every page it lacks.
        QTest::newRow("sound, with its journal, checkpoint stopped by a full disk")
                << "journal, checkpoint stopped" << int(kuDatabaseHealth::Usable);
        // SQLite itself would delete the journal of an empty file and start anew.
        QTest::newRow("empty, with a journal of its pages") << "empty, journal" << int(kuDatabaseHealth::Usable);
        QTest::newRow("empty, with a journal of its pages, no room for a copy")
                << "empty, journal, no room" << int(kuDatabaseHealth::Usable);
        QTest::newRow("damaged candle table") << "candles" << int(kuDatabaseHealth::CacheDamaged);
        QTest::newRow("damaged candle table, with a journal")
                << "candles, journal" << int(kuDatabaseHealth::CacheDamaged);
        QTest::newRow("damaged candle table, with a journal, no room for a copy")
                << "candles, journal, no room" << int(kuDatabaseHealth::CacheDamaged);
        QTest::newRow("renamed candle table left") << "renamed" << int(kuDatabaseHealth::CacheDamaged);
        QTest::newRow("newer schema") << "version 4" << int(kuDatabaseHealth::Usable);
    }
    void notDamaged()
    {
        QFETCH(QString, state);
        QFETCH(int, check);
        const bool journal = state.contains("journal");
        if (state.startsWith("empty"))
            makeEmptyFileWithJournal();
        else if (state != "new")
            makeDatabase();
        if (state.startsWith("candles"))
            QVERIFY(writeBytes(db(), randomBytes(4096), qint64(rootPage("tablechart_for_5") - 1) * 4096));
        if (state.endsWith("checkpoint stopped")) {
            QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"
                                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                       "insert into tablechart_for_5 select i, i, i, i, 1, 1000000 + i * 60 from n;"));
            const qint64 size = bytesOf(db()).size();
            checkpointOnFullDisk();
            // Its header names more pages than it has.
            QCOMPARE(bytesOf(db()).size(), size);
            QVERIFY(qFromBigEndian<quint32>(bytesOf(db()).constData() + 28) * qint64(4096) > size);
        } else if (journal && !state.startsWith("empty")) {
            QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"));
        }
        std::optional<SpaceLeft> noRoom;
        if (state.endsWith("no room"))
            noRoom.emplace(0);
        if (state == "renamed") {
            kuAccessDB access;
            QVERIFY(access.executeNonQuery(
                    QStringLiteral("alter table tablechart_for_5 rename to tablechart_for_5_damaged_1765400000000;")));
        }
        if (state == "version 4") {
            kuAccessDB access;
            QVERIFY(access.executeNonQuery(QStringLiteral("update version set version=4;")));
        }
        const QMap<QString, QByteArray> before = filesOf(db());
        LogCapture log;
        const kuDatabaseHealth found = checkDatabaseFile();
        QVERIFY2(int(found.state) == check, qPrintable(found.reason));
        QCOMPARE(log.contains(QStringLiteral("checked in place")), bool(noRoom));
        // Read where it is, an empty file is given its first page, of zeros, and nothing else.
        if (state == "empty, journal, no room")
            QCOMPARE(bytesOf(db()), QByteArray(4096, '\0'));
        else
            QCOMPARE(filesOf(db()), before);
        // An instrument's cache goes whole; a table left renamed by an earlier run goes alone.
        const QStringList left = check == kuDatabaseHealth::Usable
                                         ? QStringList{"tablechart_for_5", "tablechart_for_5_hist"}
                                 : state == "renamed" ? QStringList{"tablechart_for_5_hist"}
                                                      : QStringList();
        if (check == kuDatabaseHealth::CacheDamaged)
            QCOMPARE(found.cacheTables.size(), state == "renamed" ? 1 : 2);
        noRoom.reset();
        bool asked = false;
        QString failure;
        const auto ask = [&](const QString&) {
            asked = true;
            return true;
        };
        QCOMPARE(prepareDatabase(ask, &failure), kuDatabaseStart::Ready);
        QVERIFY(!asked);
        QVERIFY(failure.isEmpty());
        QVERIFY(setAside().isEmpty());
        if (state == "new")
            return;
        QCOMPARE(integrityCheck(db()), QStringLiteral("ok"));
        QCOMPARE(tables(QStringLiteral("tablechart_for_5%")), left);
        kuAccessDB access;
        QCOMPARE(access.execute(QStringLiteral("select description from settings where active_flag=1;")),
                 QVariantList{journal ? QStringLiteral("in the journal") : QStringLiteral("Настройки по умолчанию")});
        QCOMPARE(checkDatabaseFile().state, kuDatabaseHealth::Usable);
    }

    // What keeps the database from being opened stops the start with a message that names
    // the file and what is wrong: a full disk is said to be one, and the database is kept as
    // it is, a damaged candle cache too (mended at a start with room). Nothing is asked.
    void cannotOpen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("said");
        const QString full = QStringLiteral("недостаточно места на диске");
        QTest::newRow("full disk, new database") << "full, new" << full;
        QTest::newRow("full disk, damaged candle table") << "full, candles" << full;
        QTest::newRow("full disk, sound database") << "full, sound" << QString();
        QTest::newRow("folder in the way of -wal") << "-wal"
                                                   << "на месте файла её журнала %1-wal находится папка";
        QTest::newRow("folder in the way of -shm") << "-shm"
                                                   << "на месте файла её журнала %1-shm находится папка";
    }
    void cannotOpen()
    {
        QFETCH(QString, state);
        QFETCH(QString, said);
        if (!state.endsWith("new"))
            makeDatabase();
        if (state.endsWith("candles"))
            QVERIFY(writeBytes(db(), randomBytes(4096), qint64(rootPage("tablechart_for_5") - 1) * 4096));
        if (state.startsWith('-'))
            QVERIFY(QDir().mkpath(db() + state));
        const QMap<QString, QByteArray> before = filesOf(db());
        bool asked = false;
        const auto ask = [&](const QString&) {
            asked = true;
            return true;
        };
        QString failure;
        {
            FullDiskVfs vfs;
            FullDiskVfs::full = state.startsWith("full");
            const kuDatabaseStart result = prepareDatabase(ask, &failure);
            QCOMPARE(result, said.isEmpty() ? kuDatabaseStart::Ready : kuDatabaseStart::Failed);
        }
        QVERIFY(!asked);
        if (said.isEmpty())
            return;
        QVERIFY2(failure.startsWith(QStringLiteral("Не удалось открыть базу данных %1: ").arg(db())) ||
                         failure.startsWith(QStringLiteral("Недостаточно места на диске, чтобы исправить базу "
                                                           "данных %1:")
                                                    .arg(db())),
                 qPrintable(failure));
        QVERIFY2(failure.contains(said.contains("%1") ? said.arg(db()) : said, Qt::CaseInsensitive),
                 qPrintable(failure));
        if (!state.endsWith("new"))
            QCOMPARE(filesOf(db()), before);
        // With room again, or the folder gone, the next start goes on.
        if (state.startsWith('-'))
            QVERIFY(QDir(db() + state).removeRecursively());
        QCOMPARE(prepareDatabase(ask, &failure), kuDatabaseStart::Ready);
        QVERIFY(!asked);
        QCOMPARE(integrityCheck(db()), QStringLiteral("ok"));
        const bool keepsCandles = !state.endsWith("candles") && !state.endsWith("new");
        QCOMPARE(tables(QStringLiteral("tablechart_for_5%")),
                 (keepsCandles ? QStringList{"tablechart_for_5", "tablechart_for_5_hist"} : QStringList()));
    }

    // The file moves with its journal files or not at all: one that cannot follow stops the
    // start with a message, and every file stays as it was.
    void companionInTheWay_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("-wal") << "-wal";
        QTest::newRow("-shm") << "-shm";
    }
    void companionInTheWay()
    {
        QFETCH(QString, suffix);
        makeDatabase();
        QVERIFY(leaveJournal(db(), "delete from tablechart_for_5;"));
        QVERIFY(QFile::resize(db(), bytesOf(db()).size() / 2));
        const QMap<QString, QByteArray> before = filesOf(db());
        QString obstacle;
        const auto ask = [&](const QString& question) {
            const QRegularExpressionMatch target =
                    QRegularExpression(QStringLiteral(" (\\S+\\.damaged-\\S+\\.db) ")).match(question);
            obstacle = target.captured(1) + suffix;
            return target.hasMatch() && QDir().mkpath(obstacle);
        };
        QString failure;
        LogCapture log;
        QCOMPARE(prepareDatabase(ask, &failure), kuDatabaseStart::Failed);
        QVERIFY(!obstacle.isEmpty());
        // Which file could not go where, and why.
        QVERIFY2(failure.startsWith(QStringLiteral("Не удалось переименовать файл базы данных %1").arg(db())),
                 qPrintable(failure));
        QVERIFY2(failure.contains(
                         QStringLiteral("%1 не переименован в %2: это имя уже занято").arg(db() + suffix, obstacle)),
                 qPrintable(failure));
        QVERIFY(log.contains(QStringLiteral("could not be set aside")));
        QCOMPARE(filesOf(db()), before);
        QCOMPARE(folder().filter(QStringLiteral("damaged")), QStringList{QFileInfo(obstacle).fileName()});
    }

    // Copies of the user's data that an interrupted check left beside the database go at the
    // next start, before its own check; what is not unmistakably such a folder, or what a
    // running check holds, stays as it is.
    void leftoverCheckFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("copies of the database and its journal") << "copies" << true;
        QTest::newRow("empty") << "empty" << true;
        QTest::newRow("held by a running check") << "running" << false;
        QTest::newRow("holding a file of another name") << "other file" << false;
        QTest::newRow("holding a folder") << "folder" << false;
        QTest::newRow("holding a link named as a copy") << "link inside" << false;
        QTest::newRow("a link to a folder of copies") << "link" << false;
        QTest::newRow("a name of five letters") << "short name" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }
    void leftoverCheckFolders()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        if (kind == "foreign" && ::geteuid() != 0)
            QSKIP("only root gives a folder to another user");
        makeDatabase();
        QVERIFY(leaveJournal(db(), "update settings set description='in the journal';"));
        const QString config = kuApplication::configPath();
        QString left = db() + (kind == "short name" ? QStringLiteral("-check-Ab3d5") : QStringLiteral("-check-Ab3d5Z"));
        std::optional<kuCheckCopies> running;
        if (kind == "running") {
            running.emplace(db());
            int error = 0;
            QVERIFY(!running->copy(db(), &error).isEmpty());
            const QStringList held = QDir(config).entryList({QStringLiteral("Velmoran.db-check-*")}, QDir::Dirs);
            QCOMPARE(held.size(), 1);
            left = QDir(config).filePath(held.first());
        } else if (kind == "link") {
            const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::copy(db(), elsewhere + QStringLiteral("/Velmoran.db")));
            QVERIFY(QFile::link(elsewhere, left));
        } else {
            QVERIFY(QDir().mkpath(left));
            if (kind != "empty") {
                for (const QString& suffix : {QString(), QStringLiteral("-wal")})
                    QVERIFY(QFile::copy(db() + suffix, left + QStringLiteral("/Velmoran.db") + suffix));
            }
            if (kind == "other file")
                QVERIFY(writeBytes(left + QStringLiteral("/notes.txt"), "mine"));
            if (kind == "folder")
                QVERIFY(QDir().mkpath(left + QStringLiteral("/Velmoran.db-journal")));
            if (kind == "link inside")
                QVERIFY(QFile::link(home.filePath(QStringLiteral("elsewhere")),
                                    left + QStringLiteral("/Velmoran.db-shm")));
            if (kind == "foreign")
                QCOMPARE(::chown(QFile::encodeName(left).constData(), 65534, 65534), 0);
        }
        const QFileInfo leftInfo(left);
        const QStringList inside = QDir(left).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

        LogCapture log;
        QString failure;
        QCOMPARE(prepareDatabase([](const QString&) { return false; }, &failure), kuDatabaseStart::Ready);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(log.contains(QStringLiteral("an interrupted check left were removed: ") + left), removed);
        QCOMPARE(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), !removed);
        if (!removed) {
            QCOMPARE(QFileInfo(left).isSymLink(), leftInfo.isSymLink());
            QCOMPARE(QDir(left).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), inside);
        }
        // The start's own check, which read copies of the journal, left no folder of its own.
        QCOMPARE(
                QDir(config).entryList({QStringLiteral("Velmoran.db-check-*")}, QDir::AllEntries | QDir::System).size(),
                removed ? 0 : 1);
        // The user's database, its journal read in.
        QCOMPARE(integrityCheck(db()), QStringLiteral("ok"));
        kuAccessDB access;
        QCOMPARE(access.execute(QStringLiteral("select description from settings where active_flag=1;")),
                 QVariantList{QStringLiteral("in the journal")});
        // A running check takes its folder away itself.
        if (running) {
            running.reset();
            QVERIFY(!QFileInfo::exists(left));
        }
    }

    // Set aside twice under one path: the earlier file is never written over, and the
    // files that go with it move along.
    void setAsideKeepsEarlier()
    {
        const QString path = home.filePath(QStringLiteral("layout.vlm"));
        QStringList names;
        for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
            QVERIFY(writeBytes(path, bytes));
            QVERIFY(writeBytes(path + QStringLiteral("-wal"), bytes + "-journal"));
            const QString aside = kuSetAside::setAside(path, QString(), {QStringLiteral("-wal")});
            QVERIFY(!aside.isEmpty());
            QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("layout.damaged-")));
            QVERIFY(aside.endsWith(QStringLiteral(".vlm")));
            QVERIFY(!QFile::exists(path));
            names << aside;
        }
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 3);
        QCOMPARE(bytesOf(names.at(0)), QByteArray("first"));
        QCOMPARE(bytesOf(names.at(2)), QByteArray("third"));
        QCOMPARE(bytesOf(names.at(1) + QStringLiteral("-wal")), QByteArray("second-journal"));
        // A name already taken is skipped, whatever took it.
        QVERIFY(writeBytes(path, "fourth"));
        const QString free = kuSetAside::freeName(path);
        QVERIFY(QDir().mkpath(free));
        QString error;
        QVERIFY(kuSetAside::setAside(path, free, {}, &error).isEmpty());
        QVERIFY(error.contains(free));
        QCOMPARE(bytesOf(path), QByteArray("fourth"));
    }
};

QTEST_GUILESS_MAIN(tst_DatabaseStart)
#include "tst_databasestart.moc"
