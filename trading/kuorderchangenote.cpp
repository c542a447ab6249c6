/*
 * A hidden, word-wrapped label that explains the quantity field when a change of a non-stop order
 * is opened. For a partly filled order it quotes the filled and remaining amounts from the account
 * streams' fills. setOrder must come before showFor, since showText uses the stored account and
 * whole quantity. followTrades reconnects to the current streams object, and each fillsChanged
 * re-runs showText while a partly filled order is shown.
 */
#include "kuorderchangenote.h"

#include "kuaccountstreams.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"

namespace {
// A label wraps at blanks: a group blank would break a number over two lines.
QString whole(qint64 n)
{
    // Example: 1 500 000 is grouped with no-break spaces, so word wrap cannot split it.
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
    // The state is reset so that the fillsChanged handler stops rewriting the text.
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
        followTrades();
    showText();
    show();
}

void kuOrderChangeNote::showText()
{
    // filled stays empty when the order is not partly filled, when there are no streams, or when
    // the fills hold nothing for it; the last branch then gives text without numbers. Example:
    // whole 100 and filled 40 quote 40 of 100, with 60 left. A filled amount above whole also
    // falls to the last branch.
    const std::optional<qint64> filled =
            m_partlyFilled && m_streams ? m_streams->fills().filled(m_account, m_orderID) : std::nullopt;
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
    // An unchanged text returns early, so no signal is sent.
    if (text == this->text())
        return;
    setText(text);
    // The signal goes only while visible. On the first showFor the label is shown after this, so
    // no signal is sent unless it was already visible.
    if (isVisible())
        emit on_textChanged();
}

void kuOrderChangeNote::followTrades()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAccountStreams> streams = manager ? manager->accountStreams() : nullptr;
    // The same streams object keeps its one connection; reconnecting would call showText twice per
    // change.
    if (streams == m_streams)
        return;
    // Drops every connection from the old streams object to this note, including the earlier
    // fillsChanged lambda.
    if (m_streams)
        disconnect(m_streams, nullptr, this, nullptr);
    m_streams = streams;
    if (streams) {
        connect(streams, &kuAccountStreams::fillsChanged, this, [this] {
            if (m_orderID != 0 && m_partlyFilled)
                showText();
        });
    }
}
