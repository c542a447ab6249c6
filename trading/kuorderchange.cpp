/*
 * kuOrderChange fixes an order's side and kind from its act code when it is built. refusal and
 * otherPaperRefusal then turn a request with another side, kind, account or paper into a
 * translated reason. An empty string means the request may go out, and order number 0 never
 * refuses a side or kind.
 */
#include "kuorderchange.h"

#include "kuordercodes.h"

// Traces: Buy with isMarket gives side 1 and MarketKind, and Sale without it gives -1 and
// LimitKind. StopSale gives -1 and StopKind, since isStop is tested first and the market flag is
// ignored. Any other act gives side 0 and UnknownKind. partlyFilled is forced false for order
// number 0.
kuOrderChange::kuOrderChange(qint64 orderID, int act, bool isMarket, bool partlyFilled)
    : m_orderID(orderID), m_side(act == kuOrder::Buy || act == kuOrder::StopBuy    ? 1
                                 : act == kuOrder::Sale || act == kuOrder::StopSale ? -1
                                                                                    : 0),
      m_kind(kuOrder::isStop(act) ? StopKind
             : act == kuOrder::Buy || act == kuOrder::Sale ? (isMarket ? MarketKind : LimitKind)
                                                           : UnknownKind),
      m_partlyFilled(orderID != 0 && partlyFilled)
{}

QString kuOrderChange::refusal(int side, Kind kind) const
{
    if (m_orderID == 0)
        return QString();
    // An unknown side or kind refuses every side and kind alike.
    if (m_side == 0 || m_kind == UnknownKind)
        return tr("Вид поручения № %1 неизвестен: изменить его нельзя. Выставьте новое поручение.").arg(m_orderID);
    const bool stop = m_kind == StopKind;
    // Side is checked before kind, so a request wrong on both names only the side.
    if (side != m_side) {
        if (stop)
            return (m_side > 0 ? tr("Изменение стоп-поручения № %1 не меняет его направление (покупка). "
                                    "Продажу выставьте новым стоп-поручением.")
                               : tr("Изменение стоп-поручения № %1 не меняет его направление (продажа). "
                                    "Покупку выставьте новым стоп-поручением."))
                    .arg(m_orderID);
        return (m_side > 0 ? tr("Изменение поручения № %1 не меняет его направление (покупка). "
                                "Продажу выставьте новым поручением.")
                           : tr("Изменение поручения № %1 не меняет его направление (продажа). "
                                "Покупку выставьте новым поручением."))
                .arg(m_orderID);
    }
    if (kind != m_kind) {
        if (stop)
            return tr("Изменение стоп-поручения № %1 не меняет его вид. Поручение другого вида выставьте новым.")
                    .arg(m_orderID);
        // Only market or limit kinds reach here: stop kinds returned above, and unknown kinds at
        // the start.
        const QString what = m_kind == MarketKind ? tr("рыночное") : tr("лимитированное");
        return tr("Изменение поручения № %1 не меняет его вид (%2). Поручение другого вида выставьте новым.")
                .arg(m_orderID)
                .arg(what);
    }
    return QString();
}

// Order number 0 is not tested here, and the text depends only on whether the order is a stop
// order.
QString kuOrderChange::otherPaperRefusal() const
{
    if (m_kind == StopKind)
        return tr("Изменение стоп-поручения № %1 не меняет его счет и инструмент. Стоп-поручение по другому "
                  "инструменту или счету выставьте новым.")
                .arg(m_orderID);
    return tr("Изменение поручения № %1 не меняет его счет и инструмент. Поручение по другому инструменту или счету "
              "выставьте новым.")
            .arg(m_orderID);
}
