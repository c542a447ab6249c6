#include "accountmodel.h"
#include "columnfit.h"
#include "kuclient.h"
#include "kuitemdelegate.h"
#include "kuobjectcolumnsetting.h"
#include "kupaperinfodrag.h"
#include "kupaperinfomimedata.h"
#include "kutableview.h"
#include "kutableviewmodel.h"
#include "kutableviewproxymodel.h"
#include "kutreeview.h"
#include "kutreeviewdelegate.h"
#include "kutreeviewproxymodel.h"
#include "screenwatch.h"
#include "testitem.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <tuple>

namespace {
// A window's view: a left press on a row records its instrument id (column 1's sort value).
class PaperTableView : public kuTableView
{
public:
    using kuObjectView::pendingPaperID;
    using kuTableView::dragEnterEvent;
    using kuTableView::dragMoveEvent;
    using kuTableView::dropEvent;
    using kuTableView::kuTableView;
    int drags = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && event->button() == Qt::LeftButton)
            setPendingDrag(event->pos(), index.sibling(index.row(), 1).data(kuTableViewModel::SortRole).toInt());
        QAbstractItemView::mousePressEvent(event);
    }
    void startDrag(Qt::DropActions actions) override
    {
        ++drags;
        kuTableView::startDrag(actions);
    }
};

struct TableFixture
{
    explicit TableFixture(const QList<QSharedPointer<kuObjectHeaderItem>>& columns)
    {
        proxy.setSourceModel(&model);
        view.buildColumns(columns);
        view.setModel(&proxy);
        view.resize(600, 300);
    }
    kuTableViewModel model;
    kuTableViewProxyModel proxy;
    PaperTableView view;
};

QList<QSharedPointer<kuObjectHeaderItem>> threeColumns()
{
    return {kuObjectHeaderItem::create("Код"), kuObjectHeaderItem::create("Наименование\nкраткое"),
            kuObjectHeaderItem::create("Цена")};
}

// Runs the view's column dialog; act gets the dialog once it is shown.
void runColumnDialog(kuObjectView& view, const std::function<void(kuObjectColumnSetting*)>& act)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<kuObjectColumnSetting*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ran = true;
        act(dialog);
        // A check of act that failed left it open, which would hold the test.
        if (dialog->isVisible())
            dialog->reject();
    });
    view.columnSetting();
    QVERIFY(ran);
}

// The table or the tree over the same columns, item rows added one by one.
struct ColumnsFixture
{
    explicit ColumnsFixture(bool isTree)
    {
        tableProxy.setSourceModel(&tableModel);
        treeProxy.setSourceModel(&treeModel);
        if (isTree) {
            tree.buildColumns(threeColumns());
            tree.setModel(&treeProxy);
            view = &tree;
            header = tree.header();
            top = treeProxy.appendTopItem("L01");
        } else {
            table.buildColumns(threeColumns());
            table.setModel(&tableProxy);
            view = &table;
            header = table.horizontalHeader();
        }
        view->resize(600, 300);
    }
    void addRow(const QStringList& texts)
    {
        const auto item = QSharedPointer<TestItem>::create(texts);
        items << item;
        if (view == &tree) {
            treeProxy.appendChild(top, item);
            tree.expandAll();
        } else {
            tableProxy.appendItem(item);
        }
    }
    // A new text for a cell of the row added at that place, told as a change of the row's values.
    void changeValue(int row, int column, const QString& text)
    {
        items.at(row)->setText(column, text);
        const QAbstractItemModel* model = view->model();
        const QModelIndex parent = view == &tree ? model->index(0, 0) : QModelIndex();
        emit const_cast<QAbstractItemModel*>(model)->dataChanged(model->index(row, 0, parent),
                                                                 model->index(row, model->columnCount() - 1, parent));
    }
    QList<QSharedPointer<TestItem>> items;
    QString columnState() const { return view == &tree ? tree.columnState() : table.columnState(); }
    void setColumnState(const QString& state)
    {
        if (view == &tree)
            tree.setColumnState(state);
        else
            table.setColumnState(state);
    }
    int shownWidth() const
    {
        int total = 0;
        for (int section = 0; section < header->count(); ++section)
            total += header->isSectionHidden(section) ? 0 : header->sectionSize(section);
        return total;
    }
    // The user's drag of the section's right edge by dx.
    void drag(int section, int dx)
    {
        const QPoint edge(header->sectionViewportPosition(section) + header->sectionSize(section) - 1, 5);
        const QPoint to = edge + QPoint(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent* event : {&press, &move, &release})
            QApplication::sendEvent(header->viewport(), event);
    }
    kuTableViewModel tableModel;
    kuTableViewProxyModel tableProxy;
    PaperTableView table;
    AccountModel treeModel;
    kuTreeViewProxyModel treeProxy;
    kuTreeView tree;
    QAbstractItemView* view = nullptr;
    QHeaderView* header = nullptr;
    int top = -1;
};

// Exposes how the delegate sets up a cell.
class OpenDelegate : public kuItemDelegate
{
public:
    using kuItemDelegate::initStyleOption;
};

