/*
 * Shows the account's orders as a tree of accounts and order rows, filled first from a snapshot
 * and then kept current by streamed updates. init builds the columns, the source model and the
 * filtering proxy, then subscribe asks for the snapshot. The snapshot slot ends that request,
 * stamps the model with the current order session, shows the rows, and only then connects updates,
 * so no update arrives before the rows it changes. activeOrders reads the source model, not the
 * proxy, to list orders with two statuses together with their price and quantity.
 */
#include "kuorders.h"

#include "ui_kuorders.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuclient.h"
#include "kuobjectheaderitem.h"
#include "kuordersitem.h"
#include "kuordersmodel.h"
#include "kuordersproxymodel.h"
#include "kuordersview.h"
#include "kurecordkeys.h"

#include <QMutexLocker>

namespace {
namespace ok = kuKeys::order;

// These small readers each take one key of a record, so the row factory reads as one call per
// field. A missing key gives 0 or empty text.
int intOf(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toInt();
}

qint64 wholeOf(const QJsonObject& o, QLatin1String key)
{
    return kuKeys::wholeNumber(o.value(key));
}

// Figures the record may lack: NaN or no amount.
double figureOf(const QJsonObject& o, QLatin1String key)
{
    return kuKeys::figure(o.value(key));
}

QString textOf(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toString();
}
} // namespace

