#include "kutreeview.h"
#include "screenwatch.h"

#include <QAbstractEventDispatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QStandardItemModel>
#include <QtTest>

namespace {
// The tree as Qt measures a changed row by itself: every cell's full size.
class QtTree : public kuTreeView
{
protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) override
    {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
    }
};

// A role that appends a child to the cell's item without telling the views, as a model
// whose rows appear with a changed value.
constexpr int silentChildRole = -1;

// Small enough for a check box to be higher than a line of text.
QFont smallFont()
{
    QFont font;
    font.setPixelSize(7);
    return font;
}

QList<QStandardItem*> itemRow(const QStringList& texts)
{
    QList<QStandardItem*> row;
    for (const QString& text : texts)
        row << new QStandardItem(text);
    return row;
}
} // namespace

// A changed row of a tree keeps the height and the look Qt's own measuring gives it.
class tst_TreeRowHeights : public QObject
{
    Q_OBJECT

private slots:
    void changedRowsMeasureAsQt_data();
    void changedRowsMeasureAsQt();
};

void tst_TreeRowHeights::changedRowsMeasureAsQt_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    // Set first, so that what is kept of it may stand in for the change.
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    QTest::addColumn<bool>("wrap");
    QFont big = smallFont();
    big.setPixelSize(big.pixelSize() * 3);
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::darkGreen);
    const QVariant none;
    QTest::newRow("new price") << 3 << int(Qt::DisplayRole) << QVariant("300.50") << QVariant("305.00") << false;
    QTest::newRow("two lines") << 3 << int(Qt::DisplayRole) << QVariant("300.50") << QVariant("305.00\n+1.5%") << false;
    QTest::newRow("three lines after two")
            << 3 << int(Qt::DisplayRole) << QVariant("12\n1") << QVariant("12\n1\n2") << false;
    QTest::newRow("one line after two") << 3 << int(Qt::DisplayRole) << QVariant("1\n0") << QVariant("10") << false;
    QTest::newRow("paragraphs") << 2 << int(Qt::DisplayRole) << QVariant("ab")
                                << QVariant(QString("a") + QChar(0x2029) + "b") << false;
    QTest::newRow("other name") << 2 << int(Qt::DisplayRole) << QVariant("Сбербанк") << QVariant("Газпром нефть")
                                << false;
    QTest::newRow("words wrapped") << 2 << int(Qt::DisplayRole) << QVariant("Сбербанк")
                                   << QVariant("Сбербанк России привилегированные акции") << true;
    QTest::newRow("bigger font") << 3 << int(Qt::FontRole) << none << QVariant(big) << false;
    QTest::newRow("font back") << 3 << int(Qt::FontRole) << QVariant(big) << none << false;
    QTest::newRow("icon") << 1 << int(Qt::DecorationRole) << none << QVariant(QIcon(pixmap)) << false;
    QTest::newRow("colour swatch") << 1 << int(Qt::DecorationRole) << none << QVariant(QColor(Qt::red)) << false;
    QTest::newRow("icon taken") << 1 << int(Qt::DecorationRole) << QVariant(QIcon(pixmap)) << none << false;
    QTest::newRow("check box") << 3 << int(Qt::CheckStateRole) << none << QVariant(int(Qt::Checked)) << false;
    QTest::newRow("size of its own") << 3 << int(Qt::SizeHintRole) << none << QVariant(QSize(30, 61)) << false;
    QTest::newRow("first column") << 0 << int(Qt::DisplayRole) << QVariant("A") << QVariant("A\nB") << false;
    QTest::newRow("first column gains children") << 0 << silentChildRole << none << none << false;
}

void tst_TreeRowHeights::changedRowsMeasureAsQt()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    QFETCH(bool, wrap);
    QStandardItemModel model;
    model.setColumnCount(4);
    QStandardItem* account = new QStandardItem("L01");
    model.appendRow(account);
    for (int row = 0; row < 3; ++row)
        account->appendRow(itemRow({"", QStringLiteral("SBER%1").arg(row), "Сбербанк", "300.50"}));

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    kuTreeView tree;
    QtTree qtTree;
    for (kuTreeView* view : {&tree, static_cast<kuTreeView*>(&qtTree)}) {
        QTest::ignoreMessage(QtWarningMsg,
                             "kuTreeView: the model is not a kuTreeViewProxyModel; no columns of the view");
        view->setModel(&model);
        view->setFocusPolicy(Qt::NoFocus);
        view->setFont(smallFont());
        view->setIconSize(QSize(40, 40));
        view->setWordWrap(wrap);
        view->expandAll();
        view->setFixedSize(420, 260);
        layout->addWidget(view);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowRepaintWatch paints(&window);
    const auto idle = [&] {
        return QTest::qWaitFor([&] {
            const auto* events = QAbstractEventDispatcher::instance();
            return paints.settled() && events->registeredTimers(&tree).isEmpty() &&
                   events->registeredTimers(&qtTree).isEmpty();
        });
    };
    QStandardItem* cell = account->child(1, column);
    // A whole row changed at once, as the account windows' models tell a new price.
    const auto change = [&](const QVariant& value) {
        {
            QSignalBlocker quiet(&model);
            if (role == silentChildRole)
                cell->appendRow(itemRow({"child", "", "", ""}));
            else
                cell->setData(value, role);
        }
        emit model.dataChanged(cell->index().siblingAtColumn(0), cell->index().siblingAtColumn(3));
    };
    if (role != silentChildRole) {
        change(before);
        QVERIFY(idle());
        // Another row measured as the changed one will be, with its kept sizes.
        account->child(2, column)->setData(after, role);
        QVERIFY(idle());
        account->child(2, column)->setData(before, role);
        QVERIFY(idle());
    }
    change(after);
    QVERIFY(idle());
    // The two trees refit their columns a second after the change, each by its own timer: on a
    // loaded machine one may have refitted and the other not yet.
    const auto widths = [](const QTreeView& view) {
        QVector<int> sizes;
        for (int section = 0; section < view.header()->count(); ++section)
            sizes << view.header()->sectionSize(section);
        return sizes;
    };
    QTRY_COMPARE(widths(tree), widths(qtTree));
    QVERIFY(idle());

    int rows = 0;
    for (QModelIndex row = model.index(0, 0); row.isValid(); row = tree.indexBelow(row), ++rows) {
        QCOMPARE(tree.visualRect(row.siblingAtColumn(1)), qtTree.visualRect(row.siblingAtColumn(1)));
        QCOMPARE(tree.indexBelow(row), qtTree.indexBelow(row));
    }
    QCOMPARE(rows, model.rowCount() + account->rowCount());
    QCOMPARE(pixelsOff(tree.viewport()->grab().toImage(), qtTree.viewport()->grab().toImage()), 0);
    QCOMPARE(stalePixels(tree.viewport()), 0);
    QCOMPARE(stalePixels(qtTree.viewport()), 0);
}

QTEST_MAIN(tst_TreeRowHeights)
#include "tst_treerowheights.moc"