// The list delegate's cells as the style paints them, numbers never elided.
class StyleDelegate : public kuItemDelegate
{
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Cell sizes as the style gives them, measured anew every time: what the kept and summed sizes stand for.
class StyleSizes : public kuItemDelegate
{
public:
    using kuItemDelegate::kuItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

class StyleTreeSizes : public kuTreeViewDelegate
{
public:
    using kuTreeViewDelegate::kuTreeViewDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.parent().isValid())
            return kuTreeViewDelegate::sizeHint(option, index);
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

QVector<int> sectionSizes(const QHeaderView* header)
{
    QVector<int> sizes;
    for (int section = 0; section < header->count(); ++section)
        sizes << (header->isSectionHidden(section) ? -1 : header->sectionSize(section));
    return sizes;
}

QStringList offered(kuObjectColumnSetting* dialog)
{
    const QAbstractItemModel* list = dialog->findChild<QListView*>("columnView")->model();
    QStringList titles;
    for (int row = 0; row < list->rowCount(); ++row)
        titles << list->index(row, 0).data().toString();
    return titles;
}
} // namespace

// The table and tree views: columns, the column dialog, drags, drops and the saved header.
class tst_Views : public QObject
{
    Q_OBJECT

private slots:
    void placeholderColumn();
    void columnDialog_data();
    void columnDialog();
    void alwaysHiddenColumnsNeverOffered();
    void dragThreshold_data();
    void dragThreshold();
    void drops_data();
    void drops();
    void columnState();
    void foreignModels();
    void columnWidths_data();
    void columnWidths();
    void changedValuesWiden_data() { columnWidths_data(); }
    void changedValuesWiden();
    void widthsWaitOutOfSight_data();
    void widthsWaitOutOfSight();
    void refitsMeasureAsTheStyle_data() { columnWidths_data(); }
    void refitsMeasureAsTheStyle();
    void numbersNeverElided_data();
    void numbersNeverElided();
    void keptSizesFollowTheLook();
    void keptTitlesFollowTheLook_data() { columnWidths_data(); }
    void keptTitlesFollowTheLook();
    void rowPanelsAsTheStyle();
    void keptTextsPaintAsTheStyle_data();
    void keptTextsPaintAsTheStyle();
    void changedRowRepaintsTheViewportAlone_data();
    void changedRowRepaintsTheViewportAlone();
    void rowsAddedOrTakenMoveTheShownOnes_data();
    void rowsAddedOrTakenMoveTheShownOnes();
    void newRowsFittedInTheirOwnTurn();
    void changedRowsOfAClosedBranch_data();
    void changedRowsOfAClosedBranch();
    void treeTopRows();
    void accountArrows_data();
    void accountArrows();
    void cleanupTestCase();
};

void tst_Views::placeholderColumn()
{
    TableFixture table(threeColumns());
    QCOMPARE(table.model.columnCount(), 4);
    QCOMPARE(table.view.columnMap().keys(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(table.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Column #1"));
    const QHeaderView* header = table.view.horizontalHeader();
    QVERIFY(header->isSectionHidden(0));
    QVERIFY(!header->isSectionHidden(1) && !header->isSectionHidden(2) && !header->isSectionHidden(3));
    QCOMPARE(table.view.verticalHeader()->defaultSectionSize(), 24);
    QVERIFY(table.view.acceptDrops());
    QVERIFY(header->sectionsMovable());

    runColumnDialog(table.view, [](kuObjectColumnSetting* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Настройка столбцов"));
        QCOMPARE(offered(dialog), (QStringList{"Код", "Наименованиекраткое", "Цена"}));
        dialog->reject();
    });
}

void tst_Views::columnDialog_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void tst_Views::columnDialog()
{
    QFETCH(bool, confirm);
    TableFixture table(threeColumns());
    runColumnDialog(table.view, [confirm](kuObjectColumnSetting* dialog) {
        QAbstractItemModel* list = dialog->findChild<QListView*>("columnView")->model();
        QCOMPARE(list->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(list->flags(list->index(1, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(list->setData(list->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!list->setData(list->index(2, 0), Qt::Unchecked, Qt::DisplayRole));
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(table.view.horizontalHeader()->isSectionHidden(2), confirm);
    QCOMPARE(table.view.columnMap().value(2)->isVisible(), !confirm);
    QVERIFY(!table.view.horizontalHeader()->isSectionHidden(3));
    QVERIFY(table.view.columnMap().value(3)->isVisible());
}

void tst_Views::alwaysHiddenColumnsNeverOffered()
{
    auto columns = threeColumns();
    columns.insert(1, kuObjectHeaderItem::createHidden("Биржа"));
    TableFixture table(columns);
    QVERIFY(table.view.horizontalHeader()->isSectionHidden(2));
    runColumnDialog(table.view, [](kuObjectColumnSetting* dialog) {
        QCOMPARE(offered(dialog), (QStringList{"Код", "Наименованиекраткое", "Цена"}));
        dialog->accept();
    });
    QVERIFY(table.view.horizontalHeader()->isSectionHidden(0));
    QVERIFY(table.view.horizontalHeader()->isSectionHidden(2));
    // Even a header that shows it (a restored state, a user) does not make it visible.
    table.view.horizontalHeader()->setSectionHidden(2, false);
    table.view.readColumnState();
    QVERIFY(!table.view.columnMap().value(2)->isVisible());
    table.view.applyColumnState();
    QVERIFY(table.view.horizontalHeader()->isSectionHidden(2));
}

void tst_Views::dragThreshold_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<int>("paperID");
    QTest::addColumn<bool>("drags");
    QTest::newRow("3+2 stays") << QPoint(3, 2) << 7 << false;
    QTest::newRow("8+5 drags") << QPoint(8, 5) << 7 << true;
    QTest::newRow("no instrument") << QPoint(8, 5) << 0 << false;
}

void tst_Views::dragThreshold()
{
    QFETCH(QPoint, move);
    QFETCH(int, paperID);
    QFETCH(bool, drags);
    QApplication::setStartDragDistance(10);
    TableFixture table(threeColumns());
    table.proxy.appendItem(TestItem::make({"", "SBER", "Сбербанк", "300"}, {QVariant(), paperID}));
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    const QPoint press = table.view.visualRect(table.proxy.index(0, 1)).center();
    QTest::mousePress(table.view.viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(table.view.pendingPaperID(), paperID);
    QMouseEvent moved(QEvent::MouseMove, press + move, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.view.viewport(), &moved);

    const auto made = table.view.findChildren<kuPaperInfoDrag*>();
    QCOMPARE(made.size(), drags ? 1 : 0);
    if (drags) {
        const auto* data = qobject_cast<kuPaperInfoMimeData*>(made.first()->mimeData());
        QVERIFY(data);
        QCOMPARE(data->paperID(), paperID);
        QVERIFY(data->hasFormat(kuPaperInfoMimeData::mimeType()));
        QVERIFY(data->data(kuPaperInfoMimeData::mimeType()).isEmpty());
        QCOMPARE(table.view.pendingPaperID(), 0);
    } else {
        QCOMPARE(table.view.pendingPaperID(), paperID);
    }
    QCOMPARE(table.view.drags, move.manhattanLength() > 10 ? 1 : 0);
}

void tst_Views::drops_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("enters");
    QTest::addColumn<int>("emitted");
    QTest::newRow("instrument") << 0 << true << 42;
    QTest::newRow("plain data with the format") << 1 << true << -1;
    QTest::newRow("another format") << 2 << false << -1;
}

void tst_Views::drops()
{
    QFETCH(int, kind);
    QFETCH(bool, enters);
    QFETCH(int, emitted);
    TableFixture table(threeColumns());
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    QSignalSpy dropped(&table.view, &kuTableView::on_dropPaperID);

    QMimeData* data = nullptr;
    if (kind == 0) {
        auto* paper = new kuPaperInfoMimeData;
        paper->setPaperID(42);
        data = paper;
    } else {
        data = new QMimeData;
        data->setData(kind == 1 ? kuPaperInfoMimeData::mimeType() : QStringLiteral("text/plain"), "42");
    }
    const QPoint at = table.view.viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    table.view.dragEnterEvent(&enter);
    QCOMPARE(enter.isAccepted(), enters);
    QDragMoveEvent over(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    table.view.dragMoveEvent(&over);
    QCOMPARE(over.isAccepted(), enters);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.accept();
    table.view.dropEvent(&drop);
    QCOMPARE(drop.isAccepted(), emitted >= 0);
    QCOMPARE(dropped.count(), emitted >= 0 ? 1 : 0);
    if (emitted >= 0)
        QCOMPARE(dropped.first().first().toInt(), emitted);
    delete data;
}

void tst_Views::columnState()
{
    QString saved;
    {
        TableFixture table(threeColumns());
        QVERIFY(table.view.columnState().isEmpty() == false);
        table.view.horizontalHeader()->setSectionHidden(3, true);
        table.view.horizontalHeader()->moveSection(2, 1);
        saved = table.view.columnState();
        QVERIFY(!QByteArray::fromBase64(saved.toLatin1()).isEmpty());
    }
    {
        TableFixture table(threeColumns());
        table.view.setColumnState(saved);
        QVERIFY(table.view.horizontalHeader()->isSectionHidden(3));
        QVERIFY(!table.view.columnMap().value(3)->isVisible());
        QCOMPARE(table.view.horizontalHeader()->visualIndex(2), 1);
        QVERIFY(table.view.horizontalHeader()->isSectionHidden(0));
    }
    {
        // Empty text and damaged text leave the header as built.
        TableFixture table(threeColumns());
        table.view.setColumnState(QString());
        table.view.setColumnState(QStringLiteral("bm90IGEgaGVhZGVy"));
        QCOMPARE(table.view.horizontalHeader()->count(), 4);
        for (int section = 1; section <= 3; ++section) {
            QVERIFY(!table.view.horizontalHeader()->isSectionHidden(section));
            QCOMPARE(table.view.horizontalHeader()->visualIndex(section), section);
        }
    }
    {
        // A state saved for another column list keeps the built columns.
        auto five = threeColumns();
        five << kuObjectHeaderItem::create("Объём") << kuObjectHeaderItem::create("Время", QString(), false);
        TableFixture table(five);
        table.proxy.appendItem(TestItem::make({"", "SBER", "Сбербанк", "300", "10", "10:00"}));
        table.view.setColumnState(saved);
        const QHeaderView* header = table.view.horizontalHeader();
        QCOMPARE(header->count(), 6);
        QVERIFY(header->isSectionHidden(0));
        for (int section = 1; section <= 4; ++section) {
            QVERIFY(!header->isSectionHidden(section));
            QVERIFY(table.view.columnMap().value(section)->isVisible());
        }
        QVERIFY(header->isSectionHidden(5));
        QCOMPARE(table.proxy.index(0, 4).data().toString(), QStringLiteral("10"));
    }
    {
        AccountModel model;
        kuTreeViewProxyModel proxy;
        proxy.setSourceModel(&model);
        kuTreeView tree;
        tree.buildColumns(threeColumns());
        tree.setModel(&proxy);
        tree.header()->setSectionHidden(1, true);
        const QString state = tree.columnState();
        kuTreeView other;
        AccountModel otherModel;
        kuTreeViewProxyModel otherProxy;
        otherProxy.setSourceModel(&otherModel);
        other.buildColumns(threeColumns());
        other.setModel(&otherProxy);
        other.setColumnState(state);
        QVERIFY(other.header()->isSectionHidden(1));
        QVERIFY(!other.columnMap().value(1)->isVisible());
    }
}

void tst_Views::foreignModels()
{
    QStandardItemModel other(3, 2);
    kuTableView table;
    table.buildColumns(threeColumns());
    QTest::ignoreMessage(QtWarningMsg, "kuTableView: the model is not a kuTableViewProxyModel; no columns of the view");
    table.setModel(&other);
    QCOMPARE(other.columnCount(), 2);
    QVERIFY(!table.horizontalHeader()->isSectionHidden(0));
    table.grab();

    kuTreeView tree;
    tree.buildColumns(threeColumns());
    QTest::ignoreMessage(QtWarningMsg, "kuTreeView: the model is not a kuTreeViewProxyModel; no columns of the view");
    tree.setModel(&other);
    QCOMPARE(other.columnCount(), 2);
    tree.grab();
    table.setModel(nullptr);
    tree.setModel(nullptr);
}

void tst_Views::columnWidths_data()
{
    QTest::addColumn<bool>("tree");
    QTest::newRow("table") << false;
    QTest::newRow("tree") << true;
}

// Columns start as wide as their header and their widest value and share the
// rest of the view; values arriving later widen them; a narrow view scrolls;
// the user's widths are kept, never below a number; the saved layout's are
// kept or widened to show header and values.
void tst_Views::columnWidths()
{
    QFETCH(bool, tree);
    QString saved;
    int userWidth = 0;
    {
        ColumnsFixture columns(tree);
        columns.addRow({"", "SBER", "Сбербанк", "300"});
        columns.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(columns.view));
        QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
        QCOMPARE(columns.shownWidth(), columns.header->width());
        QCOMPARE(columns.header->sectionResizeMode(1), QHeaderView::Interactive);

        columns.addRow({"", "GAZP", "Газпром", "1 234 567 890 123.45"});
        QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
        columns.view->resize(150, 300);
        QTRY_VERIFY(columns.view->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(cutColumns(columns.view, columns.header), QStringList());

        columns.view->resize(600, 300);
        columns.drag(2, -20);
        userWidth = columns.header->sectionSize(2);
        columns.view->resize(700, 300);
        QCOMPARE(columns.header->sectionSize(2), userWidth);
        // A drag stops at the column's widest number.
        const int numberColumn = columns.header->sectionSize(3);
        columns.drag(3, -numberColumn);
        QVERIFY(columns.header->sectionSize(3) < numberColumn);
        QCOMPARE(cutColumns(columns.view, columns.header), QStringList());
        // A wider column and one cut by the user: saved, the first is kept,
        // the second shows whole again.
        columns.drag(1, 40);
        userWidth = columns.header->sectionSize(1);
        columns.drag(2, -columns.header->sectionSize(2));
        QVERIFY(columns.header->sectionSize(2) < columns.header->sectionSizeHint(2));
        columns.view->resize(650, 300);
        QVERIFY(columns.header->sectionSize(2) < columns.header->sectionSizeHint(2));
        saved = columns.columnState();
    }
    {
        ColumnsFixture columns(tree);
        columns.setColumnState(saved);
        columns.addRow({"", "SBER", "Сбербанк", "300"});
        columns.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(columns.view));
        columns.view->resize(900, 300);
        QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
        QCOMPARE(columns.header->sectionSize(1), userWidth);
    }
}

// A changed value widens its column, whichever rows changed since the last fit.
void tst_Views::changedValuesWiden()
{
    QFETCH(bool, tree);
    ColumnsFixture columns(tree);
    columns.addRow({"", "SBER", "Сбербанк", "300"});
    columns.addRow({"", "GAZP", "Газпром", "400"});
    columns.addRow({"", "LKOH", "Лукойл", "500"});
    columns.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(columns.view));
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    const int before = columns.header->sectionSize(3);
    columns.changeValue(0, 3, QStringLiteral("301"));
    columns.changeValue(2, 3, QStringLiteral("1 234 567 890 123.45"));
    QTRY_VERIFY(columns.header->sectionSize(3) > before);
    QCOMPARE(cutColumns(columns.view, columns.header), QStringList());
    // A second change in another row, after the first refit.
    const int name = columns.header->sectionSize(2);
    columns.changeValue(1, 2, QStringLiteral("Газпром нефть, привилегированные"));
    QTRY_VERIFY(columns.header->sectionSize(2) > name);
    QCOMPARE(cutColumns(columns.view, columns.header), QStringList());
    // A new row is measured, and so are new and changed rows before the same fit, in either order.
    columns.view->resize(150, 300);
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    QTRY_VERIFY(columns.view->horizontalScrollBar()->maximum() > 0);
    int number = columns.header->sectionSize(3);
    columns.addRow({"", "AFLT", "Аэрофлот", "12 345 678 901 234.56"});
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    QVERIFY(columns.header->sectionSize(3) > number);
    number = columns.header->sectionSize(3);
    columns.addRow({"", "VTBR", "ВТБ", "98 765 432 109 876 543.21"});
    columns.changeValue(0, 1, QStringLiteral("SBER-ПРИВИЛЕГИРОВАННЫЕ-2026"));
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    QVERIFY(columns.header->sectionSize(3) > number);
    number = columns.header->sectionSize(3);
    columns.changeValue(2, 3, QStringLiteral("9 876 543 210 987 654 321.09"));
    columns.addRow({"", "MGNT", "Магнит, обыкновенные акции и расписки", "1"});
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    QVERIFY(columns.header->sectionSize(3) > number);
}

void tst_Views::widthsWaitOutOfSight_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<bool>("minimised"); // the window minimised; otherwise the view's tab page is not the current one
    QTest::newRow("table, window minimised") << false << true;
    QTest::newRow("table, tab page not shown") << false << false;
    QTest::newRow("tree, window minimised") << true << true;
    QTest::newRow("tree, tab page not shown") << true << false;
}

// Rows and values that come while nobody sees the view are fitted once it is back, before it
// paints: the widths it comes back with are those a fit of its rows as they are now gives, and
// the screen then shows what the view draws.
void tst_Views::widthsWaitOutOfSight()
{
    QFETCH(bool, tree);
    QFETCH(bool, minimised);
    QTabWidget window;
    // Declared after the window, so that the view leaves it before the window goes.
    ColumnsFixture columns(tree);
    columns.addRow({"", "SBER", "Сбербанк", "300"});
    window.addTab(new QWidget, QStringLiteral("другая"));
    window.addTab(columns.view, QStringLiteral("список"));
    window.setCurrentIndex(1);
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(cutColumns(columns.view, columns.header), QStringList());
    if (minimised)
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    else
        window.setCurrentIndex(0);
    QCoreApplication::processEvents();
    columns.addRow({"", "GAZP", "Газпром нефть, привилегированные", "1 234 567 890 123.45"});
    columns.changeValue(0, 1, QStringLiteral("SBER-ПРИВИЛЕГИРОВАННЫЕ-2026"));
    QCoreApplication::processEvents();
    if (minimised)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    else
        window.setCurrentIndex(1);
    QVERIFY(columns.view->isVisible());
    // Before any event runs: the fit was done as the view came back.
    QCOMPARE(cutColumns(columns.view, columns.header), QStringList());
    const QVector<int> back = sectionSizes(columns.header);
    if (tree)
        columns.tree.fitColumns();
    else
        columns.table.fitColumns();
    QCOMPARE(sectionSizes(columns.header), back);
    WindowRepaintWatch paints(&window);
    QVERIFY(paints.waitSettled());
    QCOMPARE(stalePixels(columns.view->viewport()), 0);
}

// The widths a view's refits give its columns as values change, row by row, are those of the
// style measuring every row shown at each change: to the pixel, whichever way a cell is measured
// (a number, a name, a text beside a picture) and after the view's font changed.
void tst_Views::refitsMeasureAsTheStyle()
{
    QFETCH(bool, tree);
    ColumnsFixture kept(tree);
    ColumnsFixture styled(tree);
    if (tree)
        styled.tree.setItemDelegate(new StyleTreeSizes(&styled.tree));
    else
        styled.table.setItemDelegate(new StyleSizes(&styled.table));
    for (ColumnsFixture* columns : {&kept, &styled}) {
        columns->addRow({"", "SBER", "Сбербанк", "300.50"});
        columns->addRow({"", "GAZP", "Газпром", "1 234"});
        columns->addRow({"", "LKOH", "Лукойл", "-0.25 %"});
        // Narrower than its columns: no spare width is shared out to hide a column's own.
        columns->view->resize(120, 200);
        columns->view->show();
        QVERIFY(QTest::qWaitForWindowExposed(columns->view));
    }
    QTRY_COMPARE(sectionSizes(kept.header), sectionSizes(styled.header));
    // Each step widens a column; the style's view measures every row at once.
    const auto change = [&](const QVector<std::tuple<int, int, QString>>& cells) {
        for (ColumnsFixture* columns : {&kept, &styled}) {
            for (const auto& [row, column, text] : cells)
                columns->changeValue(row, column, text);
        }
        const QVector<int> before = sectionSizes(styled.header);
        if (tree)
            styled.tree.fitColumns();
        else
            styled.table.fitColumns();
        return before != sectionSizes(styled.header);
    };
    const QVector<QVector<std::tuple<int, int, QString>>> steps{
            {{0, 3, "1 234 567.89"}},
            {{1, 2, "Газпром нефть, привилегированные"}},
            {{2, 1, "LKOH-PREF"}},
            {{0, 3, "1"}, {2, 3, "-98 765 432.10 %"}},
            {{1, 3, "+1 234 567 890"}, {1, 2, "Газпром нефть, привилегированные АО"}, {1, 1, "GAZPRM"}},
            {{0, 1, "SBER-PREF-2026"}, {2, 3, "+12 345 678 901.5 %"}, {2, 2, "Лукойл, нефтяная компания, обыкн. АО"}}};
    for (const auto& step : steps) {
        QVERIFY2(change(step), qPrintable(std::get<2>(step.first())));
        QTRY_COMPARE(sectionSizes(kept.header), sectionSizes(styled.header));
    }
    // Another font: every row is measured again in it, the kept sizes of the old one forgotten.
    QFont font = kept.view->font();
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 5 : 20);
    font.setBold(true);
    for (ColumnsFixture* columns : {&kept, &styled}) {
        columns->view->setFont(font);
        columns->view->resize(130, 200);
    }
    QTRY_COMPARE(sectionSizes(kept.header), sectionSizes(styled.header));
    QVERIFY(change({{2, 3, "-1 198 765 432.10 %"}, {1, 1, "GAZPROM-PREF-2026"}}));
    QTRY_COMPARE(sectionSizes(kept.header), sectionSizes(styled.header));
}

void tst_Views::numbersNeverElided_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("money") << "29 981 234 567.50" << true;
    QTest::newRow("percent") << "-0.68 %" << true;
    QTest::newRow("date and time") << "08.12.2026 23:00:00" << true;
    QTest::newRow("with own orders") << "3 000 000 000 (1)" << true;
    QTest::newRow("name") << "Сбербанк" << false;
    QTest::newRow("ticker with digits") << "VG26238" << false;
    QTest::newRow("note") << "Сделка по поручению 1009" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Views::numbersNeverElided()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    OpenDelegate delegate;
    QStyleOptionViewItem option;
    option.textElideMode = Qt::ElideRight;
    delegate.initStyleOption(&option, model.index(0, 0));
    QCOMPARE(option.textElideMode, number ? Qt::ElideNone : Qt::ElideRight);
    QCOMPARE(kuItemDelegate::isNumberText(text), number);
}

// Kept cell sizes are the standard ones, for new texts, another font and another style sheet.
void tst_Views::keptSizesFollowTheLook()
{
    QStandardItemModel model(6, 1);
    model.setData(model.index(0, 0), QStringLiteral("1 234.50"));
    model.setData(model.index(1, 0), QStringLiteral("Сбербанк"));
    // A font of the cell's own that takes the rest of the view's.
    QFont bold;
    bold.setBold(true);
    model.setData(model.index(5, 0), QStringLiteral("1 234.50"));
    model.setData(model.index(5, 0), bold, Qt::FontRole);
    // An icon, a picture and a check box beside the same text.
    model.setData(model.index(2, 0), QStringLiteral("1.25 %"));
    model.setData(model.index(2, 0), QIcon(QPixmap(16, 16)), Qt::DecorationRole);
    model.setData(model.index(3, 0), QStringLiteral("1.25 %"));
    model.setData(model.index(3, 0), QPixmap(12, 30), Qt::DecorationRole);
    model.setData(model.index(4, 0), QStringLiteral("1.25 %"));
    model.setData(model.index(4, 0), Qt::Checked, Qt::CheckStateRole);
    QTableView view;
    auto* delegate = new kuItemDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    const QStyledItemDelegate standard;
    QStringList differing;
    // The size of the first cell; a step whose sizes differ from the standard ones is noted.
    // Wrapped text is measured as a table's view asks (no width: one line) and in a narrow cell.
    const auto check = [&](const char* step) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.font = view.font();
        for (const QRect& wrapIn : {QRect(), QRect(0, 0, 60, 24)}) {
            QStyleOptionViewItem wrapped = option;
            wrapped.features |= QStyleOptionViewItem::WrapText;
            wrapped.rect = wrapIn;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 0);
                for (const QStyleOptionViewItem& asked : {option, wrapped}) {
                    const QSize expected = standard.sizeHint(asked, index);
                    // Asked twice: the second answer is the kept one.
                    if (delegate->sizeHint(asked, index) != expected || delegate->sizeHint(asked, index) != expected)
                        differing << QStringLiteral("%1, row %2, %3")
                                             .arg(QLatin1String(step))
                                             .arg(row)
                                             .arg(asked.features ? QStringLiteral("wrapped in %1").arg(wrapIn.width())
                                                                 : QStringLiteral("one line"));
                }
            }
        }
        return standard.sizeHint(option, model.index(0, 0));
    };
    const QSize first = check("first");
    model.setData(model.index(0, 0), QStringLiteral("1 234 567 890.50"));
    const QSize longer = check("longer text");
    QVERIFY(longer.width() > first.width());
    // The same text beside a larger picture, on the left and then above.
    model.setData(model.index(3, 0), QPixmap(40, 44), Qt::DecorationRole);
    check("larger picture");
    view.setIconSize(QSize(24, 24));
    check("larger icon");
    model.setData(model.index(3, 0), QStringLiteral("1.25 % / 2"));
    check("other text beside the picture");
    QFont font = view.font();
    font.setPixelSize(30);
    view.setFont(font);
    const QSize large = check("larger font");
    QVERIFY(large.width() > longer.width());
    // Another of the same kind: the cell's own font takes the view's new size again.
    font.setPixelSize(36);
    view.setFont(font);
    const QSize larger = check("larger font again");
    QVERIFY(larger.width() > large.width());
    view.setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 40px; }"));
    const QSize padded = check("style sheet");
    QVERIFY(padded.width() > larger.width());
    // The application's style sheet changes without a new style object.
    view.setStyleSheet(QString());
    qApp->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 10px; }"));
    const QSize appSheet = check("application style sheet");
    qApp->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 60px; }"));
    const QSize appSheetWider = check("application style sheet changed");
    qApp->setStyleSheet(QString());
    QVERIFY(appSheetWider.width() > appSheet.width());
    QCOMPARE(differing, QStringList());
}

