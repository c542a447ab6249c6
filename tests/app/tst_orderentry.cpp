// Every way the order entry opens, on each of two accounts that trade different exchanges.

#include "fakesession.h"
#include "kuaccessdb.h"
#include "kuaccount.h"
#include "kucandlestore.h"
#include "kuchart.h"
#include "kuchartcore.h"
#include "kuchartgraphicsitem.h"
#include "kuclient.h"
#include "kugraphicsscene.h"
#include "kuorderbook.h"
#include "kuorderbookmodel.h"
#include "kuordermanager.h"
#include "kuorders.h"
#include "kuordersview.h"
#include "kupaperlist.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesview.h"
#include "kutreeviewmodel.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Used both to create the accounts and to compare what the account combo box shows.
const QString stockAccount = QStringLiteral("Фондовый-T");
const QString futuresAccount = QStringLiteral("Срочный-T");

// Ids registered with kuPaperList in initTestCase; the comments give the lot, step and exchange
// passed there.
enum Paper
{
    stock = 501,  // lot 10, step 0.05, exchange 1
    futures = 502 // lot 1, step 1, exchange 2
};

// Order matters: opensOnThePapersAccount_data tests way <= copy to pick the order's amount, so
// change and copy must stay first.
enum Way
{
    change,
    copy,
    quotes,
    orderBook,
    candle
};

// What the dialog showed when it opened.
struct Seen
{
    // Set only once the dialog has been read. When no dialog shows, the other fields keep their
    // defaults (tab -1, ifPrice1 -1), which fail the later checks.
    bool shown = false;
    QString title;
    QString account;
    QString ticker;
    int paperID = 0;
    double amount = 0;
    double lots = 0;
    double price = 0;
    QString total;
    int tab = -1;
    double ifPrice1 = -1;
};

// Runs opening, which shows the order entry modally, and reads the dialog once it shows.
Seen seenOnOpening(const std::function<void()>& opening)
{
    Seen seen;
    QTimer timer;
    // Fires inside the modal loop that opening() enters. seen.shown makes it read only once, even
    // if a tick comes before reject has closed the dialog.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
        if (!dialog || seen.shown)
            return;
        seen.shown = true;
        seen.title = dialog->windowTitle();
        seen.account = dialog->findChild<QComboBox*>("comboBoxAccount")->currentText();
        seen.ticker = dialog->findChild<QLineEdit*>("paperLineEdit")->text();
        seen.paperID = dialog->paperID();
        seen.amount = dialog->amount();
        seen.lots = dialog->lotAmount();
        seen.price = dialog->price();
        seen.total = dialog->findChild<QDoubleSpinBox*>("spinBoxTotalSum")->text();
        seen.tab = dialog->findChild<QTabWidget*>("tabOrders")->currentIndex();
        seen.ifPrice1 = dialog->findChild<QDoubleSpinBox*>("spinBoxIfPrice_1")->value();
        // Ends the modal loop so opening() returns.
        dialog->reject();
    });
    // Started before opening() so it is already running when the modal loop blocks. It is
    // destroyed on return, which ends the polling.
    timer.start(5);
    opening();
    return seen;
}

// Two minute candles closing at 250 and 251.
QVector<kuCandleStore::Candle> twoCandles()
{
    // Row 0 opens at 249 (high 252, low 248, close 250); row 1 is one higher in each (250, 253,
    // 249, 251), and its start is 60 later.
    QVector<kuCandleStore::Candle> candles;
    for (int i = 0; i < 2; ++i) {
        kuCandleStore::Candle c;
        c.open = 249 + i;
        c.high = 252 + i;
        c.low = 248 + i;
        c.close = 250 + i;
        c.volume = 1;
        c.start = 1709287200 + quint64(i) * 60;
        c.timeFrame = 1;
        candles << c;
    }
    return candles;
}

// Scans top-level rows only, in the given column, and compares the role's data by QVariant
// equality. Returns an invalid index when no row matches; every caller checks for that.
QModelIndex rowWith(const QAbstractItemModel* model, int column, int role, const QVariant& value)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (index.data(role) == value)
            return index;
    }
    return {};
}

