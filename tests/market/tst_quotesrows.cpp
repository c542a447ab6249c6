/*
 * Tests the quote rows of kuQuotesModel and the kuQuotesProxyModel sorted over them. Most tests
 * build a Table, which puts a placeholder column and the numbered quote columns on the model and
 * lays the proxy on top, with both models under QAbstractItemModelTester. They then feed JSON
 * quote records through appendQuote and updateQuote and read cells back through display,
 * foreground, decoration and custom roles, or build a single kuQuotesItem with makeItem and query
 * it directly. Colours and arrows are reduced to short names by comparing them with kuLook's
 * colours and kuIconManager's icons. The sorting tests check the proxy's order against
 * kuTableViewProxyModel and count the proxy's layoutChanged signals; addMarketPapers runs once
 * before every test.
 */
#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "kuiconmanager.h"
#include "kulook.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesproxymodel.h"
#include "kutableviewproxymodel.h"
#include "marketfixture.h"

namespace {

// Malformed or non-object JSON gives an empty object, so a bad literal here becomes a record
// without a paperID rather than a crash.
QJsonObject record(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The placeholder and the 22 columns of the window.
QList<QSharedPointer<kuObjectHeaderItem>> quoteColumns()
{
    // The hidden first column takes index 0, so model column n carries header n for n from 1 to
    // columnCount, and column columnCount + 1 lies past the end.
    QList<QSharedPointer<kuObjectHeaderItem>> columns{kuObjectHeaderItem::createHidden("Column #1")};
    for (int i = 1; i <= kuQuotesItem::columnCount; ++i)
        columns << kuObjectHeaderItem::create(QString::number(i));
    return columns;
}

// "up", "down" or "" for a text colour.
QString colourName(const QVariant& colour)
{
    // An invalid colour, or a variant holding none, yields "". Any colour other than the two
    // market colours falls back to its hex name, so a wrong colour shows plainly in a failed
    // comparison.
    const QColor c = colour.value<QColor>();
    if (!c.isValid())
        return QString();
    if (c == kuLook::upColor())
        return "up";
    if (c == kuLook::downColor())
        return "down";
    return c.name();
}

// QIcon has no equality, so icons are compared by their 16-pixel images. "" means no decoration,
// and "other" means an icon that is neither arrow.
QString arrowName(const QVariant& decoration)
{
    const QIcon icon = decoration.value<QIcon>();
    if (icon.isNull())
        return QString();
    const QImage image = icon.pixmap(16).toImage();
    if (image == kuIconManager::icon("quotes.up.arrow.png").pixmap(16).toImage())
        return "up";
    if (image == kuIconManager::icon("quotes.down.arrow.png").pixmap(16).toImage())
        return "down";
    return "other";
}

// A model with its sorting proxy. Both are declared before their testers, so the testers are built
// after them and destroyed before them.
struct Table
{
    Table()
    {
        model.setColumns(quoteColumns());
        proxy.setSourceModel(&model);
    }
    // The row of the id as the proxy shows it.
    QModelIndex cell(int paperID, int column) const { return model.index(model.findRow(paperID), column); }
    // Lists paper ids in the proxy's current order, read through PaperIDRole on column 0.
    QList<int> shownIds() const
    {
        QList<int> ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids << proxy.index(row, 0).data(kuQuotesModel::PaperIDRole).toInt();
        return ids;
    }
    kuQuotesModel model;
    kuQuotesProxyModel proxy;
    // Every test of the rows runs under Qt's checks of the model and its proxy.
    QAbstractItemModelTester modelTester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // Any rule of QAbstractItemModel that the proxy breaks while sorting, inserting or removing
    // fails the running test through QtTest.
    QAbstractItemModelTester proxyTester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class tst_QuotesRows : public QObject
{
    Q_OBJECT

private slots:
    // Each test appends rows for paper ids, so the papers are registered once here, before any
    // test runs.
    void initTestCase() { addMarketPapers(); }

    // The change column: its text keeps to the 0.009 threshold, arrow and colour to the sign.
    void change_data()
    {
        QTest::addColumn<double>("close");
        QTest::addColumn<double>("last");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("colour");
        // 100 to 101.25 is +1.25 %, so the arrow and colour are "up".
        QTest::newRow("rise") << 100.0 << 101.25 << "1.25 %"
                              << "up"
                              << "up";
        QTest::newRow("fall") << 100.0 << 99.6 << "-0.40 %"
                              << "down"
                              << "down";
        // 100 to 100.005 is +0.005 %. The text rounds to 0.00 %, but the arrow and colour still
        // follow the positive sign.
        QTest::newRow("below the threshold") << 100.0 << 100.005 << "0.00 %"
                                             << "up"
                                             << "up";
        // With a zero close or a zero last there is no change to colour: the text reads 0.00 % and
        // there is neither arrow nor colour.
        QTest::newRow("no previous close") << 0.0 << 101.0 << "0.00 %"
                                           << ""
                                           << "";
        QTest::newRow("no last price") << 100.0 << 0.0 << "0.00 %"
                                       << ""
                                       << "";
    }

    void change()
    {
        QFETCH(double, close);
        QFETCH(double, last);
        QFETCH(QString, text);
        QFETCH(QString, arrow);
        QFETCH(QString, colour);
        // Built through makeItem alone, with no model or proxy, so only the item's own formatting
        // is tested.
        const QSharedPointer<kuQuotesItem> item =
                kuQuotesModel::makeItem({{"paperID", paper::share}, {"price", close}, {"last", last}});
        QVERIFY(item);
        QCOMPARE(item->displayText(kuQuotesItem::colChange), text);
        QCOMPARE(arrowName(item->decoration(kuQuotesItem::colChange)), arrow);
        QCOMPARE(colourName(item->color(kuQuotesItem::colChange)), colour);
        // The arrow belongs to the change column only. The last price, which drives the change,
        // has none.
        QCOMPARE(arrowName(item->decoration(kuQuotesItem::colLast)), QString());
    }

    // Bid, offer and last colour by their own move first, then by the next one in the chain.
    void colourChain_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("colours"); // change, bid, offer, last
        // With paperID 5, the row of paper::share. The base record has no close price, so the
        // change column takes its colour from the chain.
        const QByteArray base = R"({"paperID": 5, "buy": 100, "sell": 101, "last": 100.5})";
        // The chain runs change ← bid ← offer ← last: a column that did not move takes the colour
        // of the next one. Here the bid rose, so the change shows up, while offer and last have
        // nothing to borrow from.
        QTest::newRow("bid rose") << base << QByteArray(R"({"paperID": 5, "buy": 100.5, "sell": 101, "last": 100.5})")
                                  << QStringList{"up", "up", "", ""};
        QTest::newRow("same bid, lower offer")
                << base << QByteArray(R"({"paperID": 5, "buy": 100, "sell": 100.8, "last": 100.5})")
                << QStringList{"down", "down", "down", ""};
        // Offer and bid kept still, so both borrow the falling last, and the change borrows from
        // the bid.
        QTest::newRow("only the last fell")
                << base << QByteArray(R"({"paperID": 5, "buy": 100, "sell": 101, "last": 100.2})")
                << QStringList{"down", "down", "down", "down"};
        QTest::newRow("nothing moved") << base << base << QStringList{"", "", "", ""};
        // Close 101 and last 102 give the change its own up. The bid fell by itself, and the still
        // offer borrows the rising last (100.5 to 102).
        QTest::newRow("change wins over a falling bid")
                << base << QByteArray(R"({"paperID": 5, "buy": 99, "sell": 101, "last": 102, "price": 101})")
                << QStringList{"up", "down", "up", "up"};
        // The first record carries only the id, so the second has no earlier values to move from
        // and nothing is coloured.
        QTest::newRow("first snapshot after the zero row")
                << QByteArray(R"({"paperID": 5})") << base << QStringList{"", "", "", ""};
    }

    void colourChain()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, colours);
        Table table;
        // The row has to exist before updateQuote. The two updates then give the before and after
        // states that the colours compare.
        table.model.appendQuote({{"paperID", paper::share}});
        table.model.updateQuote(record(before));
        table.model.updateQuote(record(after));
        QStringList shown;
        for (int column : {kuQuotesItem::colChange, kuQuotesItem::colBuy, kuQuotesItem::colSell, kuQuotesItem::colLast})
            shown << colourName(table.cell(paper::share, column).data(Qt::ForegroundRole));
        QCOMPARE(shown, colours);
        // Open never takes a colour, whatever moved.
        QCOMPARE(colourName(table.cell(paper::share, kuQuotesItem::colOpen).data(Qt::ForegroundRole)), QString());
    }