// A column as narrow as its title stays so whatever the header's look becomes: its font,
// its style sheet or the application's (same style object), a sort indicator.
void tst_Views::keptTitlesFollowTheLook()
{
    QFETCH(bool, tree);
    ColumnsFixture columns(tree);
    columns.addRow({"", "", "", ""});
    columns.view->resize(120, 200);
    columns.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(columns.view));
    QStringList differing;
    const auto check = [&](const char* step) {
        if (tree)
            columns.tree.fitColumns();
        else
            columns.table.fitColumns();
        for (int section = 1; section < columns.header->count(); ++section) {
            const int title = qMax(columns.header->minimumSectionSize(), columns.header->sectionSizeHint(section));
            if (columns.header->sectionSize(section) != title)
                differing << QStringLiteral("%1, column %2: %3 for %4")
                                     .arg(QLatin1String(step))
                                     .arg(section)
                                     .arg(columns.header->sectionSize(section))
                                     .arg(title);
        }
        return columns.header->sectionSize(1);
    };
    const int first = check("first");
    QFont font = columns.header->font();
    font.setPixelSize(26);
    columns.header->setFont(font);
    QVERIFY(check("larger font") > first);
    columns.header->setFont(QFont());
    check("font back");
    columns.header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px 30px; }"));
    const int padded = check("style sheet");
    columns.header->setStyleSheet(QString());
    qApp->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px 12px; }"));
    const int appSheet = check("application style sheet");
    qApp->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px 50px; }"));
    QVERIFY(check("application style sheet changed") > appSheet);
    qApp->setStyleSheet(QString());
    QVERIFY(check("no style sheet") < padded);
    columns.header->setSortIndicatorShown(!columns.header->isSortIndicatorShown());
    check("sort indicator");
    QCOMPARE(differing, QStringList());
}

