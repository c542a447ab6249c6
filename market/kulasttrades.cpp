#include "kulasttrades.h"
#include "ui_kulasttrades.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuclient.h"
#include "kulasttradesitem.h"
#include "kulasttradesmodel.h"
#include "kulasttradesproxymodel.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"
#include "kutableview.h"

#include <QHeaderView>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

kuLastTrades::kuLastTrades(QWidget* parent)
    : kuWindowBase(parent), ui(new Ui::kuLastTrades), m_proxy(std::make_unique<kuLastTradesProxyModel>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kuLastTrades"));
    ui->setupUi(this);
    ui->lastTradesView->verticalHeader()->setVisible(false);
    setObjectName(QLatin1String(metaObject()->className()));
    init();
}

kuLastTrades::~kuLastTrades()
{
    if (m_view)
        m_view->setModel(nullptr);
}

void kuLastTrades::registerWithClient()
{
    kuClient::setWindowMaker(wtLastTrades, [](QWidget* parent, int paperID) -> kuWindowBase* {
        auto* window = new kuLastTrades(parent);
        window->setPaper(paperID);
        return window;
    });
}

void kuLastTrades::init()
{
    m_view = ui->lastTradesView;
    connect(m_view, &kuTableView::comingBack, this, &kuLastTrades::takeWaitingTrades);
    const QList<QSharedPointer<kuObjectHeaderItem>> columns{
            kuObjectHeaderItem::create(tr("Время"), tr("Время сделки")),
            kuObjectHeaderItem::create(tr("Цена"), tr("Цена сделки")),
            kuObjectHeaderItem::create(tr("Кол-во"), tr("Количество в сделке")),
            kuObjectHeaderItem::createHidden(tr("Номер сделки")),
    };
    m_model = new kuLastTradesModel(this);
    m_proxy->setSourceModel(m_model);
    m_view->buildColumns(columns);
    m_view->setModel(m_proxy.get());
    // The highest deal number, the newest trade, on top.
    m_view->sortByColumn(kuLastTradesItem::colDealID, Qt::DescendingOrder);
    connect(m_view, &kuTableView::on_dropPaperID, this, &kuLastTrades::slot_reloadLastTrades);
}

void kuLastTrades::setPaper(int paperID)
{
    setPaperID(paperID);
    if (const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(paperID)) {
        m_decimals = paper->decimals();
        m_lot = paper->lot();
        setWindowTitle(paper->ticker() + QStringLiteral(" - ") + paper->issuer());
    }
    subscribe();
}

void kuLastTrades::subscribe()
{
    const int paper = paperID();
    requestSnapshot(this, &kuAbstractDataConverter::on_snapshotLastTrades, &kuLastTrades::slot_snapshotLastTrades,
                    [paper](kuAbstractConn* conn) { conn->getLastTrades(paper); });
}

void kuLastTrades::showFailedSnapshot()
{
    // An empty tape would read as a quiet market: the trades go and the window says why.
    dropWaitingTrades();
    m_proxy->clear();
    m_tapeSession.clear();
    setFailedText(m_view, tr("Не удалось загрузить все сделки."));
}

void kuLastTrades::slot_snapshotLastTrades(int PaperID, QJsonArray lastTrades)
{
    if (PaperID != paperID())
        return;
    endSnapshot(this, &kuAbstractDataConverter::on_snapshotLastTrades, &kuLastTrades::slot_snapshotLastTrades);
    const QString session = streamSession();
    if (!session.isEmpty() && session == m_tapeSession) {
        // Asked again in the session the tape shows (updates were lost): what the tape lacks goes in.
        appendWaitingTrades();
        mergeTrades(lastTrades);
    } else {
        // The whole tape of this session: it replaces what an earlier session left, whose deal
        // numbers a restarted server may give again to other trades.
        dropWaitingTrades();
        m_proxy->clear();
        appendTrades(lastTrades);
    }
    m_tapeSession = session;
    hideLightBox();
    connectConverter(this, &kuAbstractDataConverter::on_updateLastTrades, &kuLastTrades::slot_updateLastTrades);
}

