// Quantities past 2^31 and ids past 2^53, from reply bytes through the converter to
// the cells, sort values, keys and sums of the windows that show them.

#include <QtTest>

#include <memory>

#include "columnfit.h"
#include "dcmessagepack.h"
#include "fakesession.h"
#include "kulasttrades.h"
#include "kulasttradesitem.h"
#include "kulasttradesmodel.h"
#include "kuobjectheaderitem.h"
#include "kuorderbook.h"
#include "kuorderbookmodel.h"
#include "kuorders.h"
#include "kuordersview.h"
#include "kupaperlistform.h"
#include "kupaperlistview.h"
#include "kuportfolio.h"
#include "kuportfolioproxymodel.h"
#include "kuportfolioview.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesview.h"
#include "kurecordkeys.h"
#include "kutrades.h"
#include "kutradesmodel.h"
#include "kutradesview.h"
#include "msgpackfixture.h"
#include "ordermanagerfixture.h"
#include "orderrows.h"
#include "wirerecords.h"

namespace {

// Three billion is above 2^31 − 1 (2147483647), so any step that holds a quantity in a 32-bit int
// would overflow on it.
const qlonglong big = 3000000000LL;             // shares of a liquid low-priced paper
// 2^53 + 1 = 9007199254740993 is the smallest positive integer with no exact double, so an id that
// passes through a double loses its last unit; beyondDouble + 1 is used beside it as the
// neighbouring id.
const qlonglong beyondDouble = (1LL << 53) + 1; // a double would make it 2^53
// The expected display form of big: digits grouped in threes and separated by spaces.
const QString bigText = QStringLiteral("3 000 000 000");

// Every case sends its data through packHex and decodeSnapshot instead of building decoded objects
// by hand, so the conversion of wide integers from packed bytes is part of what each case checks.
Decoded decode(WinType winType, const QVariant& reply)
{
    return decodeSnapshot(winType, packHex(reply), paper::big);
}

QVariantList quote(int paperID, qlonglong volume)
{
    // Eighteen fields, filled with distinct values and several fractions, so a field read from the
    // wrong position gives a value the checks can tell apart.
    QVariantList q{paperID, 1.5, 2, 3.5, 4, 5, 6, 7.5, 8.5, 9.5, 10.5, 11.5, 12, 13, 14.5, 15.5, 16.5, 17.5};
    // These six positions get the volume; quotes() checks six volume columns against it.
    for (int position : {2, 4, 5, 6, 12, 13})
        q[position] = volume;
    return q;
}

QVariantList order(qlonglong id, int status, qlonglong amount)
{
    // The id comes first, the amount is at index 5 and its price-times-amount at index 7; the
    // status is at index 8. ordersState prints id/status/amount, for example
    // "4294967297/1/3000000000".
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:00"),
            int(paper::big),
            1,
            amount,
            0.5,
            0.5 * amount,
            status,
            1,
            0,
            QByteArray(),
            0,
            0,
            0,
            0,
            0.0,
            0.0,
            0.0,
            0.0};
}

QVariantList trade(qlonglong id, qlonglong amount)
{
    // The same layout as order() up to the amount; 0.5 × 3e9 = 1.5e9 is an exact double, so that
    // field adds no rounding of its own.
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:01"),
            int(paper::big),
            1,
            amount,
            0.5,
            0.5 * amount,
            0.0,
            0.0,
            QByteArray()};
}

// Columns 0 to count - 1, for a table model tested without its view.
template <typename Model>
void setColumns(Model* model, int count)
{
    // Headers are named only by their index; they give a model without a view its column count.
    QList<QSharedPointer<kuObjectHeaderItem>> columns;
    for (int i = 0; i < count; ++i)
        columns << kuObjectHeaderItem::create(QString::number(i));
    model->setColumns(columns);
}

QVariantMap accountOf(const char* listKey, const QVariantList& values)
{
    // "ACC1" is the account that ordersState prints before the orders, as in "ACC1: ...".
    return QVariantMap{{"part_id", QByteArray("ACC1")}, {listKey, values}};
}

} // namespace

