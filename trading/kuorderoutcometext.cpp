/*
 * Builds the message a trader reads when a sent request was refused or its confirmation never
 * came. The request's type picks change, cancel or plain order, and stop or not. The paper's
 * ticker, the side and the quantity form a line of their own. A refusal ends with the server's
 * reason; an unconfirmed request adds any known reason and a prompt to check the order list.
 */
#include "kuorderoutcometext.h"

#include "kuordercodes.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"

QString kuOrderOutcomeText::text(const QJsonObject& order, bool refused, const QString& reason)
{
    const int type = order.value(QStringLiteral("type")).toInt();
    const bool cancel = kuOrder::isCancelRequest(type);
    // A change replaces an order the trader follows by its number: its messages name it.
    const bool change = kuOrder::isChangeRequest(type);
    // The order number is used only by the change messages.
    const QString changed = QString::number(kuKeys::wholeNumber(order.value(QStringLiteral("orderID"))));
    const int action = order.value(QStringLiteral("action")).toInt();
    // An unknown paper gives an empty ticker, shown as unknown in the text.
    const QString ticker = kuPaperList::instance()->ticker(order.value(QStringLiteral("paperID")).toInt());
    // A negative action, Sale or StopSale reads as a sale, and every other action, 0 included, as
    // a purchase. The quantity is truncated, so 12.7 reads as 12.
    const QString what = tr("Инструмент: %1, %2, количество %3.")
                                 .arg(ticker.isEmpty() ? tr("неизвестен") : ticker,
                                      action < 0 || action == kuOrder::Sale || action == kuOrder::StopSale ? tr("продажа") : tr("покупка"),
                                      QString::number(qint64(order.value(QStringLiteral("amount")).toDouble())));
    const bool stop = kuOrder::isStopRequest(type);
    if (refused) {
        const QString head =
                change ? (stop ? tr("Изменение стоп-поручения № %1 отклонено сервером: %2")
                               : tr("Изменение поручения № %1 отклонено сервером: %2"))
                                 .arg(changed, reason)
                : cancel ? (stop ? tr("Сервер отклонил запрос на отмену стоп-поручения: %1")
                                 : tr("Сервер отклонил запрос на отмену поручения: %1"))
                                   .arg(reason)
                         : (stop ? tr("Сервер отклонил стоп-поручение: %1") : tr("Сервер отклонил поручение: %1"))
                                   .arg(reason);
        return head + QLatin1Char('\n') + what;
    }
    const QString head = change ? (stop ? tr("Подтверждение изменения стоп-поручения № %1 не получено.")
                                        : tr("Подтверждение изменения поручения № %1 не получено."))
                                          .arg(changed)
                         : cancel ? (stop ? tr("Подтверждение запроса на отмену стоп-поручения не получено.")
                                          : tr("Подтверждение запроса на отмену поручения не получено."))
                                  : (stop ? tr("Подтверждение стоп-поручения не получено.")
                                          : tr("Подтверждение поручения не получено."));
    // What little is known (a redirect's code) comes before the paper.
    const QString known = reason.isEmpty() ? QString() : reason + QLatin1Char('\n');
    return head + QLatin1Char('\n') + known + what + QLatin1Char('\n') + tr("Проверьте список поручений.");
}