void kuLastTrades::slot_updateLastTrades(int PaperID, QJsonArray lastTrades)
{
    QMutexLocker lock(mutex());
    if (PaperID != paperID())
        return;
    if (!m_view->viewInSight()) {
        keepWaiting(lastTrades);
        return;
    }
    appendWaitingTrades();
    appendTrades(lastTrades);
}

void kuLastTrades::keepWaiting(const QJsonArray& trades)
{
    if (trades.isEmpty())
        return;
    m_waitingTrades.append(trades);
    m_waitingCount += trades.size();
    // The oldest batch goes once twice a tape of newer trades waits: none of it would stay on
    // the tape, and the oldest trade that stays still has the one before it to be tinted by.
    const int room = 2 * m_model->rowLimit();
    while (m_waitingTrades.size() > 1 && m_waitingCount - m_waitingTrades.constFirst().size() >= room) {
        m_waitingCount -= m_waitingTrades.constFirst().size();
        m_waitingTrades.removeFirst();
    }
}

void kuLastTrades::takeWaitingTrades()
{
    QMutexLocker lock(mutex());
    appendWaitingTrades();
}

void kuLastTrades::appendWaitingTrades()
{
    const QVector<QJsonArray> batches = std::exchange(m_waitingTrades, {});
    m_waitingCount = 0;
    for (const QJsonArray& batch : batches)
        appendTrades(batch);
}

void kuLastTrades::dropWaitingTrades()
{
    m_waitingTrades.clear();
    m_waitingCount = 0;
}

void kuLastTrades::slot_reloadLastTrades(int paperID)
{
    // Giving the old stream back runs a nested event loop: the updates are cut
    // first, no lock is held across it, and a drop from inside is ignored.
    if (m_reloading)
        return;
    m_reloading = true;
    const QPointer<kuLastTrades> self(this);
    showLightBox();
    disconnectConverter(this, &kuAbstractDataConverter::on_updateLastTrades, &kuLastTrades::slot_updateLastTrades);
    unsubscribe();
    if (!self)
        return;
    setPaperID(0);
    m_lot = 1;
    m_decimals = 2;
    dropWaitingTrades();
    m_proxy->clear();
    m_tapeSession.clear();
    setPaper(paperID);
    if (self)
        m_reloading = false;
}

void kuLastTrades::mergeTrades(const QJsonArray& trades)
{
    QVector<QJsonObject> objects;
    QVector<qint64> deals;
    objects.reserve(trades.size());
    deals.reserve(trades.size());
    for (const QJsonValue& value : trades) {
        objects.append(value.toObject());
        deals.append(kuKeys::wholeNumber(objects.constLast().value(kuKeys::lastTrade::dealID)));
    }
    m_proxy->mergeTrades(objects, deals, m_decimals, m_lot);
}

void kuLastTrades::appendTrades(QJsonArray trades)
{
    const int count = trades.size();
    QVector<QJsonObject> objects;
    QVector<std::pair<qint64, int>> keys;
    objects.reserve(count);
    keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        objects.append(trades.at(i).toObject());
        keys.append({kuKeys::wholeNumber(objects.constLast().value(kuKeys::lastTrade::dealID)), i});
    }
    // Ascending, so that each trade is compared with the one made just before it.
    // Batches come newest first or oldest first: those need no sort.
    const auto ascending = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(keys.rbegin(), keys.rend(), ascending) && !std::is_sorted(keys.begin(), keys.end(), ascending))
        std::reverse(keys.begin(), keys.end());
    else
        std::stable_sort(keys.begin(), keys.end(), ascending);
    QVector<QJsonObject> sorted;
    QVector<qint64> deals;
    sorted.reserve(count);
    deals.reserve(count);
    for (const auto& key : qAsConst(keys)) {
        sorted.append(objects.at(key.second));
        deals.append(key.first);
    }
    // The batch goes in as one insertion, which the table lays out and draws once, later.
    // No pause of the table's repaints: resuming them repaints the window, its header and
    // scroll bars, whatever the batch changed.
    m_proxy->appendTrades(sorted, deals, m_decimals, m_lot);
}
