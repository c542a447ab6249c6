#include "kudatabasestart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "kucandlestore.h"
#include "kucheckcopies.h"
#include "kudiskwrite.h"
#include "kumigration.h"
#include "kusetaside.h"
#include "kuwaljournal.h"
#include "queryworker.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("kuDatabaseStart", text);
}

bool isDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

kuDatabaseHealth health(kuDatabaseHealth::State state, const QString& reason, const QStringList& tables = {})
{
    kuDatabaseHealth found;
    found.state = state;
    found.reason = reason;
    found.cacheTables = tables;
    return found;
}

// Why the database at path cannot be opened for writing, as far as its folders and files
// tell; empty when they show nothing in the way.
QString whyNoAccess(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    QString missing;
    while (!QFileInfo::exists(folder) && !QDir(folder).isRoot()) {
        missing = folder;
        folder = QFileInfo(folder).absolutePath();
    }
    const auto writable = [](const QString& file, int mode) {
        return ::access(QFile::encodeName(file).constData(), mode) == 0;
    };
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return tr("диск с папкой %1 доступен только для чтения").arg(folder);
    if (!QFileInfo(folder).isDir())
        return tr("%1 — это файл, а не папка").arg(folder);
    if (!missing.isEmpty())
        return writable(folder, W_OK | X_OK)
                       ? tr("не удалось создать папку %1").arg(missing)
                       : tr("не удалось создать папку %1: нет прав на запись в папку %2").arg(missing, folder);
    if (QFileInfo::exists(path) && !writable(path, W_OK))
        return tr("нет прав на запись в этот файл");
    for (const QString& suffix : databaseCompanions()) {
        if (QFileInfo::exists(path + suffix) && !writable(path + suffix, W_OK))
            return tr("нет прав на запись в файл её журнала %1").arg(path + suffix);
    }
    if (!writable(folder, W_OK | X_OK))
        return tr("нет прав на запись в папку %1, где база данных ведёт свой журнал").arg(folder);
    return QString();
}

// What keeps SQLite from the database at path, for the user: the disk, the folders and
// files, or else SQLite's own words.
QString describeFailure(const QString& path, int code, const QString& message)
{
    if ((code & 0xff) == SQLITE_FULL)
        return kuDiskWrite::errorText(ENOSPC);
    const QString why = whyNoAccess(path);
    return why.isEmpty() ? tr("ошибка SQLite: %1").arg(message) : why;
}

kuDatabaseHealth failedCall(sqlite3* db, int rc, const QString& path)
{
    kuDatabaseHealth result = health(isDamage(rc) ? kuDatabaseHealth::Damaged : kuDatabaseHealth::Unusable,
                                     QString::fromUtf8(sqlite3_errmsg(db)));
    if (result.state == kuDatabaseHealth::Unusable)
        result.userReason = describeFailure(path, QueryWorker::isNoSpace(db, rc) ? SQLITE_FULL : rc, result.reason);
    return result;
}

// One text column of every row of sql; a health other than Usable when it fails.
kuDatabaseHealth column(sqlite3* db, const QByteArray& sql, QStringList* values)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), sql.size(), &statement, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            values->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    const kuDatabaseHealth result = rc == SQLITE_DONE
                                            ? kuDatabaseHealth()
                                            : failedCall(db, rc, QString::fromUtf8(sqlite3_db_filename(db, "main")));
    sqlite3_finalize(statement);
    return result;
}

bool passes(const QStringList& answer)
{
    return answer == QStringList{QStringLiteral("ok")};
}

bool isCandleTable(const QString& name)
{
    return name.startsWith(QStringLiteral("tablechart_for_"));
}

// Left by earlier runs, which renamed a damaged candle table they could not drop.
bool isRenamedCandleTable(const QString& name)
{
    static const QRegularExpression renamed(QStringLiteral("^tablechart_for_-?\\d+(_hist)?_damaged_\\d+$"));
    return renamed.match(name).hasMatch();
}