    void cells_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<QByteArray>("quote");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        // Paper::share counts in lots: 3 is shown as 30 pieces.
        QTest::newRow("bid quantity in pieces")
                << int(paper::share) << QByteArray(R"({"toBuy": 3})") << int(kuQuotesItem::colToBuy) << "30"
                << "";
        // The bid total is shown as received, without the lot multiplier.
        QTest::newRow("total bids as received")
                << int(paper::share) << QByteArray(R"({"toBuyTotal": 3})") << int(kuQuotesItem::colToBuyTotal) << "3"
                << "";
        // 3000 lots come to 3 000 000 000 pieces, past the largest int (2 147 483 647), so the
        // quantity must be held wider than int.
        QTest::newRow("offer quantity beyond an int") << int(paper::bigLot) << QByteArray(R"({"toSell": 3000})")
                                                      << int(kuQuotesItem::colToSell) << "3 000 000 000"
                                                      << "";
        // A share has no coupon or nominal. These cells are empty, not zero.
        QTest::newRow("share: no coupon")
                << int(paper::sevn) << QByteArray("{}") << int(kuQuotesItem::colAccruedCoupon) << ""
                << "";
        QTest::newRow("share: no nominal")
                << int(paper::sevn) << QByteArray("{}") << int(kuQuotesItem::colNominal) << ""
                << "";
        QTest::newRow("bond coupon") << int(paper::bond) << QByteArray("{}") << int(kuQuotesItem::colAccruedCoupon)
                                     << "12.50"
                                     << "";
        QTest::newRow("bond nominal") << int(paper::bond) << QByteArray("{}") << int(kuQuotesItem::colNominal)
                                      << "1 000"
                                      << "";
        // 1234567.891 rounds to two decimals and groups thousands by spaces. The tooltip repeats
        // the full figure.
        QTest::newRow("money turnover") << int(paper::share) << QByteArray(R"({"moneyVol": 1234567.891})")
                                        << int(kuQuotesItem::colMoneyVol) << "1 234 567.89"
                                        << "1 234 567.89";
        QTest::newRow("pieces traded") << int(paper::share) << QByteArray(R"({"paperVol": 15000})")
                                       << int(kuQuotesItem::colPaperVol) << "15 000"
                                       << "15 000";
        QTest::newRow("ticker") << int(paper::share) << QByteArray("{}") << int(kuQuotesItem::colTicker) << "VLMR"
                                << "Эмитент VLMR";
        QTest::newRow("short name") << int(paper::share) << QByteArray("{}") << int(kuQuotesItem::colShortName)
                                    << "VLMR ао"
                                    << "Эмитент VLMR";
        // An explicit zero shows as 0.00, unlike the absent field in the next row.
        QTest::newRow("zero last") << int(paper::share) << QByteArray(R"({"last": 0})") << int(kuQuotesItem::colLast)
                                   << "0.00"
                                   << "";
        // A figure the record lacks is no 0.
        QTest::newRow("no last") << int(paper::share) << QByteArray("{}") << int(kuQuotesItem::colLast) << ""
                                 << "";
        // A close price without a last price gives no change at all.
        QTest::newRow("no change") << int(paper::share) << QByteArray(R"({"price": 10})")
                                   << int(kuQuotesItem::colChange) << ""
                                   << "";
        // A JSON null counts as absent.
        QTest::newRow("no volume") << int(paper::share) << QByteArray(R"({"volume": null})")
                                   << int(kuQuotesItem::colVolume) << ""
                                   << "";
        // Paper::fourDigits shows prices to four decimals instead of two.
        QTest::newRow("four decimals") << int(paper::fourDigits) << QByteArray(R"({"buy": 0.5})")
                                       << int(kuQuotesItem::colBuy) << "0.5000"
                                       << "";
        // Column 0 is the hidden placeholder, and 23 lies past the last of the 22 columns. Both
        // read as empty.
        QTest::newRow("placeholder") << int(paper::share) << QByteArray(R"({"buy": 0.5})") << 0 << ""
                                     << "";
        QTest::newRow("past the last column") << int(paper::share) << QByteArray(R"({"buy": 0.5})") << 23 << ""
                                              << "";
    }

    void cells()
    {
        QFETCH(int, paperID);
        QFETCH(QByteArray, quote);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QJsonObject fields = record(quote);
        // The id is added after parsing, so each data row's record needs only its own fields.
        fields.insert("paperID", paperID);
        const QSharedPointer<kuQuotesItem> item = kuQuotesModel::makeItem(fields);
        QVERIFY(item);
        QCOMPARE(item->displayText(column), text);
        QCOMPARE(item->toolTip(column), toolTip);
    }

    // Role 260: the price the column shows, the last price for the others.
    void cellPrice_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("price");
        QTest::newRow("ticker") << int(kuQuotesItem::colTicker) << 6.0;
        QTest::newRow("change") << int(kuQuotesItem::colChange) << 6.0;
        QTest::newRow("bid") << int(kuQuotesItem::colBuy) << 1.0;
        QTest::newRow("bid quantity") << int(kuQuotesItem::colToBuy) << 6.0;
        QTest::newRow("offer") << int(kuQuotesItem::colSell) << 2.0;
        QTest::newRow("open") << int(kuQuotesItem::colOpen) << 3.0;
        QTest::newRow("high") << int(kuQuotesItem::colMax) << 4.0;
        QTest::newRow("low") << int(kuQuotesItem::colMin) << 5.0;
        QTest::newRow("last") << int(kuQuotesItem::colLast) << 6.0;
        QTest::newRow("average") << int(kuQuotesItem::colAvg) << 7.0;
        QTest::newRow("best bid") << int(kuQuotesItem::colBestBuy) << 8.0;
        QTest::newRow("best offer") << int(kuQuotesItem::colBestSell) << 9.0;
        QTest::newRow("close") << int(kuQuotesItem::colPrice) << 10.0;
        QTest::newRow("nominal") << int(kuQuotesItem::colNominal) << 6.0;
    }

    void cellPrice()
    {
        QFETCH(int, column);
        QFETCH(double, price);
        Table table;
        table.model.appendQuote({{"paperID", paper::share}});
        // Each field gets a distinct value, 1 to 10, so the figure read back tells which field a
        // column maps to.
        table.model.updateQuote(record(R"({"paperID": 5, "buy": 1, "sell": 2, "open": 3, "max": 4, "min": 5,
                                           "last": 6, "avg": 7, "bestBuy": 8, "bestSell": 9, "price": 10})"));
        QCOMPARE(table.cell(paper::share, column).data(kuQuotesModel::PriceRole).toDouble(), price);
        // Every column also carries the row's paper id.
        QCOMPARE(table.cell(paper::share, column).data(kuQuotesModel::PaperIDRole).toInt(), int(paper::share));
    }

    // Only the first record with a known id adds a row. A duplicate id, an unknown paper, a record
    // without an id and an empty record are all ignored.
    void appendOnce()
    {
        Table table;
        table.model.appendQuote({{"paperID", paper::share}});
        table.model.appendQuote({{"paperID", paper::share}});
        table.model.appendQuote({{"paperID", paper::unknown}});
        table.model.appendQuote({{"buy", 1}});
        table.model.appendQuote({});
        QCOMPARE(table.model.rowCount(), 1);
        QCOMPARE(table.model.findRow(paper::share), 0);
        QCOMPARE(table.model.findRow(paper::unknown), -1);
        // A quote whose id differs from the row's is refused through QuoteRole, and EditRole is
        // not accepted at all.
        QVERIFY(!table.model.setData(table.model.index(0, 0), record(R"({"paperID": 999})"), kuQuotesModel::QuoteRole));
        QVERIFY(!table.model.setData(table.model.index(0, 0), record(R"({"paperID": 5})"), Qt::EditRole));
    }

    void updateFindsItsOwnRow()
    {
        Table table;
        table.model.appendQuote({{"paperID", paper::sevn}});
        table.model.appendQuote({{"paperID", paper::bond}});
        // Id 12 is paper::sevn. The update lands on its row without touching the bond's.
        table.model.updateQuote(record(R"({"paperID": 12, "last": 50})"));
        QCOMPARE(table.cell(paper::sevn, kuQuotesItem::colLast).data().toString(), "50.00");
        // A quote that never came shows nothing, not 0.
        QCOMPARE(table.cell(paper::bond, kuQuotesItem::colLast).data().toString(), QString());
        // A record without a paperID matches no row, so nothing changes.
        table.model.updateQuote(record(R"({"last": 60})")); // no id: nothing
        QCOMPARE(table.cell(paper::sevn, kuQuotesItem::colLast).data().toString(), "50.00");
    }

    void removeWhileSorted()
    {
        Table table;
        table.proxy.sort(kuQuotesItem::colLast, Qt::DescendingOrder);
        for (int id : {int(paper::share), int(paper::sevn), int(paper::bond)})
            table.model.appendQuote({{"paperID", id}});
        // Lasts 1, 3 and 2 for share, sevn and bond; sorted descending, that is 12, 123, 5.
        table.model.updateQuote(record(R"({"paperID": 5, "last": 1})"));
        table.model.updateQuote(record(R"({"paperID": 12, "last": 3})"));
        table.model.updateQuote(record(R"({"paperID": 123, "last": 2})"));
        QCOMPARE(table.shownIds(), QList<int>({12, 123, 5}));
        // removeQuote takes a proxy index: row 1 of the sorted view is the bond, not the model's
        // row 1.
        table.model.removeQuote(table.proxy.index(1, 3)); // the bond, second from the top
        QCOMPARE(table.shownIds(), QList<int>({12, 5}));
        // The rows after the removed one are still found.
        table.model.updateQuote(record(R"({"paperID": 5, "last": 4})"));
        QCOMPARE(table.shownIds(), QList<int>({5, 12}));
        QCOMPARE(table.cell(paper::share, kuQuotesItem::colLast).data().toString(), "4.00");
        // An invalid index removes nothing.
        table.model.removeQuote(QModelIndex());
        QCOMPARE(table.model.rowCount(), 2);
    }

    // The rows' own comparison gives the order of the generic one on every column, either
    // way: numbers of both kinds, texts, ties, a price that is no number.
    void sortsAsTheGenericComparison_data()
    {
        QTest::addColumn<int>("column");
        for (int column = 0; column <= kuQuotesItem::columnCount; ++column)
            QTest::addRow("column %d", column) << column;
    }
    void sortsAsTheGenericComparison()
    {
        QFETCH(int, column);
        Table table;
        // Five papers, so that ties, NaN prices, negative numbers, figures past int (1e12) and
        // missing fields all meet in one sort.
        const QList<int> ids{paper::share, paper::sevn, paper::bond, paper::bigLot, paper::fourDigits};
        for (int id : ids)
            table.model.appendQuote({{"paperID", id}});
        const double nan = qQNaN();
        const QList<QJsonObject> records{
                {{"paperID", paper::share}, {"last", 101}, {"price", 100}, {"buy", nan}, {"toBuy", 5},
                 {"volume", 7}, {"moneyVol", 2.5}},
                {{"paperID", paper::sevn}, {"last", 99}, {"price", 100}, {"buy", 3}, {"toBuy", 5}, {"volume", -7}},
                {{"paperID", paper::bond}, {"last", 101}, {"price", 100}, {"buy", nan}, {"toSell", 9},
                 {"moneyVol", nan}},
                {{"paperID", paper::bigLot}, {"last", nan}, {"price", 100}, {"buy", -1}, {"toBuyTotal", 1e12}},
                {{"paperID", paper::fourDigits}, {"last", 0.5}, {"buy", 3}, {"paperVol", 4}, {"moneyVol", -2.5}}};
        for (const QJsonObject& quote : records)
            table.model.updateQuote(quote);
        kuTableViewProxyModel generic;
        generic.setSourceModel(&table.model);
        // Both orders are checked, since NaN and ties can break a comparison that is mirrored
        // wrongly.
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            table.proxy.sort(column, order);
            generic.sort(column, order);
            QList<int> expected;
            for (int row = 0; row < generic.rowCount(); ++row)
                expected << generic.index(row, 0).data(kuQuotesModel::PaperIDRole).toInt();
            // The generic proxy's order is the reference. Column 0 is included, and a tie must
            // keep the same relative order in both.
            QCOMPARE(table.shownIds(), expected);
        }
    }

    // Sorting again after a poll: rows already in order (ties in their place) report no new
    // layout, on which the header would repaint; a row out of order is moved.
    void sortAgain_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<double>>("lasts");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<bool>("relaid");
        QTest::newRow("ascending, in order") << int(Qt::AscendingOrder) << QList<double>{1, 2, 3}
                                             << QList<int>{5, 12, 123} << false;
        QTest::newRow("ascending, ties") << int(Qt::AscendingOrder) << QList<double>{1, 1, 1}
                                         << QList<int>{5, 12, 123} << false;
        QTest::newRow("ascending, out of order") << int(Qt::AscendingOrder) << QList<double>{3, 1, 1}
                                                 << QList<int>{12, 123, 5} << true;
        QTest::newRow("descending, in order") << int(Qt::DescendingOrder) << QList<double>{3, 2, 2}
                                              << QList<int>{5, 12, 123} << false;
        QTest::newRow("descending, out of order") << int(Qt::DescendingOrder) << QList<double>{1, 2, 2}
                                                  << QList<int>{12, 123, 5} << true;
    }
    void sortAgain()
    {
        QFETCH(int, order);
        QFETCH(QList<double>, lasts);
        QFETCH(QList<int>, shown);
        QFETCH(bool, relaid);
        Table table;
        // As in the window: one sort after the records of a poll.
        table.proxy.setDynamicSortFilter(false);
        const QList<int> ids{paper::share, paper::sevn, paper::bond};
        for (int id : ids)
            table.model.appendQuote({{"paperID", id}});
        // No lasts yet, so every row ties and the proxy keeps the insertion order 5, 12, 123.
        table.proxy.sort(kuQuotesItem::colLast, Qt::SortOrder(order));
        QCOMPARE(table.shownIds(), ids);
        for (int i = 0; i < ids.size(); ++i)
            table.model.updateQuote({{"paperID", ids.at(i)}, {"last", lasts.at(i)}});
        // The spy starts after the updates, so it counts only the layouts that sortAgain emits.
        QSignalSpy layouts(&table.proxy, &QAbstractItemModel::layoutChanged);
        table.proxy.sortAgain();
        // For "ascending, out of order", lasts 3, 1, 1 give 12, 123, 5: the tied pair keeps its
        // former order.
        QCOMPARE(table.shownIds(), shown);
        QCOMPARE(layouts.count(), relaid ? 1 : 0);
        // A second sort of rows already in order emits nothing more.
        table.proxy.sortAgain();
        QCOMPARE(layouts.count(), relaid ? 1 : 0);
    }

    // Keys the row does not know, in between its own, change nothing of what it reads.
    void recordWithOtherKeys()
    {
        Table table;
        table.model.appendQuote({{"paperID", paper::share}});
        QJsonObject quote = record(R"({"paperID": 5, "buy": 10.5, "toBuy": 3, "sell": 11, "toSell": 4,
                                       "toBuyTotal": 30, "toSellTotal": 40, "open": 9, "max": 12, "min": 8,
                                       "last": 10.75, "avg": 10, "volume": 15, "paperVol": 150,
                                       "moneyVol": 1500.5, "bestBuy": 10.25, "bestSell": 11.25, "price": 10})");
        table.model.updateQuote(quote);
        QStringList expected;
        for (int column = 1; column <= kuQuotesItem::columnCount; ++column)
            expected << table.cell(paper::share, column).data().toString();
        // These keys differ from real ones only by case, a prefix or a suffix, so exact key
        // matching must ignore them; any matched key would show 77.
        for (const char* key : {"a", "buyer", "lastPrice", "paper", "zz", "Price", "bestbuy"})
            quote.insert(QLatin1String(key), 77);
        table.model.updateQuote(quote);
        QStringList shown;
        for (int column = 1; column <= kuQuotesItem::columnCount; ++column)
            shown << table.cell(paper::share, column).data().toString();
        QCOMPARE(shown, expected);
        // The last price stays 10.75 despite "lastPrice" and the other look-alike keys.
        QCOMPARE(table.cell(paper::share, kuQuotesItem::colLast).data().toString(), "10.75");
    }

    // One signal for the whole row, so that a proxy sorted on any column sorts anew.
    void wholeRowChanged()
    {
        Table table;
        // Sorted ascending on the change. Share gains 1 % and sevn 2 %, so share comes first.
        table.proxy.sort(kuQuotesItem::colChange, Qt::AscendingOrder);
        table.model.appendQuote({{"paperID", paper::share}});
        table.model.appendQuote({{"paperID", paper::sevn}});
        table.model.updateQuote(record(R"({"paperID": 5, "last": 101, "price": 100})"));
        table.model.updateQuote(record(R"({"paperID": 12, "last": 102, "price": 100})"));
        QCOMPARE(table.shownIds(), QList<int>({5, 12}));
        QSignalSpy changed(&table.model, &QAbstractItemModel::dataChanged);
        table.model.updateQuote(record(R"({"paperID": 5, "last": 103, "price": 100})"));
        // A single dataChanged from column 0 to columnCount covers the row. The proxy, sorted on
        // the change column, falls within that range and re-sorts.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), table.model.index(0, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), table.model.index(0, kuQuotesItem::columnCount));
        // Share's change is now 3 %, above sevn's 2 %, so it moves below sevn.
        QCOMPARE(table.shownIds(), QList<int>({12, 5}));
    }
};

QTEST_MAIN(tst_QuotesRows)
#include "tst_quotesrows.moc"
