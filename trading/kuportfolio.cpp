/*
 * Shows the positions and money of each account in a tree behind a sorting and filtering proxy,
 * with a margin chart panel for the selected account. askSnapshotAgain requests a snapshot that
 * slot_snapshotPosition loads, and only then are the incremental position and last-price signals
 * connected. Updates reach each account row through setData, with one role each for rows, margin
 * and last price. Last prices are requested once per paper and stream, tracked in
 * m_lastPriceAsked, which a new snapshot request resets. m_selection and m_selectedAccount choose
 * whose margin the panel shows, and the settings carry account checks, search text, column state
 * and the panel flag.
 */
#include "kuportfolio.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuaccountwindow.h"
#include "kucheckcombobox.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kuportfoliomargin.h"
#include "kuportfoliomoneyitem.h"
#include "kuportfoliopositionitem.h"
#include "kuportfolioproxymodel.h"
#include "kuportfolioview.h"
#include "kurecordkeys.h"
#include "kuvisibilitywatcher.h"
#include "ui_kuportfolio.h"

#include <QAction>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace {
// Top row of the model named so; the comparison ignores case.
// A quantity shown as a sum; NaN when the record lacks it.
double quantityFigure(const QJsonValue& value)
{
    // A record without the figure gives NaN, which keeps it apart from a real quantity of 0.
    const std::optional<qint64> whole = kuKeys::wholeFigure(value);
    return whole ? double(*whole) : qQNaN();
}

QModelIndex accountRow(const QAbstractItemModel* model, const QString& account)
{
    // Scans the top rows in order, so the first case-insensitive match wins. An absent account
    // gives an invalid index.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(kuTreeViewModel::AccountRole).toString().compare(account, Qt::CaseInsensitive) == 0)
            return index;
    }
    return QModelIndex();
}
} // namespace

kuPortfolio::kuPortfolio(QWidget* parent)
    : kuWindowBase(parent), ui(new Ui_kuPortfolio), m_proxy(new kuPortfolioProxyModel(this)),
      m_margin(new kuPortfolioMarginChart(this))
{
    // setupUi runs before init, which reads the form's widgets.
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuPortfolio"));
    init();
}

kuPortfolio::~kuPortfolio()
{
    // The view goes with the form before the proxy it shows; its selection no longer reaches this window.
    disconnect(ui->viewPortfolio->selectionModel(), nullptr, this, nullptr);
    ui->viewPortfolio->setModel(nullptr);
}

void kuPortfolio::registerWithClient()
{
    // Registers a factory for wtPortfolio windows; the factory ignores its int argument.
    kuClient::setWindowMaker(wtPortfolio,
                             [](QWidget* parent, int) -> kuWindowBase* { return new kuPortfolio(parent); });
}

