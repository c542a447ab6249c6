/*
 * Unit-checks the order-book model without a server: JSON level arrays go into setOrderBook, and
 * the tests read back the shown rows as "|"-joined texts, the roles of a level, and the reset or
 * dataChanged signals that a second book raises. ProbeModel gives the model six header columns and
 * a public createIndex, while level, bidRow and offerRow build the inputs and the expected texts.
 * Bids fill the yield, amount and price columns and offers fill the price, amount and yield ones,
 * so price column 3 is shared and is the column the proxy sorts on. Own-order marks and the
 * proxy's forwarding to its source are checked last.
 */
#include "kuorderbookitem.h"
#include "kuorderbookmodel.h"
#include "kuorderbookproxymodel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The placeholder and the five columns, as the window gives them; createIndex
// for rows the model does not report, as a stale index carries them.
class ProbeModel : public kuOrderBookModel
{
public:
    ProbeModel()
    {
        QList<QSharedPointer<kuObjectHeaderItem>> columns;
        // The bound is inclusive, so this makes six headers named 0 to 5. rows() reads only
        // columns 1 to 5, and nextBook checks that each dataChanged spans column 0 to the last.
        for (int i = 0; i <= 5; ++i)
            columns << kuObjectHeaderItem::create(QString::number(i));
        setColumns(columns);
    }
    using kuOrderBookModel::createIndex;
};

// Text that is not a JSON array gives an empty QJsonArray, because QJsonDocument::array() returns
// one for any other document.
QJsonArray book(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

// A yield that is NaN is missing from the record, as the converter hands it on.
QJsonObject level(int action, double price, double amount, double yield = 0.0)
{
    // A NaN yield becomes null, so the record carries no usable yield. nextBook relies on this for
    // the cases where a yield goes missing and comes back.
    return QJsonObject{{"action", action},
                       {"price", price},
                       {"amount", amount},
                       {"yield", qIsNaN(yield) ? QJsonValue(QJsonValue::Null) : QJsonValue(yield)}};
}

// Model rows, each as the texts of columns 1 to 5 joined by "|".
QStringList rows(const QAbstractItemModel& model)
{
    // The same text layout serves the model and either proxy, so nextBook can compare them row for
    // row.
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 1; column <= 5; ++column)
            cells << model.index(row, column).data().toString();
        result << cells.join('|');
    }
    return result;
}

// The bid layout puts yield in column 1, amount in 2 and price in 3, with 4 and 5 empty. The yield
// defaults to "0.00" because level() always writes one; pass "" for a record without a yield.
QString bidRow(const QString& amount, const QString& price, const QString& yield = "0.00")
{
    return yield + '|' + amount + '|' + price + "||";
}

// This mirrors bidRow, with price in 3, amount in 4 and yield in 5; for example offerRow("30",
// "101.50", "7.25") gives "||101.50|30|7.25".
QString offerRow(const QString& amount, const QString& price, const QString& yield = "0.00")
{
    return "||" + price + '|' + amount + '|' + yield;
}
} // namespace