void tst_Views::keptTextsPaintAsTheStyle_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<bool>("styleSheet");
    QTest::addColumn<int>("width");
    for (const bool tree : {false, true}) {
        for (const bool sheet : {false, true}) {
            const char* view = tree ? "tree" : "table";
            const char* look = sheet ? "the program's style sheet" : "no style sheet";
            QTest::addRow("%s, %s", view, look) << tree << sheet << 900;
            QTest::addRow("%s, %s, texts cut", view, look) << tree << sheet << 330;
        }
    }
}

// The list cells drawn from kept texts are the very pixels the style paints:
// colours, backgrounds, fonts, every alignment, selected, current and alternate rows,
// texts cut, on more lines, with an icon; in a table and in a tree; drawn again from
// what was kept.
// The row panels the views' style leaves out are those Fusion paints nothing for.
void tst_Views::rowPanelsAsTheStyle()
{
    ColumnsFixture f(false);
    QStyle* own = f.table.style();
    QVERIFY(own != QApplication::style());
    QCOMPARE(QApplication::style()->metaObject()->className(), "QFusionStyle");
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto selected = int(QStyle::State_Selected);
    const auto alternate = int(QStyleOptionViewItem::Alternate) << 16;
    for (const int look : {0, selected, alternate, selected | alternate}) {
        for (const bool enabled : {true, false}) {
            QStyleOptionViewItem option;
            option.initFrom(&f.table);
            option.rect = QRect(0, 0, 40, 12);
            option.showDecorationSelected = true;
            option.state.setFlag(QStyle::State_Selected, look & selected);
            option.state.setFlag(QStyle::State_Enabled, enabled);
            option.features.setFlag(QStyleOptionViewItem::Alternate, look & alternate);
            QImage drawn(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QImage expected = drawn;
            QPainter ownPainter(&drawn);
            own->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &ownPainter, &f.table);
            ownPainter.end();
            QPainter fusionPainter(&expected);
            fusion->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &fusionPainter, &f.table);
            fusionPainter.end();
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("look %1, enabled %2").arg(look).arg(enabled)));
        }
    }
}