void kuPortfolio::init()
{
    m_view = ui->viewPortfolio;
    m_accountBox = ui->comboBoxAccount;
    m_search = ui->lineSearch;

    QList<QSharedPointer<kuObjectHeaderItem>> columns;
    // The order of this list fixes the column numbers that the proxy's sort keys and filter use.
    columns << kuObjectHeaderItem::createHidden(tr("Тип инструмента"))
            << kuObjectHeaderItem::create(tr("Инструмент"), tr("Тикер инструмента"), true)
            << kuObjectHeaderItem::create(tr("Объем"), tr("Количество (шт.)"), true)
            << kuObjectHeaderItem::create(tr("Дата сделки"), tr("Дата сделки по позиции"), true)
            << kuObjectHeaderItem::create(tr("Цена"), tr("Средневзвешенная цена покупки"), true)
            << kuObjectHeaderItem::create(tr("Рын. цена"), tr("Цена последней сделки по данному инструменту"), true)
            << kuObjectHeaderItem::create(tr("Сумма"), tr("Стоимость позиции"), true)
            << kuObjectHeaderItem::create(tr("Рын. сумма"), tr("Стоимость позиции, оцененная по цене последней сделки"),
                                          true)
            << kuObjectHeaderItem::create(tr("Изменение \n суммы"),
                                          tr("Разница между стоимостью позиции и стоимостью позиции, оцененной по "
                                             "цене последней сделки в рублях"),
                                          true)
            << kuObjectHeaderItem::create(tr("Изменение в %"),
                                          tr("Разница между стоимостью позиции и стоимостью позиции, оцененной по "
                                             "цене последней сделки в %"),
                                          true)
            << kuObjectHeaderItem::create(tr("Блокировано"),
                                          tr("Блокированные ресурсы, которые появляются в результате подачи поручения"),
                                          true)
            << kuObjectHeaderItem::create(tr("Ожидается"),
                                          tr("Ожидаемые ресурсы, которые появляются в результате подачи поручения"),
                                          true);

    m_model = new kuPortfolioModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setDynamicSortFilter(true);
    // Two sort keys, columns 1 and 2, are set before any rows exist; applySort applies them once
    // rows arrive.
    m_proxy->setSortColumn(1, true);
    m_proxy->setSortColumn(2, true);

    m_view->buildColumns(columns);
    m_view->setModel(m_proxy);

    subscribe();

    // The chart draws in its own scene. The event filter re-lays it out whenever the graphics view
    // is resized.
    ui->graphicsView->setScene(m_margin->scene());
    ui->graphicsView->installEventFilter(this);
    m_margin->clearValues();
    m_marginSight = new kuVisibilityWatcher(ui->graphicsView);
    connect(m_marginSight, &kuVisibilityWatcher::cameBack, this, [this] {
        // std::exchange reads and clears the deferred flag in one step, so a panel that came back
        // into sight redraws once. A panel the user hid stays untouched.
        if (std::exchange(m_marginWhenBack, false) && !ui->graphicsView->isHidden())
            showSelectedMargin();
    });

    // Checking an account in the box edits the box model's item data, and that change drives
    // slot_showAccounts.
    connect(m_accountBox->model(), &QAbstractItemModel::dataChanged, this, &kuPortfolio::slot_showAccounts);
    connect(m_search, &QLineEdit::textEdited, this, &kuPortfolio::slot_filterAccepted);
    // Mouse clicks choose rows directly; keyboard choices arrive through the selection handler
    // below.
    connect(m_view, &QAbstractItemView::clicked, this, &kuPortfolio::slot_changeSelection);
    // Keys choose a row as a click does: they select it. The current row the view gives itself
    // when it takes the focus (a workspace shown again, a window activated) selects nothing and
    // chooses no account; a row gone with an update selects nothing new.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                const QModelIndex current = m_view->currentIndex();
                // A selected current row wins; otherwise the first selected index is used. An
                // empty selection does nothing.
                if (current.isValid() && m_view->selectionModel()->isSelected(current))
                    slot_changeSelection(current);
                else if (!selected.isEmpty())
                    slot_changeSelection(selected.indexes().constFirst());
            });
    connect(m_view, &kuPortfolioView::on_showHideMarginPanel, this, &kuPortfolio::slot_showHideMarginPanel);
}

void kuPortfolio::subscribe()
{
    // Asks for the snapshot before the accounts are listed.
    askSnapshotAgain();
    // Filled anew each time, so a reconnection lists every account once.
    kuAccountWindow::loadAccounts(m_accountBox, m_view);
}

void kuPortfolio::askSnapshotAgain()
{
    // Before asking for the portfolio, every known paper is marked not asked. The
    // requestLastPrices call after the snapshot therefore asks for all of them again.
    requestSnapshot(this, &kuAbstractDataConverter::on_snapshotPositions, &kuPortfolio::slot_snapshotPosition,
                    [this](kuAbstractConn* connection) {
                        // A new stream or session: the server knows none of our last-price requests.
                        for (auto it = m_lastPriceAsked.begin(); it != m_lastPriceAsked.end(); ++it)
                            it.value() = false;
                        connection->getPortfolio();
                    });
}

void kuPortfolio::showFailedSnapshot()
{
    // No positions is not "nothing held": the rows go and the window says why.
    ui->graphicsView->hide();
    // The selection is dropped before the rows are cleared.
    m_selection = QPersistentModelIndex();
    m_proxy->clear();
    setFailedText(m_view, tr("Не удалось загрузить состояние счета."));
}