void doubleClick(QTableView* view, QModelIndex index)
{
    // On a cell shown: the first columns may be hidden.
    for (int column = 0; view->isColumnHidden(index.column()) && column < view->model()->columnCount(); ++column)
        index = index.siblingAtColumn(column);
    // Scrolls first so that visualRect lies inside the viewport.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // As a mouse does it: the first click presses the cell the double click then needs.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
} // namespace

class tst_OrderEntry : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_session;

    // The entry as the last trader left it: the other account, its paper, 150 lots, a stop price.
    void leaveAnEntry(int paperID)
    {
        kuOrderManager* dialog = kuClient::instance()->orderManager();
        // Takes the other account and paper from the ones the row opens, so the check sees whether
        // the dialog switches.
        const bool onStock = paperID == stock;
        dialog->findChild<QComboBox*>("comboBoxAccount")->setCurrentText(onStock ? futuresAccount : stockAccount);
        dialog->setInstrument(onStock ? futures : stock);
        dialog->setLotAmount(150);
        dialog->setPrice(onStock ? 61000 : 250);
        // A stop price of 77, which a freshly opened entry must show as 0.
        dialog->findChild<QDoubleSpinBox*>("spinBoxIfPrice_1")->setValue(77);
    }

    // Returns an empty Seen when the menu lacks the wanted action, which fails
    // QVERIFY(seen.shown).
    Seen openByOrder(int paperID, bool changing)
    {
        kuOrders window;
        window.resize(900, 400);
        window.show();
        // Both accounts are checked so the order's row is listed under its account.
        window.setCheckedAccounts({{stockAccount, true}, {futuresAccount, true}});
        const QString account = paperID == stock ? stockAccount : futuresAccount;
        const QString price = paperID == stock ? "249.8" : "61250";
        // One order, number 1022, for 20 units at the given price, sent as a snapshot on the
        // paper's own account.
        m_session->converter()->snapshotOrders(QStringLiteral(R"({"%1": [{"order_id": 1022, "paper_id": %2, "act": 1,
            "status": 1, "amount": 20, "price": %3, "date": "2026-12-09", "time": "10:00:00"}]})")
                                                       .arg(account)
                                                       .arg(paperID)
                                                       .arg(price)
                                                       .toUtf8());
        kuOrdersView* view = window.view();
        // The account's top-level row is found by AccountRole; its first child is the order.
        const QModelIndex top = rowWith(view->model(), 0, kuTreeViewModel::AccountRole, account);
        view->expand(top);
        const QModelIndex row = view->model()->index(0, 1, top);
        view->setCurrentIndex(row);
        // Built at the row's centre as a right click would build it, and owned here so it is
        // deleted on return.
        std::unique_ptr<QMenu> menu(view->buildContextMenu(view->visualRect(row).center()));
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() ==
                (changing ? QString("Редактировать поручение") : QString("Скопировать в окно ввода поручения")))
                entry = action;
        }
        if (!entry)
            return {};
        // Triggering the action opens the entry modally, so it runs inside seenOnOpening.
        return seenOnOpening([entry] { entry->trigger(); });
    }

    Seen openByQuote(int paperID, double last)
    {
        kuQuotes window;
        window.resize(900, 300);
        window.show();
        window.subscribe(paperID);
        // Buy, sell and last are all set to last, e.g. 250.05 for the stock row.
        m_session->converter()->snapshotQuotes(paperID,
                                               QStringLiteral(R"({"paperID": %1, "buy": %2, "sell": %2, "last": %2})")
                                                       .arg(paperID)
                                                       .arg(last)
                                                       .toUtf8());
        const QModelIndex cell =
                rowWith(window.view()->model(), kuQuotesItem::colTicker, kuQuotesModel::PaperIDRole, paperID);
        if (!cell.isValid())
            return {};
        // Captures by reference; window and cell live in this frame until seenOnOpening returns.
        return seenOnOpening([&] { doubleClick(window.view(), cell); });
    }

    Seen openByLevel(int paperID, double price)
    {
        kuOrderBook book;
        book.resize(500, 400);
        book.show();
        book.setPaper(paperID);
        // Two levels: action 1 at the price with 3, action 0 one step lower with 4. A stock price
        // of 250.1 puts the second level at 250.05; a futures price of 61310 puts it at 61309.
        m_session->converter()->snapshotOrderBook(
                paperID, QStringLiteral(R"([{"action": 1, "price": %1, "amount": 3}, {"action": 0, "price": %2,
                    "amount": 4}])")
                                 .arg(price)
                                 .arg(price - (paperID == stock ? 0.05 : 1))
                                 .toUtf8());
        QTableView* view = book.tableView();
        // Column 1 is searched by PriceRole for the level at the given price.
        const QModelIndex level = rowWith(view->model(), 1, kuOrderBookModel::PriceRole, price);
        if (!level.isValid())
            return {};
        return seenOnOpening([&] { doubleClick(view, level); });
    }

    Seen openByCandle(int paperID, double* close)
    {
        kuChart chart;
        chart.setPaper(paperID);
        m_session->converter()->snapshotChart(paperID);
        // Waits up to 10 seconds for the chart to load the stored candles.
        if (!QTest::qWaitFor([&] { return !chart.isLoading() && chart.chartCore()->isChartReady(); }, 10000))
            return {};
        kuGraphicsScene* scene = chart.chartCore()->scene();
        kuChartGraphicsCandleItem* candle = nullptr;
        // Keeps a candle only when it is visible and topmost at its own centre, so the double
        // click lands on it; the last one found wins.
        for (QGraphicsItem* item : scene->items()) {
            if (item->type() == kuChartGraphicsCandleItem::Type && item->isVisible() &&
                topItemAt(scene, item->sceneBoundingRect().center()) == item)
                candle = static_cast<kuChartGraphicsCandleItem*>(item);
        }
        if (!candle)
            return {};
        *close = candle->closePrice();
        const QPointF at = candle->sceneBoundingRect().center();
        return seenOnOpening([&] {
            // Sent straight to the scene, with left as both the pressed button and the held
            // buttons.
            QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
            event.setScenePos(at);
            event.setButton(Qt::LeftButton);
            event.setButtons(Qt::LeftButton);
            QApplication::sendEvent(scene, &event);
        });
    }

