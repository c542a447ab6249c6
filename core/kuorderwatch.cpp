#include "kuorderwatch.h"

#include "dcmessagepack.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int statusFilled = 3;
constexpr int statusRefused = 5;
constexpr int statusCancelled = 6;

// -1 from the order entry dialog; changes from the orders window may carry the order's kind (2 sell, 6 stop sell).
bool isSale(int action)
{
    return action < 0 || action == 2 || action == 6;
}

bool hasEnded(int status)
{
    return status >= statusFilled && status <= statusCancelled;
}

QString placedAt(const QJsonObject& record)
{
    return record.value(kuKeys::order::date).toString() + QLatin1Char(' ') +
           record.value(kuKeys::order::time).toString();
}

} // namespace

kuOrderWatch::kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent)
    : QObject(parent), m_converter(converter), m_clock(std::move(clock))
{
    connect(converter, &dcMessagePack::on_orderTaken, this, &kuOrderWatch::follow);
    connect(converter, &dcMessagePack::on_sessionStarted, this, &kuOrderWatch::startSession);
    // Decoded on the converter's thread: queued here, in the order they were decoded.
    connect(converter, &dcMessagePack::on_ordersRead, this, &kuOrderWatch::check);
    // A refusal is news of its own order: no topic, nothing later withdraws it.
    connect(this, &kuOrderWatch::refused, converter,
            [converter](const QString& text, int timeoutMs) { emit converter->on_errorMessage(text, timeoutMs); });
}

void kuOrderWatch::startSession(quint64 session)
{
    if (session <= m_session)
        return;
    m_session = session;
    m_snapshotSeen = false;
    // A refusal held for an answer of the last session never gets it now.
    m_held.clear();
    m_heldOrder.clear();
    // The stops wait for the new session's first orders snapshot to show them live; a plain
    // order's number may be another order's after a restart, and its refusal is long told.
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (it->stop) {
            it->carried = true;
            ++it;
        } else {
            it = m_followed.erase(it);
        }
    }
}

void kuOrderWatch::follow(const QJsonObject& orderObject, qint64 orderID, quint64 session)
{
    const int type = orderObject.value(QLatin1String("type")).toInt();
    // A cancel request ends an order; it is not refused in the orders stream.
    if (type != 1001 && type != 1002 && type != 1010 && type != 1011)
        return;
    if (session < m_session)
        return;
    startSession(session);
    forgetOld();
    const OrderKey key(orderObject.value(QLatin1String("partID")).toString(), orderID);
    Followed order;
    order.paperID = orderObject.value(QLatin1String("paperID")).toInt();
    order.ticker = kuPaperList::instance()->ticker(order.paperID);
    order.action = orderObject.value(QLatin1String("action")).toInt();
    order.stop = type == 1010 || type == 1011;
    order.change = type == 1002 || type == 1011;
    order.serial = ++m_nextSerial;
    // A change keeps the order's time of placing, as far as the stream showed it.
    if (const auto known = m_followed.constFind(key); order.change && known != m_followed.cend() && !known->carried)
        order.placed = known->placed;
    const auto held = m_held.find(key);
    if (held == m_held.end()) {
        keep(key, order);
        return;
    }
    const QString text = refusalText(order, orderID, held->reason);
    m_held.erase(held);
    m_followed.remove(key);
    emit refused(text, refusedOrderMs);
}