void kuPortfolio::slot_snapshotPosition(QJsonObject jsonPositions)
{
    // Pairs with the requestSnapshot call in askSnapshotAgain.
    endSnapshot(this, &kuAbstractDataConverter::on_snapshotPositions, &kuPortfolio::slot_snapshotPosition);
    ui->graphicsView->hide();
    // Parsing happens before the rows are cleared. It also adds newly seen papers to
    // m_lastPriceAsked.
    const QMap<QString, QVariant> rows = parsePositions(jsonPositions);
    m_selection = QPersistentModelIndex();
    m_proxy->clear();
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const int top = m_proxy->appendTopItem(it.key());
        // A negative row means the account was not added, and its positions are dropped.
        if (top >= 0)
            m_proxy->appendChildren(top, it.value().value<kuPortfolioModel::Rows>());
    }
    // Margin is applied after the rows exist, because applyToAccounts reaches only accounts
    // already in the model.
    applyToAccounts(parseMargin(jsonPositions), kuPortfolioModel::SetMarginRole);
    // Every account open or closed as the user left it.
    m_view->applyAccountStates();
    // The account selected before stays selected; a new window selects its first open one.
    QModelIndex selected = m_selectedAccount.isEmpty() ? QModelIndex() : accountRow(m_proxy, m_selectedAccount);
    const QStringList open = m_view->openAccountList();
    // Falls back to the first open account that has a row. For example, a remembered account
    // missing from the snapshot selects the first listed open one.
    for (auto account = open.cbegin(); !selected.isValid() && account != open.cend(); ++account)
        selected = accountRow(m_proxy, *account);
    // m_selection was reset above, so slot_changeSelection never skips this row as already chosen.
    // It also stores the account name again, and with no row found the name stays empty.
    m_selectedAccount.clear();
    if (selected.isValid())
        slot_changeSelection(selected);
    // The sort is applied once, after all rows are in.
    m_proxy->applySort();
    hideLightBox();
    // Requests last prices for every paper still marked not asked.
    requestLastPrices();
    if (const QPointer<kuAbstractDataConverter> source = converter()) {
        // Updates are connected only after a snapshot. Qt::UniqueConnection keeps a repeated
        // snapshot from connecting them twice.
        connect(source, &kuAbstractDataConverter::on_updatePositions, this, &kuPortfolio::slot_updatePosition,
                Qt::UniqueConnection);
        connect(source, &kuAbstractDataConverter::on_updateLastPrice, this, &kuPortfolio::updateLastPrice,
                Qt::UniqueConnection);
    }
}

void kuPortfolio::slot_updatePosition(QJsonObject jsonPositions)
{
    const QMap<QString, QVariant> margin = parseMargin(jsonPositions);
    // Both parts are parsed before the model changes, so the current row can still be read below.
    const QMap<QString, QVariant> rows = parsePositions(jsonPositions);
    // The rows are replaced: the user's current row is found again by account, kind and paper,
    // or a position order would find no row.
    const QModelIndex current = m_view->currentIndex();
    const bool child = current.isValid() && current.parent().isValid();
    const QString account = child ? current.parent().data(kuTreeViewModel::AccountRole).toString() : QString();
    const int kind = child ? current.data(kuTreeViewModel::ItemTypeRole).toInt() : 0;
    const int paper = child ? current.data(kuPortfolioModel::PaperIDRole).toInt() : 0;
    // The column is kept, so the restored current index lands in the same column.
    const int column = current.column();
    applyToAccounts(rows, kuPortfolioModel::SetRowsRole);
    applyToAccounts(margin, kuPortfolioModel::SetMarginRole);
    // Out of sight the rows are sorted once the view is back.
    if (m_view->viewInSight())
        m_proxy->applySort();
    // Restored only when the user was on a child row and the update left the current index off a
    // child. The first row of that account with the same kind and paper is taken.
    if (child && !m_view->currentIndex().parent().isValid()) {
        const QModelIndex top = accountRow(m_proxy, account);
        for (int row = 0; row < m_proxy->rowCount(top); ++row) {
            const QModelIndex index = m_proxy->index(row, column, top);
            if (index.data(kuTreeViewModel::ItemTypeRole).toInt() == kind &&
                index.data(kuPortfolioModel::PaperIDRole).toInt() == paper) {
                // Selecting the whole row goes through the selectionChanged handler, just as a key
                // press would.
                m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                         QItemSelectionModel::Rows);
                break;
            }
        }
    }
    // Redraws only when this update carried margin and the panel is shown. Out of sight, the
    // redraw waits for cameBack.
    if (!margin.isEmpty() && !ui->graphicsView->isHidden()) {
        if (m_marginSight->inSight())
            showSelectedMargin();
        else
            m_marginWhenBack = true;
    }
    // Papers first seen in this update get their last-price request here.
    requestLastPrices();
}