void tst_Views::keptTextsPaintAsTheStyle()
{
    QFETCH(bool, tree);
    QFETCH(bool, styleSheet);
    QFETCH(int, width);
    if (styleSheet) {
        QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    }
    QStandardItemModel model;
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignCenter, Qt::AlignRight | Qt::AlignTop,
                                        Qt::AlignLeft | Qt::AlignBottom};
    const QStringList texts{"1 234 567.89", "-0.05 %", "Сбербанк ао", "12:30:05", "ВТБ\nвторая строка", "x"};
    for (int row = 0; row < 8; ++row) {
        QList<QStandardItem*> items;
        for (int column = 0; column < 5; ++column) {
            auto* item = new QStandardItem(texts.at((row + column) % texts.size()));
            item->setTextAlignment(alignments[(row * 3 + column) % 5]);
            if (row % 3 == 1)
                item->setForeground(QColor(row % 2 ? "#d23c32" : "#2e9b5a"));
            if (column == 2 && row % 2)
                item->setBackground(QColor("#c9f2cf"));
            if (row == 5 && column == 1) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            if (row == 6 && column == 3)
                item->setIcon(QIcon(QPixmap(8, 8)));
            items << item;
        }
        model.appendRow(items);
    }
    // Outlives the view that is given it.
    struct WideFocusFrame : QProxyStyle
    {
        WideFocusFrame() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
        int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
        {
            return metric == PM_FocusFrameHMargin ? 7 : QProxyStyle::pixelMetric(metric, option, widget);
        }
    } wide;
    std::unique_ptr<QAbstractItemView> view;
    if (tree)
        view = std::make_unique<QTreeView>();
    else
        view = std::make_unique<QTableView>();
    view->setAlternatingRowColors(true);
    view->setModel(&model);
    view->resize(width, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setCurrentIndex(model.index(4, 1));
    view->setFocus();
    const auto paint = [&view] {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage();
    };
    auto* kept = new kuItemDelegate(view.get());
    view->setItemDelegate(kept);
    const QImage first = paint();
    const QImage again = paint();
    StyleDelegate style;
    view->setItemDelegate(&style);
    const QImage expected = paint();
    view->setItemDelegate(kept);
    // Another style keeps the texts another margin from the cells' edges: the margin the
    // delegate kept for the view goes with the style it had.
    view->setStyle(&wide);
    const QImage keptWide = paint();
    view->setItemDelegate(&style);
    const QImage expectedWide = paint();
    view->setItemDelegate(kept);
    view->setStyle(nullptr);
    qApp->setStyleSheet(QString());
    QCOMPARE(first.size(), expected.size());
    QVERIFY(first == expected);
    QVERIFY(again == expected);
    QVERIFY(expectedWide != expected);
    QVERIFY(keptWide == expectedWide);
}

