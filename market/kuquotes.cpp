/*
 * Quotes window: a table with one row per instrument the user added, fed by quote records from the
 * connection's data converter. Records go into kuQuotesModel through kuQuotesProxyModel, and the
 * proxy re-sorts once per burst through a queued call. Each instrument has a Stream counting the
 * getQuotes requests sent on its connection, and endStream sends one unsubscribe per counted
 * request. A failed snapshot marks the row stale; when the converter wants snapshots again, failed
 * instruments are re-requested after a pause that grows each round.
 */
#include "kuquotes.h"
#include "ui_kuquotes.h"

#include "dcmessagepack.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"
#include "kuiconmanager.h"
#include "kuordermanager.h"
#include "kuquotesmodel.h"
#include "kuquotesproxymodel.h"
#include "kuquotesview.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QMutexLocker>

namespace {
// Null when the manager is gone or holds no connection; callers return early on null.
QPointer<kuAbstractConn> currentConnection()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    return manager ? manager->connection() : nullptr;
}
} // namespace

kuQuotes::kuQuotes(QWidget* parent)
    : kuWindowBase(parent), ui(new Ui::kuQuotes), m_proxy(std::make_unique<kuQuotesProxyModel>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kuQuotes"));
    ui->setupUi(this);
    ui->quotesView->verticalHeader()->setVisible(false);
    setObjectName(QLatin1String(metaObject()->className()));
    init();
}

// m_proxy is a member destroyed right after this body, while the view is a child widget deleted
// later by the QWidget base destructor.
kuQuotes::~kuQuotes()
{
    // The view lets go of the proxy before it goes.
    if (m_view)
        m_view->setModel(nullptr);
}

void kuQuotes::registerWithClient()
{
    // The factory ignores its int argument and parents the window to the given widget.
    kuClient::setWindowMaker(wtQuotes, [](QWidget* parent, int) -> kuWindowBase* { return new kuQuotes(parent); });
}