QDate kuPortfolio::positionDate(const QString& text)
{
    // Every update repeats the same few dates, and reading one by its format is slow.
    const auto kept = m_dates.constFind(text);
    if (kept != m_dates.constEnd())
        return *kept;
    // The cache is emptied whole at 256 entries, which bounds it; a dropped date is parsed again
    // on its next use.
    if (m_dates.size() >= 256)
        m_dates.clear();
    // Empty or unparsable text gives an invalid QDate, and that result is cached too.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    m_dates.insert(text, date);
    return date;
}

QMap<QString, QVariant> kuPortfolio::parsePositions(const QJsonObject& jsonPositions)
{
    QMap<QString, QVariant> accounts;
    // Each key is an account; its object may hold a position part, a money part, or neither.
    for (auto it = jsonPositions.constBegin(); it != jsonPositions.constEnd(); ++it) {
        kuPortfolioModel::Rows rows;
        double change = 0;
        const QJsonObject account = it.value().toObject();
        if (account.contains(QStringLiteral("position"))) {
            for (const QJsonValue& value : account.value(QStringLiteral("position")).toArray()) {
                const QJsonObject position = value.toObject();
                const int paperID = position.value(QStringLiteral("paper_id")).toInt();
                const double price = kuKeys::figure(position.value(QStringLiteral("price")));
                const QDate date = positionDate(position.value(QStringLiteral("bdate")).toString());
                auto row = QSharedPointer<kuPortfolioPositionItem>::create(
                        paperID, kuKeys::wholeFigure(position.value(QStringLiteral("amount"))), price, price,
                        kuKeys::figure(position.value(QStringLiteral("balance"))),
                        quantityFigure(position.value(QStringLiteral("blocked"))),
                        quantityFigure(position.value(QStringLiteral("expected"))), date);
                // The record's own last price is set before moneyRowChange is read. The changes
                // summed here go to the money row through setPositionsChange.
                row->updateLastPrice(paperID, kuKeys::figure(position.value(QStringLiteral("lastprice"))));
                row->markRecordChange();
                change += row->moneyRowChange();
                rows.append(row);
                // Only unseen papers are added, marked not asked. A paper already asked keeps its
                // true flag and is not asked twice.
                if (!m_lastPriceAsked.contains(paperID))
                    m_lastPriceAsked.insert(paperID, false);
            }
        }
        if (account.contains(QStringLiteral("money"))) {
            const QJsonObject money = account.value(QStringLiteral("money")).toObject();
            auto value = [&money](const char* key) { return kuKeys::figure(money.value(QLatin1String(key))); };
            // Blocked money includes go. For example, blocked 100 and go 50 show as 150.
            auto row = QSharedPointer<kuPortfolioMoneyItem>::create(value("balance"), value("blocked") + value("go"),
                                                                    value("expected"), value("profit"));
            // The money row is appended after all of the account's positions, with their summed
            // change.
            row->setPositionsChange(change);
            rows.append(row);
        }
        // An account with neither part still gets an entry holding an empty row list.
        accounts.insert(it.key(), QVariant::fromValue(rows));
    }
    return accounts;
}

QMap<QString, QVariant> kuPortfolio::parseMargin(const QJsonObject& jsonPositions)
{
    // Called first, so the margin type is known before values of it are wrapped in QVariant below.
    kuPortfolioModel::registerTypes();
    QMap<QString, QVariant> margins;
    for (auto it = jsonPositions.constBegin(); it != jsonPositions.constEnd(); ++it) {
        const QJsonObject account = it.value().toObject();
        // Accounts without a margin part get no entry, so applyToAccounts leaves their margin as
        // it was.
        if (!account.contains(QStringLiteral("margin")))
            continue;
        const QJsonObject margin = account.value(QStringLiteral("margin")).toObject();
        kuPortfolioModel::marginParam param;
        param.initMargin = kuKeys::figure(margin.value(QStringLiteral("init_marga")));
        param.marginPortfolio = kuKeys::figure(margin.value(QStringLiteral("marg_portfolio")));
        param.minMargin = kuKeys::figure(margin.value(QStringLiteral("min_marga")));
        margins.insert(it.key(), QVariant::fromValue(param));
    }
    return margins;
}

