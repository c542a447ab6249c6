/*
 * Builds the message-bar texts the watch shows for a request whose answer was lost. requestText
 * names the request. foundText adds the matching new orders the stream listed after the request
 * went out, each with its state. cancelText adds what the stream showed of the order a cancel
 * named. Both foundText and cancelText open with the same "answer not received" head, built from
 * requestText.
 */
#include "kuorderwatch.h"

#include "kuordercodes.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

// What the watch tells of a request whose answer was lost.

QString kuOrderWatch::requestText(const QJsonObject& request)
{
    const int type = request.value(kuKeys::request::type).toInt();
    const bool stop = kuOrder::isStopRequest(type);
    // Cancels are named by the order number alone; other requests name side, ticker and amount,
    // and a stop's text gives neither its conditions nor a price.
    if (kuOrder::isCancelRequest(type))
        return (stop ? tr("запрос на отмену стоп-поручения № %1") : tr("запрос на отмену поручения № %1"))
                .arg(kuKeys::wholeNumber(request.value(kuKeys::request::orderID)));
    const auto paper = kuPaperList::instance()->paper(request.value(kuKeys::request::paperID).toInt());
    const QString side = kuKeys::isSale(request.value(kuKeys::request::action).toInt()) ? tr("продажу") : tr("покупку");
    // When the paper list does not know the paper, only the side is named, without a ticker.
    const QString what = paper.isNull() ? side : side + QLatin1Char(' ') + paper->ticker();
    const qint64 amount = kuKeys::wholeNumber(request.value(kuKeys::request::amount));
    if (stop)
        return tr("стоп-поручение на %1 в количестве %2").arg(what).arg(amount);
    // isMarket is read as a number, so any non-zero value counts as a market order and no price is
    // written.
    if (request.value(QLatin1String("isMarket")).toDouble() != 0)
        return tr("поручение на %1 в количестве %2 по рыночной цене").arg(what).arg(amount);
    const double price = request.value(QLatin1String("price")).toDouble();
    // The price is written with the paper's decimals, so 105.5 with a step of 0.01 gives 105.50;
    // for an unknown paper, QString::number's default form is used instead.
    return tr("поручение на %1 в количестве %2 по цене %3")
            .arg(what)
            .arg(amount)
            .arg(paper.isNull() ? QString::number(price) : QString::number(price, 'f', paper->decimals()));
}

QString kuOrderWatch::foundText(const QJsonObject& request, const QVector<QPair<OrderKey, QJsonObject>>& found)
{
    const int type = request.value(kuKeys::request::type).toInt();
    // The stop wording here is chosen only for the new-stop and change-stop request types.
    const bool stop = type == kuOrder::NewStopOrder || type == kuOrder::ChangeStopOrder;
    QStringList states;
    for (const auto& order : found) {
        const QJsonObject& record = order.second;
        const QString reason = record.value(kuKeys::order::reason).toString().trimmed();
        QString state;
        // Each listed order becomes a state word. A status not named below reads as accepted, and
        // a refusal carries its trimmed reason when the record has one.
        switch (record.value(kuKeys::order::status).toInt()) {
        case kuOrder::New:
            state = tr("новое");
            break;
        case kuOrder::PartlyFilled:
            state = tr("частично исполнено");
            break;
        case kuOrder::Filled:
            state = tr("исполнено");
            break;
        case kuOrder::PartlyFilledClosed:
            state = tr("частично исполнено и снято");
            break;
        case kuOrder::Refused:
            state = reason.isEmpty() ? tr("отклонено") : tr("отклонено (%1)").arg(reason);
            break;
        case kuOrder::Cancelled:
            state = tr("снято");
            break;
        default:
            state = tr("принято");
        }
        states << state;
    }
    const QString head = tr("Ответ на %1 не получен.").arg(requestText(request)) + QLatin1Char(' ');
    // A single match is told as the answer, with its number and state. Several matches are listed
    // as "№ number — state" joined by "; ", with a note that it is unknown which one answers the
    // request.
    if (found.size() == 1)
        return head + (stop ? tr("После его отправки в списке поручений появилось стоп-поручение № %1 с теми же "
                                 "счетом, инструментом, направлением, количеством и условиями: %2.")
                            : tr("После его отправки в списке поручений появилось поручение № %1 с теми же счетом, "
                                 "инструментом, направлением, количеством и ценой: %2."))
                              .arg(found.first().first.second)
                              .arg(states.first());
    QStringList orders;
    for (int i = 0; i < found.size(); ++i)
        orders << tr("№ %1 — %2").arg(found.at(i).first.second).arg(states.at(i));
    return head + (stop ? tr("После его отправки в списке поручений появились стоп-поручения с теми же счетом, "
                             "инструментом, направлением, количеством и условиями: %1. Которое из них ответ на "
                             "него, неизвестно: проверьте список поручений.")
                        : tr("После его отправки в списке поручений появились поручения с теми же счетом, "
                             "инструментом, направлением, количеством и ценой: %1. Которое из них ответ на него, "
                             "неизвестно: проверьте список поручений."))
                          .arg(orders.join(QStringLiteral("; ")));
}

QString kuOrderWatch::cancelText(const QJsonObject& request, const QJsonObject& record, bool liveSeen)
{
    const QString head = tr("Ответ на %1 не получен.").arg(requestText(request)) + QLatin1Char(' ');
    // An empty record means the stream did not list the order as ended after the request. liveSeen
    // then chooses between saying the order is still listed active and saying only that it was not
    // listed cancelled.
    if (record.isEmpty())
        return head + (liveSeen ? tr("После его отправки поручение значится в списке поручений активным: "
                                     "проверьте, снято ли оно.")
                                : tr("После его отправки список поручений не показал поручение снятым: "
                                     "проверьте, снято ли оно."));
    QString state;
    // Any status other than filled, partly filled and closed, or refused is told as cancelled.
    switch (record.value(kuKeys::order::status).toInt()) {
    case kuOrder::Filled:
        state = tr("исполненным");
        break;
    case kuOrder::PartlyFilledClosed:
        state = tr("частично исполненным и снятым");
        break;
    case kuOrder::Refused:
        state = tr("отклоненным");
        break;
    default:
        state = tr("снятым");
    }
    return head + tr("После его отправки поручение значится в списке поручений %1.").arg(state);
}
