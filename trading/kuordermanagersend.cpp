/*
 * Checks and sends orders, stop orders, changes and cancels from the order dialog, and shows what
 * the server refused or never answered. createOrder and createStopOrder run the same gates in
 * order: the order's session must still be current, m_change must allow the kind, the entries are
 * taken and validated, and a connection with a live session is found. Both build their JSON on
 * orderHead, add their own fields and hand it to send, which gives it to the connection manager's
 * in-flight tracker; only then does the dialog close. watchOutcomes keeps showOutcome connected to
 * the current data converter, so the outcomes of those requests reach the trader.
 */
#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"
#include "kuorderoutcometext.h"
#include "kuordersinflight.h"
#include "kuordertotal.h"
#include "kupaperinfo.h"
#include "kurecordkeys.h"
#include "kustopconditioncheck.h"
#include "kustopconditionfields.h"

#include <climits>
#include <cmath>

// ---- orders ----

void kuOrderManager::watchOutcomes()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractDataConverter> converter = manager ? manager->dataConverter() : nullptr;
    // Returning when the converter is unchanged keeps repeated calls from connecting showOutcome a
    // second time, which would show each outcome twice.
    if (converter == m_outcomeSource)
        return;
    // A converter the manager has replaced is cut off first, so it can no longer reach this
    // dialog.
    if (m_outcomeSource)
        disconnect(m_outcomeSource, nullptr, this, nullptr);
    m_outcomeSource = converter;
    // With no manager or no converter the source stays null, and the next call tries again.
    if (!converter)
        return;
    connect(converter, &kuAbstractDataConverter::on_orderOutcome, this, &kuOrderManager::showOutcome);
}

// Runs the checks in order and keeps the first refusal: account, paper, quantity, lot multiple,
// then price and price step for a limit order (isMarket 0). Stop orders pass 1, so their prices
// are checked elsewhere. The INT_MAX bound comes before the lot test, so the truncated quantity
// always fits qint64. Example: 150 with a lot of 100 leaves 50 and is refused, while 200 passes.
bool kuOrderManager::validateOrderInput(int isMarket)
{
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    QString refusal;
    const double quantity = amount();
    if (ui->comboBoxAccount->currentText().isEmpty())
        refusal = tr("Вы не указали счет!");
    else if (!paper)
        refusal = tr("Вы не указали код ценной бумаги!");
    else if (quantity <= 0 || quantity > double(INT_MAX)) // the request carries a 32-bit quantity
        refusal = tr("Вы указали неправильное количество ценных бумаг!");
    else if (qint64(std::trunc(quantity)) % paper->lot() != 0)
        refusal = tr("Количество бумаг не кратно биржевому лоту!");
    else if (isMarket == 0 && price() <= 0)
        refusal = tr("Вы указали неправильную цену одной бумаги!");
    else if (isMarket == 0 && !priceOnStep(price()))
        refusal = tr("Вы указали неправильный шаг цены!");
    // An empty refusal means every check passed.
    if (refusal.isEmpty())
        return true;
    showError(refusal, this);
    return false;
}

// Returns the manager's connection only when it has a session id and m_connectionUp is set.
// Otherwise it shows the order or stop-order message and returns null, and callers return with the
// dialog still open. Before returning a usable connection it makes sure outcomes are watched.
QPointer<kuAbstractConn> kuOrderManager::orderConnection(bool stop)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    QPointer<kuAbstractConn> connection = manager ? manager->connection() : nullptr;
    // The inert fallback has no session either: it would only log the order.
    if (!connection || connection->sessionId().isEmpty() || !m_connectionUp) {
        showError(stop ? tr("Нет связи с сервером: стоп-поручение не отправлено. Проверьте подключение и повторите.")
                       : tr("Нет связи с сервером: поручение не отправлено. Проверьте подключение и повторите."),
                  this);
        return nullptr;
    }
    watchOutcomes();
    return connection;
}

// What an order and a stop order both carry.
QJsonObject kuOrderManager::orderHead(int buySell) const
{
    QJsonObject order;
    order.insert(QStringLiteral("paperID"), m_paperID);
    // m_change's orderID is 0 for a new order; otherwise it names the order being changed, and the
    // senders pick the change request from it.
    order.insert(QStringLiteral("orderID"), kuKeys::wholeValue(m_change.orderID()));
    order.insert(QStringLiteral("partID"), ui->comboBoxAccount->currentText());
    order.insert(QStringLiteral("action"), buySell);
    order.insert(QStringLiteral("amount"), amount());
    return order;
}

// Records the session the edited order was read in, with its number and kind, for the check and
// message in orderSessionLasts.
void kuOrderManager::setOrderSession(const kuOrderSession& session, qint64 orderID, bool stop)
{
    m_orderSession = session;
    m_sessionOrderID = orderID;
    m_sessionOrderStop = stop;
}

// A default-constructed session is unbound and always current, so new orders pass. One recorded by
// setOrderSession fails once a new login has replaced it, and the trader is told the saved number
// may now name another order.
bool kuOrderManager::orderSessionLasts()
{
    if (m_orderSession.isCurrent())
        return true;
    showError((m_sessionOrderStop
                       ? tr("Стоп-поручение № %1 прочитано до нового входа в систему: теперь под этим номером может "
                            "быть другое поручение. Ничего не отправлено. Выберите стоп-поручение заново в окне "
                            "поручений.")
                       : tr("Поручение № %1 прочитано до нового входа в систему: теперь под этим номером может быть "
                            "другое поручение. Ничего не отправлено. Выберите поручение заново в окне поручений."))
                      .arg(m_sessionOrderID));
    return false;
}