void kuPortfolio::applyToAccounts(const QMap<QString, QVariant>& values, int role)
{
    if (values.isEmpty())
        return;
    // No pause of the view's repaints: resuming them repaints the whole window, while the
    // model reports only what changed and the view draws it once, later.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Accounts hidden by the selector are kept current too.
        const QModelIndex top = accountRow(m_model, it.key());
        // Accounts not yet in the model are skipped; only a snapshot adds accounts.
        if (top.isValid())
            m_model->setData(top, it.value(), role);
    }
}

void kuPortfolio::requestLastPrices()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractConn> connection = manager ? manager->connection() : nullptr;
    // With no connection, nothing is marked asked, so the next call tries again.
    if (!connection)
        return;
    for (auto it = m_lastPriceAsked.begin(); it != m_lastPriceAsked.end(); ++it) {
        if (it.value())
            continue;
        connection->requestLastPrice(it.key());
        // Marked as asked right after the request. Only the next snapshot request resets the flag.
        it.value() = true;
    }
}

void kuPortfolio::updateLastPrice(int paperID, double lastPrice)
{
    // Prices for papers that no parsed position ever had are ignored.
    if (!m_lastPriceAsked.contains(paperID))
        return;
    const QVariant value = QVariant::fromValue(kuPortfolioModel::LastPrice(paperID, lastPrice));
    bool changed = false;
    for (int row = 0; row < m_model->rowCount(); ++row)
        changed = m_model->setData(m_model->index(row, 0), value, kuPortfolioModel::SetLastPriceRole) || changed;
    // A price moves a row only in an order by a column that shows it.
    const QList<int> keys = m_proxy->sortColumns();
    const bool byPrice = std::any_of(keys.cbegin(), keys.cend(), [](int column) {
        return column >= kuPortfolioPositionItem::firstPriceColumn &&
               column <= kuPortfolioPositionItem::lastPriceColumn;
    });
    // Resorts only when a row changed, a sort key is a price column, and the view is in sight.
    if (changed && byPrice && m_view->viewInSight())
        m_proxy->applySort();
}

void kuPortfolio::slot_showAccounts(QModelIndex, QModelIndex)
{
    // Read from the items: the box's own list follows only after this change is reported.
    m_proxy->setAccounts(kuAccountWindow::checkedAccounts(m_accountBox));
    // Re-applies each account's open or closed state after the proxy's account set changes.
    m_view->applyAccountStates();
    // A selected account the checks hide has no figures to show.
    if (!ui->graphicsView->isHidden())
        showSelectedMargin();
}

void kuPortfolio::slot_filterAccepted(QString text)
{
    // Column 2, "Инструмент": the placeholder column 0 shows no text.
    m_proxy->setColumnFilter(2, text.isEmpty() ? QString() : text);
}

void kuPortfolio::slot_changeSelection(QModelIndex index)
{
    // Compares with the persistent selection, so choosing the same row twice does nothing.
    if (index == QModelIndex(m_selection))
        return;
    m_selection = index;
    // A position or money row stands for its account: the panel shows that account's figures.
    const QModelIndex account = index.parent().isValid() ? index.parent() : index;
    // The name is read from column 0 of the account row, whatever column was chosen.
    m_selectedAccount = account.sibling(account.row(), 0).data(kuTreeViewModel::AccountRole).toString();
    // Shows or hides the panel as the margin action stands, refreshing its figures when it is
    // shown.
    slot_showHideMarginPanel(m_view->marginAction()->isChecked());
}

