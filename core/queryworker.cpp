/*
 * Runs its SQL against one SQLite database in the profile folder, through a connection opened on
 * first use and closed when the worker is destroyed, after any open transaction is rolled back.
 * runScript prepares and steps each statement of the text in turn, binding the same parameters to
 * each. runBatch runs one statement once per row inside an immediate transaction. retrying wraps
 * both: it opens the database, repeats an attempt that came back busy up to the shared number of
 * times, rolls back after every failure, and emits executeFailed with the last error.
 */
#include "queryworker.h"

#include <QAtomicInt>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include "kudiskwrite.h"
#include "kupaths.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by every worker and set through setBusyPolicy; atomic so that workers on other threads
// read them without a lock.
QAtomicInt g_busyTimeoutMs(5000);
QAtomicInt g_busyAttempts(3);

// All five run in one exec, so a busy answer repeats them all.
const char* const kPragmas = "PRAGMA page_size=4096;PRAGMA encoding=\"UTF-8\";PRAGMA synchronous=NORMAL;"
                             "PRAGMA journal_mode=WAL;PRAGMA temp_store=MEMORY;";

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        // NULL comes back as an empty string rather than an invalid QVariant, so callers cannot
        // tell it from empty text.
        return QVariant(QString());
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(statement, column);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, column)));
    }
    default: {
        // Integers and floats take this branch too, so they come back as text; the text is fetched
        // before its length, because SQLite's conversion sets the byte count.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    }
}

int bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // An invalid QVariant binds NULL.
    if (!value.isValid())
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // bool and every integer type go in as 64-bit integers.
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because bytes is destroyed
        // on return.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        // Any other type is bound as its QString text in UTF-8.
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

} // namespace

QueryWorker::QueryWorker(const QString& sql, QObject* parent) : QueryWorker(sql, QVariantList(), parent)
{}

QueryWorker::QueryWorker(const QString& sql, const QVariantList& params, QObject* parent)
    : QObject(parent), m_sql(sql.trimmed()), m_params(params)
{}

QueryWorker::~QueryWorker()
{
    if (m_db) {
        rollbackIfOpen();
        sqlite3_close_v2(m_db);
    }
}

QString QueryWorker::databasePath()
{
    // The one database file every worker opens.
    return kuPaths::configPath() + QStringLiteral("/Velmoran.db");
}

void QueryWorker::setBusyPolicy(int timeoutMs, int attempts)
{
    // A negative timeout becomes 0 and the attempts at least 1, so an opened database always gets
    // one attempt.
    g_busyTimeoutMs.storeRelaxed(qMax(0, timeoutMs));
    g_busyAttempts.storeRelaxed(qMax(1, attempts));
}

sqlite3* QueryWorker::openConnection(QString* error, int* code)
{
    sqlite3* handle = nullptr;
    const QByteArray path = QFile::encodeName(databasePath());
    // Made private before SQLite makes it; its journal files take the same mode.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    int rc = sqlite3_open_v2(path.constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A file that opens read-only would fail every later write: it is no usable database.
    if (rc == SQLITE_OK && sqlite3_db_readonly(handle, "main") == 1)
        rc = SQLITE_READONLY;
    if (rc == SQLITE_OK) {
        const int busyMs = g_busyTimeoutMs.loadRelaxed();
        sqlite3_busy_timeout(handle, busyMs);
        // Two connections switching a new file to WAL at once: SQLite answers one of them
        // busy at once, without waiting, so that neither waits for the other. Its lock is
        // gone with the failed statement, and the other's switch ends soon: try again.
        QElapsedTimer waited;
        waited.start();
        rc = sqlite3_exec(handle, kPragmas, nullptr, nullptr, nullptr);
        // The low byte is the primary code, so extended busy codes are retried too; retries stop
        // once the busy timeout has passed since the first try.
        while ((rc & 0xff) == SQLITE_BUSY && waited.elapsed() < busyMs) {
            sqlite3_sleep(10);
            rc = sqlite3_exec(handle, kPragmas, nullptr, nullptr, nullptr);
        }
    }
    // Running out of space, whether SQLite reports it as FULL or as an I/O or open error, becomes
    // SQLITE_FULL so that the caller sees one code.
    if (rc != SQLITE_OK && isNoSpace(handle, rc))
        rc = SQLITE_FULL;
    if (code)
        *code = rc;
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(rc == SQLITE_READONLY || !handle ? sqlite3_errstr(rc) : sqlite3_errmsg(handle));
        qCritical() << "Cannot create or open database.";
        qCritical().noquote() << *error;
        // The handle SQLite hands back even on failure still has to be closed.
        sqlite3_close_v2(handle);
        return nullptr;
    }
    return handle;
}

bool QueryWorker::isNoSpace(sqlite3* db, int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    // The system's error is kept only for these; after others it may be an old one.
    return db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) &&
           kuDiskWrite::isNoSpace(sqlite3_system_errno(db));
}

bool QueryWorker::ranOutOfSpace() const
{
    // m_errorCode is set from the last failure by openConnection and outcomeOf.
    return m_errorCode == SQLITE_FULL;
}

int QueryWorker::busyAttempts()
{
    return g_busyAttempts.loadRelaxed();
}

sqlite3* QueryWorker::openDatabase()
{
    // A failed open leaves m_db null, so the next call tries again.
    if (!m_db)
        m_db = openConnection(&m_openError, &m_errorCode);
    return m_db;
}

void QueryWorker::rollbackIfOpen()
{
    // Autocommit is off only inside an open transaction, so otherwise nothing is rolled back.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "rollback;", nullptr, nullptr, nullptr);
}

