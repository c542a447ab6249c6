#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QtTest>

#include "kuitemdelegate.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesproxymodel.h"
#include "kuquotesview.h"
#include "marketfixture.h"

namespace {
QList<QSharedPointer<kuObjectHeaderItem>> quoteColumns()
{
    QList<QSharedPointer<kuObjectHeaderItem>> columns;
    for (int i = 1; i <= kuQuotesItem::columnCount; ++i)
        columns << kuObjectHeaderItem::create(QString::number(i));
    return columns;
}

// A view of three rows: rising, falling and a bond whose row never moved.
struct Table
{
    Table()
    {
        model.setColumns(quoteColumns());
        proxy.setSourceModel(&model);
        view.buildColumns(quoteColumns());
        view.setModel(&proxy);
        for (int id : {paper::share, paper::sevn, paper::bond})
            model.appendQuote({{"paperID", id}});
        model.updateQuote({{"paperID", paper::share},
                           {"price", 100.0},
                           {"last", 101.25},
                           {"buy", 101.2},
                           {"sell", 101.3},
                           {"toBuy", 1500},
                           {"moneyVol", 25000000.5}});
        model.updateQuote({{"paperID", paper::share},
                           {"price", 100.0},
                           {"last", 101.5},
                           {"buy", 101.1},
                           {"sell", 101.6},
                           {"toBuy", 1500},
                           {"moneyVol", 25000000.5}});
        model.updateQuote({{"paperID", paper::sevn},
                           {"price", 200.0},
                           {"last", 199.2},
                           {"buy", 199.1},
                           {"sell", 199.3},
                           {"volume", 12}});
        model.updateQuote({{"paperID", paper::sevn},
                           {"price", 200.0},
                           {"last", 198.0},
                           {"buy", 197.9},
                           {"sell", 198.1},
                           {"volume", 13}});
        view.sortByColumn(kuQuotesItem::colChange, Qt::DescendingOrder);
    }
    QImage paint()
    {
        view.viewport()->repaint();
        return view.viewport()->grab().toImage();
    }
    kuQuotesModel model;
    kuQuotesProxyModel proxy;
    kuQuotesView view;
};

// The cells as the style draws them from the program's options (numbers left to right).
class StyleDelegate : public kuItemDelegate
{
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The widths of the groups of figures drawn in a cell, left to right: runs of inked columns
// apart by a blank of a space's width at least. Antialiasing moves edges by a pixel at most.
QList<int> groupWidths(const QImage& picture, const QRect& cell)
{
    // The cell's edges, where the grid lies, left out.
    const QImage image = picture.copy(cell.adjusted(2, 2, -2, -2)).convertToFormat(QImage::Format_RGB32);
    QList<int> widths;
    int run = 0;
    int blank = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            inked = qGray(image.pixel(x, y)) < 224;
        if (!inked) {
            ++blank;
            continue;
        }
        if (run > 0 && blank >= 3) {
            widths << run;
            run = 0;
        } else if (run > 0) {
            run += blank;
        }
        blank = 0;
        ++run;
    }
    if (run > 0)
        widths << run;
    return widths;
}
} // namespace