class tst_OrderBookModel : public QObject
{
    Q_OBJECT

private slots:
    void levels_data()
    {
        QTest::addColumn<QJsonArray>("levels");
        QTest::addColumn<int>("lot");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("firstRow");

        // Amounts are multiplied by the lot, so an amount of 3 at lot 10 shows as 30.
        QTest::newRow("level record") << book(R"([{"action": 1, "price": 101.5, "amount": 3, "yield": 7.25}])") << 10
                                      << 2 << 20 << QStringList{offerRow("30", "101.50", "7.25")} << 0;

        // Offers run from 130 down to 101 and bids from 100 down to 96. Only the 20 offers nearest
        // the spread, 120 to 101, are shown, and firstRow counts the 30 - 20 = 10 offers left out
        // above them; the same arithmetic gives 1 for two offers at depth 1.
        QJsonArray deep;
        QStringList deepRows;
        for (int price = 130; price >= 101; --price) {
            deep.append(level(1, price, 1));
            if (price <= 120)
                deepRows << offerRow("1", QString::number(price) + ".00");
        }
        for (int price = 100; price >= 96; --price) {
            deep.append(level(0, price, 2));
            deepRows << bidRow("2", QString::number(price) + ".00");
        }
        QTest::newRow("30 offers, 5 bids, depth 20") << deep << 1 << 2 << 20 << deepRows << 10;

        const QJsonArray four{level(1, 102, 1), level(1, 101, 1), level(0, 99, 1), level(0, 100, 1)};
        // At depth 1 each side keeps its best level: the lower offer, 101, and the higher bid,
        // 100, even though 99 comes first in the input.
        QTest::newRow("depth 1") << four << 1 << 2 << 1 << QStringList{offerRow("1", "101.00"), bidRow("1", "100.00")}
                                 << 1;
        // Two bids at 100 are not merged, and they keep their input order, amount 1 then 2.
        QTest::newRow("equal price and side stay two rows")
                << QJsonArray{level(0, 100, 1), level(0, 100, 2)} << 1 << 2 << 20
                << QStringList{bidRow("1", "100.00"), bidRow("2", "100.00")} << 0;
        // Without a yield a level shows none.
        QTest::newRow("action 2 and a non-object are bids")
                << book(R"([{"action": 2, "price": 5, "amount": 1}, 7])") << 1 << 2 << 20
                << QStringList{bidRow("1", "5.00", ""), bidRow("0", "0.00", "")} << 0;
        // An empty book still gives one reset in levels(), with no rows and firstRow 0.
        QTest::newRow("empty book") << QJsonArray() << 1 << 2 << 20 << QStringList() << 0;
        // Truncated, 0.29 * 100 gives the key of 0.28 and depth 1 could show 0.29.
        QTest::newRow("0.28 against 0.29") << QJsonArray{level(1, 0.28, 1), level(1, 0.29, 2), level(0, 0.27, 3)} << 1
                                           << 2 << 1 << QStringList{offerRow("1", "0.28"), bidRow("3", "0.27")} << 1;
        // Offers are listed highest price first, so the best offer sits just above the bids.
        QTest::newRow("0.29 above 0.28") << QJsonArray{level(1, 0.28, 1), level(1, 0.29, 2)} << 1 << 2 << 20
                                         << QStringList{offerRow("2", "0.29"), offerRow("1", "0.28")} << 0;
        // At depth 2 the bids 0.5, -0.5 and -1.5 keep the two highest. The offer at -0.25 stays
        // above them even though a bid has a higher price.
        QTest::newRow("negative prices")
                << QJsonArray{level(0, -1.5, 1), level(0, 0.5, 2), level(0, -0.5, 3), level(1, -0.25, 4)} << 1 << 2 << 2
                << QStringList{offerRow("4", "-0.25"), bidRow("2", "0.50"), bidRow("3", "-0.50")} << 0;
        // The bid at 5e9 outprices the offer at 1e9, yet the offer row still comes first. The
        // expected text groups digits in threes, separated by spaces.
        QTest::newRow("offers above bids at any price")
                << QJsonArray{level(0, 5e9, 1), level(1, 1e9, 2)} << 1 << 2 << 1
                << QStringList{offerRow("2", "1 000 000 000.00"), bidRow("1", "5 000 000 000.00")} << 0;
        // Amount times lot goes past 32 bits: 200000000 * 100 = 20 000 000 000 and 3e9 * 100 = 300
        // 000 000 000.
        QTest::newRow("huge amount") << QJsonArray{level(1, 10, 200000000), level(0, 9, 3e9)} << 100 << 2 << 20
                                     << QStringList{offerRow("20 000 000 000", "10.00"),
                                                    bidRow("300 000 000 000", "9.00")}
                                     << 0;
    }

    // Each data row runs on a fresh ProbeModel: the depth is set first, then one setOrderBook must
    // emit exactly one modelReset, and visibleRows must equal the number of shown rows.
    void levels()
    {
        QFETCH(QJsonArray, levels);
        QFETCH(int, lot);
        QFETCH(int, decimals);
        QFETCH(int, depth);
        QFETCH(QStringList, expected);
        QFETCH(int, firstRow);
        ProbeModel model;
        model.setDepth(depth);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setOrderBook(levels, lot, decimals);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(rows(model), expected);
        QCOMPARE(model.visibleRows(), expected.size());
        QCOMPARE(model.firstRow(), firstRow);
    }