private slots:
    void initTestCase()
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
        // Starts from an empty account list so that only the two test accounts exist.
        kuAccount::instance()->clear();
        kuAccount::instance()->addAccount(stockAccount, true, 1, {1});
        kuAccount::instance()->addAccount(futuresAccount, false, 2, {2});
        kuPaperList::instance()->addPaper(stock,
                                          QSharedPointer<kuPaperInfo>::create(stock, "VLMR", "Велмор", 1, 10, 0.05, 0,
                                                                              0, 0.0, true, "VLMR ао", "", 1, "ММВБ"));
        kuPaperList::instance()->addPaper(futures,
                                          QSharedPointer<kuPaperInfo>::create(futures, "VLZ6", "Велмор фьюч", 4, 1, 1,
                                                                              0, 0, 0.0, true, "VLZ6", "", 2, "FORTS"));
        // Stores two candles per paper so openByCandle's chart has something to draw.
        for (int paperID : {stock, futures}) {
            QVERIFY(kuChart::candleStore()->createTables(paperID));
            QVERIFY(kuChart::candleStore()->insert(paperID, twoCandles()));
        }
        kuOrderManager::registerWithClient();
        QVERIFY(kuClient::instance());
    }

    // init and cleanup run around every data row, so each row gets a fresh FakeSession.
    void init() { m_session = std::make_unique<FakeSession>(); }
    void cleanup() { m_session.reset(); }

    // Whatever the last entry held, the dialog opens on the account that trades the paper (an order's
    // own account), with the paper, price and quantity the caller gives and the rest fresh.
    void opensOnThePapersAccount_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("paperID");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("amount");
        const QList<QPair<const char*, Way>> ways{
                {"change", change}, {"copy", copy}, {"quote", quotes}, {"book level", orderBook}, {"candle", candle}};
        for (const auto& way : ways) {
            // A candle's price is its close, read from the chart.
            const double stockPrice = way.second == quotes ? 250.05 : way.second == orderBook ? 250.1 : 249.8;
            const double futuresPrice = way.second == quotes ? 61300 : way.second == orderBook ? 61310 : 61250;
            // Change and copy keep the order's 20. A book level of 3 lots gives 30 on the stock
            // (lot 10) and 3 on the futures (lot 1). Quote and candle rows give one lot: 10 and 1.
            const double stockAmount = way.second <= copy ? 20 : way.second == orderBook ? 30 : 10;
            const double futuresAmount = way.second <= copy ? 20 : way.second == orderBook ? 3 : 1;
            QTest::addRow("%s, stock", way.first) << int(way.second) << int(stock) << stockPrice << stockAmount;
            QTest::addRow("%s, futures", way.first) << int(way.second) << int(futures) << futuresPrice << futuresAmount;
        }
    }

    void opensOnThePapersAccount()
    {
        QFETCH(int, way);
        QFETCH(int, paperID);
        QFETCH(double, price);
        QFETCH(double, amount);
        // Leaves the dialog on the wrong account and paper before each opening.
        leaveAnEntry(paperID);
        Seen seen;
        switch (way) {
        case change:
        case copy:
            seen = openByOrder(paperID, way == change);
            break;
        case quotes:
            seen = openByQuote(paperID, price);
            break;
        case orderBook:
            seen = openByLevel(paperID, price);
            break;
        case candle:
            // The candle's close overwrites the row's price, so the later checks use it.
            seen = openByCandle(paperID, &price);
            break;
        }
        QVERIFY(seen.shown);
        const bool onStock = paperID == stock;
        QCOMPARE(seen.account, onStock ? stockAccount : futuresAccount);
        QCOMPARE(seen.ticker, QString(onStock ? "VLMR" : "VLZ6"));
        QCOMPARE(seen.paperID, paperID);
        QCOMPARE(seen.price, price);
        QCOMPARE(seen.amount, amount);
        // The stock's lot is 10: 20 gives 2 lots, 30 gives 3 and 10 gives 1. On the futures, lots
        // equal amount.
        QCOMPARE(seen.lots, onStock ? amount / 10 : amount);
        // Price times amount with two decimals and English grouping, commas then turned into
        // spaces. 249.8 × 20 = 4996 gives "4 996.00", and 250.1 × 30 = 7503 gives "7 503.00".
        QCOMPARE(seen.total, QLocale(QLocale::English).toString(price * amount, 'f', 2).replace(',', ' '));
        // Only editing an order puts its number in the title.
        QCOMPARE(seen.title, way == change ? QString("Изменение поручения № 1022") : QString("Ввод поручения"));
        // Tab 0 and an if-price of 0 show that leaveAnEntry's values did not carry over.
        QCOMPARE(seen.tab, 0);
        QCOMPARE(seen.ifPrice1, 0.0);
    }

    // An instrument the shown account trades stays on it; one no account trades opens nothing.
    void instrumentWithoutAccount()
    {
        kuOrderManager* dialog = kuClient::instance()->orderManager();
        auto* account = dialog->findChild<QComboBox*>("comboBoxAccount");
        dialog->setInstrument(futures);
        // With no account named, setting the futures paper moves the combo box to the account that
        // trades it.
        QCOMPARE(account->currentText(), futuresAccount);
        QCOMPARE(dialog->paperID(), int(futures));

        // A caller that names the account keeps it.
        dialog = kuClient::instance()->orderManager();
        // Naming the stock account first keeps it, and the futures paper is then refused: paperID
        // stays 0.
        QVERIFY(dialog->setAccount(stockAccount));
        dialog->setInstrument(futures);
        QCOMPARE(account->currentText(), stockAccount);
        QCOMPARE(dialog->paperID(), 0);

        dialog = kuClient::instance()->orderManager();
        // Id 999 is registered nowhere: the account left by the previous step stays and no paper
        // is set.
        dialog->setInstrument(999);
        QCOMPARE(account->currentText(), stockAccount);
        QCOMPARE(dialog->paperID(), 0);
    }
};

// Runs through QTEST_MAIN directly, while the other files use runClientTest.
QTEST_MAIN(tst_OrderEntry)
#include "tst_orderentry.moc"