void kuOrderManager::createOrder(int buySell, int isMarket)
{
    // A window of an order read before a new login has nothing it may send: it closes.
    if (!orderSessionLasts()) {
        reject();
        return;
    }
    // m_change decides whether this side and kind may be sent, for example for a change of an
    // existing order.
    if (const QString refusal =
                m_change.refusal(buySell, isMarket != 0 ? kuOrderChange::MarketKind : kuOrderChange::LimitKind);
        !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }
    // If taking the spin box entries fails, the order stops before validation.
    if (!takeEntries({ui->spinBoxAmount, ui->spinBoxLotAmount, ui->spinBoxPrice}) || !validateOrderInput(isMarket))
        return;
    // The total's own bound is the limit in the message; the order is refused while the total is
    // not shown.
    if (!m_total->shown()) {
        showError(tr("Сумма сделки больше %1: такое количество не принимается. Уменьшите количество.")
                          .arg(m_total->largest()),
                  this);
        return;
    }
    // currentPaper is not null here, because validateOrderInput has already refused a missing
    // paper.
    if (isMarket != 0 && !currentPaper()->isMarketAllowed()) {
        showError(tr("Запрещены рыночные поручения по малоликвидным бумагам!"), this);
        return;
    }
    QJsonObject order = orderHead(buySell);
    order.insert(QStringLiteral("price"), price());
    order.insert(QStringLiteral("isMarket"), isMarket);
    // ordTime is 1 when the day term is checked and 2 otherwise.
    order.insert(QStringLiteral("ordTime"), ui->rbDay->isChecked() ? 1 : 2);
    order.insert(QStringLiteral("execFlag"), ui->chkBoxExec->isChecked() ? 1 : 0);

    // The connection is sought last, so a lost link leaves the dialog open with everything
    // entered.
    const QPointer<kuAbstractConn> connection = orderConnection();
    if (!connection)
        return; // kept open with its values
    // An orderID of 0 sends a new order; any other value sends a change of that order.
    send(connection, m_change.orderID() == 0 ? kuOrder::NewOrder : kuOrder::ChangeOrder, order);
    accept();
}

void kuOrderManager::createStopOrder(int buySell)
{
    if (!orderSessionLasts()) {
        reject();
        return;
    }
    if (const QString refusal = m_change.refusal(buySell, kuOrderChange::StopKind); !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }
    // validateOrderInput gets 1 because a stop order has no limit price of its own; its prices are
    // checked by kuStopConditionCheck against the paper's price step and whether market orders are
    // allowed for it.
    if (!takeEntries({ui->spinBoxAmount, ui->spinBoxLotAmount, ui->spinBoxIfPrice_1, ui->spinBoxStopPrice_1,
                      ui->spinBoxIfPrice_2, ui->spinBoxStopPrice_2}) ||
        !validateOrderInput(1))
        return;
    const kuStopConditionCheck::Condition c1 = m_stopFields->entered(1);
    const kuStopConditionCheck::Condition c2 = m_stopFields->entered(2);
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (const QString refusal =
                kuStopConditionCheck(buySell, paper->priceStep(), paper->isMarketAllowed()).refusal(c1, c2);
        !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }

    QJsonObject order = orderHead(buySell);
    // Each condition goes out with its used flag as fcond or scond; its prices are sent even when
    // the flag is 0.
    order.insert(QStringLiteral("fcond"), c1.used ? 1 : 0);
    order.insert(QStringLiteral("ifPrice1"), c1.ifPrice);
    order.insert(QStringLiteral("stopPrice1"), c1.stopPrice);
    order.insert(QStringLiteral("isMarket1"), c1.market ? 1 : 0);
    order.insert(QStringLiteral("scond"), c2.used ? 1 : 0);
    order.insert(QStringLiteral("ifPrice2"), c2.ifPrice);
    order.insert(QStringLiteral("stopPrice2"), c2.stopPrice);
    order.insert(QStringLiteral("isMarket2"), c2.market ? 1 : 0);
    order.insert(QStringLiteral("execFlag"), ui->chkBoxExec->isChecked() ? 1 : 0);

    const QPointer<kuAbstractConn> connection = orderConnection(true);
    if (!connection)
        return;
    send(connection, m_change.orderID() == 0 ? kuOrder::NewStopOrder : kuOrder::ChangeStopOrder,
         order);
    accept();
}

// With no manager or a null connection nothing is sent and no message is shown. The cancel paths
// pass the manager's connection here directly, without orderConnection's checks.
void kuOrderManager::send(kuAbstractConn* connection, int request, const QJsonObject& order)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    if (!manager || !connection)
        return;
    watchOutcomes();
    // Followed until its answer comes: a connection given up first has it told as unanswered.
    manager->ordersInFlight()->send(connection, kuOrder::Request(request), order);
}

// An ended session only shows the message here; reject is not called.
void kuOrderManager::cancelOrder(QJsonObject orderObject)
{
    if (!orderSessionLasts())
        return;
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    send(manager ? manager->connection() : nullptr, kuOrder::CancelOrder, orderObject);
}

void kuOrderManager::cancelStopOrder(QJsonObject stopOrderObject)
{
    if (!orderSessionLasts())
        return;
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    send(manager ? manager->connection() : nullptr, kuOrder::CancelStopOrder, stopOrderObject);
}

// Refused outcomes and unanswered ones both get a message built from the request as it was sent;
// the server's reason or what is known goes along as text.
void kuOrderManager::showOutcome(const QJsonObject& order, int outcome, const QString& text)
{
    if (outcome == kuAbstractDataConverter::ooConfirmed)
        return; // the converter's confirmation goes to the message bar
    showError(kuOrderOutcomeText::text(order, outcome == kuAbstractDataConverter::ooRefused, text), this);
}
