/*
 * Shows one instrument's order book in a table fed by a proxy over kuOrderBookModel, and marks the
 * user's own orders at their prices. setPaper binds the instrument, reads its decimals and lot,
 * and asks for a snapshot. The snapshot slot sets the first book and marks active orders, and only
 * then connects the update slot. Updates that arrive while the table is out of sight are kept as
 * the newest book, which takeWaitingBook applies when the table's comingBack fires. A paper ID
 * dropped on the table reloads the window for that instrument, and the five properties are saved
 * as one settings group.
 */
#include "kuorderbook.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuclient.h"
#include "kuintegerdialog.h"
#include "kuobjectheaderitem.h"
#include "kuorderbookmodel.h"
#include "kuorderbookproxymodel.h"
#include "kuorderbooksetting.h"
#include "kuordermanager.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"
#include "kusizegate.h"
#include "kutableview.h"

#include <QAction>
#include <QDebug>
#include <QHeaderView>
#include <QJsonObject>
#include <QMenu>
#include <QMutexLocker>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Column numbers shared with the item and the model: the two yield columns flank the price column,
// which is also the sort column.
constexpr int yieldBidColumn = 1;
constexpr int priceColumn = 3;
constexpr int yieldOfferColumn = 5;
// Depth bounds used both by setDepth and by the depth dialog.
constexpr int minDepth = 1;
constexpr int maxDepth = 20;

// One saved setting as the name, label and value triple that saveSettings packs into its params
// array.
QJsonObject param(const QString& name, const QString& label, const QJsonValue& value)
{
    return QJsonObject{
            {QStringLiteral("name"), name}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}
} // namespace

// The menu and columns are built in setupView before the signals are wired. Follow connects the
// orders window's signals but does not ask for active orders; those are read after the first
// snapshot.
kuOrderBook::kuOrderBook(QWidget* parent)
    : kuWindowBase(parent), ui(new Form), m_proxy(new kuOrderBookProxyModel), m_menu(new QMenu)
{
    setObjectName(QStringLiteral("kuOrderBook"));
    resize(301, 528);
    setContextMenuPolicy(Qt::NoContextMenu);
    setupForm();
    setWindowTitle(tr("Стакан"));
    setupView();

    kuTableView* table = ui->tableOrderBookView;
    connect(table, &QWidget::customContextMenuRequested, this, &kuOrderBook::slot_showContextMenu);
    connect(table, &QAbstractItemView::doubleClicked, this, &kuOrderBook::slot_createOrder);
    connect(table, &kuTableView::on_dropPaperID, this, &kuOrderBook::slot_reloadOrderBook);
    ordersWindowContact(OrdersContact::Follow);
}

// The menu and the proxy were made without a Qt parent, so they are deleted here. The model is a
// child of this window.
kuOrderBook::~kuOrderBook()
{
    delete m_menu;
    delete m_proxy;
}

void kuOrderBook::registerWithClient()
{
    // The maker binds the new window to its paper at once, so the snapshot request goes out as
    // soon as the window is created.
    kuClient::setWindowMaker(wtOrderBook, [](QWidget* parent, int paperID) -> kuWindowBase* {
        auto* book = new kuOrderBook(parent);
        book->setPaper(paperID);
        return book;
    });
}

