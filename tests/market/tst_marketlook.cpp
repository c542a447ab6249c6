#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>

#include "fakesession.h"
#include "kuitemdelegate.h"
#include "kulasttrades.h"
#include "kulasttradesmodel.h"
#include "kulasttradesproxymodel.h"
#include "kuorderbook.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesview.h"
#include "kutableview.h"
#include "marketfixture.h"
#include "screenwatch.h"

namespace {

// The cells as the style paints them, numbers never elided.
class StyleDelegate : public kuItemDelegate
{
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Trades first..last, a second apart from 10:00:00 (UTC+3), up and down in turn.
QJsonArray deals(int first, int last)
{
    QJsonArray trades;
    for (int deal = first; deal <= last; ++deal) {
        const double price = 250 + (deal % 7) * 0.25 - (deal % 3) * 0.5;
        trades.append(
                QJsonObject{{"dealID", deal}, {"unixtime", 25200 + deal}, {"price", price}, {"amount", deal % 40}});
    }
    return trades;
}

const QByteArray book = R"([{"action": 1, "price": 102, "amount": 1}, {"action": 1, "price": 101.5, "amount": 3},
    {"action": 1, "price": 101, "amount": 12000}, {"action": 2, "price": 100.5, "amount": 7},
    {"action": 2, "price": 100, "amount": 250}, {"action": 2, "price": 99.5, "amount": 1}])";

QImage drawn(QWidget* widget, const QRegion& region)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), region);
    return image;
}

// The view's paints settled, nothing of its own waiting on a timer.
bool idle(QAbstractItemView* view, RepaintWatch& paints)
{
    return QTest::qWaitFor(
            [&] { return paints.settled() && QAbstractEventDispatcher::instance()->registeredTimers(view).isEmpty(); });
}

// The window as the screen shows it: its backing store.
QImage onScreen(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Pixmap)
        return static_cast<QPixmap*>(device)->toImage().convertToFormat(QImage::Format_RGB32);
    if (device && device->devType() == QInternal::Image)
        return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    return QImage();
}

// The window drawn anew, every widget in it.
QImage drawnAnew(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void setStyleSheet(bool program, const QString& more)
{
    QString sheet;
    if (program) {
        QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
    }
    qApp->setStyleSheet(sheet + more);
}

// Every second row's every third cell, starting a column further on each row.
QRegion scatteredCells(const QTableView* view)
{
    const QAbstractItemModel* model = view->model();
    QRegion cells;
    for (int row = 0; row < model->rowCount(); row += 2) {
        for (int column = row % 3; column < model->columnCount(); column += 3)
            cells += view->visualRect(model->index(row, column)).adjusted(-1, -1, 1, 1);
    }
    return cells;
}

// The region of the view as the standard delegate and QTableView's own grid draw it.
QImage drawnByTheStyle(QTableView* view, const QRegion& region)
{
    StyleDelegate style;
    QAbstractItemDelegate* kept = view->itemDelegate();
    view->setItemDelegate(&style);
    view->setGridStyle(Qt::SolidLine);
    const QImage image = drawn(view->viewport(), region);
    view->setGridStyle(Qt::NoPen);
    view->setItemDelegate(kept);
    return image;
}

struct MarketWindow
{
    std::unique_ptr<kuWindowBase> window;
    kuTableView* view = nullptr;
};

} // namespace

// The order book, the tape and the quotes draw what the style draws, grid included, and
// the tape's new trades move the rows shown before rather than repaint them.
class tst_MarketLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_session;

    MarketWindow open(const QString& kind)
    {
        MarketWindow made;
        if (kind == "book") {
            auto* window = new kuOrderBook;
            made.window.reset(window);
            window->setPaper(paper::share);
            m_session->converter()->snapshotOrderBook(paper::share, book);
            made.view = window->findChild<kuTableView*>("tableOrderBookView");
            // A selected level is drawn by the style over the table's background.
            if (made.view)
                made.view->selectRow(4);
        } else if (kind == "tape") {
            auto* window = new kuLastTrades;
            made.window.reset(window);
            window->setPaper(paper::share);
            window->appendTrades(deals(1, 40));
            window->hideLightBox();
            made.view = window->view();
            made.view->selectRow(3);
        } else {
            auto* window = new kuQuotes;
            made.window.reset(window);
            const QList<int> ids{paper::share, paper::sevn, paper::bond, paper::bigLot, paper::fourDigits};
            for (const int id : ids) {
                window->subscribe(id);
                m_session->converter()->updateQuotes(
                        id, QStringLiteral(R"({"paperID": %1, "price": 100, "last": %2, "buy": %3, "sell": %4,
                                              "volume": %5})")
                                    .arg(id)
                                    .arg(100 + id * 0.37)
                                    .arg(100 + id * 0.35)
                                    .arg(100 + id * 0.39)
                                    .arg(id * 1000)
                                    .toUtf8());
            }
            made.view = window->view();
            made.view->setCurrentIndex(made.view->model()->index(1, 3));
        }
        return made;
    }

    // The window on screen, 400 high.
    static bool shown(const MarketWindow& market, int width)
    {
        market.window->resize(width, 400);
        market.window->show();
        return QTest::qWaitForWindowExposed(market.window.get());
    }