class tst_LargeNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Accounts and papers are registered once for all cases; paper::big, paper::illiquid and
        // paper::share are looked up by the cases below.
        addTestAccounts();
        addTestPapers();
    }

    // All six volume columns of a quote, as shown and as sorted.
    void quotes()
    {
        kuQuotesModel model;
        setColumns(&model, kuQuotesItem::columnCount + 1);
        model.appendQuote(decode(wtQuotes, quote(paper::big, big)).object);
        // The second quote has one lot less, so the sort comparison below must keep the full value
        // down to the last unit.
        model.appendQuote(decode(wtQuotes, quote(paper::illiquid, big - 1)).object);
        model.appendQuote(decode(wtQuotes, quote(paper::share, 1)).object);
        QCOMPARE(model.rowCount(), 3);
        const QSharedPointer<kuQuotesItem> larger = model.quote(model.findRow(paper::big));
        const QSharedPointer<kuQuotesItem> smaller = model.quote(model.findRow(paper::illiquid));
        QVERIFY(larger && smaller);
        using Q = kuQuotesItem;
        // Each volume column must show the grouped text, sort by the exact 64-bit value and still
        // rank 3000000000 above 2999999999.
        for (int column :
             {Q::colToBuy, Q::colToSell, Q::colToBuyTotal, Q::colToSellTotal, Q::colVolume, Q::colPaperVol}) {
            QCOMPARE(larger->displayText(column), bigText);
            QCOMPARE(larger->sortValue(column).toLongLong(), big);
            QVERIFY(larger->sortValue(column).toLongLong() > smaller->sortValue(column).toLongLong());
        }
        // Bids and offers in pieces: 3e9 lots of 10.
        QCOMPARE(model.quote(model.findRow(paper::share))->toBuy(), 10);
        // With a volume of 1 the pieces count is 10, so a volume of 3e9 must give 3e10 pieces;
        // that product is far past 32 bits.
        model.updateQuote(decode(wtQuotes, quote(paper::share, big)).object);
        QCOMPARE(model.quote(model.findRow(paper::share))->toBuy(), big * 10);
    }

    // Levels in pieces, and the own orders summed on a level, each known by its full id.
    void orderBook()
    {
        // Two levels of four values each: the first carries big at 250.5 and the second big − 1 at
        // 250.0. The checks below find the first in row 0, column 4 and the second in row 1,
        // column 2.
        const Decoded book = decode(wtOrderBook, QVariantList{1, big, 250.5, 0.0, 2, big - 1, 250.0, 0.0});
        kuOrderBookModel model;
        setColumns(&model, 6);
        model.setOrderBook(book.array, 1, 2);
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex offer = model.index(0, 4);
        QCOMPARE(offer.data(kuOrderBookModel::AmountRole).toLongLong(), big);
        QCOMPARE(model.index(1, 2).data(kuOrderBookModel::AmountRole).toLongLong(), big - 1);
        QCOMPARE(offer.data().toString(), bigText);
        // Two own orders on the 250.5 level add up to 3000000000 + 1 = 3000000001, which is shown
        // in brackets after the level amount.
        model.showOrder(beyondDouble, 250.5, big);
        model.showOrder(beyondDouble + 1, 250.5, 1);
        QCOMPARE(offer.data().toString(), bigText + " (3 000 000 001)");
        // Hiding by the full id takes away only that order's share: 3000000001 − 3000000000 leaves
        // 1.
        model.hideOrder(beyondDouble);
        QCOMPARE(offer.data().toString(), bigText + " (1)");
    }

    // Two deals a double could not tell apart are two rows of the tape.
    void lastTrades()
    {
        // Each deal has four values, with the deal id last; the two ids are 2^53 + 1 and 2^53 + 2.
        const Decoded tape = decode(
                wtLastTrades, QVariantList{1765270800, big, 99.5, beyondDouble, 1765270801, 1, 99.6, beyondDouble + 1});
        kuLastTradesModel model;
        setColumns(&model, 5);
        model.appendTrades({tape.array.at(0).toObject(), tape.array.at(1).toObject()}, 2, 1);
        QCOMPARE(model.rowCount(), 2);
        QStringList deals;
        for (int row = 0; row < 2; ++row)
            deals << model.index(row, kuLastTradesItem::colDealID).data().toString();
        // Both ids must come back digit for digit; a trip through a double would turn the first
        // into 9 007 199 254 740 992.
        QCOMPARE(deals.join(", "), QStringLiteral("9 007 199 254 740 993, 9 007 199 254 740 994"));
        // The same deals again add nothing.
        model.appendTrades({tape.array.at(0).toObject(), tape.array.at(1).toObject()}, 2, 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, kuLastTradesItem::colAmount).data().toString(), bigText);
    }

    // Orders with ids past 32 bits keep a row each, and an update finds its own row.
    void orders()
    {
        FakeSession session;
        session.conn()->session = "S1";
        kuOrders window;
        // The ids 2^32 + 1 and 2^32 + 2 would become 1 and 2 if cut to 32 bits, and the third is
        // 2^53 + 1. The statuses are 1, 1 and 0.
        const Decoded snapshot = decode(
                wtOrders, QVariantList{accountOf("orders", order(4294967297LL, 1, big) + order(4294967298LL, 1, 1) +
                                                                   order(beyondDouble, 0, 7))});
        emit session.converter()->on_snapshotOrders(snapshot.object);
        QCOMPARE(ordersState(window.model()), QStringLiteral("ACC1: 4294967297/1/3000000000 4294967298/1/1 "
                                                             "9007199254740993/0/7"));
        // The account is the top-level row and its orders are its children; column 5 of a child
        // holds the amount.
        const QModelIndex account = window.model()->index(0, 0);
        QCOMPARE(window.model()->index(0, 5, account).data().toString(), bigText);
        // The orders the order book marks.
        QJsonArray active;
        // activeOrders is called by name through the meta-object system with an empty set. Only
        // the two orders with status 1 come back; the one with status 0 is left out.
        QVERIFY(QMetaObject::invokeMethod(&window, "activeOrders", Q_RETURN_ARG(QJsonArray, active),
                                          Q_ARG(QSet<int>, QSet<int>())));
        QCOMPARE(active.size(), 2);
        // The JSON values are read with kuKeys::wholeNumber, so the full id and amount are
        // compared as integers.
        QCOMPARE(kuKeys::wholeNumber(active.at(0).toObject().value("orderID")), 4294967297LL);
        QCOMPARE(kuKeys::wholeNumber(active.at(0).toObject().value("amount")), big);

        // The update moves 4294967298 from status 1 to 3. Its row must change in place, and
        // exactly one hide signal must carry that id as its second argument.
        QSignalSpy hidden(&window, &kuOrders::on_hideOrder);
        const Decoded update = decode(wtOrders, QVariantList{accountOf("orders", order(4294967298LL, 3, 1))});
        emit session.converter()->on_updateOrders(update.object);
        QCOMPARE(ordersState(window.model()), QStringLiteral("ACC1: 4294967297/1/3000000000 4294967298/3/1 "
                                                             "9007199254740993/0/7"));
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden.first().at(1).toLongLong(), 4294967298LL);
    }

    // Trades a double could not tell apart stay two rows.
    void trades()
    {
        FakeSession session;
        session.conn()->session = "S1";
        kuTrades window;
        const Decoded snapshot = decode(
                wtTrades, QVariantList{accountOf("trades", trade(beyondDouble, big) + trade(beyondDouble + 1, 1))});
        emit session.converter()->on_snapshotTrades(snapshot.object);
        const QModelIndex account = window.model()->index(0, 0);
        QCOMPARE(window.model()->rowCount(account), 2);
        QStringList amounts;
        for (int row = 0; row < 2; ++row)
            amounts << window.model()->index(row, 5, account).data().toString();
        QCOMPARE(amounts.join(", "), bigText + ", 1");
        // A trade whose id is already present, now with amount 2, replaces the second row instead
        // of adding a third.
        const Decoded again = decode(wtTrades, QVariantList{accountOf("trades", trade(beyondDouble + 1, 2))});
        emit session.converter()->on_updateTrades(again.object);
        QCOMPARE(window.model()->rowCount(account), 2);
        QCOMPARE(window.model()->index(1, 5, account).data().toString(), QStringLiteral("2"));
    }

    // A position's quantity, and the value and cost computed from it.
    void portfolio()
    {
        FakeSession session;
        session.conn()->session = "S1";
        kuPortfolio window;
        // Quantity big sits at index 2 and again at index 5, with −big at index 6 and a price of
        // 0.6 last.
        const Decoded snapshot =
                decode(wtPortfolio,
                       QVariantList{QVariantMap{{"part_id", QByteArray("ACC1")},
                                                {"position", QVariantList{int(paper::big), QByteArray("2026-12-01"),
                                                                          big, 0.5, 1.5e9, big, -big, 0.6}},
                                                {"money", QVariantList{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}}}});
        emit session.converter()->on_snapshotPositions(snapshot.object);
        const QAbstractItemModel* model = window.proxy();
        QModelIndex position;
        // The proxy model decides the row order, so the position is found by its paper name in
        // column 2 rather than by a fixed index; the outer loop stops once a match is found.
        for (int top = 0; top < model->rowCount() && !position.isValid(); ++top) {
            const QModelIndex parent = model->index(top, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (model->index(row, 2, parent).data().toString() == "BIG")
                    position = model->index(row, 2, parent);
            }
        }
        QVERIFY(position.isValid());
        QCOMPARE(position.sibling(position.row(), 3).data().toString(), bigText);
        QCOMPARE(position.data(kuPortfolioModel::AmountRole).toLongLong(), big);
        // 3e9 at 0.6.
        QCOMPARE(position.sibling(position.row(), 8).data().toString(), QStringLiteral("1 800 000 000.00"));
        QCOMPARE(position.sibling(position.row(), 11).data().toString(), bigText);
    }

    // Every list window at its first widths, a little narrower than its
    // columns: whole headers and whole values, the big numbers too.
    void columnsReadWhole_data()
    {
        QTest::addColumn<QString>("window");
        // One data row per list window; the name selects the window that columnsReadWhole builds
        // and fills.
        for (const char* window : {"quotes", "orderBook", "lastTrades", "orders", "trades", "portfolio", "chooser"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }

    void columnsReadWhole()
    {
        QFETCH(QString, window);
        FakeSession session;
        session.conn()->session = "S1";
        // The window that is built is owned here and deleted when the case ends, whichever branch
        // created it.
        std::unique_ptr<QWidget> shown;
        QAbstractItemView* view = nullptr;
        QHeaderView* header = nullptr;
        if (window == "quotes") {
            auto* quotes = new kuQuotes;
            shown.reset(quotes);
            quotes->model()->appendQuote(decode(wtQuotes, quote(paper::big, big)).object);
            quotes->model()->appendQuote(decode(wtQuotes, quote(paper::share, 1)).object);
            view = quotes->view();
            header = quotes->view()->horizontalHeader();
        } else if (window == "orderBook") {
            auto* book = new kuOrderBook;
            shown.reset(book);
            book->model()->setOrderBook(
                    decode(wtOrderBook, QVariantList{1, big, 250.5, 0.0, 2, big - 1, 250.0, 0.0}).array, 1, 2);
            view = book->tableView();
            header = book->tableView()->horizontalHeader();
        } else if (window == "lastTrades") {
            auto* tape = new kuLastTrades;
            shown.reset(tape);
            const Decoded deals = decode(wtLastTrades, QVariantList{1765270800, big, 99.5, beyondDouble, 1765270801,
                                                                    1, 99.6, beyondDouble + 1});
            tape->model()->appendTrades({deals.array.at(0).toObject(), deals.array.at(1).toObject()}, 2, 1);
            view = tape->view();
            header = tape->view()->horizontalHeader();
        } else if (window == "orders") {
            auto* orders = new kuOrders;
            shown.reset(orders);
            emit session.converter()->on_snapshotOrders(
                    decode(wtOrders, QVariantList{accountOf("orders", order(beyondDouble, 1, big) + order(7, 0, 1))})
                            .object);
            view = orders->view();
            header = orders->view()->header();
        } else if (window == "trades") {
            auto* trades = new kuTrades;
            shown.reset(trades);
            emit session.converter()->on_snapshotTrades(
                    decode(wtTrades, QVariantList{accountOf("trades", trade(beyondDouble, big) + trade(8, 1))}).object);
            view = trades->view();
            header = trades->view()->header();
        } else if (window == "portfolio") {
            auto* portfolio = new kuPortfolio;
            shown.reset(portfolio);
            emit session.converter()->on_snapshotPositions(
                    decode(wtPortfolio,
                           QVariantList{QVariantMap{{"part_id", QByteArray("ACC1")},
                                                    {"position", QVariantList{int(paper::big), QByteArray("2026-12-01"),
                                                                              big, 0.5, 1.5e9, big, -big, 0.6}},
                                                    {"money", QVariantList{1.0e9, 2.0, 3.0, 4.0, 5.0, 6.0}}}})
                            .object);
            view = portfolio->findChild<kuPortfolioView*>();
            header = static_cast<QTreeView*>(view)->header();
        } else {
            auto* chooser = new kuPaperListForm;
            shown.reset(chooser);
            // The paper chooser is given no reply data; the row check below requires that its list
            // has rows after loadingComplete.
            chooser->loadingComplete();
            auto* list = chooser->findChild<kuPaperListView*>();
            view = list;
            header = list->horizontalHeader();
        }
        QVERIFY(view && header);
        // The window is shown at a fixed 640 by 400 and the check waits until it is exposed, so
        // the column widths are measured on a laid-out view.
        shown->resize(640, 400);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QVERIFY(view->model()->rowCount() > 0);
        // QTRY_COMPARE polls until cutColumns reports no cut header or value, or the timeout runs
        // out, which allows for layout passes that finish after the window appears.
        QTRY_COMPARE(cutColumns(view, header), QStringList());
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its generated moc source is included at the
// end.
QTEST_MAIN(tst_LargeNumbers)
#include "tst_largenumbers.moc"