void tst_Views::changedRowRepaintsTheViewportAlone_data()
{
    QTest::addColumn<bool>("tree");
    QTest::newRow("table") << false;
    QTest::newRow("tree") << true;
}

// Under the program's style sheet, which gives the lists and the windows their backgrounds,
// a changed row repaints the view's viewport alone, not the window, its frame and the view
// beneath it; and the view looks as the style sheet paints it.
void tst_Views::changedRowRepaintsTheViewportAlone()
{
    QFETCH(bool, tree);
    QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    QMainWindow window;
    auto* fixture = new ColumnsFixture(tree);
    const std::unique_ptr<ColumnsFixture> owner(fixture);
    QWidget* view = fixture->view;
    window.setCentralWidget(view);
    for (int row = 0; row < 4; ++row)
        fixture->addRow({"", QStringLiteral("SBER%1").arg(row), "Сбербанк", "300.50"});
    window.resize(600, 300);
    WindowRepaintWatch shown(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The show's own passes end first: a busy machine paints the frame and headers late.
    QVERIFY(shown.waitSettled());

    struct Paints : QObject
    {
        QWidget* viewport = nullptr;
        QStringList outside;
        int inside = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                if (watched == viewport)
                    ++inside;
                else
                    outside << QString::fromLatin1(watched->metaObject()->className());
            }
            return false;
        }
    } paints;
    paints.viewport = fixture->view->viewport();
    qApp->installEventFilter(&paints);
    fixture->changeValue(1, 3, QStringLiteral("301.25"));
    QTRY_VERIFY(paints.inside > 0);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&paints);
    QVERIFY2(paints.outside.isEmpty(), qPrintable(paints.outside.join(QStringLiteral(", "))));

    // The background a table lays under and around its cells is the one the widget fills
    // (and the style sheet draws) before a view paints.
    QWidget* viewport = fixture->view->viewport();
    QCOMPARE(viewport->testAttribute(Qt::WA_OpaquePaintEvent), !tree);
    const QImage own = window.grab().toImage();
    viewport->setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QImage filled = window.grab().toImage();
    qApp->setStyleSheet(QString());
    QVERIFY(own == filled);
}