private slots:
    void initTestCase() { addMarketPapers(); }
    void init() { m_session = std::make_unique<FakeSession>(); }
    void cleanup()
    {
        qApp->setStyleSheet(QString());
        m_session.reset();
    }

    void drawnAsTheStyle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("styleSheet");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("newFont");
        for (const char* kind : {"book", "tape", "quotes"}) {
            QTest::addRow("%s", kind) << QString(kind) << false << false << false;
            QTest::addRow("%s, the program's style sheet", kind) << QString(kind) << true << false << false;
        }
        QTest::newRow("tape, right to left") << QString("tape") << true << true << false;
        // The cells' font is the model's, resolved against the view's: drawn once, then again
        // with a view's font the model's leaves its part to.
        QTest::newRow("quotes, a new font of the view") << QString("quotes") << true << false << true;
    }

    // Whole and in scattered cells (as changed values repaint them), the table's pixels are
    // those of the style's cells and QTableView's own grid.
    void drawnAsTheStyle()
    {
        QFETCH(QString, kind);
        QFETCH(bool, styleSheet);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, newFont);
        if (styleSheet) {
            QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        }
        const MarketWindow market = open(kind);
        QVERIFY(market.view);
        if (rightToLeft)
            market.window->setLayoutDirection(Qt::RightToLeft);
        QVERIFY(shown(market, kind == "quotes" ? 1000 : 420));
        market.view->fitColumns();
        QCoreApplication::processEvents();
        QWidget* viewport = market.view->viewport();
        QVERIFY(market.view->model()->rowCount() > 3);
        // The table lays its background itself, under and around the cells: any pixel it
        // missed stays black in the pictures below.
        QVERIFY(viewport->testAttribute(Qt::WA_OpaquePaintEvent));
        const QRegion cells = scatteredCells(market.view);
        const QRegion whole(viewport->rect());
        if (newFont) {
            drawn(viewport, whole);
            QFont font = market.view->font();
            font.setUnderline(true);
            market.view->setFont(font);
            market.view->fitColumns();
            QCoreApplication::processEvents();
        }
        const QImage ownWhole = drawn(viewport, whole);
        const QImage ownCells = drawn(viewport, cells);

        const QImage styleWhole = drawnByTheStyle(market.view, whole);
        const QImage styleCells = drawnByTheStyle(market.view, cells);
        QVERIFY(ownWhole == styleWhole);
        QVERIFY(ownCells == styleCells);
    }

    void drawnAsTheStyleAfterAChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("styleSheet");
        for (const bool sheet : {false, true}) {
            const char* suffix = sheet ? ", the program's style sheet" : "";
            QTest::addRow("book, amounts move between levels%s", suffix) << "book"
                                                                         << "amounts" << sheet;
            QTest::addRow("book, prices move%s", suffix) << "book"
                                                         << "prices" << sheet;
            QTest::addRow("book, another bid colour%s", suffix) << "book"
                                                                << "colour" << sheet;
            QTest::addRow("tape, new trades%s", suffix) << "tape"
                                                        << "trades" << sheet;
        }
    }

    // Drawn once, changed, and drawn again whole and in scattered cells: the figures, colours
    // and places of then leave nothing behind, the pixels are the style's.
    void drawnAsTheStyleAfterAChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(bool, styleSheet);
        setStyleSheet(styleSheet, QString());
        const MarketWindow market = open(kind);
        QVERIFY(market.view);
        QVERIFY(shown(market, 420));
        market.view->fitColumns();
        QCoreApplication::processEvents();
        QWidget* viewport = market.view->viewport();
        const QRegion whole(viewport->rect());
        drawn(viewport, whole);
        if (change == "amounts") {
            m_session->converter()->updateOrderBook(
                    paper::share,
                    R"([{"action": 1, "price": 102, "amount": 7}, {"action": 1, "price": 101.5, "amount": 1},
                        {"action": 1, "price": 101, "amount": 250}, {"action": 2, "price": 100.5, "amount": 3},
                        {"action": 2, "price": 100, "amount": 1}, {"action": 2, "price": 99.5, "amount": 1}])");
        } else if (change == "prices") {
            m_session->converter()->updateOrderBook(
                    paper::share,
                    R"([{"action": 1, "price": 101.5, "amount": 1}, {"action": 1, "price": 101, "amount": 3},
                        {"action": 1, "price": 100.5, "amount": 12000}, {"action": 2, "price": 100, "amount": 7},
                        {"action": 2, "price": 99.5, "amount": 250}, {"action": 2, "price": 99, "amount": 1}])");
        } else if (change == "colour") {
            qobject_cast<kuOrderBook*>(market.window.get())->setBidColor("#3050a0");
        } else {
            auto* tape = qobject_cast<kuLastTrades*>(market.window.get());
            // Prices of the tape's trades again, tinted otherwise against their neighbours.
            tape->appendTrades(deals(41, 44));
            tape->appendTrades(deals(47, 52));
        }
        market.view->fitColumns();
        QCoreApplication::processEvents();
        const QRegion cells = scatteredCells(market.view);
        const QImage ownWhole = drawn(viewport, whole);
        const QImage ownCells = drawn(viewport, cells);

        const QImage styleWhole = drawnByTheStyle(market.view, whole);
        const QImage styleCells = drawnByTheStyle(market.view, cells);
        QVERIFY(ownWhole == styleWhole);
        QVERIFY(ownCells == styleCells);
    }

    void newTradesMoveTheRows_data()
    {
        QTest::addColumn<int>("onTape");
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<int>("scrolledTo");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<bool>("styleSheet");
        QTest::newRow("a short tape") << 5 << 5000 << 0 << -1 << false;
        QTest::newRow("a full view") << 60 << 5000 << 0 << -1 << false;
        QTest::newRow("a full view, the program's style sheet") << 60 << 5000 << 0 << -1 << true;
        QTest::newRow("the tape at its limit") << 60 << 60 << 0 << -1 << true;
        QTest::newRow("scrolled down") << 60 << 5000 << 10 << -1 << true;
        QTest::newRow("a row selected just before") << 60 << 5000 << 0 << 4 << true;
    }

    // New trades on top move the rows shown before down by their height: what comes into
    // sight is painted, those rows are not, and the screen shows what a whole repaint would.
    void newTradesMoveTheRows()
    {
        QFETCH(int, onTape);
        QFETCH(int, rowLimit);
        QFETCH(int, scrolledTo);
        QFETCH(int, selectedBefore);
        QFETCH(bool, styleSheet);
        if (styleSheet) {
            QFile file(QStringLiteral(":/default/share/themes/default/default.qss"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        }
        kuLastTrades window;
        window.setPaper(paper::share);
        qobject_cast<kuLastTradesModel*>(window.proxy()->sourceModel())->setRowLimit(rowLimit);
        window.appendTrades(deals(1, onTape));
        window.hideLightBox();
        window.resize(350, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        kuTableView* view = window.view();
        view->fitColumns();
        view->verticalScrollBar()->setValue(scrolledTo);
        QWidget* viewport = view->viewport();
        RepaintWatch rows(viewport);
        QVERIFY(idle(view, rows));
        QCOMPARE(stalePixels(viewport), 0);
        // A fresh drawing leaves work to the event loop.
        QVERIFY(idle(view, rows));

        const int firstShown = view->rowAt(0);
        const QRect shownBefore(0, 0, viewport->width(),
                                view->rowViewportPosition(view->model()->rowCount() - 1) + view->rowHeight(0));
        rows.clear();
        if (selectedBefore >= 0)
            view->selectRow(selectedBefore);
        window.appendTrades(deals(onTape + 1, onTape + 3));
        QVERIFY(idle(view, rows));
        const int added = 3 * view->rowHeight(0);
        QCOMPARE(view->rowAt(added), firstShown + 3);
        const QRegion moved = QRegion(shownBefore.translated(0, added)) & viewport->rect();
        // A selection made just before repaints the rows it changed, where they are now: the one
        // current before (the first) and the one selected.
        QRegion changed;
        if (selectedBefore >= 0) {
            for (const int row : {firstShown + 3, selectedBefore + 3})
                changed += QRect(0, view->rowViewportPosition(row), viewport->width(), view->rowHeight(row));
        }
        QVERIFY(!(rows.region - changed).intersects(moved));
        QVERIFY(rows.region.contains(QRect(0, 0, viewport->width(), added)));
        // Below the rows the viewport was blank and is still: it is not painted again.
        const int lowest = view->model()->rowCount() - 1;
        const int blank = view->rowViewportPosition(lowest) + view->rowHeight(lowest);
        QVERIFY(!rows.region.intersects(QRect(0, blank, viewport->width(), viewport->height())));
        QCOMPARE(stalePixels(viewport), 0);
        // The new rows and the blank part, pixel for pixel as a fresh drawing has them.
        const QImage screen = onScreen(&window);
        const QImage fresh = drawnAnew(&window);
        const QPoint at = viewport->mapTo(&window, QPoint());
        for (const QRect& part :
             {QRect(0, 0, viewport->width(), added), QRect(0, blank, viewport->width(), viewport->height() - blank)})
            QCOMPARE(screen.copy(part.translated(at)), fresh.copy(part.translated(at)));
    }

    void comesBackWhole_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"book", "tape", "quotes"})
            QTest::newRow(kind) << QString(kind);
    }

    // Rows come, change and move while the window is minimised; back, before anything else
    // the screen shows them as they are now, in order, as a fresh drawing has them, and the
    // view sorted and laid out anew from scratch looks no different.
    void comesBackWhole()
    {
        QFETCH(QString, kind);
        setStyleSheet(true, QString());
        const MarketWindow market = open(kind);
        QVERIFY(market.view);
        QWidget* window = market.window.get();
        kuTableView* view = market.view;
        if (kind == "quotes")
            view->sortByColumn(kuQuotesItem::colLast, Qt::DescendingOrder);
        window->resize(kind == "quotes" ? 1000 : 420, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        RepaintWatch rows(view->viewport());
        QVERIFY(idle(view, rows));

        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        if (kind == "book") {
            // The prices move a level down and the amounts between levels.
            m_session->converter()->updateOrderBook(
                    paper::share,
                    R"([{"action": 1, "price": 101.5, "amount": 250}, {"action": 1, "price": 101, "amount": 3},
                        {"action": 1, "price": 100.5, "amount": 1}, {"action": 2, "price": 100, "amount": 12000},
                        {"action": 2, "price": 99.5, "amount": 7}, {"action": 2, "price": 99, "amount": 1}])");
        } else if (kind == "tape") {
            // More than a screenful on top of those shown.
            qobject_cast<kuLastTrades*>(window)->appendTrades(deals(41, 70));
        } else {
            // The last prices turn round: the rows change places.
            const QList<int> ids{paper::share, paper::sevn, paper::bond, paper::bigLot, paper::fourDigits};
            for (const int id : ids) {
                m_session->converter()->updateQuotes(
                        id, QStringLiteral(R"({"paperID": %1, "last": %2, "volume": %3})")
                                    .arg(id)
                                    .arg(200 - id * 0.37)
                                    .arg(id * 3000)
                                    .toUtf8());
            }
        }
        QVERIFY(idle(view, rows));
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        QVERIFY(idle(view, rows));
        if (kind == "book") {
            // The newest book, kept while nobody saw it, is the one shown.
            QStringList texts;
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    texts << model->index(row, column).data().toString();
            QVERIFY2(texts.contains(QStringLiteral("2 500")), qPrintable(texts.join(", ")));
        }
        // Columns fitted to what is shown now: no value cut.
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            if (view->isColumnHidden(column))
                continue;
            const int needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
            QVERIFY2(view->columnWidth(column) >= needed,
                     qPrintable(QString("column %1: %2 < %3").arg(column).arg(view->columnWidth(column)).arg(needed)));
        }
        QCOMPARE(stalePixels(view->viewport()), 0);
        const QImage back = onScreen(window);
        QCOMPARE(back, drawnAnew(window));

        auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
        QVERIFY(proxy);
        proxy->invalidate();
        view->doItemsLayout();
        QVERIFY(idle(view, rows));
        QCOMPARE(onScreen(window), back);
    }

    // A background the style draws with more than one colour is the style's to draw: the
    // table lays its background itself only where the style draws none or its one colour.
    void styledBackgroundIsTheStyles()
    {
        struct Striped : QProxyStyle
        {
            void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const override
            {
                if (element == PE_Widget) {
                    for (int y = 0; y < option->rect.height(); y += 8)
                        painter->fillRect(QRect(0, y, option->rect.width(), 2), QColor("#d0d8ff"));
                    return;
                }
                QProxyStyle::drawPrimitive(element, option, painter, widget);
            }
        };
        const MarketWindow market = open("book");
        QVERIFY(market.view);
        QVERIFY(shown(market, 420));
        QWidget* viewport = market.view->viewport();
        QVERIFY(viewport->testAttribute(Qt::WA_OpaquePaintEvent));
        Striped striped;
        viewport->setStyle(&striped);
        viewport->setAttribute(Qt::WA_StyledBackground);
        // The view looks at its background again when its own style changes.
        QStyle* fusion = QStyleFactory::create("Fusion");
        fusion->setParent(market.view);
        market.view->setStyle(fusion);
        QVERIFY(!viewport->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage stripes = drawn(viewport, viewport->rect());
        // Below the levels, where the table paints no cell.
        QCOMPARE(stripes.pixelColor(5, (viewport->height() - 20) / 8 * 8), QColor("#d0d8ff"));
        viewport->setStyle(nullptr);
        viewport->setAttribute(Qt::WA_StyledBackground, false);
    }

    // The row's part of a cell (an alternate row's colour) is laid again under the text as the
    // style draws it: one colour kept per look and palette, anything else drawn by the style.
    void rowPanelsAsTheStyleDrawsThem()
    {
        struct StripedRows : QProxyStyle
        {
            StripedRows() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
            void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const override
            {
                const auto* row = qstyleoption_cast<const QStyleOptionViewItem*>(option);
                if (element == PE_PanelItemViewRow && row && (row->features & QStyleOptionViewItem::Alternate)) {
                    painter->fillRect(option->rect, QColor("#eef2ff"));
                    painter->fillRect(option->rect.adjusted(0, 0, 0, -option->rect.height() / 2), QColor("#c8d4ff"));
                    return;
                }
                QProxyStyle::drawPrimitive(element, option, painter, widget);
            }
        };
        const MarketWindow market = open("quotes");
        QVERIFY(market.view);
        QVERIFY(shown(market, 1000));
        QWidget* viewport = market.view->viewport();
        const QRegion whole(viewport->rect());
        // The table lays the background itself, so the delegate lays the rows' parts again.
        const auto asTheStyle = [&] {
            const QImage own = drawn(viewport, whole);
            return viewport->testAttribute(Qt::WA_OpaquePaintEvent) && own == drawnByTheStyle(market.view, whole);
        };
        drawn(viewport, whole);
        StripedRows striped;
        market.view->setStyle(&striped);
        QVERIFY2(asTheStyle(), "striped alternate rows");
        market.view->setStyle(nullptr);
        QVERIFY2(asTheStyle(), "the style again");
        QPalette palette = market.view->palette();
        palette.setColor(QPalette::AlternateBase, QColor("#ffe9c8"));
        market.view->setPalette(palette);
        QVERIFY2(asTheStyle(), "another alternate colour");
    }

    // A row painted by another delegate keeps the widget's fill: the table does not fill
    // around its cells after them, which would cover that row.
    void rowOfAnotherDelegateStaysPainted()
    {
        const MarketWindow market = open("book");
        QVERIFY(market.view);
        QVERIFY(shown(market, 420));
        QStyledItemDelegate other;
        market.view->setItemDelegateForRow(2, &other);
        QWidget* viewport = market.view->viewport();
        const QRegion whole(viewport->rect());
        const QImage own = drawn(viewport, whole);
        const QImage style = drawnByTheStyle(market.view, whole);
        market.view->setItemDelegateForRow(2, nullptr);
        QVERIFY(own == style);
    }

    // The view's queued calls run inside its bars' layout: one that closes the window leaves
    // nothing of the view to be touched after it.
    void queuedCallClosesTheWindow()
    {
        QPointer<kuLastTrades> window = new kuLastTrades;
        window->setPaper(paper::share);
        window->appendTrades(deals(1, 60));
        window->hideLightBox();
        window->resize(120, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->view()->horizontalScrollBar()->isVisible());
        QMetaObject::invokeMethod(
                window->view(), [&window] { delete window.data(); }, Qt::QueuedConnection);
        QTRY_VERIFY(!window);
    }

    void barChangeRepaintsTheBar_data()
    {
        QTest::addColumn<bool>("styleSheet");
        QTest::addColumn<QString>("more");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("alone");
        QTest::addColumn<int>("width");
        QTest::newRow("the program's style sheet") << true << QString() << Qt::LeftToRight << true << 350;
        // Too narrow for the columns: both bars in sight, the other one unchanged.
        QTest::newRow("both bars") << true << QString() << Qt::LeftToRight << true << 120;
        QTest::newRow("the program's style sheet, right to left")
                << true << QString() << Qt::RightToLeft << true << 350;
        QTest::newRow("no style sheet") << false << QString() << Qt::LeftToRight << true << 350;
        // The style sheet draws these bars: the first lets what lies beneath show through.
        QTest::newRow("a see-through bar") << true << QString("QScrollBar { background: rgba(200, 0, 0, 90); }")
                                           << Qt::LeftToRight << false << 350;
        const QString slider("QScrollBar { background: #ffffff; } QScrollBar::handle { background: #5a0000c8; }");
        QTest::newRow("a see-through slider on the bar's own colour")
                << true << slider << Qt::LeftToRight << true << 350;
    }

    // New trades change the tape's scroll bar: a bar whose drawing hides what lies beneath it
    // repaints alone, and the window on screen is, pixel for pixel, the window drawn anew.
    void barChangeRepaintsTheBar()
    {
        QFETCH(bool, styleSheet);
        QFETCH(QString, more);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, alone);
        QFETCH(int, width);
        setStyleSheet(styleSheet, more);
        kuLastTrades window;
        window.setLayoutDirection(direction);
        window.setPaper(paper::share);
        window.appendTrades(deals(1, 30));
        window.hideLightBox();
        window.resize(width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        kuTableView* view = window.view();
        view->fitColumns();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QScrollBar* other = view->horizontalScrollBar();
        QCOMPARE(other->isVisible(), width < 200);
        RepaintWatch barPaints(bar);
        RepaintWatch otherPaints(other);
        RepaintWatch framePaints(view);
        RepaintWatch containerPaints(bar->parentWidget());
        RepaintWatch windowPaints(&window);
        RepaintWatch rows(view->viewport());
        QVERIFY(idle(view, rows));
        QCOMPARE(onScreen(&window), drawnAnew(&window));
        QVERIFY(idle(view, rows));

        for (RepaintWatch* watch : {&barPaints, &otherPaints, &framePaints, &containerPaints, &windowPaints})
            watch->clear();
        const auto otherLook = [other] {
            return QVector<int>{other->minimum(), other->maximum(), other->pageStep(), other->value(), other->width()};
        };
        const QVector<int> otherBefore = otherLook();
        const QRect barBefore = bar->rect();
        const int rangeBefore = bar->maximum();
        window.appendTrades(deals(31, 60));
        QVERIFY(idle(view, rows));
        QVERIFY(bar->maximum() > rangeBefore);
        QVERIFY(barPaints.count > 0);
        QCOMPARE(bar->rect(), barBefore);
        // What lies beneath the bar, in each widget's own place.
        const auto beneath = [bar](RepaintWatch& watch, QWidget* widget) {
            return watch.region.intersects(QRect(bar->mapTo(widget, QPoint()), bar->size()));
        };
        QCOMPARE(beneath(framePaints, view), !alone);
        QCOMPARE(beneath(containerPaints, bar->parentWidget()), !alone);
        QCOMPARE(beneath(windowPaints, &window), !alone);
        if (other->isVisible() && otherLook() == otherBefore)
            QCOMPARE(otherPaints.count, 0);
        QCOMPARE(onScreen(&window), drawnAnew(&window));
    }
};

QTEST_MAIN(tst_MarketLook)
#include "tst_marketlook.moc"
