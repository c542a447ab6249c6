#include "kuorderchangenote.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"

namespace {
// A label wraps at blanks: a group blank would break a number over two lines.
QString whole(qint64 n)
{
    return formatWhole(n, QChar::Nbsp);
}
} // namespace

kuOrderChangeNote::kuOrderChangeNote(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("labelChangeNote"));
    setWordWrap(true);
    hide();
}

void kuOrderChangeNote::setOrder(const QString& account, qint64 whole)
{
    m_account = account;
    m_whole = whole;
}

void kuOrderChangeNote::showFor(qint64 orderID, bool stop, bool partlyFilled)
{
    if (orderID == 0 || stop) {
        m_orderID = 0;
        m_partlyFilled = false;
        clear();
        hide();
        return;
    }
    m_orderID = orderID;
    m_partlyFilled = partlyFilled;
    if (partlyFilled)
        followTrades(true);
    showText();
    show();
}

void kuOrderChangeNote::showText()
{
    const std::optional<qint64> filled = m_partlyFilled ? m_fills.filled(m_account, m_orderID) : std::nullopt;
    QString text;
    if (!m_partlyFilled)
        text = tr("Количество — всё поручение № %1: изменение заменяет его количество и цену.").arg(m_orderID);
    else if (filled && *filled < m_whole)
        text = tr("Поручение № %1 исполнено частично: исполнено %2 из %3, к исполнению %4. Количество — всё "
                  "поручение вместе с исполненной частью: укажите больше %2, к исполнению останется разница.")
                       .arg(m_orderID)
                       .arg(whole(*filled), whole(m_whole), whole(m_whole - *filled));
    else if (filled && *filled == m_whole)
        // Filled while the window was open: a change has nothing left to change.
        text = tr("Поручение № %1 исполнено: исполнено %2 из %3, к исполнению ничего не осталось.")
                       .arg(m_orderID)
                       .arg(whole(*filled), whole(m_whole));
    else
        text = tr("Поручение № %1 исполнено частично. Количество — всё поручение вместе с исполненной частью (ее "
                  "сделки — в окне «Сделки»): укажите больше исполненного, к исполнению останется разница.")
                       .arg(m_orderID);
    if (text == this->text())
        return;
    setText(text);
    if (isVisible())
        emit on_textChanged();
}

void kuOrderChangeNote::followTrades(bool ask)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractConn> connection = manager ? manager->connection() : nullptr;
    const QPointer<kuAbstractDataConverter> converter = manager ? manager->dataConverter() : nullptr;
    const QString session = connection ? connection->sessionId() : QString();
    // Fills of another session are another server's orders, which may share numbers.
    if (session != m_session || converter != m_source) {
        m_fills.clear();
        m_asked = false;
        m_session = session;
        if (m_source)
            disconnect(m_source, nullptr, this, nullptr);
        m_source = converter;
        if (converter) {
            connect(converter, &kuAbstractDataConverter::on_snapshotTrades, this,
                    [this](const QJsonObject& trades) { takeTrades(trades, true); });
            connect(converter, &kuAbstractDataConverter::on_updateTrades, this,
                    [this](const QJsonObject& trades) { takeTrades(trades, false); });
        }
    }
    if (!ask || m_asked || m_fills.known() || !connection || session.isEmpty() || !converter)
        return;
    m_asked = true;
    connection->getTrades();
}

void kuOrderChangeNote::takeTrades(const QJsonObject& jsonTrades, bool snapshot)
{
    followTrades(false);
    m_fills.take(jsonTrades, snapshot);
    if (m_orderID != 0 && m_partlyFilled)
        showText();
}