void kuQuotes::init()
{
    // One pause per retry round; slot_quotesWanted starts it again.
    m_retryQuotes.setSingleShot(true);
    connect(&m_retryQuotes, &QTimer::timeout, this, &kuQuotes::askFailedAgain);
    m_view = ui->quotesView;
    const QList<QSharedPointer<kuObjectHeaderItem>> columns{
            kuObjectHeaderItem::create(tr("Инструмент"), tr("Тикер инструмента")),
            kuObjectHeaderItem::create(tr("Крат. \n наименование"), tr("Краткое наименование инструмента"), false),
            kuObjectHeaderItem::create(tr("Изменение %"), tr("Изменение цены в %")),
            kuObjectHeaderItem::create(tr("Покупка"),
                                       tr("Максимальная цена биржевой заявки на покупку, среди всех заявок, стоящих "
                                          "на бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("На покупку"),
                                       tr("Количество (шт.) в заявках на покупку с максимальной ценой, стоящих на "
                                          "бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("Продажа"),
                                       tr("Минимальная цена биржевой заявки на продажу, среди всех заявок, стоящих на "
                                          "бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("На продажу"),
                                       tr("Количество (шт.) в заявках на продажу с минимальной ценой, стоящих на "
                                          "бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("Всего\n на покуп."),
                                       tr("Общее количество заявок на покупку, стоящих на бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("Всего\n на прод."),
                                       tr("Общее количество заявок на продажу, стоящих на бирже в настоящий момент.")),
            kuObjectHeaderItem::create(tr("Открытие"),
                                       tr("Цена открытия, вычисляемая биржей на основе заявок предторгового периода.")),
            kuObjectHeaderItem::create(tr("Максимум"), tr("Максимальная цена сделки данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Минимум"), tr("Минимальная цена сделки данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Последняя"), tr("Цена последней сделки данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Средняя"),
                                       tr("Средневзвешенная цена по всем сделкам данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Всего\n сделок"),
                                       tr("Количество сделок, заключенных на бирже в течение данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Объем,\n бумаг"),
                                       tr("Количество бумаг, купленных - проданных в течение данной биржевой сессии.")),
            kuObjectHeaderItem::create(
                    tr("Объем,\n денег"),
                    tr("Суммарная стоимость всех сделок, заключенных на бирже в течение данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Лучший\n спрос"),
                                       tr("Максимальная цена биржевой заявки на покупку, среди всех заявок, которые "
                                          "стояли на бирже в течение данной биржевой сессии")),
            kuObjectHeaderItem::create(tr("Лучшее\n предл."),
                                       tr("Минимальная цена биржевой заявки на продажу, среди всех заявок, которые "
                                          "стояли на бирже в течение данной биржевой сессии.")),
            kuObjectHeaderItem::create(tr("Закрытие"), tr("Цена закрытия предыдущей биржевой сессии")),
            kuObjectHeaderItem::create(tr("НКД"), tr("Накопленный купонный доход"), false),
            kuObjectHeaderItem::create(tr("Номинал"), tr("Номинал (для облигаций)"), false),
    };
    // Parented to the window, so Qt deletes it; the proxy is held by m_proxy instead.
    m_model = new kuQuotesModel(this);
    // A poll brings a record per instrument: one sort after them all, not a
    // layout change of the view for each.
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(m_model);
    // Both signals only schedule; the sort itself runs later, once per burst.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &kuQuotes::scheduleSort);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &kuQuotes::scheduleSort);
    // Records repaint the cells they change, after the sort, instead of the whole table each.
    m_view->setTrackedUpdates(true);
    m_view->buildColumns(columns);
    m_view->setModel(m_proxy.get());
    // Initial order: ascending by ticker.
    m_view->sortByColumn(kuQuotesItem::colTicker, Qt::AscendingOrder);
    createActions();
    fillToolBar();
    // At construction m_paperSet is empty, so this only connects the converter; instruments come
    // later from setPaperList, append or a drop on the view.
    subscribe();
    hideLightBox();
    connect(m_view, &QWidget::customContextMenuRequested, this, &kuQuotes::slot_showContextMenu);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &kuQuotes::slot_createOrder);
    connect(m_view, &kuTableView::on_dropPaperID, this, qOverload<int>(&kuQuotes::subscribe));
}

void kuQuotes::createActions()
{
    auto make = [this](const QString& text, const QString& toolTip, const QString& icon) {
        auto* action = new QAction(text, this);
        action->setToolTip(toolTip);
        if (!icon.isEmpty())
            action->setIcon(kuIconManager::icon(icon));
        return action;
    };
    m_addAction = make(tr("Добавить"), tr("Добавить инструмент"), QStringLiteral("append.png"));
    connect(m_addAction, &QAction::triggered, this, &kuQuotes::append);
    m_removeAction = make(tr("Удалить"), tr("Удалить выделенный инструмент"), QStringLiteral("remove.png"));
    m_removeAction->setShortcut(QKeySequence::Delete);
    // Only while the focus is in this window, and whether or not the tool bar shows.
    m_removeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the window itself, so the Delete shortcut works even when the tool bar is hidden.
    addAction(m_removeAction);
    connect(m_removeAction, &QAction::triggered, this, &kuQuotes::remove);
    m_chartAction = make(tr("График"), tr("График"), QStringLiteral("chart.png"));
    connect(m_chartAction, &QAction::triggered, this, &kuQuotes::slot_createChart);
    m_orderBookAction = make(tr("Бирж. заявки"), tr("Бирж. заявки"), QStringLiteral("orderbook.png"));
    connect(m_orderBookAction, &QAction::triggered, this, &kuQuotes::slot_createOrderBook);
    m_lastTradesAction = make(tr("Все сделки"), tr("Все сделки"), QStringLiteral("all.trades.png"));
    connect(m_lastTradesAction, &QAction::triggered, this, &kuQuotes::slot_createLastTrades);
    m_controlPanelAction = make(tr("Панель управления"), tr("Панель управления"), QString());
    m_controlPanelAction->setCheckable(true);
    m_controlPanelAction->setChecked(true);
    // Unchecking hides the tool bar; the state is saved as showHideControlPanel.
    connect(m_controlPanelAction, &QAction::toggled, ui->quotesToolBar, &QWidget::setVisible);
}

void kuQuotes::fillToolBar()
{
    const QList<QAction*> actions{m_addAction, m_removeAction, m_chartAction, m_orderBookAction, m_lastTradesAction};
    for (QAction* action : actions) {
        // A separator goes between actions, never before the first.
        if (action != actions.first())
            ui->quotesToolBar->addSeparator();
        ui->quotesToolBar->addAction(action);
    }
}

QList<QAction*> kuQuotes::windowActions() const
{
    return {m_addAction, m_removeAction, m_chartAction, m_orderBookAction, m_lastTradesAction, m_controlPanelAction};
}

// ---- settings ----

QVariantList kuQuotes::paperList() const
{
    // QSet has no defined order, so the saved list's order is arbitrary.
    QVariantList list;
    for (int paperID : m_paperSet)
        list << paperID;
    return list;
}

void kuQuotes::setPaperList(const QVariantList& list)
{
    for (const QVariant& value : list) {
        // Entries that are not integers are skipped; 0 is dropped later by subscribe(int).
        bool ok = false;
        const int paperID = value.toInt(&ok);
        if (ok)
            subscribe(paperID);
    }
}

QString kuQuotes::columnState() const
{
    return m_view->columnState();
}

void kuQuotes::setColumnState(const QString& state)
{
    m_view->setColumnState(state);
}

bool kuQuotes::showHideControlPanel() const
{
    return m_controlPanelAction->isChecked();
}

void kuQuotes::setShowHideControlPanel(bool show)
{
    m_controlPanelAction->setChecked(show);
}

QJsonObject kuQuotes::saveSettings()
{
    // Adds one group named quotesSetting to the base settings; each param is a name/label/value
    // object whose label repeats its name.
    QJsonObject settings = kuWindowBase::saveSettings();
    auto param = [](const QString& name, const QJsonValue& value) {
        return QJsonObject{
                {QStringLiteral("name"), name}, {QStringLiteral("label"), name}, {QStringLiteral("value"), value}};
    };
    const QJsonArray params{param(QStringLiteral("paperList"), QJsonArray::fromVariantList(paperList())),
                            param(QStringLiteral("columnState"), columnState()),
                            param(QStringLiteral("showHideControlPanel"), showHideControlPanel())};
    const QJsonObject group{{QStringLiteral("name"), QStringLiteral("quotesSetting")},
                            {QStringLiteral("label"), windowTitle()},
                            {QStringLiteral("params"), params}};
    settings.insert(QStringLiteral("settings"), QJsonArray{group});
    return settings;
}

// ---- streams ----

void kuQuotes::scheduleSort()
{
    // Example: a poll updates 40 rows and emits 40 dataChanged signals; the first queues one call,
    // the other 39 return here, and the proxy sorts once.
    if (m_sortPending)
        return;
    m_sortPending = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before sorting, so a change emitted after this point queues a new pass.
                m_sortPending = false;
                m_view->refreshAfter([this] { m_proxy->sortAgain(); });
            },
            Qt::QueuedConnection);
}

void kuQuotes::connectConverter()
{
    const QPointer<kuAbstractDataConverter> source = converter();
    // With no converter nothing is connected; the next subscribe() tries again.
    if (!source)
        return;
    // Unique: the window subscribes again after every reconnection.
    connect(source, &kuAbstractDataConverter::on_snapshotQuotes, this, &kuQuotes::slot_snapshotQuotes,
            Qt::UniqueConnection);
    connect(source, &kuAbstractDataConverter::on_updateQuotes, this, &kuQuotes::slot_updateQuotes,
            Qt::UniqueConnection);
    connect(source, &kuAbstractDataConverter::on_receviedError, this, &kuWindowBase::slot_showError,
            Qt::UniqueConnection);
    // The failure and wanted signals exist only on dcMessagePack; other converters get no retry
    // handling.
    if (auto* messages = qobject_cast<dcMessagePack*>(source.data())) {
        connect(messages, &dcMessagePack::on_snapshotFailed, this, &kuQuotes::slot_quoteFailed, Qt::UniqueConnection);
        connect(messages, &dcMessagePack::on_snapshotsWanted, this, &kuQuotes::slot_quotesWanted, Qt::UniqueConnection);
    }
    if (const QPointer<kuConnectionManager> manager = kuConnectionManager::instance())
        connect(manager, &kuConnectionManager::updatesLost, this, &kuQuotes::slot_updatesLost, Qt::UniqueConnection);
}

void kuQuotes::subscribe()
{
    connectConverter();
    // A copy, because subscribe(int) inserts into m_paperSet while this loops.
    const QList<int> ids = m_paperSet.values();
    for (int paperID : ids)
        subscribe(paperID);
}

void kuQuotes::subscribe(int paperID)
{
    const QPointer<kuAbstractConn> connection = currentConnection();
    // Without a connection the instrument is not added to m_paperSet either.
    if (!connection || paperID == 0)
        return;
    m_proxy->appendQuote(QJsonObject{{QStringLiteral("paperID"), paperID}});
    m_paperSet.insert(paperID);
    // A window closed and shown again was cut from the converter.
    connectConverter();
    // operator[] creates an empty Stream for a new id; its null connection differs from any live
    // one, so the first branch resets it.
    Stream& stream = m_streams[paperID];
    const QString session = connection->sessionId();
    // Trace: for a new id, the stream is reset, requests goes 0 to 1, and a request is sent. The
    // same call again on that session returns and sends nothing. After a new session on the same
    // connection, requests goes 1 to 2 and a request is sent, so endStream later sends two
    // unsubscribes.
    if (stream.connection != connection) {
        // A replaced connection forgot what the old one held.
        stream = Stream{connection, session, 0};
    } else if (stream.requests > 0 && stream.session == session && !stream.failed) {
        return; // live on this session: the data flows already
    }
    // Records of an earlier session stay counted in the connection: keep counting them.
    stream.session = session;
    stream.failed = false;
    ++stream.requests;
    connection->getQuotes(paperID);
}

void kuQuotes::slot_quoteFailed(WinType winType, int paperID)
{
    // Failures for other window types, or for instruments already removed, are ignored.
    if (winType != wtQuotes || !m_paperSet.contains(paperID))
        return;
    const auto stream = m_streams.find(paperID);
    if (stream != m_streams.end())
        stream->failed = true;
    // The row stays marked until quoteCame sees figures for it.
    m_model->setStale(paperID, true);
}

void kuQuotes::slot_quotesWanted()
{
    bool any = false;
    // Stops at the first failed stream.
    for (auto it = m_streams.cbegin(); it != m_streams.cend() && !any; ++it)
        any = it->failed;
    // With no failures, or with a pause already running, this report is ignored, so a round is not
    // counted twice.
    if (!any || m_retryQuotes.isActive())
        return;
    // The round count grows before retryPause picks the wait for it; a result of 0 or less retries
    // at once.
    const int pause = retryPause(++m_failedRounds);
    if (pause > 0)
        m_retryQuotes.start(pause);
    else
        askFailedAgain();
}

void kuQuotes::slot_updatesLost()
{
    const QPointer<kuAbstractConn> connection = currentConnection();
    if (!connection)
        return;
    const QString session = connection->sessionId();
    const QList<int> ids = m_streams.keys();
    for (int paperID : ids) {
        const auto stream = m_streams.find(paperID);
        // A failed quote is asked for again as it is; one of another session when subscribing anew.
        if (stream == m_streams.end() || stream->connection != connection || stream->session != session ||
            stream->requests <= 0 || stream->failed)
            continue;
        // Each re-request is counted, so endStream unsubscribes once more for it.
        ++stream->requests;
        connection->getQuotes(paperID);
    }
}

void kuQuotes::askFailedAgain()
{
    const QList<int> ids = m_paperSet.values();
    for (int paperID : ids) {
        // value() gives a default, unfailed Stream for an unknown id; for a failed one,
        // subscribe(int) skips its live check and sends again.
        if (m_streams.value(paperID).failed)
            subscribe(paperID);
    }
}

void kuQuotes::quoteCame(int paperID, const QJsonObject& quote)
{
    // Acts only on a marked row with a non-empty record; ordinary updates of live rows return
    // here.
    if (quote.isEmpty() || !m_model->isStale(paperID))
        return;
    // Figures came, by the snapshot or an update: nothing to ask again for this one.
    if (const auto stream = m_streams.find(paperID); stream != m_streams.end())
        stream->failed = false;
    m_model->setStale(paperID, false);
    // Once no row is marked, the retry rounds end: the count resets and any waiting pause stops.
    if (!m_model->hasStaleRows()) {
        m_failedRounds = 0;
        m_retryQuotes.stop();
    }
}

void kuQuotes::unsubscribePaper(int paperID)
{
    const QPointer<kuAbstractConn> connection = currentConnection();
    if (!connection || paperID == 0)
        return;
    m_paperSet.remove(paperID);
    endStream(paperID, connection);
}

void kuQuotes::endStream(int paperID, const QPointer<kuAbstractConn>& connection)
{
    // The mark is cleared even when no request is held.
    m_model->setStale(paperID, false);
    // take() removes the entry, so a later subscribe starts the count from zero.
    const Stream held = m_streams.take(paperID);
    // Example: two requests held on the current connection give two unsubscribe calls; the loop
    // stops early if that connection is destroyed meanwhile.
    if (!connection || held.connection != connection)
        return; // nothing held on this connection: an unsubscribe would end another's stream
    // Blocking requests: the connection may go while one runs.
    for (int i = 0; i < held.requests && held.connection; ++i)
        held.connection->unsubscribe(winType(), paperID);
}

void kuQuotes::unsubscribe()
{
    // The requests below run a nested event loop: no lock is held across
    // them, the updates are cut first, and a call from inside returns.
    if (m_unsubscribing)
        return;
    // Reentry guard: a nested call returns at once.
    m_unsubscribing = true;
    m_retryQuotes.stop();
    m_failedRounds = 0;
    // A nested event loop may delete the window; the loop then returns without touching any
    // member.
    const QPointer<kuQuotes> self(this);
    // Only the converter is cut: the window's own signals still serve the workspace
    // when it is shown again, and the instruments stay for subscribe() to ask for anew.
    if (const QPointer<kuAbstractDataConverter> source = converter())
        QObject::disconnect(source, nullptr, this, nullptr);
    // Streams held on another connection are only dropped, not unsubscribed.
    const QPointer<kuAbstractConn> connection = currentConnection();
    const QList<int> ids = m_paperSet.values();
    for (int paperID : ids) {
        endStream(paperID, connection);
        if (!self)
            return;
    }
    // Reached only if the window survived every request.
    m_unsubscribing = false;
}

void kuQuotes::slot_snapshotQuotes(int PaperID, QJsonObject quotes)
{
    // Records for instruments no longer in the window are dropped.
    if (!m_paperSet.contains(PaperID))
        return;
    m_proxy->updateQuote(quotes);
    quoteCame(PaperID, quotes);
}

void kuQuotes::slot_updateQuotes(int PaperID, QJsonObject quotes)
{
    // Held for the whole handler, across the proxy update and quoteCame.
    QMutexLocker lock(mutex());
    if (!m_paperSet.contains(PaperID))
        return;
    m_proxy->updateQuote(quotes);
    quoteCame(PaperID, quotes);
}

void kuQuotes::slot_showError(WinType winType, QString msg, int paperID)
{
    // Only errors for this window type and its own instruments are shown.
    if (winType != this->winType() || !m_paperSet.contains(paperID))
        return;
    // If the window is deleted while showError runs, nothing after it runs.
    const QPointer<kuQuotes> self(this);
    showError(msg, this);
    if (!self)
        return;
    hideLightBox();
    // Signals that the window is to close after the error.
    emit on_closeWindow();
}

// ---- commands ----

void kuQuotes::append()
{
    const QPointer<kuClient> client = kuClient::instance();
    if (!client)
        return;
    const int paperID = client->choosePaper();
    // 0 means no paper was chosen.
    if (paperID != 0)
        subscribe(paperID);
}

int kuQuotes::currentPaperID() const
{
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.data(kuQuotesModel::PaperIDRole).toInt() : 0;
}

void kuQuotes::remove()
{
    const QModelIndex index = m_view->currentIndex();
    if (!index.isValid())
        return;
    // Read before removeQuote, after which the index no longer refers to this row.
    const int paperID = index.data(kuQuotesModel::PaperIDRole).toInt();
    m_proxy->removeQuote(index);
    unsubscribePaper(paperID);
}

void kuQuotes::slot_createChart()
{
    const int paperID = currentPaperID();
    // With no client or no current row, nothing opens; the same holds for the order book and
    // trades actions.
    if (const QPointer<kuClient> client = kuClient::instance(); client && paperID != 0)
        client->createChart(paperID);
}

void kuQuotes::slot_createOrderBook()
{
    const int paperID = currentPaperID();
    if (const QPointer<kuClient> client = kuClient::instance(); client && paperID != 0)
        client->createOrderBook(paperID);
}

void kuQuotes::slot_createLastTrades()
{
    const int paperID = currentPaperID();
    if (const QPointer<kuClient> client = kuClient::instance(); client && paperID != 0)
        client->createLastTrades(paperID);
}

void kuQuotes::slot_createOrder(QModelIndex index)
{
    if (!index.isValid())
        return;
    // The clicked row's price from PriceRole; the order starts at one lot at that price.
    const double price = index.data(kuQuotesModel::PriceRole).toDouble();
    const int paperID = index.data(kuQuotesModel::PaperIDRole).toInt();
    const QPointer<kuClient> client = kuClient::instance();
    kuOrderManager* dialog = client ? client->orderManager() : nullptr;
    if (!dialog)
        return;
    dialog->setInstrument(paperID);
    dialog->setLotAmount(1.0);
    dialog->setPrice(price);
    // Modal: returns when the order dialog closes.
    dialog->exec();
}

QMenu* kuQuotes::buildContextMenu(const QPoint& pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    // Has no parent, so the caller deletes it. The column action is parented to the menu and goes
    // with it, while the shared window actions stay with the window.
    auto* menu = new QMenu;
    QAction* columns = menu->addAction(tr("Настройка столбцов"));
    columns->setParent(menu);
    connect(columns, &QAction::triggered, m_view, &kuTableView::columnSetting);
    menu->addSeparator();
    menu->addAction(m_controlPanelAction);
    menu->addSeparator();
    menu->addAction(m_addAction);
    // The row-specific actions appear only over a row.
    if (index.isValid())
        menu->addActions({m_removeAction, m_chartAction, m_orderBookAction, m_lastTradesAction});
    return menu;
}

void kuQuotes::slot_showContextMenu(QPoint pos)
{
    // pos arrives in viewport coordinates, the same ones buildContextMenu expects.
    const QPoint global = m_view->viewport()->mapToGlobal(pos);
    QMenu* menu = buildContextMenu(pos);
    menu->exec(global);
    delete menu;
}
