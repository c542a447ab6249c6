/*
 * Keeps one user's and server's followed stops as a compact JSON object in a file whose name is a
 * hash of the two, in the given folder or the profile's orderwatch folder. readStops judges what
 * lies at that path, and both load and save rely on it. load turns anything not ours into an empty
 * list with a log line, while save first moves such a thing aside through kuSetAside, as damaged
 * or foreign, and then has kuDiskWrite write the whole file. Entries lacking an account, a
 * positive order number or a stop act are dropped on reading and counted for the log.
 */
#include "kustopstore.h"

#include "kudiskwrite.h"
#include "kuordercodes.h"
#include "kupaths.h"
#include "kurecordkeys.h"
#include "kusetaside.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Raising it makes every file of the older format read as not ours, so save would set it aside as
// foreign rather than write over it.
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
const QLatin1String conditionsKey("conditions");

// What is at a stops' path.
struct Reading
{
    enum Found
    {
        Nothing,
        // This user's and server's file of followed stops.
        Ours,
        // Anything else: a link, another user's file, a damaged one, something that is no file.
        NotOurs
    } found = Nothing;
    // Why it is not ours, for the log.
    QString why;
    // Bytes of no form at all, rather than another's file of some form.
    bool damaged = false;
    QVector<kuStopStore::Stop> stops;
    int skipped = 0;
};

// The checks stop at the first that fails. Only a file that passes all of them (kind, size, JSON,
// format, stops array, user and server) is Ours, and only then are its entries read one by one.
Reading readStops(const QString& name, const QString& user, const QString& server)
{
    Reading reading;
    const QFileInfo info(name);
    // A link is never followed: what it leads to is no file of ours, whatever it holds.
    if (!info.isSymLink() && !info.exists())
        return reading;
    reading.found = Reading::NotOurs;
    if (info.isSymLink()) {
        reading.why = QStringLiteral("a link to %1, not a file").arg(info.symLinkTarget());
        return reading;
    }
    if (!info.isFile()) {
        reading.why = QStringLiteral("not a regular file");
        return reading;
    }
    // The size is judged before any byte is read, so an outsized file is never loaded; it counts
    // as damaged, and save sets it aside under that kind.
    if (info.size() > kuStopStore::maxFileBytes) {
        reading.why = QStringLiteral("%1 bytes, too large").arg(info.size());
        reading.damaged = true;
        return reading;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.why = file.errorString();
        return reading;
    }
    QJsonParseError error;
    // The read is capped as well, in case the file grew after its size was taken.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kuStopStore::maxFileBytes), &error);
    if (error.error != QJsonParseError::NoError) {
        reading.why = QStringLiteral("damaged (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        reading.damaged = true;
        return reading;
    }
    const QJsonObject root = document.object();
    // A document whose top is an array gives an empty object here, so it falls in this case too,
    // as does any format other than storeFormat or a missing stops array.
    if (root.isEmpty() || root.value(formatKey).toInt() != storeFormat || !root.value(stopsKey).isArray()) {
        reading.why = QStringLiteral("not a file of followed stops");
        return reading;
    }
    // The file names its owner because its own name is only a hash; both strings must match, so a
    // file kept for the same user at another server is left unread.
    if (root.value(userKey).toString() != user || root.value(serverKey).toString() != server) {
        reading.why = QStringLiteral("kept for %1 at %2, not for %3 at %4")
                              .arg(root.value(userKey).toString(), root.value(serverKey).toString(), user, server);
        return reading;
    }
    reading.found = Reading::Ours;
    for (const QJsonValue& value : root.value(stopsKey).toArray()) {
        const QJsonObject entry = value.toObject();
        kuStopStore::Stop stop;
        stop.account = entry.value(accountKey).toString();
        stop.orderID = kuKeys::wholeNumber(entry.value(orderKey));
        stop.paperID = entry.value(paperKey).toInt();
        stop.act = entry.value(actKey).toInt();
        stop.placed = entry.value(placedKey).toString();
        stop.ticker = entry.value(tickerKey).toString();
        stop.conditions = entry.value(conditionsKey).toObject();
        // An entry that is not an object reads as all defaults and fails here; an entry with
        // orderID 0, or with an act kuOrder::isStop refuses, is counted in skipped rather than
        // loaded.
        if (stop.account.isEmpty() || stop.orderID <= 0 || !kuOrder::isStop(stop.act)) {
            ++reading.skipped;
            continue;
        }
        reading.stops.append(stop);
    }
    return reading;
}

} // namespace

