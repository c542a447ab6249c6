#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <sqlite3.h>

// Runs sql on the database at path in WAL mode and leaves its journal beside it, as a run
// that was killed would: what sql wrote is in the "-wal" file only, its index in "-shm".
inline bool leaveJournal(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "pragma journal_mode=wal;pragma wal_autocheckpoint=0;", nullptr, nullptr, nullptr) ==
                       SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok && QFile(path + QStringLiteral("-wal")).size() > 0;
}

// What a crash while the database at path was first written leaves: an empty file, and
// every page in its journal alone: the program's tables at version 3, then what sql adds.
inline bool leaveFirstJournal(const QString& path, const QByteArray& sql)
{
    return leaveJournal(path, "create table version (version integer not null);insert into version values(3);"
                              "create table settings(id integer primary key autoincrement not null, "
                              "path text not null, description blob not null default '', hash text unique "
                              "on conflict replace not null, content blob not null default '', "
                              "active_flag integer not null default 0);"
                              "create table plugins(guid char(64) primary key, status integer not null);" +
                                      sql) &&
           QFile::resize(path, 0);
}

// What SQLite's full check says of the database at path, on a connection of its own.
inline QString integrityCheck(const QString& path)
{
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "pragma integrity_check;", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                answer += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                          QLatin1Char('\n');
        }
        sqlite3_finalize(statement);
        if (answer.isEmpty())
            answer = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return answer.trimmed();
}

// One frame of a WAL file: where it starts, the page it holds and its commit field (the
// database's size in pages after a commit, 0 for a frame within a transaction).
struct WalFrame
{
    qint64 offset = 0;
    quint32 page = 0;
    quint32 commit = 0;
};

inline quint32 walWord(const QByteArray& bytes, qint64 at)
{
    return quint32(quint8(bytes.at(at))) << 24 | quint32(quint8(bytes.at(at + 1))) << 16 |
           quint32(quint8(bytes.at(at + 2))) << 8 | quint32(quint8(bytes.at(at + 3)));
}

// The frames of the WAL at path, as they lie in the file.
inline QVector<WalFrame> walFrames(const QString& path)
{
    QFile file(path);
    const QByteArray wal = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QVector<WalFrame> frames;
    if (wal.size() < 32)
        return frames;
    const qint64 frameSize = 24 + qint64(walWord(wal, 8));
    for (qint64 at = 32; at + frameSize <= wal.size(); at += frameSize)
        frames.append(WalFrame{at, walWord(wal, at), walWord(wal, at + 4)});
    return frames;
}

// Computes every checksum of the WAL at path anew, as SQLite writes them: after a change
// to a frame's header, SQLite reads the frames as the change makes them.
inline bool resealWal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray wal = file.readAll();
    if (wal.size() < 32)
        return false;
    // The magic number's last bit: checksums over big-endian words, or else little-endian ones.
    const bool bigEndianWords = walWord(wal, 0) & 1;
    quint32 s1 = 0;
    quint32 s2 = 0;
    const auto sum = [&](qint64 from, qint64 size) {
        for (qint64 at = from; at < from + size; at += 8) {
            const auto* b = reinterpret_cast<const quint8*>(wal.constData() + at);
            const auto word = [b, bigEndianWords](int i) {
                return bigEndianWords
                               ? quint32(b[i]) << 24 | quint32(b[i + 1]) << 16 | quint32(b[i + 2]) << 8 | b[i + 3]
                               : quint32(b[i + 3]) << 24 | quint32(b[i + 2]) << 16 | quint32(b[i + 1]) << 8 | b[i];
            };
            s1 += word(0) + s2;
            s2 += word(4) + s1;
        }
    };
    const auto store = [&](qint64 at) {
        for (int i = 0; i < 4; ++i) {
            wal[int(at + i)] = char(s1 >> (24 - 8 * i));
            wal[int(at + 4 + i)] = char(s2 >> (24 - 8 * i));
        }
    };
    sum(0, 24);
    store(24);
    const qint64 pageSize = walWord(wal, 8);
    for (qint64 at = 32; at + 24 + pageSize <= wal.size(); at += 24 + pageSize) {
        sum(at, 8);
        sum(at + 24, pageSize);
        store(at + 16);
    }
    return file.seek(0) && file.write(wal) == wal.size();
}