void kuOrderWatch::check(const QJsonObject& jsonOrders, bool update, quint64 session)
{
    // A reply of a session given up says nothing of this one's orders, whose numbers it may share.
    if (session < m_session)
        return;
    startSession(session);
    forgetOld();
    const bool firstSnapshot = !update && !m_snapshotSeen;
    if (!update)
        m_snapshotSeen = true;
    // Only an update can hold a refusal whose order's own answer is still on its way; the first
    // snapshot lists the stops waiting for their condition.
    if (m_followed.isEmpty() && !update && !firstSnapshot)
        return;
    QStringList refusals;
    for (auto account = jsonOrders.constBegin(); account != jsonOrders.constEnd(); ++account) {
        const QJsonArray records = account.value().toArray();
        for (const QJsonValue& value : records) {
            const QJsonObject record = value.toObject();
            const int status = record.value(kuKeys::order::status).toInt();
            const OrderKey key(account.key(), kuKeys::wholeNumber(record.value(kuKeys::order::order_id)));
            const QString reason = record.value(kuKeys::order::reason).toString();
            auto followed = m_followed.find(key);
            // A stop waiting for its condition is the trader's whichever run or terminal placed it:
            // a protective stop lives for days, and its refusal is news whenever it comes. The
            // first snapshot of a session says what the number stands for now.
            const int act = record.value(kuKeys::order::act).toInt();
            if (firstSnapshot && (act == 5 || act == 6) && !hasEnded(status) &&
                (followed == m_followed.end() || (followed->carried && !sameOrder(*followed, record)))) {
                Followed stop;
                stop.paperID = record.value(kuKeys::order::paper_id).toInt();
                stop.ticker = kuPaperList::instance()->ticker(stop.paperID);
                stop.action = act;
                stop.stop = true;
                stop.placed = placedAt(record);
                stop.serial = ++m_nextSerial;
                keep(key, stop);
                continue;
            }
            if (followed == m_followed.end()) {
                if (update && status == statusRefused && !m_held.contains(key)) {
                    const qint64 now = m_clock();
                    m_held.insert(key, Held{reason, now});
                    m_heldOrder.emplace_back(key, now);
                }
                continue;
            }
            if (followed->carried) {
                // Only the first snapshot tells whether the server still has the stop under its number.
                if (!firstSnapshot || !sameOrder(*followed, record))
                    continue;
                followed->carried = false;
            }
            // The latest the stream showed: a change may move it.
            followed->placed = placedAt(record);
            if (status == statusRefused)
                refusals << refusalText(*followed, key.second, reason);
            // Filled, cancelled or refused: nothing more to wait for.
            if (hasEnded(status))
                m_followed.erase(followed);
        }
    }
    // A stop the new session's first snapshot does not show, or shows as another order, is gone.
    if (firstSnapshot) {
        for (auto it = m_followed.begin(); it != m_followed.end();)
            it = it->carried ? m_followed.erase(it) : std::next(it);
    }
    for (const QString& text : qAsConst(refusals))
        emit refused(text, refusedOrderMs);
}

void kuOrderWatch::keep(const OrderKey& key, const Followed& order)
{
    m_followed.insert(key, order);
    if (m_followed.size() > followedKept) {
        const auto oldest = std::min_element(m_followed.begin(), m_followed.end(),
                                             [](const Followed& a, const Followed& b) { return a.serial < b.serial; });
        m_followed.erase(oldest);
    }
}

bool kuOrderWatch::sameOrder(const Followed& order, const QJsonObject& record)
{
    const int act = record.value(kuKeys::order::act).toInt();
    if (act != (isSale(order.action) ? 6 : 5))
        return false;
    if (record.value(kuKeys::order::paper_id).toInt() != order.paperID)
        return false;
    return order.placed.isEmpty() || order.placed == placedAt(record);
}

void kuOrderWatch::forgetOld()
{
    const qint64 now = m_clock();
    while (!m_heldOrder.empty() && now - m_heldOrder.front().second > refusalHoldMs) {
        const auto held = m_held.constFind(m_heldOrder.front().first);
        // Told, or held again since: that later entry removes it.
        if (held != m_held.cend() && held->since == m_heldOrder.front().second)
            m_held.erase(held);
        m_heldOrder.pop_front();
    }
}

QString kuOrderWatch::refusalText(const Followed& order, qint64 orderID, const QString& reason)
{
    const QString side = isSale(order.action) ? tr("продажу") : tr("покупку");
    const QString what = order.ticker.isEmpty() ? side : side + QLatin1Char(' ') + order.ticker;
    QString head;
    if (order.change)
        head = order.stop ? tr("Изменение стоп-поручения № %1 на %2 отклонено")
                          : tr("Изменение поручения № %1 на %2 отклонено");
    else
        head = order.stop ? tr("Стоп-поручение № %1 на %2 отклонено") : tr("Поручение № %1 на %2 отклонено");
    head = head.arg(orderID).arg(what);
    return reason.trimmed().isEmpty() ? head + QLatin1Char('.') : head + QStringLiteral(": ") + reason.trimmed();
}