// The proxy is created with this window as its parent; init runs only after setupUi has made the
// widgets it uses.
kuOrders::kuOrders(QWidget* parent)
    : kuAccountWindowBase(parent), ui(new Ui_kuOrders), m_proxy(new kuOrdersProxyModel(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuOrders"));
    init();
}

kuOrders::~kuOrders()
{
    // Only ui is deleted here; the proxy and the model have this window as parent.
    delete ui;
}

void kuOrders::registerWithClient()
{
    // Registers how the client makes this window for wtOrders; the int argument is ignored.
    kuClient::setWindowMaker(wtOrders, [](QWidget* parent, int) -> kuWindowBase* { return new kuOrders(parent); });
}

void kuOrders::init()
{
    m_view = ui->viewOrders;

    const QList<QSharedPointer<kuObjectHeaderItem>> columns{
            kuObjectHeaderItem::create(tr("Дата и время"), tr("Дата и время выставления поручения"), true),
            kuObjectHeaderItem::create(tr("Инструмент"), tr("Тикер инструмента"), true),
            kuObjectHeaderItem::create(tr("Крат. \n наименование"), tr("Краткое наименование инструмента"), false),
            kuObjectHeaderItem::create(tr("Направление"), tr("(Покупка/Продажа)"), true),
            kuObjectHeaderItem::create(tr("Кол-во (шт.)"), tr("Количество (шт.)"), true),
            kuObjectHeaderItem::create(tr("Цена"), tr("Цена лимит"), true),
            kuObjectHeaderItem::create(tr("Сумма"), tr("Сумма поручения"), true),
            kuObjectHeaderItem::create(tr("Тип"), tr("Тип поручения"), true),
            kuObjectHeaderItem::create(tr("Статус"), tr("Текущий статус"), true),
            kuObjectHeaderItem::create(tr("Срок"), tr("Срок действия (день, месяц)"), true),
            kuObjectHeaderItem::create(tr("Причина \n отмены"), tr("Причина отмены поручения"), true)};

    m_model = new kuOrdersModel(this);
    // Ties the view, proxy, model, account combo box and search line together, using the column
    // headers above.
    setUpAccountTree(m_view, m_proxy, m_model, ui->comboBoxAccount, ui->lineSearch, columns);

    subscribe();

    connect(m_model, &kuOrdersModel::on_showOrder, this, &kuOrders::on_showOrder);
    connect(m_model, &kuOrdersModel::on_hideOrder, this, &kuOrders::on_hideOrder);
    connectAccountWidgets();
}

void kuOrders::subscribe()
{
    askSnapshotAgain();
    loadAccounts();
}

void kuOrders::askSnapshotAgain()
{
    // The lambda passes whatever connection requestSnapshot gives it on to askStream.
    requestSnapshot(this, &kuAbstractDataConverter::on_snapshotOrders, &kuOrders::slot_snapshotOrders,
                    [this](kuAbstractConn* conn) { askStream(conn); });
}

void kuOrders::showFailedSnapshot()
{
    // No rows would read as "no orders": they go and the window says why.
    m_proxy->clear();
    setFailedText(m_view, tr("Не удалось загрузить поручения."));
}

kuOrders::ParsedRows kuOrders::parseOrders(const QJsonObject& jsonOrders)
{
    // Each record becomes one item. wholeFigure keeps the amount optional, so an absent amount
    // stays distinct from zero; prices go through figureOf and may be NaN.
    return kuAccountWindow::parseRows(jsonOrders, [](const QJsonObject& o) {
        // The date and time fields are combined into one exchange time.
        const QDateTime dateTime = kuAccountWindow::exchangeTime(textOf(o, ok::date), textOf(o, ok::time));
        return QSharedPointer<kuOrdersItem>::create(
                wholeOf(o, ok::order_id), intOf(o, ok::paper_id), dateTime, intOf(o, ok::act),
                kuKeys::wholeFigure(o.value(ok::amount)), figureOf(o, ok::price), figureOf(o, ok::balance),
                intOf(o, ok::status), intOf(o, ok::type), intOf(o, ok::limitation), intOf(o, ok::fcond),
                intOf(o, ok::isMarket1), figureOf(o, ok::ifPrice1), figureOf(o, ok::stopPrice1), intOf(o, ok::scond),
                intOf(o, ok::isMarket2), figureOf(o, ok::ifPrice2), figureOf(o, ok::stopPrice2), textOf(o, ok::reason));
    });
}

void kuOrders::slot_snapshotOrders(QJsonObject jsonOrders)
{
    // The request is ended before the rows are shown, so later snapshot signals do not come back
    // into this slot.
    endSnapshot(this, &kuAbstractDataConverter::on_snapshotOrders, &kuOrders::slot_snapshotOrders);
    // The session is set before the rows, so every order number shown is tied to the session in
    // which it names that order.
    m_model->setSession(kuOrderSession::current());
    showAccountRows(parseOrders(jsonOrders));
    // Updates are connected only now, after the snapshot rows are in place.
    connectConverter(this, &kuAbstractDataConverter::on_updateOrders, &kuOrders::slot_updateOrders);
}

void kuOrders::slot_updateOrders(QJsonObject jsonOrders)
{
    QMutexLocker lock(mutex());
    applyOrders(parseOrders(jsonOrders), kuOrdersModel::UpdateRole);
}

void kuOrders::applyOrders(const ParsedRows& rows, int role)
{
    applyAccountRows(rows, role);
}

// Returns every order whose status is 1, followed by every one whose status is 2, each with
// paperID, orderID, amount and price. An empty paperIDs keeps all papers; {5} keeps only paper 5's
// orders.
QJsonArray kuOrders::activeOrders(QSet<int> paperIDs)
{
    QJsonArray active;
    // The source model: the order book's orders do not depend on this window's checks and search.
    for (const int status : {1, 2}) {
        for (int top = 0; top < m_model->rowCount(); ++top) {
            const QModelIndex account = m_model->index(top, 0);
            for (int row = 0; row < m_model->rowCount(account); ++row) {
                const QModelIndex order = m_model->index(row, 0, account);
                const QVariant amount = order.data(kuOrdersModel::AmountRole);
                const double price = order.data(kuOrdersModel::PriceRole).toDouble();
                // One whose price or quantity is missing has no place in a book.
                if (order.data(kuOrdersModel::StatusRole).toInt() != status || !amount.isValid() || price != price)
                    continue;
                const int paperID = order.data(kuOrdersModel::PaperIDRole).toInt();
                if (!paperIDs.isEmpty() && !paperIDs.contains(paperID))
                    continue;
                active.append(QJsonObject{{QStringLiteral("paperID"), paperID},
                                          {QStringLiteral("orderID"),
                                           kuKeys::wholeValue(order.data(kuOrdersModel::OrderIDRole).toLongLong())},
                                          {QStringLiteral("amount"), kuKeys::wholeValue(amount.toLongLong())},
                                          {QStringLiteral("price"), price}});
            }
        }
    }
    return active;
}

QJsonObject kuOrders::saveSettings()
{
    // The settings go under the "ordersSetting" key, with the current texts of the account and
    // search labels.
    return saveAccountSettings(QStringLiteral("ordersSetting"), ui->labelAccount->text(), ui->labelSearch->text());
}

void kuOrders::changeEvent(QEvent* event)
{
    // The widgets' texts are retranslated before the base class handles the event.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    kuAccountWindowBase::changeEvent(event);
}
