#include "kustopstore.h"

#include "kudiskwrite.h"
#include "kupaths.h"
#include "kurecordkeys.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int storeFormat = 1;

const QLatin1String formatKey("format");
const QLatin1String userKey("user");
const QLatin1String serverKey("server");
const QLatin1String stopsKey("stops");
const QLatin1String accountKey("account");
const QLatin1String orderKey("orderID");
const QLatin1String paperKey("paperID");
const QLatin1String actKey("act");
const QLatin1String placedKey("placed");
const QLatin1String tickerKey("ticker");

} // namespace

bool kuStopStore::Stop::operator==(const Stop& other) const
{
    return account == other.account && orderID == other.orderID && paperID == other.paperID && act == other.act &&
           placed == other.placed && ticker == other.ticker;
}

kuStopStore::kuStopStore(const QString& folder)
    : m_folder(folder.isEmpty() ? kuPaths::configPath() + QStringLiteral("/orderwatch") : folder)
{}

QString kuStopStore::path(const QString& user, const QString& server) const
{
    // Any name and address make a file name of their hash; the file itself names them.
    const QByteArray hash =
            QCryptographicHash::hash((user + QLatin1Char('\n') + server).toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_folder + QStringLiteral("/stops-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QVector<kuStopStore::Stop> kuStopStore::load(const QString& user, const QString& server) const
{
    const QString name = path(user, server);
    QFile file(name);
    if (!file.exists())
        return {};
    auto unusable = [&name](const QString& why) {
        qWarning().noquote() << "Followed stops of an earlier run not read from" << name + ":" << why;
        return QVector<Stop>();
    };
    if (!file.open(QIODevice::ReadOnly))
        return unusable(file.errorString());
    if (file.size() > maxFileBytes)
        return unusable(QStringLiteral("%1 bytes, too large").arg(file.size()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return unusable(QStringLiteral("damaged (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = document.object();
    if (root.isEmpty() || root.value(formatKey).toInt() != storeFormat || !root.value(stopsKey).isArray())
        return unusable(QStringLiteral("not a file of followed stops"));
    if (root.value(userKey).toString() != user || root.value(serverKey).toString() != server)
        return unusable(QStringLiteral("kept for %1 at %2, not for %3 at %4")
                                .arg(root.value(userKey).toString(), root.value(serverKey).toString(), user, server));
    QVector<Stop> stops;
    int skipped = 0;
    for (const QJsonValue& value : root.value(stopsKey).toArray()) {
        const QJsonObject entry = value.toObject();
        Stop stop;
        stop.account = entry.value(accountKey).toString();
        stop.orderID = kuKeys::wholeNumber(entry.value(orderKey));
        stop.paperID = entry.value(paperKey).toInt();
        stop.act = entry.value(actKey).toInt();
        stop.placed = entry.value(placedKey).toString();
        stop.ticker = entry.value(tickerKey).toString();
        if (stop.account.isEmpty() || stop.orderID <= 0 || (stop.act != 5 && stop.act != 6)) {
            ++skipped;
            continue;
        }
        stops.append(stop);
    }
    if (skipped > 0)
        qWarning().noquote() << "Followed stops of an earlier run:" << skipped << "unreadable entries of" << name
                             << "skipped";
    return stops;
}

bool kuStopStore::save(const QString& user, const QString& server, const QVector<Stop>& stops, QString* reason) const
{
    QJsonArray entries;
    for (const Stop& stop : stops) {
        entries.append(QJsonObject{{accountKey, stop.account},
                                   {orderKey, kuKeys::wholeValue(stop.orderID)},
                                   {paperKey, stop.paperID},
                                   {actKey, stop.act},
                                   {placedKey, stop.placed},
                                   {tickerKey, stop.ticker}});
    }
    const QJsonObject root{{formatKey, storeFormat}, {userKey, user}, {serverKey, server}, {stopsKey, entries}};
    if (!QDir().mkpath(m_folder)) {
        if (reason)
            *reason = QCoreApplication::translate("kuStopStore", "не удалось создать папку %1")
                              .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    return kuDiskWrite::writeWhole(path(user, server), QJsonDocument(root).toJson(QJsonDocument::Compact), reason);
}