QueryWorker::Outcome QueryWorker::outcomeOf(int rc, QString* error)
{
    // ROW counts as success, so a batch statement that returns rows does not stop the batch.
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return Outcome::Done;
    *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    m_errorCode = isNoSpace(m_db, rc) ? SQLITE_FULL : rc;
    return (rc & 0xff) == SQLITE_BUSY ? Outcome::Busy : Outcome::Failed;
}

bool QueryWorker::bindAll(sqlite3_stmt* statement, const QVariantList& values, QString* error)
{
    const int count = sqlite3_bind_parameter_count(statement);
    // Fewer values than parameters fail before any step; values beyond the count are ignored.
    if (count > values.size()) {
        *error = QStringLiteral("%1 values bound to a statement with %2 parameters").arg(values.size()).arg(count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (bindValue(statement, i + 1, values.at(i)) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
    }
    return true;
}

QueryWorker::Outcome QueryWorker::runScript(QVariantList* rows, QString* error)
{
    const QByteArray text = m_sql.toUtf8();
    const char* tail = text.constData();
    const char* const end = tail + text.size();
    while (tail < end) {
        sqlite3_stmt* statement = nullptr;
        // tail moves past each prepared statement, so the loop ends at the end of the text.
        int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &statement, &tail);
        if (rc != SQLITE_OK)
            return outcomeOf(rc, error);
        if (!statement)
            continue; // white space or a comment
        // m_params binds from the first parameter of every statement, so each statement of a
        // script takes the same leading values.
        if (!bindAll(statement, m_params, error)) {
            sqlite3_finalize(statement);
            return Outcome::Failed;
        }
        const int columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!rows)
                continue;
            // Values go into one flat list, row after row: two rows of three columns give six
            // values, and the caller must know the column count.
            for (int c = 0; c < columns; ++c)
                rows->append(columnValue(statement, c));
        }
        const Outcome outcome = outcomeOf(rc, error);
        sqlite3_finalize(statement);
        if (outcome != Outcome::Done)
            return outcome;
    }
    return Outcome::Done;
}

QueryWorker::Outcome QueryWorker::runBatch(const QVector<QVariantList>& rows, QString* error)
{
    // begin immediate takes the write lock before any row, so a busy database fails here rather
    // than partway through.
    Outcome outcome = outcomeOf(sqlite3_exec(m_db, "begin immediate transaction;", nullptr, nullptr, nullptr), error);
    if (outcome != Outcome::Done)
        return outcome;
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = m_sql.toUtf8();
    outcome = outcomeOf(sqlite3_prepare_v2(m_db, text.constData(), text.size(), &statement, nullptr), error);
    if (outcome == Outcome::Done && !statement) {
        *error = QStringLiteral("empty statement");
        outcome = Outcome::Failed;
    }
    for (int i = 0; outcome == Outcome::Done && i < rows.size(); ++i) {
        // The statement is reset and its bindings cleared for each row, so no value from the row
        // before stays bound.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (!bindAll(statement, rows.at(i), error)) {
            outcome = Outcome::Failed;
            break;
        }
        outcome = outcomeOf(sqlite3_step(statement), error);
    }
    // Finalize runs on every path; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    // The commit happens only when every row was stepped; otherwise retrying rolls the transaction
    // back.
    if (outcome == Outcome::Done)
        outcome = outcomeOf(sqlite3_exec(m_db, "commit;", nullptr, nullptr, nullptr), error);
    return outcome;
}

// A busy database is retried a bounded number of times, each attempt starting
// from a clean state; any other error ends the call at once.
template <typename Attempt>
bool QueryWorker::retrying(Attempt attempt)
{
    // Empty SQL returns false and emits nothing.
    if (m_sql.isEmpty())
        return false;
    // Reported like any other failure, so an unreachable database never looks like an empty result.
    if (!openDatabase()) {
        emit executeFailed(m_openError);
        return false;
    }
    QString error;
    const int attempts = g_busyAttempts.loadRelaxed();
    for (int i = 0; i < attempts; ++i) {
        const Outcome outcome = attempt(&error);
        if (outcome == Outcome::Done)
            return true;
        // Each failed attempt is rolled back, so the next one starts without a half-done
        // transaction.
        rollbackIfOpen();
        if (outcome == Outcome::Failed)
            break;
        qDebug() << "SQLITE_BUSY: sleeping fow a while...";
    }
    emit executeFailed(error);
    qCritical().noquote() << error;
    qDebug().noquote() << m_sql;
    return false;
}

bool QueryWorker::executeNonQuery()
{
    return retrying([this](QString* error) { return runScript(nullptr, error); });
}

QVariantList QueryWorker::execute()
{
    QVariantList rows;
    const bool ok = retrying([this, &rows](QString* error) {
        // Rows from a busy attempt are dropped before the next attempt.
        rows.clear();
        return runScript(&rows, error);
    });
    // A failed call gives an empty list, and executeFailed has already been emitted.
    if (!ok)
        rows.clear();
    return rows;
}

bool QueryWorker::executeBatch(const QVector<QVariantList>& rows)
{
    return retrying([this, &rows](QString* error) { return runBatch(rows, error); });
}

void QueryWorker::executeAsync()
{
    // executed comes before the work and finished after it, with results in between.
    emit executed();
    const QVariantList rows = execute();
    emit results(rows);
    emit finished();
}

void QueryWorker::executeNonQueryAsync()
{
    emit executed();
    executeNonQuery();
    emit finished();
}
