// A figure the server sends as NaN or an infinity, from reply bytes through the converter to
// the windows: its record stays, its cell and the figures made from it are empty (never 0),
// and sorts and sums take it for what it is.

#include <QtTest>

#include <functional>
#include <memory>

#include "fakesession.h"
#include "kulasttrades.h"
#include "kulasttradesitem.h"
#include "kulasttradesmodel.h"
#include "kuorderbook.h"
#include "kuorderbookmodel.h"
#include "kuorders.h"
#include "kuordersmodel.h"
#include "kuportfolio.h"
#include "kuportfoliomargin.h"
#include "kuportfoliomodel.h"
#include "kuportfolioproxymodel.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesproxymodel.h"
#include "kurecordkeys.h"
#include "kutrades.h"
#include "kutradesmodel.h"
#include "msgpackfixture.h"
#include "ordermanagerfixture.h"
#include "wirerecords.h"

#include <QGraphicsTextItem>

namespace {

// Packs the reply into bytes with packHex and decodes it as a snapshot of the given window type
// for paper::big; callers take the decoded object or array, whichever their window's snapshot
// signal carries.
Decoded decode(WinType winType, const QVariant& reply)
{
    return decodeSnapshot(winType, packHex(reply), paper::big);
}

// One account under part_id ACC1 with the record values under listKey; the orders, trades and
// portfolio snapshots each get a one-element list of such accounts.
QVariantMap accountOf(const char* listKey, const QVariantList& values)
{
    return QVariantMap{{"part_id", QByteArray("ACC1")}, {listKey, values}};
}

// A quote record in which every figure is finite; its positions are the ones the figures table in
// emptyCells_data names, e.g. 1 for buy, 10 for last and 17 for price, and sumsAndSorts rewrites
// 0, 10 and 13.
const QVariantList quoteValues{int(paper::big), 100.5, 2,  100.6, 4,    5,     6,     100.0, 101.0, 99.0,
                               100.55,          100.4, 12, 13,    14.5, 100.5, 100.6, 99.5};
// The sound limit order, id 7001; ordersOffTheBook copies it and replaces the id at 0, the amount
// at 5 and the price at 6.
const QVariantList limitOrder = limitOrderValues(7001, paper::big);
// A stop order with both conditions set: its price column shows the triggers.
const QVariantList stopOrderValues{7002,
                                   QByteArray("2026-12-09"),
                                   QByteArray("10:00:00"),
                                   int(paper::big),
                                   5,
                                   10,
                                   0.0,
                                   0.0,
                                   1,
                                   0,
                                   0,
                                   QByteArray(),
                                   1,
                                   1,
                                   0,
                                   0,
                                   240.5,
                                   241.0,
                                   260.5,
                                   261.0};
const QVariantList trade = tradeValues(8001, paper::big);
// A sound position: paper at 0, amount 10 at 2, price at 3, balance at 4, blocked at 5, expected
// at 6 and last price 100.5 at 7, as the figures table numbers them.
const QVariantList positionValues{int(paper::big), QByteArray("2026-12-01"), 10, 99.5, 995.0, 1, 2, 100.5};
// The money row's figures in the order balance, blocked, expected, go, profit, pmarga (positions 0
// to 5 in the figures table).
const QVariantList moneyValues{1000.0, 20.0, 30.0, 40.0, 50.0, 60.0};
const QVariantList marginValues{5000.0, 1000.0, 2000.0};

// One window and how a record reaches it: the cells of the record's row, by column.
struct Window
{
    // Owns the window, so the window is destroyed with the Window and before the FakeSession
    // declared ahead of it.
    std::unique_ptr<QWidget> widget;
    std::function<QString(int column)> cell;
};

// The one row of a table.
std::function<QString(int)> tableCell(const QAbstractItemModel* model)
{
    return [model](int column) {
        return model->rowCount() == 1 ? model->index(0, column).data().toString() : QStringLiteral("<none>");
    };
}

// The window subscribes to paper::big first and then gets the snapshot straight from the
// converter's signal, with no reply going through the connection.
Window showQuote(FakeSession& session, const QVariantList& values)
{
    auto* window = new kuQuotes;
    window->subscribe(paper::big);
    emit session.converter()->on_snapshotQuotes(paper::big, decode(wtQuotes, values).object);
    return {std::unique_ptr<QWidget>(window), tableCell(window->model())};
}

// The order book needs its paper set before the snapshot; its decoded form is an array of levels.
Window showLevel(FakeSession& session, const QVariantList& values)
{
    auto* window = new kuOrderBook;
    window->setPaper(paper::big);
    emit session.converter()->on_snapshotOrderBook(paper::big, decode(wtOrderBook, values).array);
    return {std::unique_ptr<QWidget>(window), tableCell(window->model())};
}

// The tape is set to paper::big and fed the decoded array of deals, as the order book is.
Window showDeal(FakeSession& session, const QVariantList& values)
{
    auto* window = new kuLastTrades;
    window->setPaper(paper::big);
    emit session.converter()->on_snapshotLastTrades(paper::big, decode(wtLastTrades, values).array);
    return {std::unique_ptr<QWidget>(window), tableCell(window->model())};
}

// The one row under the account row of a tree.
std::function<QString(int)> accountCell(const QAbstractItemModel* model)
{
    return [model](int column) {
        const QModelIndex account = model->index(0, 0);
        return model->rowCount() == 1 && model->rowCount(account) >= 1
                       ? model->index(0, column, account).data().toString()
                       : QStringLiteral("<none>");
    };
}

// The values become the account's "orders" list; no paper is set on this window.
Window showOrder(FakeSession& session, const QVariantList& values)
{
    auto* window = new kuOrders;
    emit session.converter()->on_snapshotOrders(decode(wtOrders, QVariantList{accountOf("orders", values)}).object);
    return {std::unique_ptr<QWidget>(window), accountCell(window->model())};
}

// Same as showOrder but with the account's "trades" list and the trades window.
Window showTrade(FakeSession& session, const QVariantList& values)
{
    auto* window = new kuTrades;
    emit session.converter()->on_snapshotTrades(decode(wtTrades, QVariantList{accountOf("trades", values)}).object);
    return {std::unique_ptr<QWidget>(window), accountCell(window->model())};
}

// The account's position row (its first) or money row (its last).
Window showAccount(FakeSession& session, const QVariantMap& account, bool moneyRow)
{
    // The account's rows come as children of its top row: with one position and a money list that
    // makes two, and moneyRow reads the last (index 1) rather than the first.
    auto* window = new kuPortfolio;
    emit session.converter()->on_snapshotPositions(decode(wtPortfolio, QVariantList{account}).object);
    const kuPortfolioModel* model = window->model();
    return {std::unique_ptr<QWidget>(window), [model, moneyRow](int column) {
                const QModelIndex top = model->index(0, 0);
                const int rows = model->rowCount(top);
                if (model->rowCount() != 1 || rows < 1)
                    return QStringLiteral("<none>");
                return model->index(moneyRow ? rows - 1 : 0, column, top).data().toString();
            }};
}

using Show = std::function<Window(FakeSession&, const QVariantList&)>;

// Chooses how a kind of record reaches its window; both order kinds share showOrder, and any kind
// not named here is the money row.
Show showFor(const QString& kind)
{
    if (kind == "quote")
        return showQuote;
    if (kind == "level")
        return showLevel;
    if (kind == "deal")
        return showDeal;
    if (kind == "limit order" || kind == "stop order")
        return showOrder;
    if (kind == "trade")
        return showTrade;
    // The values are a single position in the account.
    if (kind == "position")
        return [](FakeSession& s, const QVariantList& v) { return showAccount(s, accountOf("position", v), false); };
    // The money case: the sound position fills the account's first row and the values under test
    // become its "money" list, so only the money row's figures change.
    return [](FakeSession& s, const QVariantList& v) {
        QVariantMap account = accountOf("position", positionValues);
        account.insert("money", v);
        return showAccount(s, account, true);
    };
}

// The record of each kind with every figure finite; emptyCells overwrites one position of a copy
// of it.
QVariantList soundValues(const QString& kind)
{
    if (kind == "quote")
        return quoteValues;
    if (kind == "level")
        return {1, 100, 250.5, 1.25};
    // The deal's id at position 3 is larger than a signed 32-bit integer holds.
    if (kind == "deal")
        return {1765270800, 7, 99.5, 3000000001LL};
    if (kind == "limit order")
        return limitOrder;
    if (kind == "stop order")
        return stopOrderValues;
    if (kind == "trade")
        return trade;
    if (kind == "position")
        return positionValues;
    return moneyValues;
}

} // namespace