// The table over a plain item model (no columns of its own), 400 by 300, shown.
static bool shownOver(kuTableView& table, QAbstractItemModel* model)
{
    QTest::ignoreMessage(QtWarningMsg, "kuTableView: the model is not a kuTableViewProxyModel; no columns of the view");
    table.setModel(model);
    table.resize(400, 300);
    table.show();
    return QTest::qWaitForWindowExposed(&table);
}

void tst_Views::rowsAddedOrTakenMoveTheShownOnes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("added"); // taken when negative
    QTest::addColumn<bool>("moved");
    QTest::newRow("added on top of a short list") << 5 << 0 << 0 << 2 << true;
    QTest::newRow("added below a short list") << 5 << 0 << 5 << 2 << true;
    QTest::newRow("taken above the shown ones") << 60 << 20 << 2 << -3 << true;
    QTest::newRow("taken below, out of sight") << 60 << 0 << 50 << -5 << true;
    QTest::newRow("added among the shown ones") << 60 << 0 << 4 << 2 << false;
    QTest::newRow("taken among the shown ones") << 60 << 0 << 4 << -2 << false;
}

// Rows added or taken above or below the shown ones move those rows' pixels: they are not
// painted again, and the screen shows what a whole repaint would; other changes repaint.
void tst_Views::rowsAddedOrTakenMoveTheShownOnes()
{
    QFETCH(int, rows);
    QFETCH(int, scrolledTo);
    QFETCH(int, at);
    QFETCH(int, added);
    QFETCH(bool, moved);
    QStandardItemModel model(0, 3);
    // Texts of one width: the columns' refit after new rows changes nothing.
    const auto row = [](int number) {
        QList<QStandardItem*> cells;
        for (int column = 0; column < 3; ++column)
            cells << new QStandardItem(QStringLiteral("%1.%2").arg(number, 2, 10, QLatin1Char('0')).arg(column));
        return cells;
    };
    for (int number = 0; number < rows; ++number)
        model.appendRow(row(number));
    kuTableView table;
    QVERIFY(shownOver(table, &model));
    table.verticalScrollBar()->setValue(scrolledTo);
    QWidget* viewport = table.viewport();
    RepaintWatch paints(viewport);
    // Painted, and nothing of the view's own waiting on a timer.
    const auto idle = [&] {
        return QTest::qWaitFor([&] {
            return paints.settled() && QAbstractEventDispatcher::instance()->registeredTimers(&table).isEmpty();
        });
    };
    QVERIFY(idle());
    QCOMPARE(stalePixels(viewport), 0);
    QVERIFY(idle());
    // The rows in sight, and the part of each in sight.
    QList<QPair<QPersistentModelIndex, QRect>> shown;
    const int last = table.rowAt(viewport->height() - 1);
    for (int number = table.rowAt(0); number <= (last < 0 ? rows - 1 : last); ++number) {
        const QRect place(0, table.rowViewportPosition(number), viewport->width(), table.rowHeight(number));
        shown << qMakePair(QPersistentModelIndex(model.index(number, 0)), place & viewport->rect());
    }
    paints.clear();
    if (added > 0) {
        model.insertRows(at, added);
        for (int number = 0; number < added; ++number) {
            for (int column = 0; column < 3; ++column)
                model.setData(model.index(at + number, column), QStringLiteral("%1.%2").arg(90 + number).arg(column));
        }
    } else {
        model.removeRows(at, -added);
    }
    QVERIFY(idle());
    QRegion kept;
    for (const auto& row : qAsConst(shown)) {
        if (row.first.isValid())
            kept += row.second.translated(0, table.rowViewportPosition(row.first.row()) - row.second.top());
    }
    kept &= viewport->rect();
    QVERIFY(!kept.isEmpty());
    QCOMPARE(paints.region.intersects(kept), !moved);
    QCOMPARE(stalePixels(viewport), 0);
}

// Rows the model adds are measured in the next turn of the event loop, not by a timer of
// their own: a live list's rows come with a wake-up of the thread, and should not wake it again.
void tst_Views::newRowsFittedInTheirOwnTurn()
{
    QStandardItemModel model(0, 2);
    for (int number = 0; number < 60; ++number)
        model.appendRow({new QStandardItem(QString::number(number)), new QStandardItem(QStringLiteral("1.5"))});
    kuTableView table;
    QVERIFY(shownOver(table, &model));
    // The bar is there already: the new row moves nothing of the view's own geometry.
    QTRY_VERIFY(table.verticalScrollBar()->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return QAbstractEventDispatcher::instance()->registeredTimers(&table).isEmpty(); }));
    const int before = table.horizontalHeader()->sectionSize(1);
    model.insertRow(0, {new QStandardItem(QStringLiteral("60")), new QStandardItem(QStringLiteral("1 234 567 890 123.45"))});
    QCoreApplication::processEvents();
    QVERIFY2(table.horizontalHeader()->sectionSize(1) > before, qPrintable(QString::number(before)));
}

void tst_Views::changedRowsOfAClosedBranch_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("closed branch") << false;
    QTest::newRow("open branch") << true;
}

