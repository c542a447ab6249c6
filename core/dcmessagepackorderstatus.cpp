#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "dcmessagepackwarnings.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

#include <QJsonArray>

#include <limits>

using namespace dcMessagePackImpl;

void dcMessagePack::slot_orderStatus(QByteArray hexData, QJsonObject orderObject)
{
    // Order outcomes have a signal of their own: an orders-stream error would
    // close an orders window still awaiting its snapshot, and nobody else shows it.
    if (hexData.isEmpty()) {
        emit on_orderOutcome(orderObject, ooNoReply, QString());
        return;
    }
    // A server's refusal is a map with its code; the one confirmation is [orderId]. Any
    // other body, readable or not, proves nothing: the order may or may not have gone through.
    kuMsgPackReader& reader = threadReader();
    const bool readable = readReply(reader, hexData);
    const msgpack_object& root = reader.root();
    if (readable && root.type == MSGPACK_OBJECT_MAP) {
        emit on_orderOutcome(orderObject, ooRefused, serverErrorText(toInt(mapValue(root, errorCodeField))));
        return;
    }
    const Elements values = elementsOf(root);
    if (!readable || root.type != MSGPACK_OBJECT_ARRAY || values.size != 1 ||
        values.at(0).type != MSGPACK_OBJECT_POSITIVE_INTEGER || values.at(0).via.u64 == 0) {
        if (readable)
            qWarning() << "Order reply of request" << orderObject.value(QStringLiteral("type")).toInt()
                       << "is no confirmation:" << hexData.left(64);
        emit on_orderOutcome(orderObject, ooNoReply, QString());
        return;
    }
    emit on_orderOutcome(orderObject, ooConfirmed, QString());
    announceConfirmed(orderObject);
    const quint64 id = values.at(0).via.u64;
    if (id <= quint64(std::numeric_limits<qint64>::max()))
        followOrder(orderObject, qint64(id));
}

namespace {

// -1 from the order entry dialog; cancels from the orders window carry the order's kind (2 sell, 6 stop sell).
bool isSale(int action)
{
    return action < 0 || action == 2 || action == 6;
}

bool isStopRequest(int type)
{
    return type == 1010 || type == 1011 || type == 1012;
}

} // namespace

void dcMessagePack::announceConfirmed(const QJsonObject& orderObject)
{
    const int paperID = orderObject.value(QStringLiteral("paperID")).toInt();
    if (paperID == 0)
        return;
    const int type = orderObject.value(QStringLiteral("type")).toInt();
    const auto paper = kuPaperList::instance()->paper(paperID);
    if (paper.isNull())
        return;

    QString message;
    if (type == 1001 || type == 1002)
        message = tr("Поручение на %1 %2 в количестве %3. Успешно отправлено.");
    else if (type == 1003)
        message = tr("Запрос на отмену поручения на %1 по инструменту %2 в количестве %3. Успешно отправлен.");
    else if (type == 1010 || type == 1011)
        message = tr("Стоп-поручение на %1 %2 в количестве %3. Успешно отправлено.");
    else if (type == 1012)
        message = tr("Запрос на отмену стоп-поручения на %1 по инструменту %2 в количестве %3. Успешно отправлен.");
    else
        return;

    const QString side = isSale(orderObject.value(QStringLiteral("action")).toInt()) ? tr("продажу") : tr("покупку");
    const qint64 amount = kuKeys::wholeNumber(orderObject.value(QStringLiteral("amount")));
    emit on_infoMessage(message.arg(side, paper->ticker(), QString::number(amount)), 5000);
}

void dcMessagePack::followOrder(const QJsonObject& orderObject, qint64 orderID)
{
    const int type = orderObject.value(QStringLiteral("type")).toInt();
    // A cancel request ends an order; it is not refused in the orders stream.
    if (type != 1001 && type != 1002 && type != 1010 && type != 1011)
        return;
    FollowedOrder order;
    order.ticker = kuPaperList::instance()->ticker(orderObject.value(QStringLiteral("paperID")).toInt());
    order.action = orderObject.value(QStringLiteral("action")).toInt();
    order.stop = isStopRequest(type);
    const OrderKey key(orderObject.value(QStringLiteral("partID")).toString(), orderID);
    QString refusal;
    {
        const QMutexLocker lock(&m_followedMutex);
        const auto early = m_earlyRefusals.find(key);
        if (early == m_earlyRefusals.end()) {
            m_followedOrders.insert(key, order);
            return;
        }
        refusal = refusalText(order, orderID, *early);
        m_earlyRefusals.erase(early);
        m_earlyRefusalOrder.removeOne(key);
    }
    emit on_errorMessage(refusal, refusedOrderMs);
}

void dcMessagePack::checkOrderRecords(const QJsonObject& jsonOrders, bool update)
{
    constexpr int refused = 5;
    // Only an update can hold a refusal whose order's own answer is still on its way.
    constexpr int earlyRefusalsKept = 64;
    QStringList refusals;
    {
        const QMutexLocker lock(&m_followedMutex);
        if (m_followedOrders.isEmpty() && !update)
            return;
        for (auto account = jsonOrders.constBegin(); account != jsonOrders.constEnd(); ++account) {
            const QJsonArray records = account.value().toArray();
            for (const QJsonValue& value : records) {
                const QJsonObject record = value.toObject();
                const int status = record.value(kuKeys::order::status).toInt();
                const OrderKey key(account.key(), kuKeys::wholeNumber(record.value(kuKeys::order::order_id)));
                const QString reason = record.value(kuKeys::order::reason).toString();
                const auto followed = m_followedOrders.find(key);
                if (followed == m_followedOrders.end()) {
                    if (update && status == refused && !m_earlyRefusals.contains(key)) {
                        m_earlyRefusals.insert(key, reason);
                        m_earlyRefusalOrder.append(key);
                        if (m_earlyRefusalOrder.size() > earlyRefusalsKept)
                            m_earlyRefusals.remove(m_earlyRefusalOrder.takeFirst());
                    }
                    continue;
                }
                if (status == refused)
                    refusals << refusalText(*followed, key.second, reason);
                // Filled, cancelled or refused: nothing more to wait for.
                if (status >= 3 && status <= 6)
                    m_followedOrders.erase(followed);
            }
        }
    }
    for (const QString& text : qAsConst(refusals))
        emit on_errorMessage(text, refusedOrderMs);
}

QString dcMessagePack::refusalText(const FollowedOrder& order, qint64 orderID, const QString& reason)
{
    const QString side = isSale(order.action) ? tr("продажу") : tr("покупку");
    const QString what = order.ticker.isEmpty() ? side : side + QLatin1Char(' ') + order.ticker;
    const QString head = order.stop ? tr("Стоп-поручение № %1 на %2 отклонено").arg(orderID).arg(what)
                                    : tr("Поручение № %1 на %2 отклонено").arg(orderID).arg(what);
    return reason.trimmed().isEmpty() ? head + QLatin1Char('.') : head + QStringLiteral(": ") + reason.trimmed();
}
