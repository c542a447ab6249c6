/*
 * Qt Test suite for the orders window. It checks how an order row shows its text, colours, tool
 * tips and sort values, and how the orders model merges updates for each account and tells the
 * order book which orders to show or hide. It also checks what the context menu offers and sends,
 * and how the order entry dialog is filled, locked and refused for a change or a copy. Each test
 * gets a fresh FakeSession: snapshots and updates go in through its converter, and outgoing
 * requests are read back from its recording connection with take(). Modal dialogs are driven from
 * timers queued before the call that opens them, since exec() does not return until the dialog
 * closes.
 */
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "accounttree.h"
#include "fakesession.h"
#include "kucheckcombobox.h"
#include "kuclient.h"
#include "kuorderfills.h"
#include "kuordermanager.h"
#include "kuorders.h"
#include "kuordersproxymodel.h"
#include "kuordersview.h"
#include "ordermanagerfixture.h"
#include "orderrows.h"

namespace {
// A stop order of the share (two decimals) with the given conditions.
QSharedPointer<kuOrdersItem> stopRow(int act, int fcond, int scond, int isMarket1, int isMarket2)
{
    // Price and sum are zero, so stop columns must come from the conditions. The first condition
    // fires at 100.00 and places at 101.50, and the second fires at 120.00 and places at 119.95,
    // as the tool tip cases read back.
    return QSharedPointer<kuOrdersItem>::create(1, paper::share, QDateTime(), act, 10, 0.0, 0.0, 1, 0, 0, fcond,
                                                isMarket1, 100.0, 101.5, scond, isMarket2, 120.0, 119.95,
                                                QStringLiteral("причина"));
}

// A plain order with no conditions. Status, type and limitation feed columns 9, 8 and 10, and the
// reason text fills column 11.
QSharedPointer<kuOrdersItem> actRow(int act, int status, int limitation, int type = 0)
{
    // The sum is the amount times the price, 1500 × 1234.5 = 1851750, so rowColumns can check the
    // grouping of all three numbers.
    return QSharedPointer<kuOrdersItem>::create(7, paper::share, QDateTime(QDate(2026, 12, 9), QTime(10, 5, 7)), act,
                                                1500, 1234.5, 1851750.0, status, type, limitation, 0, 0, 0.0, 0.0, 0, 0,
                                                0.0, 0.0, QStringLiteral("Недостаточно средств"));
}

// Flattens a menu into one list with "-" for each separator, so a whole menu layout compares in a
// single QCOMPARE.
QStringList actionTexts(const QMenu* menu)
{
    // Entries keep the menu's own order, so a moved separator fails the comparison too.
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The orders record of the snapshot and update tests: two accounts.
const QByteArray snapshotJson = R"({
  "ACC1": [
    {"date": "2026-12-09", "time": "10:00:00", "order_id": 1, "paper_id": 101, "act": 1, "amount": 10,
     "price": 100.5, "status": 1},
    {"date": "2026-11-30", "time": "09:00:00", "order_id": 2, "paper_id": 106, "act": 2, "amount": 5,
     "price": 20, "status": 2},
    {"date": "2026-12-01", "time": "12:00:00", "order_id": 3, "paper_id": 101, "act": 6, "amount": 3,
     "status": 3}
  ],
  "ACC2": [
    {"date": "2026-12-02", "time": "12:00:00", "order_id": 1, "paper_id": 106, "act": 1, "amount": 7,
     "price": 30, "status": 1}
  ]
})";
} // namespace