// The whole file first; when SQLite finds damage, table by table, to tell the candle
// cache (dropped and fetched again) from the tables the program keeps.
kuDatabaseHealth checkTables(sqlite3* db)
{
    QStringList tables;
    kuDatabaseHealth result = column(db, "select name from sqlite_master where type='table' order by name;", &tables);
    if (result.state != kuDatabaseHealth::Usable)
        return result;
    QStringList cache;
    for (const QString& table : tables) {
        if (isRenamedCandleTable(table))
            cache << table;
    }
    QStringList answer;
    // SQLite tells some damage as rows, some by failing.
    const kuDatabaseHealth whole = column(db, "pragma quick_check;", &answer);
    if (whole.state == kuDatabaseHealth::Unusable)
        return whole;
    if (whole.state == kuDatabaseHealth::Usable && passes(answer)) {
        if (!cache.isEmpty())
            return health(kuDatabaseHealth::CacheDamaged, QStringLiteral("renamed candle tables"), cache);
        return whole;
    }
    const QString found = (answer + QStringList{whole.reason}).join(QLatin1Char(' ')).simplified().left(200);
    for (const QString& table : QStringList{QStringLiteral("sqlite_master")} + tables) {
        if (cache.contains(table))
            continue;
        QStringList tableAnswer;
        const QString quoted = QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        result = column(db, QStringLiteral("pragma quick_check(\"%1\");").arg(quoted).toUtf8(), &tableAnswer);
        const bool sound = result.state == kuDatabaseHealth::Usable && passes(tableAnswer);
        if (!sound && !isCandleTable(table))
            return health(kuDatabaseHealth::Damaged,
                          QStringLiteral("table %1: %2")
                                  .arg(table, tableAnswer.value(tableAnswer.size() - 1, result.reason)));
        if (!sound)
            cache << table;
    }
    // An instrument's cache goes whole, both its tables, as when the chart finds it damaged.
    for (const QString& table : QStringList(cache)) {
        const QString twin =
                table.endsWith(QStringLiteral("_hist")) ? table.chopped(5) : table + QStringLiteral("_hist");
        if (!isRenamedCandleTable(table) && tables.contains(twin) && !cache.contains(twin))
            cache << twin;
    }
    // With every table sound, the damage lies in pages no table uses: rebuilding the file mends it.
    return health(kuDatabaseHealth::CacheDamaged, found, cache);
}

enum class Reading
{
    // The file alone, as one that cannot change: its journal files are not read.
    Immutable,
    // With its WAL, through a read-only connection that builds the WAL's index in its own
    // memory: nothing is written, the index file included.
    InPlace,
    // As SQLite always opens it: a hot rollback journal is rolled back, the WAL's index
    // rebuilt; no checkpoint at the close.
    AsAlways
};

// SQLite's look at the file at path.
kuDatabaseHealth checkWithSqlite(const QString& path, Reading reading)
{
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path).toPercentEncoding("/");
    QByteArray name = QFile::encodeName(path);
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    if (reading == Reading::Immutable)
        name = uri + "?immutable=1";
    else if (reading == Reading::InPlace)
        name = uri + "?mode=ro&readonly_shm=1";
    else
        flags = SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const kuDatabaseHealth result = rc == SQLITE_OK ? checkTables(db) : failedCall(db, rc, path);
    sqlite3_close_v2(db);
    return result;
}

// The check without a copy: the WAL read in place, its index left alone; what that cannot
// read (a hot rollback journal) is opened as SQLite always opens it.
kuDatabaseHealth checkInPlace(const QString& path)
{
    // The read-only connection needs the index file, but not its content: an empty one does.
    const QByteArray shm = QFile::encodeName(path + QStringLiteral("-shm"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")) && !QFileInfo::exists(path + QStringLiteral("-shm"))) {
        const int fd = ::open(shm.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    const kuDatabaseHealth found = checkWithSqlite(path, Reading::InPlace);
    return found.state == kuDatabaseHealth::Unusable ? checkWithSqlite(path, Reading::AsAlways) : found;
}

// Whether the folder of path has room for the files of the given size.
bool hasRoom(const QString& path, qint64 bytes)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return true;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) >= bytes;
}

} // namespace

