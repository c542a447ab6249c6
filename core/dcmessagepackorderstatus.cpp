#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"
#include "dcmessagepackwarnings.h"
#include "kunottaken.h"
#include "kuordercodes.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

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
        // A redirect from a box in front says nothing of whether the server carried the order
        // out (a 303 after the work is common): unknown, left to the orders stream to tell.
        const msgpack_object& notTaken = mapValue(root, kuNotTaken::key);
        if (notTaken.type == MSGPACK_OBJECT_POSITIVE_INTEGER)
            emit on_orderOutcome(orderObject, ooNoReply, redirectedOrderText(toInt(notTaken)));
        else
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
        emit on_orderTaken(orderObject, qint64(id), m_streamFailures.session());
}

QString dcMessagePack::notTakenText(int httpStatus)
{
    return tr("Ответ с кодом %1 (перенаправление) — запрос не принят и повторно не отправлялся.").arg(httpStatus);
}

QString dcMessagePack::redirectedOrderText(int httpStatus)
{
    return tr("Ответ с кодом %1 (перенаправление): неизвестно, принял ли сервер запрос; повторно он не "
              "отправлялся.")
            .arg(httpStatus);
}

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
    // A change names the order it changes.
    const QString changed = QString::number(kuKeys::wholeNumber(orderObject.value(QStringLiteral("orderID"))));
    if (type == kuOrder::ChangeOrder)
        message = tr("Изменение поручения № %1: %2 %3 в количестве %4. Успешно отправлено.").arg(changed);
    else if (type == kuOrder::ChangeStopOrder)
        message = tr("Изменение стоп-поручения № %1: %2 %3 в количестве %4. Успешно отправлено.").arg(changed);
    else if (type == kuOrder::NewOrder)
        message = tr("Поручение на %1 %2 в количестве %3. Успешно отправлено.");
    else if (type == kuOrder::CancelOrder)
        message = tr("Запрос на отмену поручения на %1 по инструменту %2 в количестве %3. Успешно отправлен.");
    else if (type == kuOrder::NewStopOrder)
        message = tr("Стоп-поручение на %1 %2 в количестве %3. Успешно отправлено.");
    else if (type == kuOrder::CancelStopOrder)
        message = tr("Запрос на отмену стоп-поручения на %1 по инструменту %2 в количестве %3. Успешно отправлен.");
    else
        return;

    const bool change = kuOrder::isChangeRequest(type);
    const QString side = kuKeys::isSale(orderObject.value(QStringLiteral("action")).toInt())
                                 ? (change ? tr("продажа") : tr("продажу"))
                                 : (change ? tr("покупка") : tr("покупку"));
    const qint64 amount = kuKeys::wholeNumber(orderObject.value(QStringLiteral("amount")));
    emit on_infoMessage(message.arg(side, paper->ticker(), QString::number(amount)), 5000);
}