// All seven fields take part, conditions included, so two stops that differ only in their stored
// conditions are not equal.
bool kuStopStore::Stop::operator==(const Stop& other) const
{
    return account == other.account && orderID == other.orderID && paperID == other.paperID && act == other.act &&
           placed == other.placed && ticker == other.ticker && conditions == other.conditions;
}

// An empty folder means the profile's orderwatch folder under kuPaths::configPath().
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
    const Reading reading = readStops(name, user, server);
    // Nothing at the path is the ordinary first run and goes unlogged; a file not ours is left
    // where it is here, and only save moves it.
    if (reading.found == Reading::NotOurs)
        qWarning().noquote() << "Followed stops of an earlier run not read from" << name + ":" << reading.why;
    if (reading.skipped > 0)
        qWarning().noquote() << "Followed stops of an earlier run:" << reading.skipped << "unreadable entries of"
                             << name << "skipped";
    // Empty when nothing was there or the file was not ours.
    return reading.stops;
}

bool kuStopStore::save(const QString& user, const QString& server, const QVector<Stop>& stops, QString* reason) const
{
    // An empty list is still written, so the file then says there are no stops instead of keeping
    // the old ones.
    QJsonArray entries;
    for (const Stop& stop : stops) {
        entries.append(QJsonObject{{accountKey, stop.account},
                                   {orderKey, kuKeys::wholeValue(stop.orderID)},
                                   {paperKey, stop.paperID},
                                   {actKey, stop.act},
                                   {placedKey, stop.placed},
                                   {tickerKey, stop.ticker},
                                   {conditionsKey, stop.conditions}});
    }
    const QJsonObject root{{formatKey, storeFormat}, {userKey, user}, {serverKey, server}, {stopsKey, entries}};
    // mkpath also succeeds when the folder already exists; on failure any file there stays as it
    // was, and reason names the folder in the user's words.
    if (!QDir().mkpath(m_folder)) {
        if (reason)
            *reason = QCoreApplication::translate("kuStopStore", "не удалось создать папку %1")
                              .arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    // What is not this user's and server's file keeps its bytes under another name; a link
    // keeps pointing where it did, and the file it leads to stays as it is.
    const QString name = path(user, server);
    // Read again just before writing, so whatever has appeared at the path since load is judged
    // too.
    const Reading there = readStops(name, user, server);
    if (there.found == Reading::NotOurs) {
        // The kind goes into the new name, so a damaged file and another's file can be told apart
        // by the name they are kept under.
        const QString kind = there.damaged ? QStringLiteral("damaged") : QStringLiteral("foreign");
        QString error;
        // An empty result means nothing moved, and save stops without writing so that those bytes
        // are never overwritten.
        const QString aside = kuSetAside::setAside(name, kuSetAside::freeName(name, {}, kind), {}, &error);
        if (aside.isEmpty()) {
            if (reason)
                *reason = QCoreApplication::translate("kuStopStore",
                                                      "на месте файла %1 лежит не файл программы, и его не удалось "
                                                      "отложить: %2")
                                  .arg(QDir::toNativeSeparators(name), error);
            return false;
        }
        qWarning().noquote() << "Followed stops: what was at" << name << "(" + there.why + ") is kept as" << aside;
    }
    // Reached with the path empty or holding our own file, which the whole write replaces; when
    // this fails, the reason comes from kuDiskWrite.
    return kuDiskWrite::writeWhole(name, QJsonDocument(root).toJson(QJsonDocument::Compact), reason);
}
