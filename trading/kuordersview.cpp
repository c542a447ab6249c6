/*
 * Turns the orders tree into order actions. A right click builds a menu whose copy, cancel and
 * change entries act on the row under the cursor. That row is kept as a persistent index together
 * with its order id and session, so a row replaced while the menu is open is detected rather than
 * acted on. Each action resolves its row through rowToActOn and binds the order manager to the
 * row's session, order and stop flag with setOrderSession. It then either sends a cancel or fills
 * the manager's entry dialog through fillOrderManager and runs it. Row figures are read through
 * the kuOrdersModel roles by the helpers below, and a left press on some order rows primes a drag
 * of the row's instrument.
 */
#include "kuordersview.h"

#include "kuclient.h"
#include "kufunctions.h"
#include "kuordercodes.h"
#include "kuordermanager.h"
#include "kuordersmodel.h"
#include "kupaperinfo.h"
#include "kurecordkeys.h"

#include <QAbstractProxyModel>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

namespace {
bool isOrderRow(const QModelIndex& index)
{
    // Order rows are children of an account row. Top-level account rows and invalid indexes never
    // count as orders.
    return index.isValid() && index.parent().isValid();
}

int intRole(const QModelIndex& index, int role)
{
    // toInt() gives 0 for an absent role, so a missing code reads as 0.
    return index.data(role).toInt();
}

// Order ids and quantities, beyond an int.
qint64 wholeRole(const QModelIndex& index, int role)
{
    return index.data(role).toLongLong();
}

// A missing figure fills its field with nothing (0), never with a NaN the field would clamp.
double doubleRole(const QModelIndex& index, int role)
{
    const double value = index.data(role).toDouble();
    // For example, NaN or an infinite value gives 0, while 850.5 stays 850.5.
    return std::isfinite(value) ? value : 0;
}

bool isLimitOrder(const QModelIndex& row)
{
    const int act = intRole(row, kuOrdersModel::ActRole);
    // Only a plain buy or sale of type 0 counts. Stop orders and non-zero types do not, so their
    // own price need not be known.
    return (act == kuOrder::Buy || act == kuOrder::Sale) && intRole(row, kuOrdersModel::TypeRole) == 0;
}

// What of a change's own figures the row lacks, as the end of a sentence; empty when none.
QString missingFigure(const QModelIndex& row)
{
    const QVariant amount = row.data(kuOrdersModel::AmountRole);
    // An absent quantity and a zero or negative one are both reported as unknown. This is checked
    // before the prices, so its sentence wins when both are lacking.
    if (!amount.isValid() || amount.toLongLong() <= 0)
        return kuOrdersView::tr("его количество неизвестно.");
    auto known = [&row](int role) {
        const double value = row.data(role).toDouble();
        return std::isfinite(value) && value > 0;
    };
    // A row that is no limit order starts as known. For example, a market buy whose price is NaN
    // passes this step.
    bool priceKnown = !isLimitOrder(row) || known(kuOrdersModel::PriceRole);
    // A stop's prices are those of the conditions it sets; a condition at the market price has none of its own.
    if (intRole(row, kuOrdersModel::FcondRole) != 0)
        priceKnown = priceKnown && known(kuOrdersModel::IfPrice1Role) &&
                     (intRole(row, kuOrdersModel::IsMarket1Role) != 0 || known(kuOrdersModel::StopPrice1Role));
    // The second condition is checked the same way and only when scond is non-zero. For example,
    // ifPrice2 900 with isMarket2 1 passes with stopPrice2 NaN, while isMarket2 0 would need
    // stopPrice2 above 0. Once any check fails, priceKnown stays false.
    if (intRole(row, kuOrdersModel::ScondRole) != 0)
        priceKnown = priceKnown && known(kuOrdersModel::IfPrice2Role) &&
                     (intRole(row, kuOrdersModel::IsMarket2Role) != 0 || known(kuOrdersModel::StopPrice2Role));
    // An empty result means nothing is missing; fillOrderManager tests it with isEmpty().
    return priceKnown ? QString() : kuOrdersView::tr("его цена неизвестна.");
}
} // namespace

kuOrdersView::kuOrdersView(QWidget* parent) : kuTreeView(parent)
{
    // Rows of one height: a changed row is not measured again, nor are all rows
    // for the scroll bar, which a list of thousands of orders would feel.
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The request carries viewport coordinates, which buildContextMenu resolves with indexAt.
    connect(this, &QWidget::customContextMenuRequested, this, &kuOrdersView::slot_showContextMenu);
}