void kuPortfolio::showSelectedMargin()
{
    // Looked up in the proxy, so an account hidden by the checks yields an invalid index and the
    // chart is cleared.
    const QModelIndex account = m_selectedAccount.isEmpty() ? QModelIndex() : accountRow(m_proxy, m_selectedAccount);
    const QVariant value = account.data(kuPortfolioModel::MarginRole);
    // An invalid index, or an account without margin data, gives a QVariant of another type.
    if (value.userType() != qMetaTypeId<kuPortfolioModel::marginParam>()) {
        m_margin->clearValues();
        m_margin->setAccount(QString());
        return;
    }
    m_margin->setAccount(account.data(kuTreeViewModel::AccountRole).toString());
    // Zeros are the account's figures too: an account without margin never keeps another's.
    const auto margin = value.value<kuPortfolioModel::marginParam>();
    // When setValues refuses the figures, the chart is cleared rather than left showing older
    // ones.
    if (!m_margin->setValues(margin.marginPortfolio, margin.initMargin, margin.minMargin))
        m_margin->clearValues();
}

void kuPortfolio::slot_showHideMarginPanel(bool showHide)
{
    if (showHide)
        showSelectedMargin();
    // The panel is laid out before it is made visible, so it shows at the graphics view's current
    // size.
    layoutMarginPanel();
    ui->graphicsView->setVisible(showHide);
}

void kuPortfolio::layoutMarginPanel()
{
    m_margin->scene()->setSceneRect(0, 0, ui->graphicsView->width(), ui->graphicsView->height());
    m_margin->relayout();
}

void kuPortfolio::resizeEvent(QResizeEvent* event)
{
    // A resize to the same size does nothing.
    if (event->size() == event->oldSize())
        return;
    layoutMarginPanel();
    QWidget::resizeEvent(event);
}

bool kuPortfolio::eventFilter(QObject* watched, QEvent* event)
{
    // The layout sizes the graphics view after the window's own resize.
    if (watched == ui->graphicsView && event->type() == QEvent::Resize)
        layoutMarginPanel();
    return kuWindowBase::eventFilter(watched, event);
}

QVariantMap kuPortfolio::checkedAccounts() const
{
    return kuAccountWindow::openAccounts(m_view);
}

void kuPortfolio::setCheckedAccounts(const QVariantMap& accounts)
{
    kuAccountWindow::restoreAccounts(m_view, m_accountBox, accounts);
}

QString kuPortfolio::searchLine() const
{
    return m_search->text();
}

void kuPortfolio::setSearchLine(const QString& text)
{
    m_search->setText(text);
    // setText does not emit textEdited, so the restored filter is applied directly.
    slot_filterAccepted(text);
}

QString kuPortfolio::columnState() const
{
    return m_view->columnState();
}

void kuPortfolio::setColumnState(const QString& state)
{
    m_view->setColumnState(state);
}

bool kuPortfolio::showHideMarginPanel() const
{
    return m_view->marginAction()->isChecked();
}

void kuPortfolio::setShowHideMarginPanel(bool show)
{
    m_view->marginAction()->setChecked(show);
}

QJsonObject kuPortfolio::saveSettings()
{
    QJsonObject settings = kuWindowBase::saveSettings();
    // Each setting is an object of name, label and value. The first two labels come from the
    // form's labels; the others repeat the setting's name.
    auto param = [](const QString& name, const QString& label, const QJsonValue& value) {
        return QJsonObject{
                {QStringLiteral("name"), name}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    const QJsonArray params{
            param(QStringLiteral("checkedAccounts"), ui->labelAccount->text(),
                  QJsonObject::fromVariantMap(checkedAccounts())),
            param(QStringLiteral("searchLine"), ui->labelSearch->text(), searchLine()),
            param(QStringLiteral("columnState"), QStringLiteral("columnState"), columnState()),
            param(QStringLiteral("showHideMarginPanel"), QStringLiteral("showHideMarginPanel"), showHideMarginPanel())};
    // All settings go under one group named positionSetting, labelled with the window title.
    const QJsonObject group{{QStringLiteral("name"), QStringLiteral("positionSetting")},
                            {QStringLiteral("label"), windowTitle()},
                            {QStringLiteral("params"), params}};
    // QJsonObject::insert replaces any settings key the base class saved.
    settings.insert(QStringLiteral("settings"), QJsonArray{group});
    return settings;
}