class tst_QuotesDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { addMarketPapers(); }
    void cleanup() { qApp->setStyleSheet(QString()); }

    // The kept texts paint the very pixels of the standard delegate: wide
    // columns, columns too narrow for their texts, a selected row.
    void paintsAsTheStandardDelegate_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("styleSheet");
        for (bool sheet : {false, true}) {
            const char* suffix = sheet ? ", style sheet" : "";
            QTest::addRow("wide%s", suffix) << 1600 << false << sheet;
            QTest::addRow("some texts cut%s", suffix) << 1000 << false << sheet;
            QTest::addRow("narrow%s", suffix) << 500 << false << sheet;
            QTest::addRow("selected%s", suffix) << 1600 << true << sheet;
        }
    }

    void paintsAsTheStandardDelegate()
    {
        QFETCH(int, width);
        QFETCH(bool, selected);
        QFETCH(bool, styleSheet);
        if (styleSheet) {
            // The sheet the application starts with pads every cell.
            QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        }
        Table table;
        QVERIFY(qobject_cast<kuItemDelegate*>(table.view.itemDelegate()));
        table.view.resize(width, 200);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        if (selected)
            table.view.setCurrentIndex(table.proxy.index(1, kuQuotesItem::colBuy));
        const QImage kept = table.paint();
        QStyledItemDelegate standard;
        table.view.setItemDelegate(&standard);
        const QImage expected = table.paint();

        QCOMPARE(kept.size(), expected.size());
        QVERIFY(kept == expected);
    }

    // The cells with an icon (the change's arrow, a stale row's mark) paint the style's pixels
    // through many changes: the first texts of a look are checked against the style, the later
    // ones are not.
    void iconCellsAsTheStandardDelegate_data()
    {
        QTest::addColumn<bool>("styleSheet");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("rightToLeft");
        for (bool sheet : {false, true}) {
            const char* suffix = sheet ? ", style sheet" : "";
            QTest::addRow("plain%s", suffix) << sheet << false << false;
            QTest::addRow("selected%s", suffix) << sheet << true << false;
            QTest::addRow("right to left%s", suffix) << sheet << false << true;
        }
    }

    void iconCellsAsTheStandardDelegate()
    {
        QFETCH(bool, styleSheet);
        QFETCH(bool, selected);
        QFETCH(bool, rightToLeft);
        if (styleSheet) {
            QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        }
        Table table;
        table.model.setStale(paper::bond, true);
        if (rightToLeft)
            table.view.setLayoutDirection(Qt::RightToLeft);
        table.view.resize(1600, 200);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        if (selected)
            table.view.setCurrentIndex(table.proxy.index(0, kuQuotesItem::colBuy));
        QAbstractItemDelegate* own = table.view.itemDelegate();
        StyleDelegate standard;
        for (int step = 1; step <= 12; ++step) {
            // Changes of other widths each step, one up and one down.
            table.model.updateQuote({{"paperID", paper::share}, {"price", 100.0}, {"last", 100.0 + step * 1.37}});
            table.model.updateQuote({{"paperID", paper::sevn}, {"price", 200.0}, {"last", 200.0 - step * step * 1.9}});
            table.proxy.sortAgain();
            const QImage kept = table.paint();
            table.view.setItemDelegate(&standard);
            const QImage expected = table.paint();
            table.view.setItemDelegate(own);
            QVERIFY2(kept == expected, qPrintable(QStringLiteral("step %1").arg(step)));
        }
    }

    // Laid out right to left, a table puts its numbers where the direction has them, but each
    // reads as it does left to right: "15 000", not "000 15". The kept texts and the style's way alike.
    void numbersReadLeftToRight_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("icon");
        const struct
        {
            const char* name;
            int column;
            const char* text;
            bool icon;
        } cells[] = {{"grouped volume", kuQuotesItem::colToBuy, "15 000", false},
                     {"grouped money", kuQuotesItem::colMoneyVol, "25 000 000.50", false},
                     {"change and its percent sign", kuQuotesItem::colChange, "1.50 %", true}};
        for (const auto& cell : cells) {
            QTest::addRow("%s, kept", cell.name) << cell.column << QString(cell.text) << true << cell.icon;
            QTest::addRow("%s, the style's way", cell.name) << cell.column << QString(cell.text) << false << cell.icon;
        }
    }
    void numbersReadLeftToRight()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, kept);
        QFETCH(bool, icon);
        Table table;
        StyleDelegate style;
        if (!kept)
            table.view.setItemDelegate(&style);
        table.view.resize(1600, 200);
        table.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));
        // The rising row, sorted first.
        const QModelIndex index = table.proxy.index(0, column);
        QCOMPARE(index.data().toString(), text);
        QList<int> leftToRight = groupWidths(table.paint(), table.view.visualRect(index));
        table.view.setLayoutDirection(Qt::RightToLeft);
        QCoreApplication::processEvents();
        QList<int> rightToLeft = groupWidths(table.paint(), table.view.visualRect(index));
        // The icon stands at the leading edge: the text's groups are the others.
        if (icon && !leftToRight.isEmpty() && !rightToLeft.isEmpty()) {
            leftToRight.removeFirst();
            rightToLeft.removeLast();
        }
        QVERIFY(leftToRight.size() >= 2);
        QCOMPARE(rightToLeft.size(), leftToRight.size());
        for (int i = 0; i < leftToRight.size(); ++i)
            QVERIFY2(qAbs(rightToLeft.at(i) - leftToRight.at(i)) <= 1, qPrintable(QStringLiteral("group %1").arg(i)));
    }
};

QTEST_MAIN(tst_QuotesDelegate)
#include "tst_quotesdelegate.moc"