QMenu* kuOrdersView::buildContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu;
    // The column settings entry is offered over any position, including account rows and empty
    // space.
    connect(menu->addAction(tr("Настройка столбцов")), &QAction::triggered, this, &kuOrdersView::columnSetting);
    menu->addSeparator();

    const QModelIndex index = indexAt(pos);
    // While this flag is set, actedRow reads the captured row instead of the current index.
    // slot_showContextMenu clears it after the menu closes.
    m_menuRowKept = true;
    // The column-0 sibling makes the kept index independent of the clicked column. The id is kept
    // so that actedRow can check later that the persistent index still holds the same order, and 0
    // marks "no order".
    m_menuRow = isOrderRow(index) ? QPersistentModelIndex(index.sibling(index.row(), 0)) : QPersistentModelIndex();
    m_menuOrderID = isOrderRow(index) ? wholeRole(index, kuOrdersModel::OrderIDRole) : 0;
    // The session is captured now, so a later rowToActOn can tell the manager which session the id
    // was read in.
    m_menuSession = rowSession();
    // Over an account row or empty space, only the column entry is offered.
    if (!isOrderRow(index))
        return menu;
    const int act = intRole(index, kuOrdersModel::ActRole);
    m_menuStop = kuOrder::isStop(act);
    const int status = intRole(index, kuOrdersModel::StatusRole);
    // Cancel requests themselves get no copy entry.
    if (act != kuOrder::CancelRequest && act != kuOrder::CancelRequestOther)
        connect(menu->addAction(tr("Скопировать в окно ввода поручения")), &QAction::triggered, this,
                &kuOrdersView::slot_copyOrder);
    // Cancel and change appear only for status 0 to 2, and change additionally needs a buy, a sale
    // or a stop order.
    if (status <= 2) {
        connect(menu->addAction(tr("Отменить поручение")), &QAction::triggered, this, &kuOrdersView::slot_cancelOrder);
        menu->addSeparator();
        if (act == kuOrder::Buy || act == kuOrder::Sale || kuOrder::isStop(act))
            connect(menu->addAction(tr("Редактировать поручение")), &QAction::triggered, this,
                    &kuOrdersView::slot_changeOrder);
    }
    return menu;
}

void kuOrdersView::slot_showContextMenu(QPoint pos)
{
    QMenu* menu = buildContextMenu(pos);
    // The action slots run inside exec(), while m_menuRowKept is still set. Clearing the flag
    // afterwards returns actedRow to the current index.
    menu->exec(viewport()->mapToGlobal(pos));
    delete menu;
    m_menuRowKept = false;
    m_menuRow = QPersistentModelIndex();
}

QModelIndex kuOrdersView::actedRow() const
{
    // Outside a menu, the current index is used if it is an order row.
    if (!m_menuRowKept) {
        const QModelIndex current = currentIndex();
        return isOrderRow(current) ? current : QModelIndex();
    }
    // A row gone with a new snapshot, or holding another order now, is no longer the one chosen.
    if (!m_menuRow.isValid() || wholeRole(m_menuRow, kuOrdersModel::OrderIDRole) != m_menuOrderID)
        return QModelIndex();
    return m_menuRow;
}

QModelIndex kuOrdersView::rowToActOn()
{
    const QModelIndex row = actedRow();
    // The row is returned as it is when it is still an order, when no menu row is kept, or when
    // the menu was opened on no order (id 0). Only a menu row lost while the menu was open goes
    // on.
    if (isOrderRow(row) || !m_menuRowKept || m_menuOrderID == 0)
        return row;
    const QPointer<kuClient> client = kuClient::instance();
    kuOrderManager* manager = client ? client->orderManager() : nullptr;
    if (!manager)
        return row;
    // Read before a new login, the number may name another order now: the dialog says so.
    manager->setOrderSession(m_menuSession, m_menuOrderID, m_menuStop);
    // A box is shown only when the manager reports the captured session still lasting. Either way
    // the invalid row is returned, so the calling action sends nothing.
    if (manager->orderSessionLasts())
        showError((m_menuStop ? tr("Строка стоп-поручения № %1 сменилась, пока было открыто меню: ничего не "
                                   "отправлено. Выберите стоп-поручение заново в окне поручений.")
                              : tr("Строка поручения № %1 сменилась, пока было открыто меню: ничего не отправлено. "
                                   "Выберите поручение заново в окне поручений."))
                          .arg(m_menuOrderID),
                  this);
    return row;
}