void kuOrderBook::setupForm()
{
    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    ui->centralwidget->setContextMenuPolicy(Qt::NoContextMenu);
    ui->verticalLayout = new QVBoxLayout(ui->centralwidget);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setContentsMargins(3, 3, 3, 3);
    // The book's rows change many times a second and the table's size follows them: the gate
    // keeps that from laying out the main window again when the table's sizes stay the same.
    auto* gate = new kuSizeGate(ui->centralwidget);
    gate->setObjectName(QStringLiteral("orderBookGate"));
    kuTableView* table = new kuTableView(gate);
    ui->tableOrderBookView = table;
    table->setObjectName(QStringLiteral("tableOrderBookView"));
    table->setFocusPolicy(Qt::NoFocus);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setAutoScroll(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->setDragDropOverwriteMode(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->verticalHeader()->setVisible(false);
    // Amounts and price are read together: a narrow dock keeps all three in sight.
    table->setAllColumnsInView(true);
    gate->setWidget(table);
    // Back, the newest book goes in before the table measures and paints its rows.
    connect(table, &kuTableView::comingBack, this, &kuOrderBook::takeWaitingBook);
    ui->verticalLayout->addWidget(gate);
    setCentralWidget(ui->centralwidget);
}

void kuOrderBook::createMenu()
{
    m_menu->addAction(tr("Глубина стакана"), this, &kuOrderBook::slot_changeDepth);
    m_menu->addAction(tr("Цвета стакана"), this, &kuOrderBook::slot_changeColors);
    m_menu->addSeparator();
    // Checked means descending by price; sortOrder and setSortOrder turn this state into 1 and 0.
    m_reverseOrderAction = m_menu->addAction(tr("Обратный порядок"));
    m_reverseOrderAction->setCheckable(true);
    m_reverseOrderAction->setChecked(false);
    connect(m_reverseOrderAction, &QAction::toggled, this,
            [this](bool checked) { slot_sortOrder(checked ? Qt::DescendingOrder : Qt::AscendingOrder); });
    m_menu->addSeparator();
    m_showOrdersAction = m_menu->addAction(tr("Показывать свои поручения"));
    m_showOrdersAction->setCheckable(true);
    // Checked at start, in line with the contact the constructor opens.
    m_showOrdersAction->setChecked(true);
    connect(m_showOrdersAction, &QAction::toggled, this, &kuOrderBook::slot_showOpenedOrders);
}

void kuOrderBook::setupView()
{
    createMenu();
    const QList<QSharedPointer<kuObjectHeaderItem>> columns{
            kuObjectHeaderItem::create(tr("Дох."), tr("Доходность (для облигаций)"), false),
            kuObjectHeaderItem::create(tr("Покупка"), tr("Количество (шт.) на покупку"), true),
            kuObjectHeaderItem::create(tr("Цена"), tr("Цена"), true),
            kuObjectHeaderItem::create(tr("Продажа"), tr("Количество (шт.) на продажу"), true),
            kuObjectHeaderItem::create(tr("Дох."), tr("Доходность (для облигаций)"), false)};
    m_model = new kuOrderBookModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setBidColor(defaultBidColor);
    m_proxy->setOfferColor(defaultOfferColor);
    kuTableView* table = ui->tableOrderBookView;
    table->buildColumns(columns);
    table->setModel(m_proxy);
    table->horizontalHeader()->setSectionsMovable(false);
    table->verticalHeader()->setDefaultSectionSize(18);
    // Price ascending at start. The yield columns stay hidden until setPaper learns the
    // instrument's type.
    setSortOrder(0);
    slot_changeHiddenYield(true);
}

kuTableView* kuOrderBook::tableView() const
{
    return ui->tableOrderBookView;
}

// ---- properties ----

int kuOrderBook::depth() const
{
    return m_proxy->depth();
}

// Values out of range, as from saved settings, are clamped: 50 becomes 20 and 0 becomes 1.
void kuOrderBook::setDepth(int depth)
{
    m_proxy->setDepth(qBound(minDepth, depth, maxDepth));
}

int kuOrderBook::sortOrder() const
{
    // 1 for descending, 0 for ascending; setSortOrder reads any value other than 1 as ascending.
    return m_reverseOrderAction->isChecked() ? 1 : 0;
}

void kuOrderBook::setSortOrder(int order)
{
    // setChecked emits toggled only when the state changes, so the explicit sort call sorts the
    // table even when the action was already in that state.
    m_reverseOrderAction->setChecked(order == 1);
    slot_sortOrder(order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString kuOrderBook::bidColor() const
{
    return m_proxy->bidColor().name();
}

void kuOrderBook::setBidColor(const QString& name)
{
    // A name QColor cannot parse leaves the colour as it was and repaints nothing.
    const QColor color(name);
    if (!color.isValid())
        return;
    m_proxy->setBidColor(color);
    repaintRows();
}

QString kuOrderBook::offerColor() const
{
    return m_proxy->offerColor().name();
}

void kuOrderBook::setOfferColor(const QString& name)
{
    const QColor color(name);
    if (!color.isValid())
        return;
    m_proxy->setOfferColor(color);
    repaintRows();
}

bool kuOrderBook::showOrders() const
{
    return m_showOrdersAction->isChecked();
}

void kuOrderBook::setShowOrders(bool show)
{
    // The action's toggled signal runs slot_showOpenedOrders only when the state actually changes.
    m_showOrdersAction->setChecked(show);
}

// ---- instrument and stream ----

void kuOrderBook::setPaper(int paperID)
{
    // When the paper list does not know the paper, the decimals, lot, title and yield columns stay
    // as they were, and the book is still requested.
    setPaperID(paperID);
    if (const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(paperID)) {
        m_decimals = paper->decimals();
        m_lot = paper->lot();
        // Yield columns are shown only for paper types 2 and 9.
        slot_changeHiddenYield(paper->type() != 2 && paper->type() != 9);
        setWindowTitle(paper->ticker() + QStringLiteral(" - ") + paper->issuer());
    }
    subscribe();
}

void kuOrderBook::subscribe()
{
    const int paper = paperID();
    // The lambda captures the paper ID by value, so the request asks for the paper bound at this
    // call.
    requestSnapshot(this, &kuAbstractDataConverter::on_snapshotOrderBook, &kuOrderBook::slot_snapshotOrderBook,
                    [paper](kuAbstractConn* conn) { conn->getOrderBook(paper); });
}

void kuOrderBook::showFailedSnapshot()
{
    // An empty book would read as "nobody trades": the levels go and the window says why.
    // A book kept while nobody saw the window goes too: it belongs to the session that failed.
    m_waitingBook.reset();
    m_proxy->setOrderBook(QJsonArray(), m_lot, m_decimals);
    setFailedText(ui->tableOrderBookView, tr("Не удалось загрузить стакан."));
}

void kuOrderBook::slot_snapshotOrderBook(int PaperID, QJsonArray orderBook)
{
    // A snapshot for another instrument, such as the one before a reload, is ignored.
    if (PaperID != paperID())
        return;
    // Snapshot handling is stopped, any book kept out of sight is dropped, and the book is set.
    // Updates are connected last, so each update lands on top of a snapshot.
    endSnapshot(this, &kuAbstractDataConverter::on_snapshotOrderBook, &kuOrderBook::slot_snapshotOrderBook);
    m_waitingBook.reset();
    m_proxy->setOrderBook(orderBook, m_lot, m_decimals);
    // Reads this instrument's active orders from the orders window and marks them if the action is
    // checked.
    slot_showOpenedOrders(true);
    hideLightBox();
    connectConverter(this, &kuAbstractDataConverter::on_updateOrderBook, &kuOrderBook::slot_updateOrderBook);
}

void kuOrderBook::slot_updateOrderBook(int PaperID, QJsonArray orderBook)
{
    // Takes the same lock as takeWaitingBook and the reload's reset, so a book cannot be kept for
    // a paper that is being left.
    QMutexLocker lock(mutex());
    if (PaperID != paperID())
        return;
    if (!ui->tableOrderBookView->viewInSight()) {
        m_waitingBook = orderBook;
        return;
    }
    m_waitingBook.reset();
    // No pause of the table's repaints: resuming them repaints the whole window, while the
    // model reports only the rows that changed and the table draws them once, later.
    m_proxy->setOrderBook(orderBook, m_lot, m_decimals);
}

void kuOrderBook::takeWaitingBook()
{
    QMutexLocker lock(mutex());
    if (!m_waitingBook)
        return;
    // The book is moved out and the member reset before it is applied, so a second comingBack
    // finds nothing to apply.
    const QJsonArray book = std::move(*m_waitingBook);
    m_waitingBook.reset();
    m_proxy->setOrderBook(book, m_lot, m_decimals);
}

void kuOrderBook::slot_reloadOrderBook(int paperID)
{
    if (m_reloading) {
        qInfo() << "Order book: a drop during a reload is ignored," << paperID;
        return;
    }
    // unsubscribe runs a nested event loop in which the window may be deleted. The guard tells
    // whether this object still exists afterwards.
    const QPointer<kuOrderBook> self(this);
    m_reloading = true;
    showLightBox();
    disconnectConverter(this, &kuAbstractDataConverter::on_updateOrderBook, &kuOrderBook::slot_updateOrderBook);
    // A blocking request with a nested event loop, in which queued books arrive:
    // no lock is held across it, and books of another instrument are dropped.
    unsubscribe();
    if (!self)
        return;
    {
        QMutexLocker lock(mutex());
        // With paper ID 0, queued books of the old instrument fail the paper check in both book
        // slots.
        setPaperID(0);
        m_waitingBook.reset();
        // Defaults for a paper the list does not know; setPaper overwrites them when it knows the
        // new one.
        m_lot = 1;
        m_decimals = 2;
        // The previous instrument's orders would mark equal prices of the new one.
        m_proxy->clearOrders();
    }
    // setPaper subscribes again, and its snapshot reconnects the updates.
    setPaper(paperID);
    // If the window was deleted during the nested loop, no member is touched.
    if (self)
        m_reloading = false;
}

// ---- menu ----

void kuOrderBook::slot_changeHiddenYield(bool hidden)
{
    kuTableView* table = ui->tableOrderBookView;
    // Both the header descriptor's visibility and the table column are set, then the columns are
    // refit to those left visible.
    for (int column : {yieldBidColumn, yieldOfferColumn}) {
        if (const QSharedPointer<kuObjectHeaderItem> descriptor = table->columnMap().value(column))
            descriptor->setVisible(!hidden);
        table->setColumnHidden(column, hidden);
    }
    table->fitColumns();
}

void kuOrderBook::slot_changeDepth()
{
    bool ok = false;
    // The dialog is bounded to 1..20 and the result is clamped again. A cancel leaves the depth
    // unchanged.
    const int value = askInteger(this, tr("Глубина стакана"), tr("Глубина стакана"), depth(), minDepth, maxDepth, &ok);
    if (ok)
        m_proxy->setDepth(qBound(minDepth, value, maxDepth));
}

void kuOrderBook::slot_changeColors()
{
    // The dialog is a child of this window and runs modally. The guard catches its deletion
    // together with the window during exec; otherwise it is deleted here, whether it was accepted
    // or not.
    const QPointer<kuOrderBookSetting> dialog = new kuOrderBookSetting(this);
    dialog->setBidColor(m_proxy->bidColor());
    dialog->setOfferColor(m_proxy->offerColor());
    const int result = dialog->exec();
    if (!dialog)
        return; // went with the window while it ran
    if (result == QDialog::Accepted) {
        m_proxy->setBidColor(dialog->bidColor());
        m_proxy->setOfferColor(dialog->offerColor());
        repaintRows();
    }
    delete dialog.data();
}

void kuOrderBook::slot_createOrder(QModelIndex index)
{
    if (!index.isValid())
        return;
    // Amount and price of the clicked row come through the model's own roles. The order dialog
    // starts from them and this instrument.
    const qint64 amount = index.data(kuOrderBookModel::AmountRole).toLongLong();
    const double price = index.data(kuOrderBookModel::PriceRole).toDouble();
    const QPointer<kuClient> client = kuClient::instance();
    // With no client or no order manager, the double-click does nothing.
    kuOrderManager* dialog = client ? client->orderManager() : nullptr;
    if (!dialog)
        return;
    dialog->setInstrument(paperID());
    dialog->setAmount(double(amount));
    dialog->setPrice(price);
    dialog->exec();
}

void kuOrderBook::slot_showContextMenu(QPoint pos)
{
    // A scroll area reports the menu position in viewport coordinates, so it is mapped from the
    // viewport.
    m_menu->popup(ui->tableOrderBookView->viewport()->mapToGlobal(pos));
}

void kuOrderBook::slot_sortOrder(Qt::SortOrder order)
{
    ui->tableOrderBookView->sortByColumn(priceColumn, order);
}

// ---- own orders ----

QJsonArray kuOrderBook::ordersWindowContact(OrdersContact contact)
{
    const QPointer<kuClient> client = kuClient::instance();
    kuWindowBase* orders = client ? client->ordersWindow() : nullptr;
    if (!orders)
        return {};
    // Leave cuts both connections and returns an empty array. Follow connects and returns nothing.
    // FollowAndAsk also returns the active orders.
    if (contact == OrdersContact::Leave) {
        disconnect(orders, SIGNAL(on_showOrder(int, qint64, double, qint64)), this,
                   SLOT(slot_showOrder(int, qint64, double, qint64)));
        disconnect(orders, SIGNAL(on_hideOrder(int, qint64)), this, SLOT(slot_hideOrder(int, qint64)));
        return {};
    }
    QJsonArray active;
    if (contact == OrdersContact::FollowAndAsk) {
        // A set holding only this paper. A failed invoke leaves the array empty and is logged.
        const QSet<int> ids{paperID()};
        if (!QMetaObject::invokeMethod(orders, "activeOrders", Qt::DirectConnection, Q_RETURN_ARG(QJsonArray, active),
                                       Q_ARG(QSet<int>, ids)))
            qWarning() << "Order book: the orders window gives no active orders";
    }
    // Unique: a snapshot after every (re)subscription must not add a second handler.
    connect(orders, SIGNAL(on_showOrder(int, qint64, double, qint64)), this,
            SLOT(slot_showOrder(int, qint64, double, qint64)), Qt::UniqueConnection);
    connect(orders, SIGNAL(on_hideOrder(int, qint64)), this, SLOT(slot_hideOrder(int, qint64)), Qt::UniqueConnection);
    return active;
}

void kuOrderBook::slot_showOpenedOrders(bool checked)
{
    // When unchecked, the window stops following, drops every marked order and repaints so the
    // marks disappear.
    if (!checked) {
        ordersWindowContact(OrdersContact::Leave);
        m_proxy->clearOrders();
        repaintRows();
        return;
    }
    const QJsonArray active = ordersWindowContact(OrdersContact::FollowAndAsk);
    for (const QJsonValue& value : active) {
        const QJsonObject order = value.toObject();
        // Orders of other papers are skipped, and so is every order while the action is off.
        if (order.value(QStringLiteral("paperID")).toInt() != paperID() || !m_showOrdersAction->isChecked())
            continue;
        m_proxy->showOrder(kuKeys::wholeNumber(order.value(QStringLiteral("orderID"))),
                           order.value(QStringLiteral("price")).toDouble(),
                           kuKeys::wholeNumber(order.value(QStringLiteral("amount"))));
    }
    // Marking changes only the model's own-order map, which emits nothing, so the viewport is
    // repainted to show the marks.
    repaintRows();
}

void kuOrderBook::slot_showOrder(int paperID, qint64 orderID, double price, qint64 amount)
{
    // The orders window signals orders of every paper; only this paper's count, and only while the
    // action is checked.
    if (paperID != this->paperID() || !m_showOrdersAction->isChecked())
        return;
    m_proxy->showOrder(orderID, price, amount);
    repaintRows();
}

void kuOrderBook::slot_hideOrder(int paperID, qint64 orderID)
{
    if (paperID != this->paperID() || !m_showOrdersAction->isChecked())
        return;
    m_proxy->hideOrder(orderID);
    repaintRows();
}

// Repaints the visible rows without any model signal. It is used after colour and own-order
// changes, which emit no dataChanged.
void kuOrderBook::repaintRows()
{
    ui->tableOrderBookView->viewport()->update();
}

QJsonObject kuOrderBook::saveSettings()
{
    // The five properties go into one group next to what the base writes, labelled with the window
    // title, for example ticker and issuer.
    QJsonObject settings = kuWindowBase::saveSettings();
    const QJsonArray params{param(QStringLiteral("depth"), tr("Глубина стакана"), depth()),
                            param(QStringLiteral("sortOrder"), tr("Сортировка"), sortOrder()),
                            param(QStringLiteral("bidColor"), tr("Цвет бида"), bidColor()),
                            param(QStringLiteral("offerColor"), tr("Цвет офера"), offerColor()),
                            param(QStringLiteral("showOrders"), tr("Показывать свои поручения"), showOrders())};
    const QJsonObject group{{QStringLiteral("name"), QStringLiteral("orderBookSetting")},
                            {QStringLiteral("label"), windowTitle()},
                            {QStringLiteral("params"), params}};
    // insert replaces any "settings" entry the base object already holds.
    settings.insert(QStringLiteral("settings"), QJsonArray{group});
    return settings;
}