// A changed row under a closed branch paints nothing; under an open one it paints its row,
// not the whole view. Once opened, the closed branch shows its rows' new values.
void tst_Views::changedRowsOfAClosedBranch()
{
    QFETCH(bool, open);
    AccountModel model;
    kuTreeViewProxyModel proxy;
    proxy.setSourceModel(&model);
    kuTreeView tree;
    tree.buildColumns(threeColumns());
    tree.setModel(&proxy);
    QList<QSharedPointer<TestItem>> rows;
    for (const char* account : {"L01", "L02"}) {
        const int top = proxy.appendTopItem(account);
        for (int row = 0; row < 2; ++row) {
            rows << QSharedPointer<TestItem>::create(
                    QStringList{"", QStringLiteral("SBER%1").arg(row), "Сбербанк", "300.50"});
            proxy.appendChild(top, rows.last());
        }
    }
    const QModelIndex branch = proxy.index(open ? 0 : 1, 0);
    tree.expand(proxy.index(0, 0));
    tree.resize(500, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QWidget* viewport = tree.viewport();
    RepaintWatch paints(viewport);
    const auto idle = [&] {
        return QTest::qWaitFor([&] {
            return paints.settled() && QAbstractEventDispatcher::instance()->registeredTimers(&tree).isEmpty();
        });
    };
    QVERIFY(idle());
    paints.clear();
    // A value of the same width: the columns' refit changes nothing.
    rows.at(open ? 1 : 3)->setText(3, QStringLiteral("301.25"));
    emit proxy.dataChanged(proxy.index(1, 0, branch), proxy.index(1, proxy.columnCount() - 1, branch));
    QVERIFY(idle());
    if (open) {
        const QRect row = tree.visualRect(proxy.index(1, 1, branch));
        QVERIFY(paints.region.intersects(QRect(0, row.top(), viewport->width(), row.height())));
        QVERIFY(!paints.wholeRepainted());
    } else {
        QCOMPARE(paints.region, QRegion());
        tree.expand(branch);
        QVERIFY(idle());
    }
    QCOMPARE(stalePixels(viewport), 0);
}

void tst_Views::treeTopRows()
{
    AccountModel model;
    kuTreeViewProxyModel proxy;
    proxy.setSourceModel(&model);
    kuTreeView tree;
    tree.buildColumns(threeColumns());
    tree.setModel(&proxy);
    QVERIFY(!tree.acceptDrops());
    QCOMPARE(model.columnCount(), 4);
    QVERIFY(tree.header()->isSectionHidden(0));
    const int top = proxy.appendTopItem("L01");
    proxy.appendChild(top, TestItem::make({"", "SBER", "Сбербанк", "300"}));
    tree.expandAll();
    tree.resize(500, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    QStyleOptionViewItem option;
    option.font.setPixelSize(40);
    const QModelIndex account = proxy.index(0, 0);
    QCOMPARE(tree.delegate()->sizeHint(option, account), QSize(-1, 24));
    QCOMPARE(tree.delegate()->sizeHint(option, QModelIndex()), QSize(-1, 24));
    const QModelIndex row = proxy.index(0, 1, account);
    QCOMPARE(tree.delegate()->sizeHint(option, row), QStyledItemDelegate().sizeHint(option, row));
    QCOMPARE(tree.visualRect(proxy.index(0, 1)).height(), 24);

    tree.setGridColor(Qt::green);
    QCOMPARE(tree.delegate()->gridColor(), QColor(Qt::green));
    // The account line runs across the shown columns: its title left, its summary right.
    const QImage image = tree.viewport()->grab().toImage();
    const QRect line = tree.visualRect(proxy.index(0, 1));
    auto inked = [&image](int from, int to, int y0, int y1) {
        for (int x = from; x < to; ++x)
            for (int y = y0; y < y1; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    const int right = tree.viewport()->width();
    QVERIFY(inked(right - 60, right - 2, line.top() + 2, line.bottom() - 2));
    QVERIFY(inked(tree.indentation(), tree.indentation() + 60, line.top() + 2, line.bottom() - 2));

    // A double click on the account line closes and opens it, though its children hang on the hidden column.
    const QPoint onLine = tree.visualRect(proxy.index(0, 2)).center();
    for (bool expanded : {false, true}) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, onLine);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, onLine);
        QCOMPARE(tree.isExpanded(account), expanded);
    }
}

void tst_Views::accountArrows_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("decorated");
    for (const bool decorated : {false, true}) {
        const char* suffix = decorated ? ", root decorated" : "";
        QTest::addRow("left to right%s", suffix) << Qt::LeftToRight << decorated;
        QTest::addRow("right to left%s", suffix) << Qt::RightToLeft << decorated;
    }
}

// Without a root decoration, as the account windows show their trees, an account line with rows
// carries its own arrow, which opens and closes it; an account without rows has none. With one,
// the tree's branch arrow stands there. The arrow and the title are at the leading edge, the
// summary at the other; right to left, mirrored.
void tst_Views::accountArrows()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, decorated);
    AccountModel model;
    kuTreeViewProxyModel proxy;
    proxy.setSourceModel(&model);
    kuTreeView tree;
    tree.setLayoutDirection(direction);
    tree.setRootIsDecorated(decorated);
    if (!decorated)
        tree.setIndentation(0);
    // The program's style sheet styles the trees.
    tree.setStyleSheet("QTreeView { background: #ffffff; border: 1px solid #d5dbe3; }");
    tree.buildColumns(threeColumns());
    tree.setModel(&proxy);
    proxy.appendChild(proxy.appendTopItem("L01"), TestItem::make({"", "SBER", "Сбербанк", "300"}));
    proxy.appendTopItem("L02");
    tree.resize(500, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    auto picture = [&tree](const QRect& area) { return tree.viewport()->grab(area).toImage(); };
    auto inked = [](const QImage& image) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 160)
                    return true;
        return false;
    };
    const QModelIndex withRows = proxy.index(0, 0);
    const bool reverse = direction == Qt::RightToLeft;
    const QRect line = tree.visualRect(proxy.index(0, 1)) | tree.visualRect(proxy.index(0, 3));
    const int emptyLine = tree.visualRect(proxy.index(1, 1)).top();
    QRect arrow = tree.accountArrowRect(withRows);
    if (decorated) {
        QVERIFY(arrow.isEmpty());
        arrow = QRect(reverse ? line.right() + 1 - tree.indentation() : line.left(), line.top(), tree.indentation(),
                      line.height());
    } else {
        QVERIFY(!arrow.isEmpty());
        QVERIFY(tree.accountArrowRect(proxy.index(1, 0)).isEmpty());
        QCOMPARE(reverse ? arrow.right() : arrow.left(), reverse ? line.right() : line.left());
    }
    const QRect title(reverse ? arrow.left() - 60 : arrow.right() + 1, line.top() + 2, 60, line.height() - 4);
    const QRect summary(reverse ? line.left() : line.right() - 59, line.top() + 2, 60, line.height() - 4);
    const QRect middle(line.center().x() - 30, line.top() + 2, 60, line.height() - 4);
    QVERIFY(inked(picture(title)));
    QVERIFY(inked(picture(summary)));
    QVERIFY(!inked(picture(middle)));
    const QImage closed = picture(arrow);
    QVERIFY(inked(closed));
    QVERIFY(!inked(picture(arrow.translated(0, emptyLine - arrow.top()))));
    if (decorated)
        return;

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, arrow.center());
    QVERIFY(tree.isExpanded(withRows));
    QVERIFY(picture(arrow) != closed);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, arrow.center());
    QVERIFY(!tree.isExpanded(withRows));
    QCOMPARE(picture(arrow), closed);
}

void tst_Views::cleanupTestCase()
{
    delete kuClient::instance().data();
}

QTEST_MAIN(tst_Views)
#include "tst_views.moc"
