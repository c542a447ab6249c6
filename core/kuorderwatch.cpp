#include "kuorderwatch.h"

#include "dcmessagepack.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QJsonArray>

namespace {

constexpr int statusFilled = 3;
constexpr int statusRefused = 5;
constexpr int statusCancelled = 6;

// -1 from the order entry dialog; changes from the orders window may carry the order's kind (2 sell, 6 stop sell).
bool isSale(int action)
{
    return action < 0 || action == 2 || action == 6;
}

} // namespace

kuOrderWatch::kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock))
{
    connect(converter, &dcMessagePack::on_orderTaken, this, &kuOrderWatch::follow);
    // Decoded on the converter's thread: queued here, in the order they were decoded.
    connect(converter, &kuAbstractDataConverter::on_snapshotOrders, this,
            [this](const QJsonObject& orders) { check(orders, false); });
    connect(converter, &kuAbstractDataConverter::on_updateOrders, this,
            [this](const QJsonObject& orders) { check(orders, true); });
    // A refusal is news of its own order: no topic, nothing later withdraws it.
    connect(this, &kuOrderWatch::refused, converter,
            [converter](const QString& text, int timeoutMs) { emit converter->on_errorMessage(text, timeoutMs); });
}

void kuOrderWatch::follow(const QJsonObject& orderObject, qint64 orderID)
{
    const int type = orderObject.value(QLatin1String("type")).toInt();
    // A cancel request ends an order; it is not refused in the orders stream.
    if (type != 1001 && type != 1002 && type != 1010 && type != 1011)
        return;
    forgetOld();
    Followed order;
    order.ticker = kuPaperList::instance()->ticker(orderObject.value(QLatin1String("paperID")).toInt());
    order.action = orderObject.value(QLatin1String("action")).toInt();
    order.stop = type == 1010 || type == 1011;
    order.change = type == 1002 || type == 1011;
    order.since = m_clock();
    const OrderKey key(orderObject.value(QLatin1String("partID")).toString(), orderID);
    const auto held = m_held.find(key);
    if (held == m_held.end()) {
        m_followed.insert(key, order);
        return;
    }
    const QString text = refusalText(order, orderID, held->reason);
    m_held.erase(held);
    m_heldOrder.removeOne(key);
    emit refused(text, refusedOrderMs);
}

void kuOrderWatch::check(const QJsonObject& jsonOrders, bool update)
{
    forgetOld();
    // Only an update can hold a refusal whose order's own answer is still on its way.
    if (m_followed.isEmpty() && !update)
        return;
    QStringList refusals;
    for (auto account = jsonOrders.constBegin(); account != jsonOrders.constEnd(); ++account) {
        const QJsonArray records = account.value().toArray();
        for (const QJsonValue& value : records) {
            const QJsonObject record = value.toObject();
            const int status = record.value(kuKeys::order::status).toInt();
            const OrderKey key(account.key(), kuKeys::wholeNumber(record.value(kuKeys::order::order_id)));
            const QString reason = record.value(kuKeys::order::reason).toString();
            const auto followed = m_followed.find(key);
            if (followed == m_followed.end()) {
                if (update && status == statusRefused && !m_held.contains(key)) {
                    m_held.insert(key, Held{reason, m_clock()});
                    m_heldOrder.append(key);
                    if (m_heldOrder.size() > heldRefusalsKept)
                        m_held.remove(m_heldOrder.takeFirst());
                }
                continue;
            }
            if (status == statusRefused)
                refusals << refusalText(*followed, key.second, reason);
            // Filled, cancelled or refused: nothing more to wait for.
            if (status >= statusFilled && status <= statusCancelled)
                m_followed.erase(followed);
        }
    }
    for (const QString& text : qAsConst(refusals))
        emit refused(text, refusedOrderMs);
}

void kuOrderWatch::forgetOld()
{
    const qint64 now = m_clock();
    while (!m_heldOrder.isEmpty() && now - m_held.value(m_heldOrder.first()).since > refusalHoldMs)
        m_held.remove(m_heldOrder.takeFirst());
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (now - it->since > followMs)
            it = m_followed.erase(it);
        else
            ++it;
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