// Each test builds its own FakeSession and feeds decoded snapshots or updates through the
// session's converter signals.
class tst_MissingFigures : public QObject
{
    Q_OBJECT

private slots:
    // Run once before all the test functions, so every session the tests build finds the same
    // accounts and papers.
    void initTestCase()
    {
        addTestAccounts();
        addTestPapers();
    }

    void emptyCells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("position");
        // The columns the figure shows in, alone or with others; empty: shown nowhere.
        QTest::addColumn<QList<int>>("emptied");
        // Columns the row still shows, whatever the figure.
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QVariant>("value");

        using Q = kuQuotesItem;
        // One entry per figure: the record kind, a key used only in the row name, its index in the
        // value list, the columns it empties and the columns that must stay as they were; columns
        // are model columns, read 1 to 20.
        const struct
        {
            const char* kind;
            const char* key;
            int position;
            QList<int> emptied;
            QList<int> kept;
        } figures[] = {
                {"quote", "buy", 1, {Q::colBuy}, {Q::colTicker, Q::colLast}},
                {"quote", "toBuy", 2, {Q::colToBuy}, {Q::colTicker, Q::colBuy}},
                {"quote", "sell", 3, {Q::colSell}, {Q::colTicker, Q::colLast}},
                {"quote", "toSell", 4, {Q::colToSell}, {Q::colTicker, Q::colSell}},
                {"quote", "toBuyTotal", 5, {Q::colToBuyTotal}, {Q::colTicker}},
                {"quote", "toSellTotal", 6, {Q::colToSellTotal}, {Q::colTicker}},
                {"quote", "open", 7, {Q::colOpen}, {Q::colTicker, Q::colLast}},
                {"quote", "max", 8, {Q::colMax}, {Q::colTicker, Q::colLast}},
                {"quote", "min", 9, {Q::colMin}, {Q::colTicker, Q::colLast}},
                // The change is made from the last and the closing price.
                {"quote", "last", 10, {Q::colLast, Q::colChange}, {Q::colTicker, Q::colPrice}},
                {"quote", "avg", 11, {Q::colAvg}, {Q::colTicker, Q::colLast}},
                {"quote", "paperVol", 12, {Q::colPaperVol}, {Q::colTicker}},
                {"quote", "volume", 13, {Q::colVolume}, {Q::colTicker}},
                {"quote", "moneyVol", 14, {Q::colMoneyVol}, {Q::colTicker}},
                {"quote", "bestBuy", 15, {Q::colBestBuy}, {Q::colTicker}},
                {"quote", "bestSell", 16, {Q::colBestSell}, {Q::colTicker}},
                {"quote", "price", 17, {Q::colPrice, Q::colChange}, {Q::colTicker, Q::colLast}},
                // An offer: its yield and quantity on the right.
                {"level", "yield", 3, {5}, {3, 4}},
                {"deal", "unixtime", 0, {kuLastTradesItem::colTime}, {kuLastTradesItem::colPrice}},
                {"deal", "dealID", 3, {kuLastTradesItem::colDealID}, {kuLastTradesItem::colPrice}},
                // Amount and price make the sum.
                {"limit order", "amount", 5, {5}, {2, 6, 7, 9}},
                {"limit order", "price", 6, {6}, {2, 5, 7, 9}},
                {"limit order", "balance", 7, {7}, {2, 5, 6, 9}},
                // Unused conditions of a limit order are shown nowhere: the order stays as it was.
                {"limit order", "ifPrice1", 16, {}, {2, 5, 6, 7, 9}},
                {"limit order", "stopPrice1", 17, {}, {2, 5, 6, 7, 9}},
                {"limit order", "ifPrice2", 18, {}, {2, 5, 6, 7, 9}},
                {"limit order", "stopPrice2", 19, {}, {2, 5, 6, 7, 9}},
                {"trade", "total", 7, {7}, {2, 5, 6, 9}},
                {"trade", "comiss", 8, {8}, {2, 5, 6, 9}},
                {"trade", "account", 9, {9}, {2, 5, 6, 8}},
                // The value and the change are made from the quantity and the last price.
                {"position", "amount", 2, {3, 8, 9, 10}, {2, 5, 6, 7}},
                {"position", "price", 3, {5}, {2, 3, 6, 7, 8}},
                {"position", "balance", 4, {7, 9, 10}, {2, 3, 5, 6, 8}},
                {"position", "blocked", 5, {11}, {2, 3, 12}},
                {"position", "expected", 6, {12}, {2, 3, 11}},
                {"position", "lastprice", 7, {6, 8, 9, 10}, {2, 3, 5, 7}},
                {"money", "balance", 0, {7}, {2, 11, 12}},
                {"money", "blocked", 1, {11}, {2, 7, 12}},
                {"money", "expected", 2, {12}, {2, 7, 11}},
                {"money", "go", 3, {11}, {2, 7, 12}},
                {"money", "profit", 4, {9}, {2, 7, 11, 12}},
                {"money", "pmarga", 5, {}, {2, 7, 9, 11, 12}},
        };
        // Each of the 42 figures gets three rows, for NaN, +inf and -inf, named for example "quote
        // last, NaN".
        const double inf = std::numeric_limits<double>::infinity();
        for (const auto& f : figures) {
            const QList<QPair<const char*, QVariant>> values{{"NaN", qQNaN()}, {"+inf", inf}, {"-inf", -inf}};
            for (const auto& value : values)
                QTest::addRow("%s %s, %s", f.kind, f.key, value.first)
                        << f.kind << f.position << f.emptied << f.kept << value.second;
        }
    }

    // The row is there, the cells of the figure are empty and the others show what they did.
    void emptyCells()
    {
        QFETCH(QString, kind);
        QFETCH(int, position);
        QFETCH(QList<int>, emptied);
        QFETCH(QList<int>, kept);
        QFETCH(QVariant, value);
        const Show show = showFor(kind);
        QStringList sound;
        QStringList shown;
        {
            // The sound record is shown in its own session inside this block; its window and then
            // its session are destroyed at the block's end, before the second session is built.
            FakeSession session;
            session.conn()->session = "S1";
            const Window window = show(session, soundValues(kind));
            for (int column = 1; column <= 20; ++column)
                sound << window.cell(column);
        }
        FakeSession session;
        session.conn()->session = "S1";
        QVariantList values = soundValues(kind);
        // Exactly one figure is replaced, so any other column that changes is owed to that figure
        // alone.
        values[position] = value;
        const Window window = show(session, values);
        for (int column = 1; column <= 20; ++column)
            shown << window.cell(column);
        for (int column : emptied) {
            // The column must have shown something for the sound record, or an empty cell
            // afterwards would prove nothing.
            QVERIFY2(!sound.at(column - 1).isEmpty(), qPrintable(QString::number(column)));
            // Missing means an empty string, not "0" and not the old value.
            QCOMPARE(shown.at(column - 1), QString());
        }
        for (int column : kept) {
            QVERIFY2(!sound.at(column - 1).isEmpty(), qPrintable(QString::number(column)));
            QCOMPARE(shown.at(column - 1), sound.at(column - 1));
        }
        // For a figure no column shows, every column 1 to 20 must be as it was, e.g. a limit
        // order's unused ifPrice1.
        if (emptied.isEmpty())
            QCOMPARE(shown, sound);
    }

    // A stop order shows each trigger in its place; a missing one leaves its place empty.
    void stopTriggers()
    {
        FakeSession session;
        session.conn()->session = "S1";
        QVariantList values = stopOrderValues;
        // Position 18 is ifPrice2; the stop order's ifPrice1 at 16 is 240.5.
        values[18] = qQNaN(); // the second condition's trigger
        const Window window = showOrder(session, values);
        // ifPrice1 shows as 240.50, then the separator, and nothing for the NaN trigger.
        QCOMPARE(window.cell(6), QStringLiteral("240.50 / "));
        QCOMPARE(window.cell(2), QStringLiteral("BIG"));
    }

    // A live order without its price or quantity is listed, but marks no level of the order book.
    void ordersOffTheBook()
    {
        FakeSession session;
        session.conn()->session = "S1";
        QVariantList noPrice = limitOrder;
        noPrice[0] = 7004;
        // Price is at position 6 and amount at position 5 of an order record.
        noPrice[6] = qQNaN();
        QVariantList noAmount = limitOrder;
        noAmount[0] = 7005;
        // Too large for a signed 64-bit integer, so the amount counts as missing like a NaN.
        noAmount[5] = 1e19;
        kuOrders window;
        // The three orders' values follow one another in one flat "orders" list of the single
        // account.
        emit session.converter()->on_snapshotOrders(
                decode(wtOrders, QVariantList{accountOf("orders", limitOrder + noPrice + noAmount)}).object);
        // All three orders are listed, including the two without a price or amount.
        QCOMPARE(window.model()->rowCount(window.model()->index(0, 0)), 3);
        QJsonArray active;
        // activeOrders is called by name through the meta-object system with an empty set; only
        // 7001 has both price and amount.
        QVERIFY(QMetaObject::invokeMethod(&window, "activeOrders", Q_RETURN_ARG(QJsonArray, active),
                                          Q_ARG(QSet<int>, QSet<int>())));
        QCOMPARE(active.size(), 1);
        QCOMPARE(kuKeys::wholeNumber(active.at(0).toObject().value("orderID")), 7001);

        // Updates: the price comes and the order is marked; it goes and the mark goes.
        QSignalSpy shown(&window, &kuOrders::on_showOrder);
        QSignalSpy hidden(&window, &kuOrders::on_hideOrder);
        QVariantList priced = noPrice;
        // The same order 7004, now with a price, so it can mark a level.
        priced[6] = 251.0;
        emit session.converter()->on_updateOrders(decode(wtOrders, QVariantList{accountOf("orders", priced)}).object);
        QCOMPARE(shown.count(), 1);
        // 7004 loses its price again; 7005 still has no usable amount and is not shown.
        emit session.converter()->on_updateOrders(
                decode(wtOrders, QVariantList{accountOf("orders", noPrice + noAmount)}).object);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(hidden.count(), 1);
        // The hide signal's second argument is the order id.
        QCOMPARE(hidden.first().at(1).toLongLong(), 7004);
    }

    // A position without its last price: its value and change are missing, and so are the
    // sums made with them, the money row's change and the account's value; the others stay.
    // Sorted by a column, a missing figure comes before every number.
    void sumsAndSorts()
    {
        FakeSession session;
        session.conn()->session = "S1";
        QVariantList missing = positionValues;
        // The big position loses its last price at position 7; the other position keeps the sound
        // values on paper::share.
        missing[7] = qQNaN();
        QVariantList other = positionValues;
        other[0] = int(paper::share);
        QVariantMap account = accountOf("position", other + missing);
        account.insert("money", moneyValues);
        kuPortfolio window;
        emit session.converter()->on_snapshotPositions(decode(wtPortfolio, QVariantList{account}).object);
        const kuPortfolioModel* model = window.model();
        const QModelIndex top = model->index(0, 0);
        // Two positions and the money row.
        QCOMPARE(model->rowCount(top), 3);
        // Finds a row by the text of column 2; -1 when no row has it.
        auto row = [&](const QString& ticker) {
            for (int r = 0; r < model->rowCount(top); ++r) {
                if (model->index(r, 2, top).data().toString() == ticker)
                    return r;
            }
            return -1;
        };
        const int big = row("BIG");
        const int money = row(QStringLiteral("Деньги"));
        QVERIFY(big >= 0 && money >= 0);
        // Column 8 is the position's value, made from the quantity and the missing last price.
        QCOMPARE(model->index(big, 8, top).data().toString(), QString());
        // Column 9 of the money row is a figure the money profit shows in, and it is missing when
        // a position's figure is.
        QCOMPARE(model->index(money, 9, top).data().toString(), QString());
        // The money balance, untouched: 1000.0 shows with a space between thousands and two
        // decimals.
        QCOMPARE(model->index(money, 7, top).data().toString(), QStringLiteral("1 000.00"));
        // With a missing figure the summary is the bare label, with no amount after it.
        QCOMPARE(top.data(kuTreeViewModel::SummaryRole).toString(), QStringLiteral("Баланс. стоимость"));

        // The last price that then comes makes every figure again.
        emit session.converter()->on_updateLastPrice(paper::big, 101.5);
        // Amount 10 at the new last price 101.5 gives 10 × 101.5 = 1 015.00.
        QCOMPARE(model->index(big, 8, top).data().toString(), QStringLiteral("1 015.00"));
        QCOMPARE(model->index(money, 9, top).data().toString(), QStringLiteral("80.00"));
        QVERIFY(top.data(kuTreeViewModel::SummaryRole).toString().endsWith(QStringLiteral("3 020.00")));

        // Quotes and the tape by a column with a missing figure: it comes first.
        kuQuotes quotes;
        quotes.subscribe(paper::big);
        quotes.subscribe(paper::share);
        QVariantList noLast = quoteValues;
        noLast[0] = int(paper::share);
        noLast[10] = qQNaN();
        // Too large for a signed 64-bit integer, so the volume is missing too, as colVolume's
        // empty cell below checks.
        noLast[13] = 1e19; // a volume beyond 64 bits
        emit session.converter()->on_snapshotQuotes(paper::big, decode(wtQuotes, quoteValues).object);
        emit session.converter()->on_snapshotQuotes(paper::share, decode(wtQuotes, noLast).object);
        kuQuotesProxyModel* sorted = quotes.proxy();
        // Both the NaN last and the oversized volume sort as smaller than any number.
        for (const int column : {int(kuQuotesItem::colLast), int(kuQuotesItem::colVolume)}) {
            sorted->sort(column, Qt::AscendingOrder);
            // Ascending puts the share's row (ticker VLMR) first, with an empty cell in the sorted
            // column.
            QCOMPARE(sorted->index(0, kuQuotesItem::colTicker).data().toString(), QStringLiteral("VLMR"));
            QCOMPARE(sorted->index(0, column).data().toString(), QString());
            sorted->sort(column, Qt::DescendingOrder);
            // Descending puts the same row last of the two.
            QCOMPARE(sorted->index(1, kuQuotesItem::colTicker).data().toString(), QStringLiteral("VLMR"));
            // The item comparison itself ranks the missing figure below the other paper's number.
            QCOMPARE(kuQuotesItem::compareSortValues(*quotes.model()->quote(quotes.model()->findRow(paper::share)),
                                                     *quotes.model()->quote(quotes.model()->findRow(paper::big)),
                                                     column),
                     -1);
        }
    }
};

// QTEST_MAIN builds the application object and runs every private slot of tst_MissingFigures in
// order.
QTEST_MAIN(tst_MissingFigures)
#include "tst_missingfigures.moc"