QStringList databaseCompanions()
{
    return {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
}

kuDatabaseHealth checkDatabaseFile()
{
    const QString path = QueryWorker::databasePath();
    bool journal = false;
    bool journalData = false;
    for (const QString& suffix : QStringList{QString()} + databaseCompanions()) {
        const QString file = path + suffix;
        const QFileInfo info(file);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!info.isFile() && !suffix.isEmpty()) {
            // Not the database's damage: something took its journal's name, and the user moves it.
            kuDatabaseHealth blocked = health(kuDatabaseHealth::Unusable, QStringLiteral("%1 is in the way").arg(file));
            blocked.userReason = info.isDir() ? tr("на месте файла её журнала %1 находится папка").arg(file)
                                              : tr("на месте файла её журнала %1 находится не файл").arg(file);
            return blocked;
        }
        if (!info.isFile())
            return health(kuDatabaseHealth::Damaged, QStringLiteral("%1 is not a regular file").arg(file));
        if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
            return health(kuDatabaseHealth::Damaged, QStringLiteral("%1 cannot be read").arg(file));
        // The index beside a WAL is rebuilt from it; the WAL and a rollback journal hold data.
        if (!suffix.isEmpty() && suffix != QStringLiteral("-shm")) {
            journal = true;
            journalData = journalData || info.size() > 0;
        }
    }
    if (!QFileInfo::exists(path)) {
        // SQLite would read the journal into the new file.
        return journal ? health(kuDatabaseHealth::Damaged, QStringLiteral("a journal without its database"))
                       : kuDatabaseHealth();
    }
    const QString wal = path + QStringLiteral("-wal");
    const QString damage = kuWalJournal::headerDamage(path, QFileInfo(wal).size() > 0 ? wal : QString());
    if (!damage.isEmpty())
        return health(kuDatabaseHealth::Damaged, damage);
    if (!journal)
        return checkWithSqlite(path, Reading::Immutable);
    // What a crash while the file was first written leaves: its pages are in the WAL alone.
    qint64 padTo = 0;
    if (journalData && QFileInfo(path).size() == 0) {
        padTo = kuWalJournal::pageSize(path + QStringLiteral("-wal"));
        if (padTo == 0)
            return health(kuDatabaseHealth::Damaged,
                          QStringLiteral("an empty file beside a journal without its pages"));
    }
    // SQLite folds a journal into the file it reads, even through a read-only connection
    // it writes the WAL's index: the check reads copies, beside the file for room.
    int error = 0;
    kuDatabaseHealth found;
    {
        kuCheckCopies copies(path);
        const QString copy = copies.copy(path, &error);
        if (!copy.isEmpty() && (padTo == 0 || QFile::resize(copy, padTo)))
            found = checkWithSqlite(copy, Reading::AsAlways);
        else
            found = health(kuDatabaseHealth::Unusable, QStringLiteral("no copy: %1").arg(std::strerror(error)));
    }
    if (found.state == kuDatabaseHealth::Unusable) {
        qWarning().noquote() << "Database" << path
                             << "could not be checked as a copy (" + found.reason + "); it is checked in place";
        if (padTo > 0 && ::truncate(QFile::encodeName(path).constData(), padTo) != 0) {
            kuDatabaseHealth unpadded = health(kuDatabaseHealth::Unusable, QStringLiteral("no first page"));
            unpadded.userReason = kuDiskWrite::errorText(errno);
            return unpadded;
        }
        found = checkInPlace(path);
        // Asked about as it was found.
        if (padTo > 0 && found.state != kuDatabaseHealth::Usable && found.state != kuDatabaseHealth::CacheDamaged)
            QFile::resize(path, 0);
        if (found.state == kuDatabaseHealth::Unusable && kuDiskWrite::isNoSpace(error))
            found.userReason = kuDiskWrite::errorText(error);
    }
    found.padTo = padTo;
    return found;
}