    // Role 257 sorts the sides apart and the prices as shown; the other roles of a level.
    void roles()
    {
        // Any offer key exceeds any bid key, even -1e15 against 1e15, which is what keeps the two
        // sides apart when sorting.
        QVERIFY(kuOrderBookItem::sortKeyOf(kuOrderBookItem::Offer, -1e15, 2) >
                kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 1e15, 2));
        QVERIFY(kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 0.29, 2) >
                kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 0.28, 2));
        // Keys round at the given decimals instead of truncating, so 0.1 + 0.2 meets 0.3, and
        // -0.001 meets 0 at two decimals.
        QCOMPARE(kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 0.1 + 0.2, 2),
                 kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 0.3, 2));
        // Negative prices keep their order: -2 sorts below -1.
        QVERIFY(kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, -2, 2) <
                kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, -1, 2));
        QCOMPARE(kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, -0.001, 2),
                 kuOrderBookItem::sortKeyOf(kuOrderBookItem::Bid, 0, 2));

        ProbeModel model;
        model.setBidColor(QColor("#90EE90"));
        model.setOfferColor(QColor("#FFC0CB"));
        // At lot 10 the offer's amount of 3 reads back as 30 through UserRole + 4, while UserRole
        // + 3 keeps the raw price.
        model.setOrderBook(QJsonArray{level(1, 101.5, 3, 7.25), level(0, 101, 4)}, 10, 2);
        const QModelIndex offer = model.index(0, 3);
        QCOMPARE(offer.data(Qt::UserRole + 3).toDouble(), 101.5);
        QCOMPARE(offer.data(Qt::UserRole + 4).toLongLong(), 30);
        QCOMPARE(offer.data(Qt::UserRole + 2).toInt(), 110);
        // UserRole + 1 carries the same key that sortKeyOf computes.
        QCOMPARE(offer.data(Qt::UserRole + 1).toULongLong(),
                 kuOrderBookItem::sortKeyOf(kuOrderBookItem::Offer, 101.5, 2));
        // Price cells are centred (132 is Qt::AlignHCenter | Qt::AlignVCenter), and amount column
        // 4 is right-aligned (130 is Qt::AlignRight | Qt::AlignVCenter).
        QCOMPARE(offer.data(Qt::TextAlignmentRole).toInt(), 132);
        QCOMPARE(model.index(0, 4).data(Qt::TextAlignmentRole).toInt(), 130);
        // Backgrounds follow the side: the offer row gets the offer colour and the bid in row 1
        // gets the bid colour, while the text stays black.
        QCOMPARE(offer.data(Qt::BackgroundRole).value<QColor>(), QColor("#FFC0CB"));
        QCOMPARE(model.index(1, 2).data(Qt::BackgroundRole).value<QColor>(), QColor("#90EE90"));
        QCOMPARE(offer.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        // A role the model does not serve gives an invalid QVariant.
        QVERIFY(!offer.data(Qt::UserRole + 9).isValid());
    }

    // A book after a book: what the model reports, and the rows it then shows, in its
    // own order and sorted both ways by the proxy, as a fresh model would show them.
    void nextBook_data()
    {
        QTest::addColumn<QJsonArray>("first");
        QTest::addColumn<QJsonArray>("next");
        QTest::addColumn<int>("depth");
        // "reset", or the changed model rows as "from-to" runs.
        QTest::addColumn<QString>("reported");

        // Two offers sit over two bids, giving four rows at depth 20. The reported numbers are
        // model rows in this layout.
        const QJsonArray book{level(1, 102, 1), level(1, 101, 3), level(0, 100, 4), level(0, 99, 5)};
        // An identical book emits nothing at all.
        QTest::newRow("the same book") << book << book << 20 << "";
        // Only the bid at 100, in row 2, changes amount, so there is one run, 2-2.
        QTest::newRow("an amount") << book
                                   << QJsonArray{level(1, 102, 1), level(1, 101, 3), level(0, 100, 7), level(0, 99, 5)}
                                   << 20 << "2-2";
        QTest::newRow("a yield") << book
                                 << QJsonArray{level(1, 102, 1, 1.5), level(1, 101, 3), level(0, 100, 4),
                                               level(0, 99, 5)}
                                 << 20 << "0-0";
        // Rows 0 to 2 differ and row 3 (bid 99) does not, so the changes come as one run from the
        // first changed row to the last.
        QTest::newRow("the prices move, as many rows")
                << book << QJsonArray{level(1, 103, 1), level(1, 102, 3), level(0, 101, 4), level(0, 99, 5)} << 20
                << "0-2";
        // A fifth row changes the row count, so the model resets.
        QTest::newRow("a side gains a level")
                << book << QJsonArray{level(1, 102, 1), level(1, 101, 3), level(0, 100, 4), level(0, 99, 5),
                                      level(0, 98, 1)}
                << 20 << "reset";
        const QJsonArray noYield{level(1, 102, 1, qQNaN()), level(1, 101, 3), level(0, 100, 4), level(0, 99, 5)};
        QTest::newRow("a yield goes missing") << book << noYield << 20 << "0-0";
        // Two missing yields compare equal, so nothing is reported.
        QTest::newRow("the same missing yield") << noYield << noYield << 20 << "";
        QTest::newRow("a yield comes back") << noYield << book << 20 << "0-0";
        QTest::newRow("a level goes") << book << QJsonArray{level(1, 102, 1), level(0, 100, 4), level(0, 99, 5)} << 20
                                      << "reset";
        // 101 turns from an offer into a bid, but the total stays at four rows, so only that row
        // changes and there is no reset.
        QTest::newRow("a level moves to the other side")
                << book << QJsonArray{level(1, 102, 1), level(0, 101, 3), level(0, 100, 4), level(0, 99, 5)} << 20
                << "1-1";
        // At depth 2 the new bid at 98 lies beyond the shown rows, so the visible book is
        // unchanged and nothing is reported.
        QTest::newRow("a level past the depth")
                << book << QJsonArray{level(1, 102, 1), level(1, 101, 3), level(0, 100, 4), level(0, 99, 5),
                                      level(0, 98, 1)}
                << 2 << "";
        // At depth 1 the new best offer, 100.5, replaces 101 in row 0, and the number of shown
        // rows stays at two.
        QTest::newRow("the best offer beyond the depth")
                << book << QJsonArray{level(1, 102, 1), level(1, 100.5, 2), level(1, 101, 3), level(0, 100, 4)} << 1
                << "0-0";
        // The row count is four as before, yet two bids at 100 make the model reset instead of
        // matching rows.
        QTest::newRow("two levels at one price") << book
                                                 << QJsonArray{level(1, 102, 1), level(1, 101, 3), level(0, 100, 4),
                                                               level(0, 100, 5)}
                                                 << 20 << "reset";
        // Even an empty book after an empty one reports a reset.
        QTest::newRow("empty after empty") << QJsonArray() << QJsonArray() << 20 << "reset";
    }

    void nextBook()
    {
        QFETCH(QJsonArray, first);
        QFETCH(QJsonArray, next);
        QFETCH(int, depth);
        QFETCH(QString, reported);

        // Two proxies sorted on the price column, one each way, stay attached through every step.
        // The testers check all three models through each change.
        ProbeModel model;
        model.setDepth(depth);
        kuOrderBookProxyModel ascending;
        ascending.setSourceModel(&model);
        ascending.sort(3, Qt::AscendingOrder);
        kuOrderBookProxyModel descending;
        descending.setSourceModel(&model);
        descending.sort(3, Qt::DescendingOrder);
        // Qt's checks of the model and both proxies through both books.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        QAbstractItemModelTester modelTester(&model, mode);
        QAbstractItemModelTester ascendingTester(&ascending, mode);
        QAbstractItemModelTester descendingTester(&descending, mode);
        // The first book is loaded before the spies exist, so only the signals of the second book
        // are recorded.
        model.setOrderBook(first, 10, 2);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setOrderBook(next, 10, 2);
        QStringList seen;
        for (int i = 0; i < resets.count(); ++i)
            seen << "reset";
        for (const QList<QVariant>& change : qAsConst(changes)) {
            const QModelIndex from = change.at(0).toModelIndex();
            const QModelIndex to = change.at(1).toModelIndex();
            // Each dataChanged must cover whole rows, from column 0 to the last.
            QCOMPARE(from.column(), 0);
            QCOMPARE(to.column(), model.columnCount() - 1);
            seen << QString("%1-%2").arg(from.row()).arg(to.row());
        }
        QCOMPARE(seen.join(' '), reported);

        // A model that only ever saw the second book is the reference for rows and firstRow.
        ProbeModel fresh;
        fresh.setDepth(depth);
        fresh.setOrderBook(next, 10, 2);
        QCOMPARE(rows(model), rows(fresh));
        QCOMPARE(model.firstRow(), fresh.firstRow());
        // Deeper and shallower, and the levels gone.
        model.setDepth(depth + 1);
        // Depth changes and an empty book in between must leave the proxy with no rows. Once
        // reloaded, the model must show the same rows as the fresh one.
        model.setDepth(1);
        model.setOrderBook(QJsonArray(), 10, 2);
        QCOMPARE(ascending.rowCount(), 0);
        model.setDepth(depth);
        model.setOrderBook(next, 10, 2);
        QCOMPARE(rows(model), rows(fresh));
        // The long-lived proxies must sort exactly like new proxies over the fresh model.
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            kuOrderBookProxyModel sorted;
            sorted.setSourceModel(&fresh);
            sorted.sort(3, order);
            QCOMPARE(rows(order == Qt::AscendingOrder ? ascending : descending), rows(sorted));
        }
    }

    // Rows past the shown ones, as a stale index may ask for, give nothing.
    void staleIndexes()
    {
        ProbeModel model;
        // This book has two rows. createIndex skips the model's own bounds, so data() itself must
        // refuse rows outside 0 and 1, negative ones included.
        model.setOrderBook(QJsonArray{level(1, 2, 1), level(0, 1, 1)}, 1, 2);
        QVERIFY(model.createIndex(1, 3).data().isValid());
        for (int row : {2, 5, -1, 1000})
            QVERIFY2(!model.createIndex(row, 3).data().isValid(), qPrintable(QString::number(row)));
        // After an empty book even row 0 is stale.
        model.setOrderBook(QJsonArray(), 1, 2);
        QVERIFY(!model.createIndex(0, 3).data().isValid());
    }

    void ownOrders()
    {
        ProbeModel model;
        const QColor bid("#90EE90");
        model.setBidColor(bid);
        model.setOrderBook(QJsonArray{level(1, 301, 5), level(0, 300, 8), level(0, 299, 2)}, 1, 2);
        model.showOrder(1, 300, 10);
        // Orders at 300 and at 300.0000000000001 land on the same level at two decimals, so the
        // bid at 300 shows its amount 8 with 10 + 5 = 15 of own orders in brackets.
        model.showOrder(2, 300.0000000000001, 5);
        model.showOrder(3, 250, 7); // no level at that price
        QCOMPARE(rows(model),
                 QStringList({offerRow("5", "301.00"), bidRow("8 (15)", "300.00"), bidRow("2", "299.00")}));
        // A level with own orders is drawn in its side colour lightened by 130. Row 2 has no own
        // orders and keeps the plain colour.
        QCOMPARE(model.index(1, 3).data(Qt::BackgroundRole).value<QColor>(), bid.lighter(130));
        QCOMPARE(model.index(2, 3).data(Qt::BackgroundRole).value<QColor>(), bid);

        // An unknown id changes nothing.
        model.hideOrder(99);
        QCOMPARE(model.index(1, 2).data().toString(), QString("8 (15)"));
        model.showOrder(1, 300, 4); // replaced, not added
        // Order 1 now counts 4, so 4 + 5 = 9.
        QCOMPARE(model.index(1, 2).data().toString(), QString("8 (9)"));
        model.hideOrder(2);
        QCOMPARE(model.index(1, 2).data().toString(), QString("8 (4)"));
        // The marks outlive a new book.
        model.setOrderBook(QJsonArray{level(0, 300, 1)}, 1, 2);
        // The mark at 300 finds the new level, whose amount is now 1.
        QCOMPARE(model.index(0, 2).data().toString(), QString("1 (4)"));
        // clearOrders drops every mark, and the background goes back to the plain bid colour.
        model.clearOrders();
        QCOMPARE(model.index(0, 2).data().toString(), QString("1"));
        QCOMPARE(model.index(0, 2).data(Qt::BackgroundRole).value<QColor>(), bid);
    }

    // Without a kuOrderBookModel source the forwarders give their fallbacks.
    void proxyFallbacks()
    {
        // With no source the proxy reports depth 20, green bids and red offers. setDepth and
        // setOrderBook have no effect, so no rows appear.
        kuOrderBookProxyModel proxy;
        QCOMPARE(proxy.depth(), 20);
        QCOMPARE(proxy.bidColor(), QColor(Qt::green));
        QCOMPARE(proxy.offerColor(), QColor(Qt::red));
        proxy.setDepth(3);
        proxy.setOrderBook(QJsonArray{level(0, 1, 1)}, 1, 2);
        QCOMPARE(proxy.rowCount(), 0);

        ProbeModel model;
        // Once a ProbeModel is the source, the same calls reach it: the model's depth becomes 3,
        // the colour reads back and the bid row shows.
        proxy.setSourceModel(&model);
        proxy.setDepth(3);
        proxy.setBidColor(Qt::blue);
        proxy.setOrderBook(QJsonArray{level(0, 1, 1)}, 1, 2);
        QCOMPARE(model.depth(), 3);
        QCOMPARE(proxy.bidColor(), QColor(Qt::blue));
        QCOMPARE(proxy.rowCount(), 1);
    }
};

QTEST_MAIN(tst_OrderBookModel)
#include "tst_orderbookmodel.moc"