// One FakeSession per test function and data row: init() creates it and cleanup() drops it, so no
// request or snapshot carries over.
class tst_Orders : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_session;

    // Tests call take() on this connection before the action under test, so the comparison sees
    // only that action's requests.
    RecordingConn* conn() { return m_session->conn(); }

    // The height of a new order's window once shown, before any change window.
    int m_entryHeight = 0;

    // The height the order entry window takes when it is run.
    static int shownHeight(kuOrderManager* dialog)
    {
        // The lambda writes to this local by reference; it is still alive because exec() returns
        // only after the lambda's reject().
        int height = 0;
        // A zero timer on the dialog fires once exec() has shown it and entered its loop, so the
        // height read is the shown one.
        QTimer::singleShot(0, dialog, [dialog, &height] {
            height = dialog->height();
            dialog->reject();
        });
        // Blocks here until the queued lambda rejects the dialog.
        dialog->exec();
        return height;
    }

    // A shown window whose first account row holds the one order of ordersJson, opened.
    std::unique_ptr<kuOrders> windowWithOrder(const QString& ordersJson, const QString& account = "ACC1")
    {
        // Shown at a fixed size so visualRect() of an order row gives a point inside the viewport
        // for buildContextMenu.
        auto window = std::make_unique<kuOrders>();
        window->resize(900, 400);
        window->show();
        // The account is checked before its snapshot arrives, so its row is visible at once.
        window->setCheckedAccounts({{account, true}});
        // The snapshot reaches the window through the session's converter, as the server's would.
        m_session->converter()->snapshotOrders(ordersJson.toUtf8());
        // The first account is expanded so its order rows get geometry; without this visualRect()
        // of a child would be empty.
        window->view()->expand(window->view()->model()->index(0, 0));
        return window;
    }

    // The context menu of the first order row.
    static std::unique_ptr<QMenu> firstOrderMenu(kuOrdersView* view)
    {
        // Column 1 (time) of the first child row of the first account.
        const QModelIndex row = view->model()->index(0, 1, view->model()->index(0, 0));
        // The caller owns the menu buildContextMenu returns; the unique_ptr deletes it when the
        // test ends.
        return std::unique_ptr<QMenu>(view->buildContextMenu(view->visualRect(row).center()));
    }

    // The menu's entry with that text; null when it lacks one.
    static QAction* menuEntry(const QMenu& menu, const QString& text)
    {
        // Exact text match, first hit wins.
        for (QAction* action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        // A null result lets the caller fail with QVERIFY instead of crashing on a missing entry.
        return nullptr;
    }

    // A window that has shown the snapshot above.
    std::unique_ptr<kuOrders> shownWindow()
    {
        // Never shown on screen; tests that need geometry call show() themselves.
        auto window = std::make_unique<kuOrders>();
        // Construction already subscribes, so this snapshot answers the window's own request.
        m_session->converter()->snapshotOrders(snapshotJson);
        return window;
    }

private slots:
    void initTestCase()
    {
        // Accounts and instruments are registered once for the whole suite; every test reads the
        // same set.
        addTestAccounts();
        addTestPapers();
        // Registers the order manager so kuClient::instance()->orderManager() can hand out the
        // entry dialog.
        kuOrderManager::registerWithClient();
    }

    void init()
    {
        // QtTest calls init() before each test function and before each data row, so every row
        // starts with an empty connection.
        m_session = std::make_unique<FakeSession>();
        // "S1" names the current login; tests switch to "S2" or "S3" to stand for a new login.
        conn()->session = "S1";
    }

    // Resetting here tears down the session before the next test builds its own.
    void cleanup() { m_session.reset(); }

    void statusTexts_data()
    {
        // One row per status value, plus one past the known range.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        // Status 0 has text but no colour.
        QTest::newRow("0") << 0 << "Новое" << QColor(Qt::transparent);
        QTest::newRow("1") << 1 << "Принято к исполнению" << QColor("#87CEFA");
        QTest::newRow("2") << 2 << "Частично исполнено" << QColor("#C0C0FF");
        QTest::newRow("3") << 3 << "Полностью исполнено" << QColor("#90EE90");
        QTest::newRow("4") << 4 << "Частично исполнено и закрыто" << QColor("#90EE90");
        QTest::newRow("5") << 5 << "Отклонено" << QColor("#CD853F");
        QTest::newRow("6") << 6 << "Отменено" << QColor("#FFC0CB");
        // An unknown status shows nothing and falls back to the transparent background of status
        // 0.
        QTest::newRow("7") << 7 << "" << QColor(Qt::transparent);
    }

    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        // Act 1 and limitation 0 are fixed, so only the status changes between rows.
        const auto row = actRow(1, status, 0);
        // Column 9 is the status column; its tool tip repeats the text.
        QCOMPARE(row->displayText(9), text);
        QCOMPARE(row->toolTip(9), text);
        QCOMPARE(row->statusColor(), background);
    }

    // Columns 4 (kind), 8 (type) and 10 (term: none for a cancel request; the reason has column 11).
    void actTexts_data()
    {
        // Each row gives the texts of columns 4 (kind), 8 (type) and 10 (term).
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("limitation");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("texts");
        // Type 0 with limitation 0 reads as a limit order for the day.
        QTest::newRow("buy, day") << 1 << 0 << 0 << QStringList{"Покупка", "Лимитированное", "День"};
        // Type 1 gives a market order; limitation 1 gives a month.
        QTest::newRow("sell, month, market") << 2 << 1 << 1 << QStringList{"Продажа", "Рыночное", "Месяц"};
        // Cancel requests show no term whatever the limitation: acts 3 and 4 both give an empty
        // column 10.
        QTest::newRow("cancel 3") << 3 << 1 << 0 << QStringList{"Отменить", "Лимитированное", ""};
        QTest::newRow("cancel 4") << 4 << 0 << 0 << QStringList{"Отменить", "Лимитированное", ""};
        // Stop orders show "until cancelled" even with limitation 1, as in the stop sell row
        // below.
        QTest::newRow("stop buy") << 5 << 0 << 0 << QStringList{"Стоп покупка", "Лимитированное", "До отмены"};
        QTest::newRow("stop sell") << 6 << 1 << 0 << QStringList{"Стоп продажа", "Лимитированное", "До отмены"};
        // An unknown act gives no kind and no term, but the type still reads as a limit order.
        QTest::newRow("unknown") << 9 << 0 << 0 << QStringList{"", "Лимитированное", ""};
    }

    void actTexts()
    {
        QFETCH(int, act);
        QFETCH(int, limitation);
        QFETCH(int, type);
        QFETCH(QStringList, texts);
        // Status 1 is fixed; act, limitation and type come from the row.
        const auto row = actRow(act, 1, limitation, type);
        QCOMPARE((QStringList{row->displayText(4), row->displayText(8), row->displayText(10)}), texts);
        // The reason column does not depend on the act.
        QCOMPARE(row->displayText(11), QString("Недостаточно средств"));
    }

    void rowColumns()
    {
        // Buy, accepted, limit, day: one row reaching every column.
        const auto row = actRow(1, 1, 0);
        QStringList texts;
        QList<int> alignments;
        // Runs one past the header's last column, 11, so the list ends with the empty text of a
        // column that does not exist.
        for (int column = 0; column <= 12; ++column) {
            texts << row->displayText(column);
            alignments << row->alignment(column);
        }
        // Date as dd.MM.yyyy hh:mm:ss, amount grouped by spaces, price and sum with two decimals,
        // then ticker and short name.
        QCOMPARE(texts, (QStringList{"", "09.12.2026 10:05:07", "VLMR", "VLMR ао", "Покупка", "1 500", "1 234.50",
                                     "1 851 750.00", "Лимитированное", "Принято к исполнению", "День",
                                     "Недостаточно средств", ""}));
        // The raw alignment value of each column, compared as integers so a change to any single
        // column's alignment fails here.
        QCOMPARE(alignments, (QList<int>{129, 132, 129, 129, 132, 130, 130, 130, 129, 132, 132, 129, 129}));
        // The ticker column's tool tip names the issuer; the type column's repeats its text; the
        // amount column has none.
        QCOMPARE(row->toolTip(2), QString("Эмитент VLMR"));
        QCOMPARE(row->toolTip(8), QString("Лимитированное"));
        QCOMPARE(row->toolTip(5), QString());
        // Sorted by time and by number, not by text.
        QCOMPARE(row->sortValue(1), QVariant(QDateTime(QDate(2026, 12, 9), QTime(10, 5, 7))));
        QCOMPARE(row->sortValue(5), QVariant(1500));
        QCOMPARE(row->sortValue(6), QVariant(1234.5));
        QCOMPARE(row->sortValue(7), QVariant(1851750.0));
        // The status column sorts by its text.
        QCOMPARE(row->sortValue(9), QVariant(QString("Принято к исполнению")));
        // The item type value other code uses to tell order rows from account rows.
        QCOMPARE(row->itemType(), 20);
        // An instrument the registry lacks: no ticker, paper id 0.
        const auto unknown = orderRow(1, 1, 10, 100.5, 1, 999);
        // An unregistered paper gives an empty ticker rather than an error.
        QCOMPARE(unknown->displayText(2), QString());
        // orderRow's pointer is cast back to the order item to reach paperID().
        QCOMPARE(qobject_cast<kuOrdersItem*>(unknown.data())->paperID(), 0);
    }

    void conditionToolTip_data()
    {
        // Drives the kind column's tool tip from stopRow's fixed prices; only the act and the
        // condition flags vary.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("fcond");
        QTest::addColumn<int>("scond");
        QTest::addColumn<int>("isMarket1");
        QTest::addColumn<int>("isMarket2");
        QTest::addColumn<QString>("tip");
        // Both prefixes end in a space, which stays even when no condition follows.
        const QString buy = "Купить 10 VLMR - Эмитент VLMR ";
        const QString sell = "Продать 10 VLMR - Эмитент VLMR ";
        // First condition at a price: "buy at 101.50 if the price falls below 100.00".
        QTest::newRow("first") << 5 << 1 << 0 << 0 << 0 << buy + "по цене 101.50 если цена станет ниже 100.00";
        // Second condition at the market, triggered when the price rises above 120.00.
        QTest::newRow("second, market") << 5 << 0 << 1 << 0 << 1
                                        << buy + "по рыночной цене если цена станет выше 120.00";
        // Both conditions on one row give two clauses joined by a line break and "or"; the first
        // slot reads "below" and the second "above", on a sale as on a buy.
        QTest::newRow("both") << 6 << 1 << 1 << 1 << 0
                              << sell + "по рыночной цене если цена станет ниже 100.00\nили по цене 119.95 если "
                                        "цена станет выше 120.00";
        // A stop sell with no condition set shows only the prefix.
        QTest::newRow("none") << 6 << 0 << 0 << 0 << 0 << sell;
        // A plain sale with both conditions set shows no tool tip: conditions count only for acts
        // 5 and 6.
        QTest::newRow("plain order") << 2 << 1 << 1 << 0 << 0 << "";
    }

    void conditionToolTip()
    {
        QFETCH(int, act);
        QFETCH(int, fcond);
        QFETCH(int, scond);
        QFETCH(int, isMarket1);
        QFETCH(int, isMarket2);
        QFETCH(QString, tip);
        // The sentence hangs on the kind column, 4.
        QCOMPARE(stopRow(act, fcond, scond, isMarket1, isMarket2)->toolTip(4), tip);
    }

    // A stop order's type is what its conditions place when they fire, whatever the record's own type.
    void stopOrderType_data()
    {
        // Column 8 text for a stop order follows the conditions it sets; the record's own type is
        // used only when none is set or the act is plain.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("fcond");
        QTest::addColumn<int>("scond");
        QTest::addColumn<int>("isMarket1");
        QTest::addColumn<int>("isMarket2");
        QTest::addColumn<QString>("text");
        // One condition at the market gives a market type, though the record says limit.
        QTest::newRow("first at the market") << 5 << 0 << 1 << 0 << 1 << 0 << "Рыночное";
        // One condition at a price gives a limit type, though the record says market.
        QTest::newRow("first at a price") << 6 << 1 << 1 << 0 << 0 << 1 << "Лимитированное";
        QTest::newRow("second at the market") << 6 << 0 << 0 << 1 << 0 << 1 << "Рыночное";
        QTest::newRow("both at the market") << 5 << 0 << 1 << 1 << 1 << 1 << "Рыночное";
        QTest::newRow("both at a price") << 6 << 1 << 1 << 1 << 0 << 0 << "Лимитированное";
        // Two conditions of different kinds are joined with " / " in condition order: first
        // market, second limit.
        QTest::newRow("market, then a price") << 6 << 0 << 1 << 1 << 1 << 0 << "Рыночное / Лимитированное";
        QTest::newRow("a price, then market") << 5 << 0 << 1 << 1 << 0 << 1 << "Лимитированное / Рыночное";
        // No condition to follow: the record's own type.
        QTest::newRow("no condition") << 5 << 1 << 0 << 0 << 1 << 1 << "Рыночное";
        // A plain order ignores its conditions: type 0 with both market flags still shows a limit
        // order.
        QTest::newRow("plain limit order") << 1 << 0 << 1 << 1 << 1 << 1 << "Лимитированное";
        QTest::newRow("plain market order") << 2 << 1 << 0 << 0 << 0 << 0 << "Рыночное";
    }

    void stopOrderType()
    {
        QFETCH(int, act);
        QFETCH(int, type);
        QFETCH(int, fcond);
        QFETCH(int, scond);
        QFETCH(int, isMarket1);
        QFETCH(int, isMarket2);
        QFETCH(QString, text);
        // Builds the same row with only the two market flags varying, so the loop below can flip
        // one flag at a time.
        auto row = [&](int market1, int market2) {
            return QSharedPointer<kuOrdersItem>::create(1, paper::share, QDateTime(), act, 10, 0.0, 0.0, 1, type, 0,
                                                        fcond, market1, 100.0, 101.5, scond, market2, 120.0, 119.95,
                                                        QString());
        };
        const auto shown = row(isMarket1, isMarket2);
        // The text, tool tip and sort value of column 8 all carry the same string.
        QCOMPARE(shown->displayText(8), text);
        QCOMPARE(shown->toolTip(8), text);
        QCOMPARE(shown->sortValue(8), QVariant(text));
        // A change of a condition's kind shows anew; a change nobody sees does not.
        for (const auto& other : {row(!isMarket1, isMarket2), row(isMarket1, !isMarket2)})
            QCOMPARE(shown->sameColumn(*other, 8), other->displayText(8) == text);
    }

    // A stop order's price is its trigger: the price column shows the trigger of each condition
    // set and sorts by the first shown; with no sum of its own the sum column stays empty.
    void stopOrderColumns_data()
    {
        // The price and sum columns, shown and sorted, for stop rows built from stopRow with both
        // conditions placed at a price.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("fcond");
        QTest::addColumn<int>("scond");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QVariant>("priceSort");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QVariant>("sumSort");
        // A stop buy with only its first condition shows its trigger 100.00 and sorts by 100.0;
        // its zero sum shows as empty with an invalid sort value.
        QTest::newRow("stop buy, first") << 5 << 1 << 0 << "100.00" << QVariant(100.0) << "" << QVariant();
        QTest::newRow("stop sell, second") << 6 << 0 << 1 << "120.00" << QVariant(120.0) << "" << QVariant();
        // Two conditions show both triggers joined by " / ", and the row sorts by the first,
        // 100.0.
        QTest::newRow("stop sell, both") << 6 << 1 << 1 << "100.00 / 120.00" << QVariant(100.0) << "" << QVariant();
        // Nothing to trigger: the record's own price.
        QTest::newRow("stop, no condition") << 5 << 0 << 0 << "0.00" << QVariant(0.0) << "" << QVariant();
        // A plain order ignores its triggers: it shows its own zero price and a zero sum, "0.00",
        // with typed sort values.
        QTest::newRow("plain order") << 1 << 1 << 1 << "0.00" << QVariant(0.0) << "0.00" << QVariant(0.0);
    }

    void stopOrderColumns()
    {
        QFETCH(int, act);
        QFETCH(int, fcond);
        QFETCH(int, scond);
        QFETCH(QString, price);
        QFETCH(QVariant, priceSort);
        QFETCH(QString, sum);
        QFETCH(QVariant, sumSort);
        // Both conditions at a price; only which conditions are set changes between rows.
        const auto row = stopRow(act, fcond, scond, 0, 0);
        QCOMPARE(row->displayText(6), price);
        QCOMPARE(row->sortValue(6), priceSort);
        QCOMPARE(row->displayText(7), sum);
        QCOMPARE(row->sortValue(7), sumSort);
        // The price column keeps one alignment whether it shows one trigger or two.
        QCOMPARE(row->alignment(6), 130);
        // The condition sentence stays on the kind.
        QCOMPARE(row->toolTip(4).isEmpty(), act != 5 && act != 6);
        // A sum the server does give is shown.
        const auto withSum =
                QSharedPointer<kuOrdersItem>::create(1, paper::share, QDateTime(), act, 10, 0.0, 1015.0, 1, 0, 0, fcond,
                                                     0, 100.0, 101.5, scond, 0, 120.0, 119.95, QString());
        // A non-zero sum of 1015.0 is shown as "1 015.00" for stop and plain acts alike.
        QCOMPARE(withSum->displayText(7), QString("1 015.00"));
        QCOMPARE(withSum->sortValue(7), QVariant(1015.0));
    }

    // Sorted by price, stop orders stand at their triggers among the limit prices; sorted by sum,
    // those without one come first. A changed trigger moves the row.
    void stopOrdersSort()
    {
        // The trigger is passed as both the if-price and the stop price of a condition, so only
        // one price per condition matters here.
        auto order = [](int id, int act, double price, double sum, int fcond, double if1, int scond, double if2) {
            return QSharedPointer<kuOrdersItem>::create(id, paper::share, QDateTime(), act, 10, price, sum, 1, 0, 0,
                                                        fcond, 0, if1, if1, scond, 0, if2, if2, QString());
        };
        // Rows: 1 a buy at 110, 2 a stop buy triggered at 100, 3 a stop sell triggered at 120 by
        // its second condition, 4 a sale at 90, 5 a stop sell triggered at 95 and 130.
        kuOrdersModel model;
        setOrderColumns(&model);
        model.appendChildren(model.appendTopItem("ACC1"),
                             ItemList{order(1, 1, 110.0, 1100.0, 0, 0, 0, 0), order(2, 5, 0, 0, 1, 100.0, 0, 0),
                                      order(3, 6, 0, 0, 0, 0, 1, 120.0), order(4, 2, 90.0, 900.0, 0, 0, 0, 0),
                                      order(5, 6, 0, 0, 1, 95.0, 1, 130.0)});
        kuOrdersProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setDynamicSortFilter(true);
        // Ascending by price: 4 (90), 5 (95, its first trigger), 2 (100), 1 (110), 3 (120).
        proxy.sort(6, Qt::AscendingOrder);
        QCOMPARE(ordersState(&proxy), QString("ACC1: 4/1/10 5/1/10 2/1/10 1/1/10 3/1/10"));
        // Replaces row 2 with one triggered at 125 through the update role, the path server
        // updates take.
        model.setData(model.index(0, 0), QVariant::fromValue(ItemList{order(2, 5, 0, 0, 1, 125.0, 0, 0)}),
                      kuOrdersModel::UpdateRole);
        // Dynamic sorting moves row 2 to the end, after 3 (120).
        QCOMPARE(ordersState(&proxy), QString("ACC1: 4/1/10 5/1/10 1/1/10 3/1/10 2/1/10"));
        QCOMPARE(proxy.index(4, 6, proxy.index(0, 0)).data().toString(), QString("125.00"));
        // By sum the three stop rows have no sort value and come first in an order not fixed here,
        // then 4 (900) and 1 (1100).
        proxy.sort(7, Qt::AscendingOrder);
        const QStringList order7 = ordersState(&proxy).split(' ');
        // Entry 0 of the split state is the account label "ACC1:", so entries 1 to 3 are the stop
        // rows and 4 onward the plain ones.
        QCOMPARE(order7.mid(4), (QStringList{"4/1/10", "1/1/10"}));
        QCOMPARE(QSet<QString>(order7.cbegin() + 1, order7.cbegin() + 4),
                 (QSet<QString>{"2/1/10", "3/1/10", "5/1/10"}));
    }

    // The model's answer to updates: rows merged per account, the order book told what came onto the
    // market or left it.
    void updates_data()
    {
        // Rows are written as "id/status[/amount]" for orderRows; ordersState prints
        // id/status/amount, and the signals show paper 101, price 100.5 and amount 10 when none is
        // given.
        QTest::addColumn<QString>("acc1");
        QTest::addColumn<QString>("acc2");
        QTest::addColumn<QString>("updateAccount");
        QTest::addColumn<QString>("update");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("signalled");
        QTest::addColumn<QString>("state");

        // A new row is appended after the existing ones; status 0 is not yet on the market, so
        // nothing is signalled.
        QTest::newRow("new, status 0") << "1/1"
                                       << ""
                                       << "ACC1"
                                       << "5/0" << true << QStringList{} << "ACC1: 1/1/10 5/0/10 | ACC2:";
        // A new row at status 1 or 2 is shown in the book with its paper, id, price and amount.
        QTest::newRow("new, status 1") << ""
                                       << ""
                                       << "ACC1"
                                       << "5/1" << true << QStringList{"show 101 5 100.5 10"} << "ACC1: 5/1/10 | ACC2:";
        QTest::newRow("new, status 2") << ""
                                       << ""
                                       << "ACC1"
                                       << "5/2/4" << true << QStringList{"show 101 5 100.5 4"} << "ACC1: 5/2/4 | ACC2:";
        QTest::newRow("0 to 1") << "5/0"
                                << ""
                                << "ACC1"
                                << "5/1" << true << QStringList{"show 101 5 100.5 10"} << "ACC1: 5/1/10 | ACC2:";
        // A move from 1 to 2 with the same amount is shown again.
        QTest::newRow("1 to 2") << "5/1"
                                << ""
                                << "ACC1"
                                << "5/2" << true << QStringList{"show 101 5 100.5 10"} << "ACC1: 5/2/10 | ACC2:";
        // The same status with a new amount is shown again with the new amount, 6.
        QTest::newRow("2 to 2, new amount")
                << "5/2"
                << ""
                << "ACC1"
                << "5/2/6" << true << QStringList{"show 101 5 100.5 6"} << "ACC1: 5/2/6 | ACC2:";
        // Leaving the market from status 2, to 3, 5 or 6, hides the order.
        QTest::newRow("2 to 3") << "5/2"
                                << ""
                                << "ACC1"
                                << "5/3" << true << QStringList{"hide 101 5"} << "ACC1: 5/3/10 | ACC2:";
        QTest::newRow("2 to 5") << "5/2"
                                << ""
                                << "ACC1"
                                << "5/5" << true << QStringList{"hide 101 5"} << "ACC1: 5/5/10 | ACC2:";
        QTest::newRow("2 to 6") << "5/2"
                                << ""
                                << "ACC1"
                                << "5/6" << true << QStringList{"hide 101 5"} << "ACC1: 5/6/10 | ACC2:";
        // A row never shown is not hidden: 0 to 5 signals nothing.
        QTest::newRow("0 to 5") << "5/0"
                                << ""
                                << "ACC1"
                                << "5/5" << true << QStringList{} << "ACC1: 5/5/10 | ACC2:";
        // A repeated update that changes nothing signals nothing.
        QTest::newRow("one status twice") << "5/1"
                                          << ""
                                          << "ACC1"
                                          << "5/1 5/1" << true << QStringList{} << "ACC1: 5/1/10 | ACC2:";
        // Ids belong to accounts: updating id 5 under ACC2 leaves ACC1's id 5 alone and keeps
        // ACC2's row in its place among 7 and 8.
        QTest::newRow("one id under two accounts")
                << "5/1"
                << "7/0 8/0 5/0"
                << "ACC2"
                << "5/1" << true << QStringList{"show 101 5 100.5 10"} << "ACC1: 5/1/10 | ACC2: 7/0/10 8/0/10 5/1/10";
        // An id known only under ACC1 is added as a new row under ACC2 and shown.
        QTest::newRow("first account's id under the second")
                << "1/0 2/0 3/1"
                << ""
                << "ACC2"
                << "3/2" << true << QStringList{"show 101 3 100.5 10"} << "ACC1: 1/0/10 2/0/10 3/1/10 | ACC2: 3/2/10";
        // An empty update is refused: setData returns false and nothing changes.
        QTest::newRow("empty list") << "5/1"
                                    << ""
                                    << "ACC1"
                                    << "" << false << QStringList{} << "ACC1: 5/1/10 | ACC2:";
    }

    void updates()
    {
        QFETCH(QString, acc1);
        QFETCH(QString, acc2);
        QFETCH(QString, updateAccount);
        QFETCH(QString, update);
        QFETCH(bool, applied);
        QFETCH(QStringList, signalled);
        QFETCH(QString, state);

        kuOrdersModel model;
        setOrderColumns(&model);
        model.appendChildren(model.appendTopItem("ACC1"), orderRows(acc1));
        model.appendChildren(model.appendTopItem("ACC2"), orderRows(acc2));
        QStringList seen;
        // Both signals append to one list, so their relative order is checked too.
        connect(&model, &kuOrdersModel::on_showOrder, this, [&](int paper, qint64 id, double price, qint64 amount) {
            seen << QStringLiteral("show %1 %2 %3 %4").arg(paper).arg(id).arg(price).arg(amount);
        });
        connect(&model, &kuOrdersModel::on_hideOrder, this,
                [&](int paper, qint64 id) { seen << QStringLiteral("hide %1 %2").arg(paper).arg(id); });
        // Account rows are top level: row 0 is ACC1 and row 1 is ACC2.
        const QModelIndex account = model.index(updateAccount == "ACC1" ? 0 : 1, 0);
        // Updates go through setData with UpdateRole on the account's index; the return value says
        // whether it was taken.
        QCOMPARE(model.setData(account, QVariant::fromValue(orderRows(update)), kuOrdersModel::UpdateRole), applied);
        QCOMPARE(seen, signalled);
        QCOMPARE(ordersState(&model), state);
        // Another role, or an order row, takes nothing.
        QVERIFY(!model.setData(account, QVariant::fromValue(orderRows("9/1")), Qt::EditRole));
        // An order row's index is refused as an update target even with UpdateRole.
        QVERIFY(!model.setData(model.index(0, 0, model.index(0, 0)), QVariant::fromValue(orderRows("9/1")),
                               kuOrdersModel::UpdateRole));
    }

    // A replaced row is signalled, so the dynamic sort moves it.
    void replacedRowResorts()
    {
        kuOrdersModel model;
        setOrderColumns(&model);
        model.appendChildren(model.appendTopItem("ACC1"), orderRows("1/1 2/1 3/1"));
        kuOrdersProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setDynamicSortFilter(true);
        // Ascending by amount, column 5.
        proxy.sort(5, Qt::AscendingOrder);
        // Order 1 grows to 40 and order 3 shrinks to 1; both become status 2.
        model.setData(model.index(0, 0), QVariant::fromValue(orderRows("1/2/40 3/2/1")), kuOrdersModel::UpdateRole);
        // The replaced rows moved, so the update signalled changed data the proxy re-sorts on: 3
        // (1), 2 (10), 1 (40).
        QCOMPARE(ordersState(&proxy), QString("ACC1: 3/2/1 2/1/10 1/2/40"));
        // Orders 1 and 3 now have status 2.
        QCOMPARE(model.countByStatus(0, 2), 2);
        // The summary counts only order 2, at status 1, as accepted; the two status-2 rows count
        // in neither figure.
        QCOMPARE(model.index(0, 0).data(kuTreeViewModel::SummaryRole).toString(), QString("Новые: 0 / На исполн.: 1"));
        QCOMPARE(model.index(0, 0).data(kuTreeViewModel::TitleRole).toString(), QString("Поручения по счету ACC1"));
    }

    void menu_data()
    {
        // 28 generated rows, acts 1, 2, 5 and 6 by statuses 0 to 6, then the special cases.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("entries");
        const QString copy = "Скопировать в окно ввода поручения";
        const QString cancel = "Отменить поручение";
        const QString change = "Редактировать поручение";
        for (int act : {1, 2, 5, 6}) {
            for (int status = 0; status <= 6; ++status) {
                // Orders still live (status 0 to 2) offer copy, cancel, a separator and change;
                // finished ones offer only copy.
                QTest::addRow("act %d, status %d", act, status)
                        << act << status << (status <= 2 ? QStringList{copy, cancel, "-", change} : QStringList{copy});
            }
        }
        // A cancel request can itself be cancelled while new or accepted, but not copied or
        // changed.
        QTest::newRow("cancel request, new") << 3 << 0 << QStringList{cancel, "-"};
        QTest::newRow("cancel request, accepted") << 4 << 1 << QStringList{cancel, "-"};
        // A finished cancel request offers nothing of its own.
        QTest::newRow("cancel request, filled") << 3 << 3 << QStringList{};
        // Act 0 stands for the account row itself: only the common entries are offered.
        QTest::newRow("account row") << 0 << 0 << QStringList{};
    }

    void menu()
    {
        QFETCH(int, act);
        QFETCH(int, status);
        QFETCH(QStringList, entries);
        kuOrders window;
        window.resize(900, 400);
        window.show();
        // One order, id 4, whose act and status come from the row.
        m_session->converter()->snapshotOrders(QStringLiteral(R"({"ACC1": [{"order_id": 4, "paper_id": 101,
                                                                "act": %1, "status": %2, "amount": 1}]})")
                                                       .arg(act)
                                                       .arg(status)
                                                       .toUtf8());
        kuOrdersView* view = window.view();
        const QModelIndex account = view->model()->index(0, 0);
        view->expand(account);
        // For the account case the menu is opened over the account row at the top level; otherwise
        // over the order row inside the account.
        const QModelIndex target = act == 0 ? view->model()->index(0, 1) : view->model()->index(0, 1, account);
        std::unique_ptr<QMenu> menu(view->buildContextMenu(view->visualRect(target).center()));
        // Every menu starts with the column setup entry and a separator before the row's own
        // entries.
        QCOMPARE(actionTexts(menu.get()), (QStringList{"Настройка столбцов", "-"} + entries));
    }

    // Cancels go out at once, for the order the menu was opened over.
    void cancel_data()
    {
        // The expected request is its name and JSON, or empty when nothing may be sent.
        QTest::addColumn<int>("act");
        QTest::addColumn<QString>("request");
        // Plain orders are cancelled with cancelOrder, stop orders with cancelStopOrder; the
        // action field carries the act.
        QTest::newRow("sell") << 2 << R"(cancelOrder {"action":2,"amount":5,"orderID":12,"paperID":106})";
        QTest::newRow("buy") << 1 << R"(cancelOrder {"action":1,"amount":5,"orderID":12,"paperID":106})";
        QTest::newRow("stop sell") << 6 << R"(cancelStopOrder {"action":6,"amount":5,"orderID":12,"paperID":106})";
        QTest::newRow("stop buy") << 5 << R"(cancelStopOrder {"action":5,"amount":5,"orderID":12,"paperID":106})";
        // A cancel request's menu offers cancel, yet triggering it sends nothing.
        QTest::newRow("cancel request") << 3 << "";
    }

    void cancel()
    {
        QFETCH(int, act);
        QFETCH(QString, request);
        kuOrders window;
        window.resize(900, 400);
        window.show();
        m_session->converter()->snapshotOrders(QStringLiteral(R"({"ACC1": [
            {"date": "2026-12-09", "time": "10:00:00", "order_id": 11, "paper_id": 101, "act": 1, "status": 1, "amount": 3},
            {"date": "2026-12-09", "time": "11:00:00", "order_id": 12, "paper_id": 106, "act": %1, "status": 1, "amount": 5}
        ]})")
                                                       .arg(act)
                                                       .toUtf8());
        kuOrdersView* view = window.view();
        const QModelIndex account = view->model()->index(0, 0);
        view->expand(account);
        QModelIndex acted;
        QModelIndex other;
        // The two rows are found by id rather than position, so the test does not depend on row
        // order.
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = view->model()->index(row, 1, account);
            (index.data(kuOrdersModel::OrderIDRole).toInt() == 12 ? acted : other) = index;
        }
        std::unique_ptr<QMenu> menu(view->buildContextMenu(view->visualRect(acted).center()));
        // The current row moves on while the menu is open: the cancel stays with the row under the menu.
        view->setCurrentIndex(other);
        // Drops the subscription's getOrders so only the cancel is compared.
        conn()->take();
        QAction* cancelAction = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "Отменить поручение")
                cancelAction = action;
        }
        QVERIFY(cancelAction);
        cancelAction->trigger();
        QCOMPARE(conn()->take(), request.isEmpty() ? QStringList{} : QStringList{request});
    }

    // Change fills the dialog with the order and its id; copy leaves the id 0.
    void fillDialog_data()
    {
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("tab");
        // A plain buy opens on tab 0; a stop sell on tab 1, the stop tab.
        QTest::newRow("buy") << 1 << 0;
        QTest::newRow("stop sell") << 6 << 1;
    }

    void fillDialog()
    {
        QFETCH(int, act);
        QFETCH(int, tab);
        kuOrders window;
        window.resize(900, 400);
        window.show();
        // One order with both conditions set, so the stop case has something to fill.
        m_session->converter()->snapshotOrders(QStringLiteral(R"({"ACC1": [{"order_id": 12, "paper_id": 106,
            "act": %1, "status": 1, "amount": 5, "price": 20.5, "fcond": 1, "scond": 1, "ifPrice1": 19,
            "stopPrice1": 18.5, "ifPrice2": 22, "isMarket2": 1}]})")
                                                       .arg(act)
                                                       .toUtf8());
        kuOrdersView* view = window.view();
        view->expand(view->model()->index(0, 0));
        const QModelIndex row = view->model()->index(0, 1, view->model()->index(0, 0));
        // The menu is built over the order row before the dialog is filled.
        std::unique_ptr<QMenu> menu(view->buildContextMenu(view->visualRect(row).center()));
        kuOrderManager* manager = kuClient::instance()->orderManager();
        QVERIFY(manager);
        view->fillOrderManager(manager);
        // Paper 106 in the record is the registry's big paper.
        QCOMPARE(manager->paperID(), int(paper::big));
        QCOMPARE(manager->amount(), 5.0);
        // An order id of 0 means the dialog will place a new order, as a copy does.
        QCOMPARE(manager->orderID(), 0);
        QCOMPARE(manager->findChild<QTabWidget*>("tabOrders")->currentIndex(), tab);
        // Only the plain buy's price is compared.
        if (act == 1)
            QCOMPARE(manager->price(), 20.5);
    }

    // A change goes out only with the order's own button and tab, keeping its side, kind and term; every other
    // button and tab is locked and says why. The next entry finds them all free again.
    void changeKeepsSideAndKind_data()
    {
        // One row per button: the order's side and kind choose the only button that may send.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("request");
        // Sale is sent as action -1 and buy as 1; isMarket carries the order's type.
        auto plain = [](int action, int isMarket) {
            return QString(R"(modifyOrder {"action":%1,"amount":20,"execFlag":0,"isMarket":%2,"ordTime":2,)"
                           R"("orderID":1022,"paperID":106,"partID":"ACC1","price":249.8})")
                    .arg(action)
                    .arg(isMarket);
        };
        // A stop change carries the record's first condition (fcond 1, trigger 240, at the market)
        // and zeros for the second.
        auto stop = [](int action) {
            return QString(R"(modifyStopOrder {"action":%1,"amount":20,"execFlag":0,"fcond":1,"ifPrice1":240,)"
                           R"("ifPrice2":0,"isMarket1":1,"isMarket2":0,"orderID":1022,"paperID":106,)"
                           R"("partID":"ACC1","scond":0,"stopPrice1":0,"stopPrice2":0})")
                    .arg(action);
        };
        QTest::newRow("limit buy") << 1 << 0 << "btnBuyLimit" << plain(1, 0);
        QTest::newRow("limit sell") << 2 << 0 << "btnSellLimit" << plain(-1, 0);
        QTest::newRow("market buy") << 1 << 1 << "btnBuyMkt" << plain(1, 1);
        QTest::newRow("market sell") << 2 << 1 << "btnSellMkt" << plain(-1, 1);
        QTest::newRow("stop buy") << 5 << 0 << "btnBuyStop" << stop(1);
        QTest::newRow("stop sell") << 6 << 0 << "btnSellStop" << stop(-1);
    }

    void changeKeepsSideAndKind()
    {
        QFETCH(int, act);
        QFETCH(int, type);
        QFETCH(QString, own);
        QFETCH(QString, request);
        // Every case has limitation 1 and a market first condition; plain acts ignore the
        // condition fields.
        const auto window = windowWithOrder(QStringLiteral(R"({"ACC1": [{"order_id": 1022, "paper_id": 106,
            "act": %1, "type": %2, "limitation": 1, "status": 1, "amount": 20, "price": 249.8, "fcond": 1,
            "ifPrice1": 240, "isMarket1": 1}]})")
                                                    .arg(act)
                                                    .arg(type));
        const std::unique_ptr<QMenu> menu = firstOrderMenu(window->view());
        QAction* changeAction = menuEntry(*menu, "Редактировать поручение");
        QVERIFY(changeAction);
        // Drops earlier requests so the final take() holds only the change.
        conn()->take();

        // Acts 1 and 5 buy, 2 and 6 sell; acts 5 and 6 are stop orders.
        const bool buy = act == 1 || act == 5;
        const bool stop = act == 5 || act == 6;
        const QStringList buttons{"btnBuyLimit", "btnBuyMkt",  "btnSellLimit",
                                  "btnSellMkt",  "btnBuyStop", "btnSellStop"};
        QStringList problems;
        bool shown = false;
        // Runs once the change dialog's modal loop starts. Failures are collected in problems
        // instead of QVERIFY, which would return only from this lambda and leave the dialog open.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
            // With no modal dialog, shown stays false and the QVERIFY after trigger() fails.
            if (!dialog)
                return;
            shown = true;
            auto check = [&](bool ok, const QString& what) {
                if (!ok)
                    problems << what;
            };
            auto* tabs = dialog->findChild<QTabWidget*>("tabOrders");
            // The stop tab is index 1 and the plain tab index 0.
            check(tabs->currentIndex() == (stop ? 1 : 0), "own tab current");
            for (int i = 0; i < tabs->count(); ++i) {
                const bool ownTab = i == (stop ? 1 : 0);
                // Only the order's own tab is enabled; every other tab says why it is locked.
                check(tabs->isTabEnabled(i) == ownTab, QString("tab %1 enabled").arg(i));
                check(ownTab || tabs->tabToolTip(i).startsWith(stop ? "Изменение стоп-поручения № 1022 не меняет его вид"
                                                                    : "Изменение поручения № 1022 не меняет его вид"),
                      QString("tab %1 tool tip: %2").arg(i).arg(tabs->tabToolTip(i)));
                // A click on another tab leaves the order's own.
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                // A click on a locked tab must not change the current tab.
                check(tabs->currentIndex() == (stop ? 1 : 0), QString("tab %1 clicked").arg(i));
            }
            for (const QString& name : buttons) {
                auto* button = dialog->findChild<QPushButton*>(name);
                // The own button is left enabled and unclicked until the end.
                if (name == own) {
                    check(button->isEnabled(), name + " enabled");
                    continue;
                }
                // A button is on the same side when its name holds "Buy" exactly when the order
                // buys.
                const bool sameSide = name.contains("Buy") == buy;
                check(!button->isEnabled(), name + " disabled");
                // A stop order is named as one.
                const QString kind = stop ? "стоп-поручения" : "поручения";
                // Three tool tips: same side on a stop order, same side on a plain order naming
                // its kind, and the other side naming the order's direction and what to place
                // instead. For a limit buy, btnSellLimit says its direction is "покупка" and to
                // place "Продажу" as a new order.
                check(button->toolTip() ==
                              (sameSide && stop ? QString("Изменение стоп-поручения № 1022 не меняет его вид. "
                                                          "Поручение другого вида выставьте новым.")
                               : sameSide       ? QString("Изменение поручения № 1022 не меняет его вид (%1). "
                                                          "Поручение другого вида выставьте новым.")
                                                    .arg(type ? "рыночное" : "лимитированное")
                                                : QString("Изменение %1 № 1022 не меняет его направление (%2). %3 "
                                                          "выставьте новым %4.")
                                                    .arg(kind, buy ? "покупка" : "продажа", buy ? "Продажу" : "Покупку",
                                                         stop ? "стоп-поручением" : "поручением")),
                      name + " tool tip: " + button->toolTip());
                // Locked buttons are clicked anyway; none may send, as checked next.
                button->click();
            }
            check(conn()->requests.isEmpty(), "sent by a locked button");
            // Called past the buttons, another side is refused too.
            {
                // Scoped so only boxes raised by the direct call are counted.
                BoxCatcher boxes;
                // Asks the dialog for the opposite side past its buttons; exactly one box about
                // direction must follow.
                if (stop)
                    dialog->createStopOrder(buy ? -1 : 1);
                else
                    dialog->createOrder(buy ? -1 : 1, type);
                check(boxes.texts.size() == 1 && boxes.texts.first().contains("не меняет его направление"),
                      "direct call: " + boxes.texts.join('|'));
            }
            check(conn()->requests.isEmpty(), "sent by a direct call");
            // The instrument and the account cannot be changed for a change.
            check(dialog->findChild<QLineEdit*>("paperLineEdit")->isReadOnly(), "instrument fixed");
            check(!dialog->findChild<QComboBox*>("comboBoxAccount")->isEnabled(), "account fixed");
            // The own button must send and close the dialog.
            dialog->findChild<QPushButton*>(own)->click();
            if (dialog->isVisible()) {
                problems << "own button did not send";
                // Closes a dialog left open, so trigger() can return and the test report the
                // problem.
                dialog->reject();
            }
        });
        // Blocks in the dialog's exec() until the lambda above closes it.
        changeAction->trigger();
        QVERIFY(shown);
        QCOMPARE(problems, QStringList());
        // Exactly one request, the change with the order's side, kind and term.
        QCOMPARE(conn()->take(), QStringList{request});

        // The next entry dialog from the client must have every lock and the instrument and
        // account fields undone.
        kuOrderManager* next = kuClient::instance()->orderManager();
        for (const QString& name : buttons)
            QVERIFY2(next->findChild<QPushButton*>(name)->isEnabled(), qPrintable(name));
        // The sale limit button is back to its normal description.
        QCOMPARE(next->findChild<QPushButton*>("btnSellLimit")->toolTip(),
                 QString("Будет выставлена лимитная заявка на продажу с указанной ценой."));
        auto* tabs = next->findChild<QTabWidget*>("tabOrders");
        for (int i = 0; i < tabs->count(); ++i) {
            QVERIFY(tabs->isTabEnabled(i));
            QVERIFY(tabs->tabToolTip(i).isEmpty());
        }
        QVERIFY(!next->findChild<QLineEdit*>("paperLineEdit")->isReadOnly());
        QVERIFY(next->findChild<QComboBox*>("comboBoxAccount")->isEnabled());
    }

    // An order whose account or instrument the entry does not offer is not opened half filled; nor is a change
    // whose own quantity or price the entry cannot show, since it would go out with another. A copy is a new
    // order: it opens, with what the entry could take.
    void orderNotOpened_data()
    {
        // For each case, the change's message, or empty when it opens, and whether a copy opens.
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("paperID");
        QTest::addColumn<QString>("fields"); // the order's record after its id, paper and status
        QTest::addColumn<QString>("changeMessage");
        QTest::addColumn<bool>("copyOpens");
        const QString plain = R"("act": 1, "amount": 20, "price": 249.8)";
        // An account the entry does not offer refuses both change and copy with the same message.
        QTest::newRow("unknown account") << "GONE" << int(paper::big) << plain
                                         << "Поручение № 1022 не открыто: счет GONE недоступен." << false;
        QTest::newRow("instrument of another exchange")
                << "ACC1" << int(paper::otherExchange) << plain
                << "Поручение № 1022 не открыто: его инструмент не найден среди инструментов счета ACC1." << false;
        QTest::newRow("quantity missing") << "ACC1" << int(paper::big) << R"("act": 1, "price": 249.8)"
                                          << "Поручение № 1022 не открыто: его количество неизвестно." << true;
        // An amount of 1e30 is out of range and counts as unknown.
        QTest::newRow("quantity out of range")
                << "ACC1" << int(paper::big) << R"("act": 2, "amount": 1e30, "price": 249.8)"
                << "Поручение № 1022 не открыто: его количество неизвестно." << true;
        QTest::newRow("stop quantity missing")
                << "ACC1" << int(paper::big) << R"("act": 5, "fcond": 1, "ifPrice1": 240, "isMarket1": 1)"
                << "Поручение № 1022 не открыто: его количество неизвестно." << true;
        QTest::newRow("limit price missing") << "ACC1" << int(paper::big) << R"("act": 1, "amount": 20)"
                                             << "Поручение № 1022 не открыто: его цена неизвестна." << true;
        QTest::newRow("stop trigger missing")
                << "ACC1" << int(paper::big) << R"("act": 6, "amount": 20, "fcond": 1, "isMarket1": 1)"
                << "Поручение № 1022 не открыто: его цена неизвестна." << true;
        // The second condition is set at a price but no order price is given for it.
        QTest::newRow("stop order price missing")
                << "ACC1" << int(paper::big) << R"("act": 6, "amount": 20, "scond": 1, "ifPrice2": 260)"
                << "Поручение № 1022 не открыто: его цена неизвестна." << true;
        // Paper share has a lot of 10, so 25 is refused for a change; a copy still opens.
        QTest::newRow("quantity off the lot")
                << "ACC1" << int(paper::share) << R"("act": 1, "amount": 25,
            "price": 249.8)"
                << "Поручение № 1022 не открыто: его количество 25 не кратно лоту инструмента (10)." << true;
        // Its price step is 0.05, so 249.82 is refused.
        QTest::newRow("price off the step")
                << "ACC1" << int(paper::share) << R"("act": 2, "amount": 20,
            "price": 249.82)"
                << "Поручение № 1022 не открыто: его цена 249.82 не кратна шагу цены инструмента (0.05)." << true;
        // Opened: a market order has no price of its own, a stop condition at the market no order price.
        QTest::newRow("market order without a price")
                << "ACC1" << int(paper::big) << R"("act": 1, "type": 1, "amount": 20)"
                << "" << true;
        QTest::newRow("stop at the market")
                << "ACC1" << int(paper::big) << R"("act": 5, "amount": 20, "fcond": 1, "ifPrice1": 240, "isMarket1": 1)"
                << "" << true;
    }

    void orderNotOpened()
    {
        QFETCH(QString, account);
        QFETCH(int, paperID);
        QFETCH(QString, fields);
        QFETCH(QString, changeMessage);
        QFETCH(bool, copyOpens);
        // The account name is both the snapshot's key and the checked account.
        const auto window =
                windowWithOrder(QStringLiteral(R"({"%1": [{"order_id": 1022, "paper_id": %2, "status": 1, %3}]})")
                                        .arg(account)
                                        .arg(paperID)
                                        .arg(fields),
                                account);
        // Both entries are tried on the same window, each from a fresh menu.
        for (const QString& entry :
             {QString("Редактировать поручение"), QString("Скопировать в окно ввода поручения")}) {
            const bool change = entry.startsWith("Редакт");
            const std::unique_ptr<QMenu> menu = firstOrderMenu(window->view());
            QAction* action = menuEntry(*menu, entry);
            QVERIFY(action);
            bool opened = false;
            qint64 amount = -1;
            // Polls every 5 ms until a dialog is modal; the timer is local to this pass, so it
            // cannot fire in the next one.
            QTimer timer;
            connect(&timer, &QTimer::timeout, [&] {
                if (auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget())) {
                    opened = true;
                    amount = qint64(dialog->amount());
                    dialog->reject();
                }
            });
            timer.start(5);
            BoxCatcher boxes;
            action->trigger();
            // A change always expects the case's message; a copy expects it only when the copy is
            // refused.
            const QString message = change || !copyOpens ? changeMessage : QString();
            QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
            // Each box shown is recorded with its icon.
            QCOMPARE(boxes.icons.size(), boxes.texts.size());
            // A dialog opens exactly when no message is shown.
            QCOMPARE(opened, message.isEmpty());
            // Opened for a change, the dialog holds the order's own quantity.
            if (opened && change)
                QCOMPARE(amount, 20);
        }
        // No pass sends a new or changed order: every opened dialog was rejected.
        QVERIFY(conn()->take().filter(QRegularExpression("^(new|modify)")).isEmpty());
    }

    // An order's number names it only in the session its row was read in: a new login may give it to another
    // order. A change or copy window left open across the login sends nothing and closes, and a change, copy or
    // cancel chosen from a row read before it sends nothing; each says why. Rows of the new session's snapshot go.
    void earlierSession_data()
    {
        // 18 rows: change, stop change and copy under four login moments, plus cancel and stop
        // cancel under the three where no window stays open.
        QTest::addColumn<int>("act");
        QTest::addColumn<QString>("entry");
        // "with the window open", "before the choice", "before new rows", "with the menu open" (the login's
        // new rows replace the menu's row)
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("request"); // sent, when anything is
        const QString change = "Редактировать поручение", copy = "Скопировать в окно ввода поручения",
                      cancel = "Отменить поручение";
        for (const QString login : {"with the window open", "before the choice", "before new rows", "with the menu open"}) {
            // Only a login whose new snapshot arrives before the menu is built leaves a row of the
            // current session, so only then is a request sent.
            const bool sent = login == "before new rows";
            QTest::addRow("change, login %s", qPrintable(login)) << 1 << change << login << (sent ? "modifyOrder" : "");
            QTest::addRow("stop change, login %s", qPrintable(login))
                    << 5 << change << login << (sent ? "modifyStopOrder" : "");
            QTest::addRow("copy, login %s", qPrintable(login)) << 1 << copy << login << (sent ? "newOrder" : "");
            // A cancel opens no window, so the window-open case has nothing to test for it.
            if (login == "with the window open")
                continue;
            QTest::addRow("cancel, login %s", qPrintable(login)) << 1 << cancel << login << (sent ? "cancelOrder" : "");
            QTest::addRow("stop cancel, login %s", qPrintable(login))
                    << 5 << cancel << login << (sent ? "cancelStopOrder" : "");
        }
    }

    void earlierSession()
    {
        QFETCH(int, act);
        QFETCH(QString, entry);
        QFETCH(QString, login);
        QFETCH(QString, request);
        const QString orders = QStringLiteral(R"({"ACC1": [{"order_id": 1024, "paper_id": 106, "act": %1,
            "status": 1, "amount": 20, "price": 200, "fcond": 1, "ifPrice1": 190, "isMarket1": 1}]})")
                                       .arg(act);
        const auto window = windowWithOrder(orders);
        const bool withTheMenuOpen = login == "with the menu open";
        // A broken connection and a new session id stand for a new login; in two cases the window
        // resubscribes and gets the same order again, now read in S2.
        auto logInAgain = [this, &orders, &window, &login, withTheMenuOpen] {
            m_session->manager()->slot_brokenConnection();
            conn()->session = "S2";
            if (login == "before new rows" || withTheMenuOpen) {
                window->subscribe();
                m_session->converter()->snapshotOrders(orders.toUtf8());
                window->view()->expand(window->view()->model()->index(0, 0));
            }
        };
        // The login comes before the menu for "before the choice" and "before new rows".
        if (login != "with the window open" && !withTheMenuOpen)
            logInAgain();
        // The menu is built over the row as read at this point.
        const std::unique_ptr<QMenu> menu = firstOrderMenu(window->view());
        QAction* action = menuEntry(*menu, entry);
        QVERIFY(action);
        // For "before the choice" a second login, still without new rows, follows the menu; for
        // "with the menu open" the new rows replace the menu's row.
        if (login == "before the choice" || withTheMenuOpen)
            logInAgain();
        conn()->take();

        // Both orders buy, so the own button is the buy limit or buy stop button.
        const QString own = act == 5 ? "btnBuyStop" : "btnBuyLimit";
        bool opened = false;
        bool closed = false;
        QStringList boxTexts;
        // Goes with the case: nothing may open, and then it must not fire in a later one.
        QTimer opening;
        opening.setSingleShot(true);
        // Fires only if a dialog is modal; with the window open the login happens here, before the
        // own button is clicked.
        connect(&opening, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            if (login == "with the window open")
                logInAgain();
            BoxCatcher boxes;
            dialog->findChild<QPushButton*>(own)->click();
            boxTexts = boxes.texts;
            // A window left open across the login must close itself on the click.
            closed = !dialog->isVisible();
            if (!closed)
                dialog->reject();
        });
        opening.start(0);
        BoxCatcher boxes;
        action->trigger();
        // Collects boxes from the trigger path along with any from the click.
        boxTexts += boxes.texts;
        const QStringList requests = conn()->take();
        // When a request is expected there must be no box and exactly one request with that name.
        if (!request.isEmpty()) {
            QCOMPARE(boxTexts, QStringList());
            QCOMPARE(requests.size(), 1);
            QVERIFY2(requests.first().startsWith(request + " "), qPrintable(requests.first()));
            return;
        }
        QCOMPARE(requests, QStringList());
        // A stop order is named as one.
        const QString why = act == 5 ? "Стоп-поручение № 1024 прочитано до нового входа в систему: теперь под этим "
                                         "номером может быть другое поручение. Ничего не отправлено. Выберите "
                                         "стоп-поручение заново в окне поручений."
                                       : "Поручение № 1024 прочитано до нового входа в систему: теперь под этим "
                                         "номером может быть другое поручение. Ничего не отправлено. Выберите "
                                         "поручение заново в окне поручений.";
        QCOMPARE(boxTexts, QStringList{why});
        // Chosen after the login, nothing opens; open across it, the window closes.
        QCOMPARE(opened, login == "with the window open");
        QCOMPARE(closed, opened);
    }

    // A change sends the order's whole quantity, the filled part counted; its window says so, and of a partly
    // filled order how much is filled and how much rests, from the trades that name it, which it asks for
    // and follows while it is open. A price-only change leaves the quantity as it was.
    void changeQuantityNote_data()
    {
        // Each row: order act and status, trades fed while the window is open, and the note
        // expected.
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("trades"); // the trades snapshot that comes while the window is open
        QTest::addColumn<QString>("note");      // empty: none shown
        const QString unknown = "Поручение № 1043 исполнено частично. Количество — всё поручение вместе с исполненной "
                                "частью (ее сделки — в окне «Сделки»): укажите больше исполненного, к исполнению "
                                "останется разница.";
        // An accepted order gets the plain note: the quantity is the whole order.
        QTest::newRow("accepted buy") << 1 << 1 << QByteArray()
                                      << "Количество — всё поручение № 1043: изменение заменяет его количество и цену.";
        // Partly filled with no trades yet: the note cannot say how much is filled.
        QTest::newRow("partly filled sale, no trades yet") << 2 << 2 << QByteArray() << unknown;
        // Trades of another order or account count nothing.
        QTest::newRow("partly filled sale, its trades")
                << 2 << 2 << QByteArray(R"({"ACC1": [
                    {"trade_id": 1, "amount": 1000, "note": "Сделка по поручению 1043"},
                    {"trade_id": 2, "amount": 120, "note": "Сделка по поручению № 1043"},
                    {"trade_id": 3, "amount": 500, "note": "Сделка по поручению 10431"}],
                    "ACC2": [{"trade_id": 4, "amount": 700, "note": "Сделка по поручению 1043"}]})")
                << QString("Поручение № 1043 исполнено частично: исполнено 1\u00a0120 из 6\u00a0200, к исполнению "
                           "5\u00a0080. Количество — всё поручение вместе с исполненной частью: укажите больше "
                           "1\u00a0120, к исполнению останется разница.");
        // Trades covering all 6200 turn the note into "filled, nothing left".
        QTest::newRow("partly filled sale, filled meanwhile")
                << 2 << 2
                << QByteArray(R"({"ACC1": [{"trade_id": 1, "amount": 6200, "note": "Сделка по поручению 1043"}]})")
                << QString("Поручение № 1043 исполнено: исполнено 6\u00a0200 из 6\u00a0200, к исполнению ничего не "
                           "осталось.");
        // A trade naming no order leaves the filled part unknown.
        QTest::newRow("partly filled sale, trades naming other orders")
                << 2 << 2 << QByteArray(R"({"ACC1": [{"trade_id": 1, "amount": 10, "note": "Перевод"}]})") << unknown;
        // A stop order gets no note.
        QTest::newRow("stop sale") << 6 << 1 << QByteArray() << "";
    }

    void changeQuantityNote()
    {
        QFETCH(int, act);
        QFETCH(int, status);
        QFETCH(QByteArray, trades);
        QFETCH(QString, note);
        // Measured once, before any change window has opened, and kept across data rows in the
        // member.
        if (m_entryHeight == 0)
            m_entryHeight = shownHeight(kuClient::instance()->orderManager());
        const auto window = windowWithOrder(QStringLiteral(R"({"ACC1": [{"order_id": 1043, "paper_id": 101,
            "act": %1, "status": %2, "amount": 6200, "price": 250.05, "fcond": 1, "ifPrice1": 240,
            "isMarket1": 1}]})")
                                                    .arg(act)
                                                    .arg(status));
        const std::unique_ptr<QMenu> menu = firstOrderMenu(window->view());
        QAction* change = menuEntry(*menu, "Редактировать поручение");
        QVERIFY(change);
        conn()->take();
        QString shownNote;
        bool noteVisible = false;
        bool noteWhole = false;
        double pieces = 0;
        double lots = 0;
        // Runs inside the change dialog's modal loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Trades arrive while the dialog is open, so the note must follow them.
            if (!trades.isEmpty())
                m_session->converter()->snapshotTrades(trades);
            auto* label = dialog->findChild<QLabel*>("labelChangeNote");
            noteVisible = label && label->isVisible();
            shownNote = label ? label->text() : QString();
            // Whole, not cut to the form's height.
            noteWhole = label && label->height() >= label->heightForWidth(label->width());
            pieces = dialog->amount();
            // 6200 pieces are 620 lots, a lot of ten.
            lots = dialog->lotAmount();
            if (act == 6) {
                // The stop sale is sent unchanged from its own button.
                dialog->findChild<QPushButton*>("btnSellStop")->click();
                return;
            }
            // A price change sent by the order's own limit button.
            dialog->setPrice(250.1);
            dialog->findChild<QPushButton*>(act == 1 ? "btnBuyLimit" : "btnSellLimit")->click();
        });
        change->trigger();
        QCOMPARE(noteVisible, !note.isEmpty());
        if (!note.isEmpty()) {
            QCOMPARE(shownNote, note);
            QVERIFY(noteWhole);
        }
        // The dialog holds the whole order, filled part included.
        QCOMPARE(pieces, 6200.0);
        QCOMPARE(lots, 620.0);
        const QStringList sent = conn()->take();
        // The trades stream is the terminal's, followed in every session: the note asks for nothing.
        QCOMPARE(sent.size(), 1);
        // The request is its name, a space, then JSON; section(' ', 1) keeps the JSON.
        const QJsonObject order = QJsonDocument::fromJson(sent.first().section(' ', 1).toUtf8()).object();
        QCOMPARE(order.value("orderID").toInt(), 1043);
        // Even for a partly filled order the change sends all 6200.
        QCOMPARE(order.value("amount").toDouble(), 6200.0);

        // The next entry is a new order again, without the note, nor the room it took.
        kuOrderManager* next = kuClient::instance()->orderManager();
        // The next dialog is sized as before any change window.
        QVERIFY(next->findChild<QLabel*>("labelChangeNote")->isHidden());
        QCOMPARE(shownHeight(next), m_entryHeight);
    }

    // An order's filled part from the trades stream: a snapshot replaces it, an update adds only trades
    // not seen yet, and updates before any snapshot, which hold only the latest trades, count nothing.
    void fillsAddUp()
    {
        // take()'s second argument marks a snapshot; filled() returns no value for an order with
        // no counted trades.
        kuOrderFills fills;
        auto trades = [](const QString& list) {
            return CannedConverter::object(("{\"ACC1\": [" + list + "]}").toUtf8());
        };
        const QString first = R"({"trade_id": 1, "amount": 1000, "note": "Сделка по поручению 1043"})";
        const QString second = R"({"trade_id": 5, "amount": 80, "note": "Сделка по поручению 1043"})";
        // An update before any snapshot counts nothing.
        fills.take(trades(first), false);
        QVERIFY(!fills.filled("ACC1", 1043));
        // The snapshot gives 1000.
        fills.take(trades(first), true);
        QCOMPARE(fills.filled("ACC1", 1043).value_or(-1), qint64(1000));
        // Trade 1 was seen already; only trade 5 adds, 1000 + 80 = 1080.
        fills.take(trades(first + "," + second), false);
        QCOMPARE(fills.filled("ACC1", 1043).value_or(-1), qint64(1080));
        // A new snapshot replaces the total: only trade 5, 80.
        fills.take(trades(second), true);
        QCOMPARE(fills.filled("ACC1", 1043).value_or(-1), qint64(80));
        // Fills are kept per account.
        QVERIFY(!fills.filled("ACC2", 1043));
    }

    void snapshots()
    {
        kuOrders window;
        // Constructing the window asks for orders at once and stays busy until the snapshot.
        QCOMPARE(conn()->take(), QStringList{"getOrders"});
        QVERIFY(window.isBusy());
        // Every account starts checked, EMPTY included.
        QCOMPARE(window.accountBox()->checkedItems(), (QStringList{"ACC1", "ACC2", "EMPTY"}));
        m_session->converter()->snapshotOrders(snapshotJson);
        QVERIFY(!window.isBusy());
        // Rows keep the snapshot's order within each account.
        QCOMPARE(ordersState(window.model()), QString("ACC1: 1/1/10 2/2/5 3/3/3 | ACC2: 1/1/7"));
        // The current account opens.
        QCOMPARE(window.checkedAccounts(), (QVariantMap{{"ACC1", true}, {"ACC2", false}}));
        // A second snapshot replaces everything, ids included.
        conn()->session = "S2";
        window.subscribe();
        m_session->converter()->snapshotOrders(R"({"ACC2": [{"order_id": 9, "paper_id": 101, "status": 0}],
                                                  "EMPTY": []})");
        // ACC1 and its rows are gone; an order with no amount shows 0.
        QCOMPARE(ordersState(window.model()), QString("ACC2: 9/0/0 | EMPTY:"));
        // An update after the snapshot appends order 1 to ACC2.
        m_session->converter()->updateOrders(R"({"ACC2": [{"order_id": 1, "status": 1}]})");
        QCOMPARE(ordersState(window.model()), QString("ACC2: 9/0/0 1/1/0 | EMPTY:"));
    }

    // An account the checks hide keeps getting its updates.
    void hiddenAccountUpdates()
    {
        auto window = shownWindow();
        QSignalSpy shown(window.get(), &kuOrders::on_showOrder);
        QSignalSpy hidden(window.get(), &kuOrders::on_hideOrder);
        // Only ACC1 stays checked, so the proxy shows one account row.
        window->accountBox()->setCheckedItems({"ACC1"});
        QCOMPARE(window->proxy()->rowCount(), 1);
        m_session->converter()->updateOrders(R"({"ACC2": [{"order_id": 1, "paper_id": 106, "amount": 7,
                                                           "price": 30, "status": 3}]})");
        // The hidden account's order leaving the market is still signalled to the order book.
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden.first(), (QVariantList{int(paper::big), 1}));
        window->accountBox()->setCheckedItems({"ACC1", "ACC2"});
        QCOMPARE(window->proxy()->rowCount(), 2);
        // The model kept the update while ACC2 was hidden.
        QCOMPARE(ordersState(window->model()), QString("ACC1: 1/1/10 2/2/5 3/3/3 | ACC2: 1/3/7"));
        QCOMPARE(shown.size(), 0);
    }

    // The order book's orders do not depend on what this window shows.
    void activeOrders_data()
    {
        // An empty set asks for every instrument; 0 matches none.
        QTest::addColumn<QList<int>>("papers");
        QTest::addColumn<QStringList>("orders");
        // Orders at status 1 or 2 from both accounts; order 3, filled, is left out.
        QTest::newRow("all") << QList<int>{} << QStringList{"101 1 10 100.5", "106 1 7 30", "106 2 5 20"};
        QTest::newRow("one instrument") << QList<int>{106} << QStringList{"106 1 7 30", "106 2 5 20"};
        QTest::newRow("unknown instrument") << QList<int>{0} << QStringList{};
    }

    void activeOrders()
    {
        QFETCH(QList<int>, papers);
        QFETCH(QStringList, orders);
        auto window = shownWindow();
        // The search and the account checks leave ACC2 with no visible rows, yet the answer is
        // taken from the model.
        window->setSearchLine("11.2026");
        window->accountBox()->setCheckedItems({"ACC2"});
        QCOMPARE(ordersState(window->proxy()), QString("ACC2:"));
        QJsonArray active;
        // As the order book asks: by name.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "activeOrders", Q_RETURN_ARG(QJsonArray, active),
                                          Q_ARG(QSet<int>, QSet<int>(papers.cbegin(), papers.cend()))));
        QStringList found;
        for (const QJsonValue& value : active) {
            const QJsonObject o = value.toObject();
            // Each entry has exactly these four keys.
            QCOMPARE(o.keys(), (QStringList{"amount", "orderID", "paperID", "price"}));
            found << QStringLiteral("%1 %2 %3 %4")
                             .arg(o["paperID"].toInt())
                             .arg(o["orderID"].toInt())
                             .arg(o["amount"].toInt())
                             .arg(o["price"].toDouble());
        }
        // Compared as an ordered list.
        QCOMPARE(found, orders);
    }

    void searchByInstrument_data()
    {
        // Shared search cases with the states this snapshot gives.
        accounttree::searchCases("ACC1: 3/3/3 1/1/10 | ACC2:", "ACC1: 2/2/5 | ACC2: 1/1/7",
                                 "ACC1: | ACC2:", "ACC1: 2/2/5 3/3/3 1/1/10 | ACC2: 1/1/7");
    }

    void searchByInstrument()
    {
        auto window = shownWindow();
        // The search line's getter must match the widget's text.
        accounttree::checkSearch(window.get(), window->view(), [&] { return ordersState(window->proxy()); });
        QCOMPARE(window->searchLine(), window->findChild<QLineEdit*>("lineSearch")->text());
    }

    void keptAccountStates_data() { accounttree::keptStateCases(); }

    // A new snapshot, a reconnection or the account checks keep each account open or closed as the user left it.
    void keptAccountStates()
    {
        // Shown and exposed so expand and collapse apply to a real view.
        auto window = shownWindow();
        window->resize(900, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first callback resubscribes in the same session; the second logs in anew and gets a
        // fresh snapshot.
        accounttree::checkKeptStates(
                window->view(), window->accountBox(), [&] { window->subscribe(); },
                [&] {
                    conn()->session = "S2";
                    window->subscribe();
                    m_session->converter()->snapshotOrders(snapshotJson);
                });
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<QVariantMap>("accounts");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("showShortName");
        QTest::addColumn<bool>("earlierFile");
        // Each row: the checked accounts with their open state, the search text, whether the short
        // name column shows, and whether the file uses the earlier format.
        QTest::newRow("both open, search") << QVariantMap{{"ACC1", true}, {"ACC2", true}} << "12.2026" << true << false;
        QTest::newRow("one shown, closed") << QVariantMap{{"ACC2", false}} << "" << false << false;
        QTest::newRow("none shown") << QVariantMap{} << "" << false << false;
        QTest::newRow("one shown, open, earlier file") << QVariantMap{{"ACC1", true}} << "" << true << true;
    }

    void settingsRoundTrip()
    {
        QFETCH(QVariantMap, accounts);
        QFETCH(QString, search);
        QFETCH(bool, showShortName);
        QFETCH(bool, earlierFile);
        QJsonObject saved;
        {
            // Scoped so the window is gone before the restore; the restored window has only the
            // saved JSON to go on.
            auto window = shownWindow();
            window->setCheckedAccounts(accounts);
            window->setSearchLine(search);
            // Column 3 is the short name.
            window->view()->header()->setSectionHidden(3, !showShortName);
            saved = window->saveSettings();
        }
        QCOMPARE(saved["winType"].toInt(), 82);
        // All window settings sit in the first group of the settings array.
        const QJsonObject group = saved["settings"].toArray().first().toObject();
        QCOMPARE(group["name"].toString(), QString("ordersSetting"));
        QCOMPARE(group["label"].toString(), QString("Поручения"));
        QStringList names;
        QStringList labels;
        for (const QJsonValue& p : group["params"].toArray()) {
            names << p["name"].toString();
            labels << p["label"].toString();
        }
        // Three parameters in this order; the column state's label is its own name.
        QCOMPARE(names, (QStringList{"checkedAccounts", "searchLine", "columnState"}));
        QCOMPARE(labels, (QStringList{"Счета:", "Поиск:", "columnState"}));

        kuOrders restored;
        // The earlier format is produced from the same saved object by the shared helper.
        restored.restoreSettings(earlierFile ? accounttree::savedByEarlierVersion(saved) : saved);
        // Settings are applied before any account rows arrive, and the checks must still hold once
        // they do.
        m_session->converter()->snapshotOrders(snapshotJson);
        // Widths are the header's to fit; what the user chose comes back, saved under the names of now.
        const QJsonArray again = restored.saveSettings()["settings"].toArray().first()["params"].toArray();
        // Checked accounts and search come back equal; the column state is not compared, since
        // widths may differ.
        QCOMPARE(again.at(0), group["params"].toArray().at(0));
        QCOMPARE(again.at(1), group["params"].toArray().at(1));
        // The checked items are the keys of the saved map; for "none shown" the list is empty.
        QCOMPARE(restored.accountBox()->checkedItems(), group["params"].toArray().first()["value"].toObject().keys());
        // The short name column's visibility is restored.
        QCOMPARE(restored.view()->header()->isSectionHidden(3), !showShortName);
    }

    void columnState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("empty") << "";
        // Valid Base64 that is not a header state.
        QTest::newRow("not a state") << "bm90IGEgc3RhdGU=";
        QTest::newRow("not Base64") << "***";
    }

    // Nothing usable leaves the header as it was: the short name hidden, the rest shown.
    void columnState()
    {
        QFETCH(QString, state);
        kuOrders window;
        window.setColumnState(state);
        QHeaderView* header = window.view()->header();
        // 12 columns, with 0 and 3 hidden by default.
        QCOMPARE(header->count(), 12);
        QVERIFY(header->isSectionHidden(0));
        QVERIFY(header->isSectionHidden(3));
        QVERIFY(!header->isSectionHidden(1));
        QVERIFY(!header->isSectionHidden(11));
    }

    // A new subscription sends again but adds no second handler, nor a second open account.
    void resubscription()
    {
        auto window = shownWindow();
        QSignalSpy shown(window.get(), &kuOrders::on_showOrder);
        // Drops the first getOrders.
        conn()->take();
        conn()->session = "S2";
        window->subscribe();
        conn()->session = "S3";
        window->subscribe();
        // Each resubscription sends getOrders again.
        QCOMPARE(conn()->count("getOrders"), 2);
        // ACC1 is listed to be opened once, not once per subscription.
        QCOMPARE(window->expandList(), QStringList{"ACC1"});
        m_session->converter()->snapshotOrders(snapshotJson);
        m_session->converter()->updateOrders(
                R"({"ACC1": [{"order_id": 7, "paper_id": 101, "status": 1, "amount": 2, "price": 100.5}]})");
        // One update gives one show signal, so there is no second handler.
        QCOMPARE(shown.size(), 1);
        // Order 7 is appended to ACC1.
        QCOMPARE(ordersState(window->model()), QString("ACC1: 1/1/10 2/2/5 3/3/3 7/1/2 | ACC2: 1/1/7"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(tst_Orders)
#include "tst_orders.moc"
