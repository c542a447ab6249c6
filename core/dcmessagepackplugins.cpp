/*
 * Writes a flat plug-in catalogue to the database in batches and returns the guids of the rows it
 * accepted. storePluginList checks and converts each group of seven values and queues insert rows.
 * Every eight plug-ins it hands the batch to runTransaction, which runs the statements through
 * QueryWorker and reports the first failure as text.
 */
#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "kuaccessdb.h"
#include "kudiskwrite.h"
#include "kufunctions.h"
#include "kuplugintable.h"
#include "queryworker.h"

#include <cerrno>
#include <cmath>
#include <sqlite3.h>

using namespace dcMessagePackImpl;

namespace {

const int pluginBatch = 8;

} // namespace

QStringList dcMessagePack::storePluginList(const QVariantList& list, QString* failure)
{
    QVector<Statement> batch{{kuPluginTable::insertSql(), {}}};
    QString failed;
    bool full = false;
    // Runs the queued rows and empties the batch. Only the first failure text is kept, and the
    // disk-full text sets full so no later batch is tried.
    auto flush = [&] {
        if (batch[0].rows.isEmpty())
            return;
        QString why;
        // A full disk refuses the batches after it as well.
        if (!full && !runTransaction(batch, &why) && failed.isEmpty()) {
            failed = why;
            full = why == kuDiskWrite::errorText(ENOSPC);
        }
        batch[0].rows.clear();
    };

    QStringList stored;
    // A tail shorter than seven values is ignored: 23 values give 3 plug-ins.
    const int n = list.size() / 7;
    for (int i = 0; i < n; ++i) {
        auto v = [&](int k) -> const QVariant& { return list.at(i * 7 + k); };
        kuPluginTable::Row row;
        row.guid = v(0).toString();
        row.pluginName = v(6).toString();
        // The name becomes a file name later.
        const double price = v(5).toDouble();
        if (!kuPluginTable::isValidPluginName(row.pluginName)) {
            qWarning() << "Plug-in catalogue: invalid plug-in name" << row.pluginName << "of" << row.guid
                       << ", row dropped";
        } else if (!std::isfinite(price)) {
            qWarning() << "Plug-in catalogue: price of" << row.guid << "is not a number, row dropped";
        } else {
            stored << row.guid;
            row.title = koi8Text(v(1));
            row.description = koi8Text(v(2));
            row.icon = v(4).toString();
            row.price = rounded(price, 2);
            row.version = v(3).toUInt();
            batch[0].rows.append(kuPluginTable::insertValues(row));
        }
        // With 20 plug-ins the batch is written after the 8th and the 16th, and the last 4 by the
        // flush after the loop.
        if ((i + 1) % pluginBatch == 0)
            flush();
    }
    flush();
    if (!failed.isEmpty()) {
        qCritical().noquote() << "Plug-in catalogue not stored whole in" << kuAccessDB::databasePath() << ":" << failed;
        if (failure)
            *failure = failed;
    }
    return stored;
}

bool dcMessagePack::runTransaction(const QVector<Statement>& statements, QString* failure)
{
    // Failures are logged by the database access; the next batch still runs.
    bool ok = true;
    for (const Statement& statement : statements) {
        if (statement.rows.isEmpty())
            continue;
        QueryWorker worker(statement.sql);
        if (worker.executeBatch(statement.rows))
            continue;
        const int code = worker.errorCode();
        // Only the first failing statement sets the text. The low byte of an extended SQLite code
        // is its primary code, so every disk-full variant maps to the same text that flush
        // compares against.
        if (ok && failure)
            *failure = (code & 0xff) == SQLITE_FULL
                               ? kuDiskWrite::errorText(ENOSPC)
                               : tr("ошибка базы данных: %1").arg(QString::fromUtf8(sqlite3_errstr(code)));
        ok = false;
    }
    return ok;
}
