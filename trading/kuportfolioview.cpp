/*
 * Lets the trader act on portfolio rows. The context menu offers column setup and a margin-panel
 * toggle, plus closing or turning the position on a position row, and a double click opens an
 * order on the row's paper. Close and turn go through positionOrder, which reads the quantity,
 * last price, paper and parent account and hands them to orderEntry. orderEntry either shows the
 * client's order dialog filled in, or asks for confirmation and then sends the order. A left press
 * on a position row also marks its paper for dragging.
 */
#include "kuportfolioview.h"

#include "kuclient.h"
#include "kufunctions.h"
#include "kuordermanager.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kuportfoliomodel.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QtMath>

kuPortfolioView::kuPortfolioView(QWidget* parent) : kuTreeView(parent), m_marginAction(new QAction(this))
{
    m_marginAction->setText(tr("Маржинальная панель"));
    m_marginAction->setToolTip(tr("Маржинальная панель"));
    m_marginAction->setCheckable(true);
    m_marginAction->setChecked(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &kuPortfolioView::slot_showContextMenu);
    connect(this, &QAbstractItemView::doubleClicked, this, &kuPortfolioView::slot_createOrder);
    connect(m_marginAction, &QAction::toggled, this, &kuPortfolioView::on_showHideMarginPanel);
}

// A position is a child row, under its account row, whose item type is at most 9. Top rows and
// invalid indexes never count.
bool kuPortfolioView::isPositionRow(const QModelIndex& index)
{
    return index.isValid() && index.parent().isValid() && index.data(kuTreeViewModel::ItemTypeRole).toInt() <= 9;
}

void kuPortfolioView::slot_showContextMenu(QPoint pos)
{
    const QPoint global = viewport()->mapToGlobal(pos);
    const QModelIndex index = indexAt(pos);
    // The menu has no parent and is deleted once exec returns. The actions created by
    // addAction(text) go with it, while m_marginAction was only added and stays with the view.
    QMenu* menu = new QMenu;
    QAction* columns = menu->addAction(tr("Настройка столбцов"));
    menu->addSeparator();
    menu->addAction(m_marginAction);
    if (isPositionRow(index)) {
        connect(menu->addAction(tr("Закрыть позицию")), &QAction::triggered, this,
                &kuPortfolioView::slot_closePosition);
        connect(menu->addAction(tr("Перевернуть позицию")), &QAction::triggered, this,
                &kuPortfolioView::slot_turnPosition);
    }
    connect(columns, &QAction::triggered, this, &kuPortfolioView::columnSetting);
    menu->exec(global);
    delete menu;
}

void kuPortfolioView::slot_closePosition()
{
    positionOrder(false);
}

void kuPortfolioView::slot_turnPosition()
{
    positionOrder(true);
}

void kuPortfolioView::positionOrder(bool turn)
{
    const QModelIndex index = currentIndex();
    if (!isPositionRow(index))
        return;
    const QVariant amount = index.data(kuPortfolioModel::AmountRole);
    const double price = index.data(kuPortfolioModel::LastPriceRole).toDouble();
    const QString account = index.parent().data(kuTreeViewModel::AccountRole).toString();
    const int paperID = index.data(kuPortfolioModel::PaperIDRole).toInt();
    // Without its quantity or last price the position cannot be closed at a word: the user fills the order in.
    if (!amount.isValid() || qIsNaN(price)) {
        orderEntry(account, paperID, 0, price, false);
        return;
    }
    const qint64 quantity = amount.toLongLong();
    // Turning sends twice the held quantity with the same sign. Holding 10 gives 20: sell 10 to
    // close and 10 more to go short. Holding -5 gives -10, a purchase of 10.
    orderEntry(account, paperID, turn ? quantity + quantity : quantity, price, true);
}

void kuPortfolioView::slot_createOrder(QModelIndex index)
{
    // A double click off a position row does nothing. On a position it opens the dialog with no
    // amount and the last price.
    if (!index.model() || !isPositionRow(index))
        return;
    orderEntry(index.parent().data(kuTreeViewModel::AccountRole).toString(),
               index.data(kuPortfolioModel::PaperIDRole).toInt(), 0,
               index.data(kuPortfolioModel::LastPriceRole).toDouble(), false);
}

QString kuPortfolioView::questionText(int paperID, qint64 quantity, double price)
{
    const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(paperID);
    if (!paper)
        return QString();
    // A message box wraps its text at blanks: a group blank would break a number over two lines.
    const QChar blank(QChar::Nbsp);
    return (quantity < 1 ? tr("Купить ") : tr("Продать ")) + formatNumber(qAbs(quantity), 0, blank) + QLatin1Char(' ') +
           paper->ticker() + QStringLiteral(" - ") + paper->issuer() + QLatin1Char(' ') + tr("по цене ") +
           formatNumber(price, paper->decimals(), blank);
}

// With confirm false the dialog is filled and shown modally. With confirm true the trader is asked
// first: yes creates the order straight away, no shows the filled dialog for editing.
void kuPortfolioView::orderEntry(const QString& account, int paperID, qint64 quantity, double price, bool confirm)
{
    const QPointer<kuClient> client = kuClient::instance();
    if (!client)
        return;
    // Fetching the dialog resets it: it is filled again after the question, which runs an event loop.
    auto fill = [&]() -> kuOrderManager* {
        kuOrderManager* dialog = client ? client->orderManager() : nullptr;
        if (!dialog)
            return nullptr;
        // An order goes on the position's own account or not at all.
        if (!dialog->setAccount(account)) {
            showError(tr("Счет %1 недоступен, поручение не создано").arg(account), this);
            return nullptr;
        }
        dialog->setInstrument(paperID);
        dialog->setAmount(qAbs(quantity));
        dialog->setPrice(price);
        return dialog;
    };
    if (!confirm) {
        kuOrderManager* dialog = fill();
        if (!dialog)
            return;
        if (quantity == 0)
            dialog->setLotAmount(1);
        dialog->exec();
        return;
    }
    const QString question = questionText(paperID, quantity, price);
    // The first fill runs before asking, so an unavailable account is reported and no question is
    // put.
    if (question.isEmpty() || !fill())
        return;
    // One question per position, whichever view or window asks it.
    const QPair<QString, int> position(account, paperID);
    // Static, so every portfolio view shares it. A position is taken out once its question closes,
    // so it can be asked again.
    static QSet<QPair<QString, int>> asked;
    if (asked.contains(position))
        return;
    asked.insert(position);
    // askQuestion runs an event loop that may delete the view; self is then null and nothing more
    // is done.
    const QPointer<kuPortfolioView> self(this);
    const bool confirmed = askQuestion(question, this);
    asked.remove(position);
    if (!self)
        return;
    kuOrderManager* dialog = fill();
    if (!dialog)
        return;
    // A positive quantity is sold (-1) and any other bought (1), matching the question's wording.
    if (confirmed)
        dialog->createOrder(quantity <= 0 ? 1 : -1, 0);
    else
        dialog->exec();
}

void kuPortfolioView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point(qRound(event->localPos().x()), qRound(event->localPos().y()));
    const QModelIndex index = indexAt(point);
    // Only a left press on a position drags; any other press drops an earlier pending drag.
    const bool position = event->button() == Qt::LeftButton && index.isValid() && index.parent().isValid() &&
                          index.data(kuTreeViewModel::ItemTypeRole).toInt() == 1;
    setPendingDrag(point, position ? index.data(kuPortfolioModel::PaperIDRole).toInt() : 0);
    QTreeView::mousePressEvent(event);
}
