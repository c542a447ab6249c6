/*
 * Tests the portfolio rows and the model that holds them against the shared kuPaperList.
 * initTestCase registers four instruments in that singleton, and later position rows look them up
 * by id; id 99 is never registered. Position and money rows are checked cell by cell for text,
 * colour, icon, sort value and alignment. The rows are then placed under account rows of
 * kuPortfolioModel, whose setData roles are checked for their return value and for exactly which
 * cells dataChanged announces. A last test runs Qt's model tester over the model and its proxy
 * while doing what the window does.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "kulook.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kuportfoliomodel.h"
#include "kuportfoliomoneyitem.h"
#include "kuportfoliopositionitem.h"
#include "kuportfolioproxymodel.h"

Q_DECLARE_METATYPE(QSharedPointer<kuPortfolioPositionItem>)

// Valuation and cells of the position and money rows, and the portfolio model's roles and updates.
namespace {
// Ids under which initTestCase registers instruments. unknown is never registered, so its rows
// work without paper info.
enum Paper
{
    share = 1,  // step 0.01
    bond = 2,   // nominal 1000, coupon 12.5
    future = 3, // step 10, nominal 6.5
    currency = 4, // step 0.0001: prices of four decimals
    unknown = 99
};

// Registers one instrument in the kuPaperList singleton. The issuer is the fixed prefix plus the
// ticker, which bondAndUnknownCells reads back as the tooltip of column 2. Only type, step,
// nominal and coupon differ between calls.
void addPaper(int id, const QString& ticker, int type, double step, double nominal, double coupon)
{
    kuPaperList::instance()->addPaper(id, QSharedPointer<kuPaperInfo>::create(id, ticker, "Эмитент " + ticker, type, 1,
                                                                              step, nominal, 0, coupon, true, ticker,
                                                                              QString(), 1, "ВФБ"));
}

// '+' up colour, '-' down colour, '0' none.
char sign(const QColor& color)
{
    // Any valid colour other than the two look colours gives '?', which no expected string
    // contains.
    if (!color.isValid())
        return '0';
    if (color == kuLook::upColor())
        return '+';
    return color == kuLook::downColor() ? '-' : '?';
}

// Builds a position row and then gives it its last price through updateLastPrice. base defaults to
// last and fills both price arguments, blocked and expected are 0, and the date is fixed so column
// 4 has a known text.
QSharedPointer<kuPortfolioPositionItem> position(int paper, int amount, double cost, double last, double base = -1)
{
    auto row = QSharedPointer<kuPortfolioPositionItem>::create(
            paper, amount, base < 0 ? last : base, base < 0 ? last : base, cost, 0.0, 0.0, QDate(2026, 12, 1));
    row->updateLastPrice(paper, last);
    return row;
}

void addColumns(kuPortfolioModel* model)
{
    // A hidden column 0 and two shown ones are enough for the role tests, which read no cell past
    // column 2.
    model->setColumns(
            {kuObjectHeaderItem::createHidden("0"), kuObjectHeaderItem::create("1"), kuObjectHeaderItem::create("2")});
}

// The window's twelve columns after the hidden one.
void addAllColumns(kuPortfolioModel* model)
{
    QList<QSharedPointer<kuObjectHeaderItem>> columns{kuObjectHeaderItem::createHidden("0")};
    for (int column = 1; column <= 12; ++column)
        columns << kuObjectHeaderItem::create(QString::number(column));
    model->setColumns(columns);
}

// The cells announced as changed: "row:first-last" of a child row, "t" for the account row, which
// is one line across the columns.
QString announcedCells(const QSignalSpy& changes, int columns)
{
    QStringList cells;
    for (const QList<QVariant>& change : changes) {
        const QModelIndex from = change.at(0).toModelIndex();
        const QModelIndex to = change.at(1).toModelIndex();
        // A change spanning several rows or parents ends the scan and returns "rows first-last"
        // alone, so it can't hide among cell runs.
        if (from.row() != to.row() || from.parent() != to.parent())
            return QStringLiteral("rows %1-%2").arg(from.row()).arg(to.row());
        // A top-level change that doesn't run from column 0 to the last column reads "t?", which
        // no expected string contains.
        if (!from.parent().isValid())
            cells << (from.column() == 0 && to.column() == columns - 1 ? QStringLiteral("t") : QStringLiteral("t?"));
        else
            cells << QStringLiteral("%1:%2-%3").arg(from.row()).arg(from.column()).arg(to.column());
    }
    return cells.join(' ');
}

kuPortfolioModel::Rows rows(std::initializer_list<QSharedPointer<kuObjectModelAbstractItem>> items)
{
    // Turns brace lists of mixed position and money rows into the model's Rows type, for
    // appendChildren and for QVariant values.
    return kuPortfolioModel::Rows(items);
}
} // namespace

class tst_PortfolioRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The type values passed here (1, 2, 4, 7) are what valuation expects as the column 1 sort
        // value.
        addPaper(share, "VLMR", 1, 0.01, 0, 0);
        addPaper(bond, "BRNH", 2, 0.01, 1000, 12.5);
        addPaper(future, "VIX", 4, 10, 6.5, 0);
        addPaper(currency, "USDVLM_TOM", 7, 0.0001, 0, 0);
    }

    void valuation_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("amount");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("last");
        // marketValue and changeSum are the row's own figures; texts and colours are the cells as
        // shown.
        QTest::addColumn<double>("marketValue");
        QTest::addColumn<double>("changeSum");
        // Columns 3, 6, 7, 8, 9 and 10.
        QTest::addColumn<QString>("texts");
        // Colours of columns 3, 6, 9 and 10.
        QTest::addColumn<QString>("colours");
        QTest::addColumn<int>("arrow");

        // 10 × 110 = 1100, and 1100 − 1000 = 100 is 10.00 % of the cost. The arrow is 1 for a
        // rise, −1 for a fall and 0 for none.
        QTest::newRow("share") << int(share) << 10 << 1000.0 << 100.0 << 110.0 << 1100.0 << 100.0
                               << "10|110.00|1 000.00|1 100.00|100.00|10.00 %"
                               << "+++ +" << 1;
        // The price 98 is read against the nominal 1000 with the coupon 12.5 added per bond: 5 ×
        // (980 + 12.5) = 4962.5. The change 162.5 / 4800 rounds to 3.39 %, and the price cell
        // shows the coupon beside the price.
        QTest::newRow("bond") << int(bond) << 5 << 4800.0 << 98.0 << 98.0 << 4962.5 << 162.5
                              << "5|98.00 (12.50)|4 800.00|4 962.50|162.50|3.39 %"
                              << "+++ +" << 1;
        // The change is money, shown as the money row shows it, whatever the price's decimals.
        QTest::newRow("future") << int(future) << 2 << 200000.0 << 105000.0 << 105000.0 << 0.0 << 0.0
                                << "2|105 000|||6 500.00|"
                                << "+++ 0" << 0;
        // 1000 × 76.0465 = 76 046.50. The price keeps the four decimals of the 0.0001 step, and
        // 1046.5 / 75000 rounds to 1.40 %.
        QTest::newRow("four decimals") << int(currency) << 1000 << 75000.0 << 76.0465 << 76.0465 << 76046.5 << 1046.5
                                       << "1 000|76.0465|75 000.00|76 046.50|1 046.50|1.40 %"
                                       << "+++ +" << 1;
        // 4 / 100000 is 0.004 %, shown as 0.00 %, yet the colour and arrow still follow the
        // positive change. The price 100.004 shows with the two decimals of the 0.01 step.
        QTest::newRow("0.004 %") << int(share) << 1000 << 100000.0 << 100.004 << 100.004 << 100004.0 << 4.0
                                 << "1 000|100.00|100 000.00|100 004.00|4.00|0.00 %"
                                 << "+++ +" << 1;
        // With no change, columns 6, 9 and 10 take no colour and no arrow is drawn, while column 3
        // keeps its colour.
        QTest::newRow("no change") << int(share) << 10 << 1000.0 << 100.0 << 100.0 << 1000.0 << 0.0
                                   << "10|100.00|1 000.00|1 000.00|0.00|0.00 %"
                                   << "+00 0" << 0;
        // With a zero cost the per cent reads 0.00 % and column 10 has neither colour nor arrow,
        // though column 9's change of 900 is coloured. Column 6 takes the down colour for the move
        // from 100 to 90.
        QTest::newRow("cost 0") << int(share) << 10 << 0.0 << 100.0 << 90.0 << 900.0 << 900.0
                                << "10|90.00|0.00|900.00|900.00|0.00 %"
                                << "+-+ 0" << 0;
        // A short's cost is negative: its change in per cent has the sign of its change in money.
        QTest::newRow("short, price fell") << int(share) << -3 << -330.0 << 100.0 << 100.0 << -300.0 << 30.0
                                           << "-3|100.00|-330.00|-300.00|30.00|9.09 %"
                                           << "-++ +" << 1;
        // −330 − (−300) = −30, and −30 / 300 gives −10.00 %. In these rows column 3 is coloured by
        // the sign of the amount.
        QTest::newRow("short, price rose") << int(share) << -3 << -300.0 << 100.0 << 110.0 << -330.0 << -30.0
                                           << "-3|110.00|-300.00|-330.00|-30.00|-10.00 %"
                                           << "-+- -" << -1;
        // Without paper info the row values as plainly as a share: 4 × 110 = 440, and 40 / 400 is
        // 10.00 %.
        QTest::newRow("unknown instrument") << int(unknown) << 4 << 400.0 << 110.0 << 110.0 << 440.0 << 40.0
                                            << "4|110.00|400.00|440.00|40.00|10.00 %"
                                            << "+++ +" << 1;
    }

    void valuation()
    {
        QFETCH(int, paper);
        QFETCH(int, amount);
        QFETCH(double, cost);
        QFETCH(double, base);
        QFETCH(double, last);
        QFETCH(double, marketValue);
        QFETCH(double, changeSum);
        QFETCH(QString, texts);
        QFETCH(QString, colours);
        QFETCH(int, arrow);

        const auto row = position(paper, amount, cost, last, base);
        // A position row reports item type 1; the money row reports 10 in moneyRow.
        QCOMPARE(row->itemType(), 1);
        QCOMPARE(row->marketValue(), marketValue);
        QCOMPARE(row->changeSum(), changeSum);
        QStringList shown;
        for (int column : {3, 6, 7, 8, 9, 10})
            shown << row->displayText(column);
        QCOMPARE(shown.join('|'), texts);
        QString signs;
        for (int column : {3, 6, 9})
            signs += sign(row->color(column));
        signs += QLatin1Char(' ');
        signs += sign(row->color(10));
        QCOMPARE(signs, colours);

        // Column 10 carries the arrow icon only when the expected arrow is not 0. Column 9 has no
        // icon in any row.
        const QVariant icon = row->decoration(10);
        QCOMPARE(icon.isValid(), arrow != 0);
        if (arrow != 0)
            QVERIFY(!icon.value<QIcon>().isNull());
        QVERIFY(!row->decoration(9).isValid());

        // Columns sort by type, ticker, then by their texts.
        QCOMPARE(row->sortValue(1), QVariant(paper == unknown ? 0 : kuPaperList::instance()->paper(paper)->type()));
        // For the unregistered id, column 1's expected sort value falls back to 0. Columns 2 and 9
        // sort by the text they display.
        QCOMPARE(row->sortValue(2).toString(), row->displayText(2));
        QCOMPARE(row->sortValue(9), QVariant(row->displayText(9)));
        // Amounts align right, column 4 is centred and column 2 is left-aligned.
        QCOMPARE(row->alignment(3), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(row->alignment(4), int(Qt::AlignHCenter | Qt::AlignVCenter));
        QCOMPARE(row->alignment(2), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(row->displayText(4), QStringLiteral("01.12.2026"));
    }

    void bondAndUnknownCells()
    {
        const auto bondRow = position(bond, 5, 4800, 98);
        // A bond's price column has a fixed tooltip, and column 2's tooltip is the issuer given by
        // addPaper.
        QCOMPARE(bondRow->toolTip(6), QStringLiteral("Рын. цена (НКД)"));
        QCOMPARE(bondRow->toolTip(2), QStringLiteral("Эмитент BRNH"));
        const auto unknownRow = position(unknown, 4, 400, 110);
        // Without paper info the ticker cell is empty and type() is 0.
        QVERIFY(unknownRow->displayText(2).isEmpty());
        QCOMPARE(unknownRow->type(), 0);
        // Another instrument's price leaves the row as it was.
        unknownRow->updateLastPrice(share, 1);
        QCOMPARE(unknownRow->lastPrice(), 110.0);
        // No paper info also means no price tooltip.
        QVERIFY(unknownRow->toolTip(6).isEmpty());
    }

    void moneyRow()
    {
        kuPortfolioMoneyItem money(1000, 75, 5, 20);
        // Column 9 shows this 100 plus the fourth constructor argument 20, so 120.00. The 1000
        // shows in column 7, 75 in column 11 and 5 in column 12.
        money.setPositionsChange(100);
        QCOMPARE(money.itemType(), 10);
        QStringList shown;
        for (int column = 1; column <= 12; ++column)
            shown << money.displayText(column);
        QCOMPARE(shown.join('|'), QStringLiteral("|Деньги|||||1 000.00||120.00||75.00|5.00"));
        QCOMPARE(sign(money.color(9)), '+');
        QCOMPARE(money.toolTip(11), QStringLiteral("Сумма блокированных денежных средств"));
        // The money row's column 3 sorts by a fixed one-character string, compared here as given.
        QCOMPARE(money.sortValue(3), QVariant(QString(QChar(0x07C0))));
        QVERIFY(!money.decoration(7).isValid());
    }

    void accountRoles()
    {
        kuPortfolioModel model;
        addColumns(&model);
        // appendTopItem returns the new account's row.
        QCOMPARE(model.appendTopItem("ACC"), 0);
        const QModelIndex top = model.index(0, 0);
        // A fresh account's three margins sum to zero.
        const auto zero = top.data(kuPortfolioModel::MarginRole).value<kuPortfolioModel::marginParam>();
        QCOMPARE(zero.initMargin + zero.marginPortfolio + zero.minMargin, 0.0);

        model.appendChildren(
                0, rows({position(share, 5, 500, 100), position(share, 5, 250, 50), position(future, 1, 1000, 100000),
                         QSharedPointer<kuPortfolioMoneyItem>::create(1000, 0, 0, 0)}));
        // The account line's texts under roles 257, 258 and 261. The total 1 750.00 = 5 × 100 + 5
        // × 50 + the money's 1000, so the future adds nothing.
        QCOMPARE(top.data(257).toString(), QStringLiteral("Состояние счета ACC"));
        QCOMPARE(top.data(258).toString(), QStringLiteral("ACC"));
        QCOMPARE(top.data(261).toString(), QStringLiteral("Баланс. стоимость 1 750.00"));
        // Under role 258, column 2 of the account gives a marginParam, while column 0 gives the
        // name.
        QCOMPARE(model.index(0, 2).data(258).userType(), qMetaTypeId<kuPortfolioModel::marginParam>());
        QVERIFY(!top.data(Qt::DisplayRole).isValid());

        // Child row 0 at column 2 is the first share. Roles 263 to 266 give its id, 1, its amount
        // 5 and its price 100.
        const QModelIndex shareRow = model.index(0, 2, top);
        QCOMPARE(shareRow.data(263).toInt(), int(share));
        QCOMPARE(shareRow.data(264).toInt(), 1);
        QCOMPARE(shareRow.data(265).toInt(), 5);
        QCOMPARE(shareRow.data(266).toDouble(), 100.0);
        // The money row has no paper id under role 263, but column 2 displays its label.
        QVERIFY(!model.index(3, 2, top).data(263).isValid());
        QCOMPARE(model.index(3, 2, top).data(Qt::DisplayRole).toString(), QStringLiteral("Деньги"));

        // There is no top row 5, so the one account stays.
        model.removeTopRow(5);
        QCOMPARE(model.rowCount(), 1);
        // After clear, a new account is row 0 again and its margins, read under role 262, start at
        // zero.
        model.clear();
        QCOMPARE(model.appendTopItem("NEW"), 0);
        QCOMPARE(model.index(0, 0).data(262).value<kuPortfolioModel::marginParam>().initMargin, 0.0);
    }

    void setData_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("result");
        // Cells announced as changed (announcedCells).
        QTest::addColumn<QString>("changed");
        // The money row's change of the positions afterwards (it starts at 999).
        QTest::addColumn<double>("moneyChange");
        QTest::addColumn<int>("childRows");

        const auto price = [](int paper, double last) {
            // Wraps a paper id and a last price into the LastPrice pair that role 267 takes.
            return QVariant::fromValue(kuPortfolioModel::LastPrice(paper, last));
        };
        kuPortfolioModel::marginParam margin;
        margin.initMargin = 100;
        margin.marginPortfolio = 150;
        margin.minMargin = 50;

        // The price's own cells, the money row's change and the account's total.
        QTest::newRow("last price held") << 267 << price(share, 120) << true << "0:6-10 2:9-9 t" << 200.0 << 3;
        // A future counts nothing in the total.
        QTest::newRow("last price of a future") << 267 << price(future, 100010) << true << "1:6-10 2:9-9" << 100.0 << 3;
        // 110 is the price the share row already has, so setData returns false and nothing is
        // announced. In every refused price row the money change still ends at 100, which is 10 ×
        // 110 − 1000.
        QTest::newRow("last price, the same") << 267 << price(share, 110) << false << "" << 100.0 << 3;
        // No bond is among ACC's rows.
        QTest::newRow("last price not held") << 267 << price(bond, 120) << false << "" << 100.0 << 3;
        // A plain int instead of a LastPrice pair is refused.
        QTest::newRow("last price not a pair") << 267 << QVariant(5) << false << "" << 100.0 << 3;
        // A one-row list replaces all three children and announces only the account line. The
        // dropped money row keeps its 999.
        QTest::newRow("rows") << 268 << QVariant::fromValue(rows({position(share, 1, 1, 1)})) << true << "t" << 999.0
                              << 1;
        const auto money999 = [] {
            auto money = QSharedPointer<kuPortfolioMoneyItem>::create(1000, 0, 0, 0);
            money->setPositionsChange(999);
            return money;
        };
        // The same rows again: only what shows differently is announced.
        QTest::newRow("rows, the same") << 268
                                        << QVariant::fromValue(rows({position(share, 10, 1000, 110),
                                                                     position(future, 1, 100000, 100000), money999()}))
                                        << true << "" << 999.0 << 3;
        // position() sets both base and last to 120, so columns 5 and 6 change and columns 8 to 10
        // follow the new value.
        QTest::newRow("rows, the same with a new price")
                << 268
                << QVariant::fromValue(
                           rows({position(share, 10, 1000, 120), position(future, 1, 100000, 100000), money999()}))
                << true << "0:5-6 0:8-10 t" << 999.0 << 3;
        // A bond in the share's place announces none of that row's cells, only the account line,
        // and there are still three rows.
        QTest::newRow("rows, another instrument")
                << 268
                << QVariant::fromValue(
                           rows({position(bond, 10, 1000, 110), position(future, 1, 100000, 100000), money999()}))
                << true << "t" << 999.0 << 3;
        // An empty list is refused and the old rows stay.
        QTest::newRow("rows, empty list")
                << 268 << QVariant::fromValue(kuPortfolioModel::Rows()) << false << "" << 999.0 << 3;
        // A real marginParam is stored and announced on the account line. The last checks of
        // setData read it back under role 262.
        QTest::newRow("margin") << 269 << QVariant::fromValue(margin) << true << "t" << 999.0 << 3;
        // Zeros over zeros: nothing to repaint.
        QTest::newRow("margin as a number") << 269 << QVariant(7.5) << true << "" << 999.0 << 3;
        // No setData row here accepts role 270.
        QTest::newRow("other role") << 270 << QVariant(1) << false << "" << 999.0 << 3;
    }

    void setData()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, result);
        QFETCH(QString, changed);
        QFETCH(double, moneyChange);
        QFETCH(int, childRows);

        kuPortfolioModel model;
        addAllColumns(&model);
        // OTHER takes row 0, so the target account is row 1. The last check confirms that OTHER
        // gains no rows.
        model.appendTopItem("OTHER");
        model.appendTopItem("ACC");
        auto money = QSharedPointer<kuPortfolioMoneyItem>::create(1000, 0, 0, 0);
        money->setPositionsChange(999);
        model.appendChildren(1, rows({position(share, 10, 1000, 110), position(future, 1, 100000, 100000), money}));
        const QModelIndex top = model.index(1, 0);

        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.setData(top, value, role), result);
        QCOMPARE(announcedCells(changes, model.columnCount()), changed);
        QCOMPARE(money->positionsChange(), moneyChange);
        QCOMPARE(model.rowCount(top), childRows);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);

        // Only a marginParam under role 269 stores 100 and 150; every other row leaves the
        // account's zeros.
        const auto stored = model.index(1, 0).data(262).value<kuPortfolioModel::marginParam>();
        const bool margin = role == 269 && value.userType() == qMetaTypeId<kuPortfolioModel::marginParam>();
        QCOMPARE(stored.initMargin, margin ? 100.0 : 0.0);
        QCOMPARE(stored.marginPortfolio, margin ? 150.0 : 0.0);
    }

    // The same rows with new values: the changed cells of each row, in runs.
    void changedCells()
    {
        kuPortfolioModel model;
        addAllColumns(&model);
        model.appendTopItem("ACC");
        auto money = [](double balance) { return QSharedPointer<kuPortfolioMoneyItem>::create(balance, 0, 0, 0); };
        // The share starts with base 100 and last 110, and the money with a balance of 1000.
        model.appendChildren(
                0, rows({position(share, 10, 1000, 110, 100), position(future, 1, 100000, 100000), money(1000)}));
        const QModelIndex top = model.index(0, 0);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The new last price of 120 and money balance of 1500 give share cells 6 and 8–10, column
        // 7 of the money row, and the account line. The base stays 100, so column 5 is not
        // announced.
        QVERIFY(model.setData(top,
                              QVariant::fromValue(rows({position(share, 10, 1000, 120, 100),
                                                        position(future, 1, 100000, 100000), money(1500)})),
                              268));
        QCOMPARE(announcedCells(changes, model.columnCount()), QStringLiteral("0:6-6 0:8-10 2:7-7 t"));
        QCOMPARE(model.index(0, 6, top).data().toString(), QStringLiteral("120.00"));
    }

    void oneFigureChanged_data()
    {
        QTest::addColumn<QSharedPointer<kuPortfolioPositionItem>>("now");
        QTest::addColumn<QString>("cells");
        const QDate day(2026, 12, 1);
        const auto row = [](std::optional<qint64> amount, double base, double cost, double blocked, double expected,
                                const QDate& date) {
            // Builds a share row from every figure the constructor takes, then sets its last price
            // to 110.
            auto item = QSharedPointer<kuPortfolioPositionItem>::create(share, amount, base, base, cost, blocked,
                                                                        expected, date);
            item->updateLastPrice(share, 110);
            return item;
        };
        // As the row was: 10 at 100, cost 1000, last price 110.
        QTest::newRow("none") << row(10, 100, 1000, 0, 0, day) << "";
        // One more share changes the amount cell and the value, change and per cent cells 8 to 10,
        // and the account total.
        QTest::newRow("amount") << row(11, 100, 1000, 0, 0, day) << "0:3-3 0:8-10 t";
        // No amount at all announces the same cells as a changed amount.
        QTest::newRow("no amount") << row(std::nullopt, 100, 1000, 0, 0, day) << "0:3-3 0:8-10 t";
        QTest::newRow("price paid") << row(10, 101, 1000, 0, 0, day) << "0:5-5";
        // A new cost shows in columns 7, 9 and 10, but not in column 8.
        QTest::newRow("cost") << row(10, 100, 900, 0, 0, day) << "0:7-7 0:9-10";
        // A blocked sum shows only in column 11, an expected sum only in column 12, and the date
        // only in column 4.
        QTest::newRow("blocked") << row(10, 100, 1000, 5, 0, day) << "0:11-11";
        QTest::newRow("expected") << row(10, 100, 1000, 0, 7, day) << "0:12-12";
        QTest::newRow("date") << row(10, 100, 1000, 0, 0, day.addDays(1)) << "0:4-4";
    }

    // The same rows again with one figure changed: the cells that show it, and only those.
    void oneFigureChanged()
    {
        QFETCH(QSharedPointer<kuPortfolioPositionItem>, now);
        QFETCH(QString, cells);
        kuPortfolioModel model;
        addAllColumns(&model);
        model.appendTopItem("ACC");
        model.appendChildren(0, rows({position(share, 10, 1000, 110, 100)}));
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, 0), QVariant::fromValue(rows({now})), kuPortfolioModel::SetRowsRole));
        QCOMPARE(announcedCells(changes, model.columnCount()), cells);
    }

    // Qt's checks of the model and its proxy through what the window does to them: accounts
    // and rows added, the same rows again, other rows, prices, margins, a position without its
    // figures, sorts by several columns, filters by account and text, rows and accounts gone.
    void modelAndProxyChecked()
    {
        kuPortfolioModel model;
        kuPortfolioProxyModel proxy;
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        // Both testers exist before the proxy gets its source, so the change of source is checked
        // too.
        QAbstractItemModelTester modelTester(&model, mode);
        QAbstractItemModelTester proxyTester(&proxy, mode);
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setDynamicSortFilter(true);
        QList<QSharedPointer<kuObjectHeaderItem>> columns{kuObjectHeaderItem::createHidden("0")};
        for (int column = 1; column <= 12; ++column)
            columns << kuObjectHeaderItem::create(QString::number(column));
        model.setColumns(columns);
        // Two sort columns are picked before any rows arrive.
        proxy.setSortColumn(1, true);
        proxy.setSortColumn(2, true);

        auto money = [](double balance) { return QSharedPointer<kuPortfolioMoneyItem>::create(balance, 0, 0, 0); };
        auto missing = [] {
            // A position with no amount, NaN for every figure and a null date.
            return QSharedPointer<kuPortfolioPositionItem>::create(share, std::nullopt, qQNaN(), qQNaN(), qQNaN(),
                                                                   qQNaN(), qQNaN(), QDate());
        };
        // Accounts added through the proxy land at model rows 0 (B) and 1 (A); the check below
        // shows the proxy putting A first.
        QCOMPARE(proxy.appendTopItem("B"), 0);
        QCOMPARE(proxy.appendTopItem("A"), 1);
        proxy.appendChildren(0,
                             rows({position(share, 10, 1000, 110), position(future, 1, 100000, 100000), money(1000)}));
        proxy.appendChildren(1, rows({position(bond, 5, 4800, 98), missing(), money(5)}));
        QCOMPARE(proxy.index(0, 0).data(kuTreeViewModel::AccountRole).toString(), QStringLiteral("A"));
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 3);

        // Source indexes, because setData goes straight to the model and the proxy is resorted
        // after each call.
        const QModelIndex b = model.index(0, 0);
        const QModelIndex a = model.index(1, 0);
        auto setRows = [&](const QModelIndex& top, const kuPortfolioModel::Rows& list) {
            QVERIFY(model.setData(top, QVariant::fromValue(list), kuPortfolioModel::SetRowsRole));
            proxy.applySort();
        };
        // The same rows with new figures, then a position without figures in place of one with them.
        setRows(b, rows({position(share, 10, 1000, 120), position(future, 1, 100000, 100500), money(900)}));
        setRows(a, rows({position(bond, 5, 4800, 99), position(share, 3, 300, 100), money(5)}));
        setRows(a, rows({position(bond, 5, 4800, 99), missing(), money(5)}));
        // Other rows: fewer, more.
        setRows(b, rows({money(900)}));
        setRows(b, rows({position(bond, 1, 990, 99), position(share, 10, 1000, 120), position(share, 1, 1, 1),
                         money(900)}));
        // A NaN price between two real ones, for both accounts, with a resort after each pair.
        for (const double last : {130.0, qQNaN(), 130.0}) {
            model.setData(a, QVariant::fromValue(kuPortfolioModel::LastPrice(share, last)),
                          kuPortfolioModel::SetLastPriceRole);
            model.setData(b, QVariant::fromValue(kuPortfolioModel::LastPrice(share, last)),
                          kuPortfolioModel::SetLastPriceRole);
            proxy.applySort();
        }
        kuPortfolioModel::marginParam margin;
        margin.initMargin = 100;
        // A NaN portfolio margin must also get past the testers.
        margin.marginPortfolio = qQNaN();
        QVERIFY(model.setData(a, QVariant::fromValue(margin), kuPortfolioModel::SetMarginRole));

        // Sorted by the columns the user picks, either way, several at once.
        for (const int column : {3, 6, 8, 9, 10, 11})
            proxy.setSortColumn(column, false);
        // Picks column 3 twice more and then column 6 with the other flag, so already chosen sort
        // columns are chosen again.
        proxy.setSortColumn(3, false);
        proxy.setSortColumn(3, false);
        proxy.setSortColumn(6, true);
        // Filtering to B leaves one top row. "vlm" matches the VLMR ticker, regardless of case, in
        // two of B's four rows.
        proxy.setAccounts({"B"});
        QCOMPARE(proxy.rowCount(), 1);
        proxy.setColumnFilter(2, "vlm");
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 2);
        proxy.setColumnFilter(2, QString());
        proxy.setAccounts({});
        QCOMPARE(proxy.rowCount(), 2);

        // Removing model row 0 (B) leaves only A, and clear through the proxy leaves it with no
        // rows.
        model.removeTopRow(0);
        QCOMPARE(proxy.rowCount(), 1);
        proxy.clear();
        QCOMPARE(proxy.rowCount(), 0);
    }

    void setDataBounds()
    {
        kuPortfolioModel model;
        addColumns(&model);
        model.appendTopItem("ACC");
        model.appendChildren(0, rows({position(share, 10, 1000, 110)}));
        QVERIFY(model.index(0, 0, model.index(0, 0)).isValid());
        kuPortfolioModel other;
        addColumns(&other);
        other.appendTopItem("ACC");
        const QVariant price = QVariant::fromValue(kuPortfolioModel::LastPrice(share, 1));
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // A price sent to a child row, to an invalid index or to another model's account is
        // refused, and so is a margin number sent to a child row.
        QVERIFY(!model.setData(model.index(0, 0, model.index(0, 0)), price, 267));
        QVERIFY(!model.setData(QModelIndex(), price, 267));
        QVERIFY(!model.setData(other.index(0, 0), price, 267));
        QVERIFY(!model.setData(model.index(0, 0, model.index(0, 0)), QVariant(1.0), 269));
        // None of the refusals announces a change, and the child's price under role 266 is still
        // 110.
        QVERIFY(changes.isEmpty());
        QCOMPARE(model.index(0, 0, model.index(0, 0)).data(266).toDouble(), 110.0);
    }
};

QTEST_MAIN(tst_PortfolioRows)
#include "tst_portfoliorows.moc"