void kuOrdersView::slot_cancelOrder()
{
    // Resolves the row through rowToActOn, so a menu row that vanished sends no cancel.
    const QModelIndex row = rowToActOn();
    if (!isOrderRow(row))
        return;
    const int act = intRole(row, kuOrdersModel::ActRole);
    QJsonObject order{{QStringLiteral("orderID"), kuKeys::wholeValue(wholeRole(row, kuOrdersModel::OrderIDRole))},
                      {QStringLiteral("paperID"), intRole(row, kuOrdersModel::PaperIDRole)},
                      {QStringLiteral("action"), act}};
    // A cancel needs only the id: an order whose quantity is missing can be cancelled all the same.
    if (row.data(kuOrdersModel::AmountRole).isValid())
        order.insert(QStringLiteral("amount"), kuKeys::wholeValue(wholeRole(row, kuOrdersModel::AmountRole)));
    const QPointer<kuClient> client = kuClient::instance();
    kuOrderManager* manager = client ? client->orderManager() : nullptr;
    if (!manager)
        return;
    // Binds the row's session, id and stop flag to the manager before either kind of cancel is
    // sent.
    manager->setOrderSession(rowSession(), wholeRole(row, kuOrdersModel::OrderIDRole), kuOrder::isStop(act));
    // Only buys, sales and stop orders are cancelled. Any other act sends nothing, although the
    // session binding above has already been made.
    if (act == kuOrder::Buy || act == kuOrder::Sale)
        manager->cancelOrder(order);
    else if (kuOrder::isStop(act))
        manager->cancelStopOrder(order);
}

bool kuOrdersView::fillOrderManager(kuOrderManager* manager, bool change)
{
    // Uses actedRow, not rowToActOn, so no second box about a changed row can appear. The slots
    // that call this have already resolved the row.
    const QModelIndex row = actedRow();
    if (!manager || !isOrderRow(row))
        return false;
    const int act = intRole(row, kuOrdersModel::ActRole);
    const qint64 orderID = wholeRole(row, kuOrdersModel::OrderIDRole);
    // The account name comes from the parent account row of the order.
    const QString account = row.parent().data(kuTreeViewModel::AccountRole).toString();
    const int paperID = intRole(row, kuOrdersModel::PaperIDRole);
    // The account first: the dialog finds only the instruments of the account it shows.
    if (!manager->setAccount(account)) {
        showError(tr("Поручение № %1 не открыто: счет %2 недоступен.").arg(orderID).arg(account), this);
        return false;
    }
    manager->setInstrument(paperID);
    // Reading paperID() back catches an instrument that setInstrument did not take for this
    // account.
    if (manager->paperID() != paperID) {
        showError(tr("Поручение № %1 не открыто: его инструмент не найден среди инструментов счета %2.")
                          .arg(orderID)
                          .arg(account),
                  this);
        return false;
    }
    // A change goes out with the quantity and price the dialog shows: only the order's own will do.
    if (change) {
        // Checked only for a change. A copy may open with missing figures, which doubleRole fills
        // with 0.
        if (const QString missing = missingFigure(row); !missing.isEmpty()) {
            showError(tr("Поручение № %1 не открыто: %2").arg(orderID).arg(missing), this);
            return false;
        }
    }
    // An absent quantity leaves the dialog's amount untouched.
    if (row.data(kuOrdersModel::AmountRole).isValid())
        manager->setAmount(double(wholeRole(row, kuOrdersModel::AmountRole)));
    manager->setPrice(doubleRole(row, kuOrdersModel::PriceRole));
    // After setAmount and setPrice, the manager's read-back figures are compared with the row's. A
    // differing quantity is refused as not a multiple of the lot, and a differing price, for limit
    // orders only, as not a multiple of the price step. The change would otherwise go out with
    // figures other than the order's own.
    if (change) {
        const QSharedPointer<kuPaperInfo> paper = manager->currentPaper();
        const qint64 amount = wholeRole(row, kuOrdersModel::AmountRole);
        const double price = doubleRole(row, kuOrdersModel::PriceRole);
        QString refusal;
        if (manager->amount() != double(amount))
            refusal = tr("его количество %1 не кратно лоту инструмента (%2).").arg(amount).arg(paper->lot());
        else if (isLimitOrder(row) && manager->price() != price)
            refusal = tr("его цена %1 не кратна шагу цены инструмента (%2).")
                              .arg(QString::number(price, 'f', paper->decimals()),
                                   QString::number(paper->priceStep(), 'f', paper->decimals()));
        if (!refusal.isEmpty()) {
            showError(tr("Поручение № %1 не открыто: %2").arg(orderID).arg(refusal), this);
            return false;
        }
    }
    // Non-stop orders open on tab 0 with the order's term. Stop orders go on to their conditions
    // and open on tab 1.
    if (!kuOrder::isStop(act)) {
        // A change keeps the order's term too.
        manager->setMonthTerm(intRole(row, kuOrdersModel::LimitationRole) != 0);
        manager->setCurrentTab(0);
        return true;
    }
    // Only the conditions the stop sets are filled; any missing price among them arrives as 0
    // through doubleRole.
    if (intRole(row, kuOrdersModel::FcondRole) != 0)
        manager->setFirstCondition({{QStringLiteral("ifPrice1"), doubleRole(row, kuOrdersModel::IfPrice1Role)},
                                    {QStringLiteral("stopPrice1"), doubleRole(row, kuOrdersModel::StopPrice1Role)},
                                    {QStringLiteral("isMarket1"), intRole(row, kuOrdersModel::IsMarket1Role) != 0}});
    if (intRole(row, kuOrdersModel::ScondRole) != 0)
        manager->setSecondCondition({{QStringLiteral("ifPrice2"), doubleRole(row, kuOrdersModel::IfPrice2Role)},
                                     {QStringLiteral("stopPrice2"), doubleRole(row, kuOrdersModel::StopPrice2Role)},
                                     {QStringLiteral("isMarket2"), intRole(row, kuOrdersModel::IsMarket2Role) != 0}});
    manager->setCurrentTab(1);
    return true;
}