kuDatabaseStart prepareDatabase(const std::function<bool(const QString& question)>& askSetAside, QString* failure)
{
    const QString path = QueryWorker::databasePath();
    const auto fail = [failure](const QString& text) {
        if (failure)
            *failure = text;
        return kuDatabaseStart::Failed;
    };
    // Copies of the user's data that a check killed midway left behind.
    kuCheckCopies::removeLeftovers(path);
    kuDatabaseHealth found = checkDatabaseFile();
    bool replaced = false;
    if (found.padTo > 0 && found.state != kuDatabaseHealth::Damaged && found.state != kuDatabaseHealth::Unusable &&
        QFileInfo(path).size() == 0) {
        if (::truncate(QFile::encodeName(path).constData(), found.padTo) != 0)
            return fail(tr("Не удалось открыть базу данных %1: %2.").arg(path, kuDiskWrite::errorText(errno)));
        qWarning().noquote() << "Database" << path << "was empty beside its journal; it was given" << found.padTo
                             << "zero bytes, so that SQLite reads the journal";
    }
    if (found.state == kuDatabaseHealth::CacheDamaged) {
        qWarning().noquote() << "Database" << path << "has a damaged candle cache:" << found.reason;
        // The rebuild writes the file anew into its journal.
        const qint64 needed = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        bool noSpace = !hasRoom(path, needed);
        // The program's own tables are sound: the file may be opened to mend it.
        if (!noSpace && kuCandleStore::removeDamagedTables(found.cacheTables, &noSpace)) {
            qWarning() << "The candle cache was mended; the database is sound.";
        } else if (noSpace) {
            qCritical().noquote() << "No room on the disk to mend the candle cache of" << path
                                  << QStringLiteral("(%1 bytes wanted); the database is kept as it is").arg(needed);
            return fail(tr("Недостаточно места на диске, чтобы исправить базу данных %1: в ней повреждена "
                           "сохранённая история графиков.\n\nБаза данных оставлена как есть, её исправление "
                           "повторится при следующем запуске. Освободите место на диске и запустите программу снова.")
                                .arg(path));
        } else {
            found = health(kuDatabaseHealth::Damaged, QStringLiteral("the candle cache could not be mended"));
        }
    }
    if (found.state == kuDatabaseHealth::Damaged) {
        qCritical().noquote() << "Database" << path << "is damaged:" << found.reason;
        const QString target = kuSetAside::freeName(path, databaseCompanions());
        const QString question =
                tr("Файл базы данных %1 повреждён или недоступен для чтения.\n\n"
                   "Переименовать его в %2 и начать работу с новой базой данных? Файл сохранится под новым "
                   "именем; будут использованы настройки по умолчанию, история графиков будет заново загружена "
                   "с сервера.\n\n«Нет» — завершить работу.")
                        .arg(path, target);
        if (!askSetAside(question)) {
            qCritical() << "The damaged database was kept; the program stops.";
            return kuDatabaseStart::Declined;
        }
        QString error;
        const QString moved = kuSetAside::setAside(path, target, databaseCompanions(), &error);
        if (moved.isEmpty()) {
            // A new database beside the old journal would have SQLite read that journal into it.
            qCritical().noquote() << "The damaged database could not be set aside, its files stay as they are:"
                                  << error;
            return fail(tr("Не удалось переименовать файл базы данных %1 или файлы его журнала: %2.\n\n"
                           "Все они оставлены как есть.")
                                .arg(path, error));
        }
        qWarning().noquote()
                << QStringLiteral("The damaged database was set aside as %1; a new one is made.").arg(moved);
        replaced = true;
    } else if (found.state == kuDatabaseHealth::Unusable) {
        qCritical().noquote() << "Database" << path << "could not be checked:" << found.reason;
        return fail(tr("Не удалось открыть базу данных %1: %2.")
                            .arg(path, found.userReason.isEmpty() ? found.reason : found.userReason));
    }
    // Opened for writing once before the steps, so that what keeps it from that is told as such.
    QString error;
    int code = 0;
    sqlite3* db = QueryWorker::openConnection(&error, &code);
    if (!db)
        return fail(tr("Не удалось открыть базу данных %1: %2.").arg(path, describeFailure(path, code, error)));
    // A journal file it may not write leaves SQLite writing nothing, without a word until the
    // first write: a write transaction, begun and given up, meets it now and changes nothing.
    code = sqlite3_exec(db, "begin immediate; rollback;", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        code = QueryWorker::isNoSpace(db, code) ? SQLITE_FULL : code;
    }
    sqlite3_close_v2(db);
    if ((code & 0xff) != SQLITE_OK && (code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED) {
        qCritical().noquote() << "Database" << path << "cannot be written:" << error;
        return fail(tr("Не удалось открыть базу данных %1: %2.").arg(path, describeFailure(path, code, error)));
    }
    if (!updateDatabaseSchema(&code, &error)) {
        qCritical().noquote() << "The schema of" << path << "could not be brought up to date:" << error;
        return fail(tr("Не удалось обновить базу данных %1: %2.").arg(path, describeFailure(path, code, error)));
    }
    return replaced ? kuDatabaseStart::Replaced : kuDatabaseStart::Ready;
}