void kuOrdersView::slot_changeOrder()
{
    const QModelIndex row = rowToActOn();
    if (!isOrderRow(row))
        return;
    const qint64 orderID = wholeRole(row, kuOrdersModel::OrderIDRole);
    const QPointer<kuClient> client = kuClient::instance();
    kuOrderManager* manager = client ? client->orderManager() : nullptr;
    if (!manager)
        return;
    const int act = intRole(row, kuOrdersModel::ActRole);
    manager->setOrderSession(rowSession(), orderID, kuOrder::isStop(act));
    // The session must still last before anything is filled. A failed fill ends the change without
    // opening the dialog.
    if (!manager->orderSessionLasts() || !fillOrderManager(manager, true))
        return;
    // The id, act, market flag (type non-zero) and whether the order is PartlyFilled are passed
    // only for a change, after a successful fill.
    manager->setOrderID(orderID, act, intRole(row, kuOrdersModel::TypeRole) != 0,
                        intRole(row, kuOrdersModel::StatusRole) == kuOrder::PartlyFilled);
    manager->exec();
}

void kuOrdersView::slot_copyOrder()
{
    const QModelIndex row = rowToActOn();
    if (!isOrderRow(row))
        return;
    const QPointer<kuClient> client = kuClient::instance();
    kuOrderManager* manager = client ? client->orderManager() : nullptr;
    if (!manager)
        return;
    const int act = intRole(row, kuOrdersModel::ActRole);
    manager->setOrderSession(rowSession(), wholeRole(row, kuOrdersModel::OrderIDRole), kuOrder::isStop(act));
    // A copy opens the dialog without setOrderID, with the row's figures as a starting point.
    if (manager->orderSessionLasts() && fillOrderManager(manager))
        manager->exec();
}

kuOrderSession kuOrdersView::rowSession() const
{
    const QAbstractItemModel* source = model();
    // Unwraps any chain of proxy models to reach the source model. A view on anything but a
    // kuOrdersModel yields a default session.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source))
        source = proxy->sourceModel();
    const auto* orders = qobject_cast<const kuOrdersModel*>(source);
    return orders ? orders->session() : kuOrderSession();
}

void kuOrdersView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->localPos().toPoint());
    // Non-order rows read as act 0, which never primes a drag.
    const int act = isOrderRow(index) ? intRole(index, kuOrdersModel::ActRole) : 0;
    // Any other press forgets an earlier one, so it never drags that instrument.
    if (event->button() == Qt::LeftButton && act >= 1 && act <= 6)
        setPendingDrag(event->pos(), intRole(index, kuOrdersModel::PaperIDRole));
    else
        setPendingDrag(QPoint(), 0);
    kuTreeView::mousePressEvent(event);
}
