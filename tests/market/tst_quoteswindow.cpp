/*
 * Tests the quotes window: its construction, the save and restore of its settings, how it counts
 * quote requests across sessions, which records reach its rows, re-sorting, row removal, context
 * menus, order entry, the reach of the Delete key, nested unsubscribes and painting. Each test
 * builds its own FakeSession, whose connection records each request as a string that take() hands
 * back, and whose converter feeds snapshot and update records to the window. The helpers in the
 * anonymous namespace build and read saved-settings JSON, sort lists so that hash order cannot
 * matter, find a row by paper id, and compare the screen with a fresh drawing of the viewport.
 */
#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "fakesession.h"
#include "kuaccount.h"
#include "kuclient.h"
#include "kuordermanager.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesproxymodel.h"
#include "kuquotesview.h"
#include "marketfixture.h"

namespace {

// Builds a saved-settings object as restoreSettings reads it: winType 1, paperID 0 and one
// "quotesSetting" entry carrying the given parameter list.
QJsonObject savedWith(const QJsonArray& params)
{
    return QJsonObject{{"winType", 1},
                       {"paperID", 0},
                       {"settings", QJsonArray{QJsonObject{{"name", "quotesSetting"}, {"params", params}}}}};
}

// The label repeats the name, so each test parameter needs only a name and a value.
QJsonObject param(const QString& name, const QJsonValue& value)
{
    return QJsonObject{{"name", name}, {"label", name}, {"value", value}};
}

QJsonValue savedParam(const QJsonObject& saved, const QString& name)
{
    // Only the first settings entry is searched, which is the only one savedWith writes.
    const QJsonArray params = saved.value("settings").toArray().first().toObject().value("params").toArray();
    for (const QJsonValue& p : params) {
        if (p.toObject().value("name").toString() == name)
            return p.toObject().value("value");
    }
    // An absent name gives Undefined, so toString() yields an empty string and toBool() yields
    // false.
    return QJsonValue::Undefined;
}

// Sorting makes the comparison independent of the order in which the window writes its set of ids;
// a non-number entry would read as 0.
QList<int> sortedIds(const QJsonArray& ids)
{
    QList<int> list;
    for (const QJsonValue& id : ids)
        list << id.toInt();
    std::sort(list.begin(), list.end());
    return list;
}

// The window sends requests in its set's iteration order, so both sides are sorted first; the sort
// is textual, so "getQuotes 12" comes before "getQuotes 5".
QStringList sortedRequests(QStringList requests)
{
    requests.sort();
    return requests;
}

// Separators are skipped, so the expected lists hold only the action texts.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Searches the view's model, whose row order follows the view's sort. It returns the ticker cell
// so that callers can reach other cells with siblingAtColumn, and an invalid index when the paper
// has no row.
QModelIndex rowOf(kuQuotes& window, int paperID)
{
    const QAbstractItemModel* model = window.view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, kuQuotesItem::colTicker);
        if (index.data(kuQuotesModel::PaperIDRole).toInt() == paperID)
            return index;
    }
    return {};
}

// Whether the screen shows the table as a fresh drawing of it would.
bool shownAsDrawnNow(kuQuotes& window)
{
    // grabWindow takes coordinates relative to the native window, so the viewport's top-left
    // corner is mapped into the window first.
    QWidget* viewport = window.view()->viewport();
    const QPoint at = viewport->mapTo(&window, QPoint());
    // Reads back the pixels that are actually on the screen, which keep any stale cells that a
    // partial repaint missed.
    const QImage shown = window.windowHandle()
                                 ->screen()
                                 ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
    // grab() renders the whole viewport anew; both images are converted to RGB32 so that different
    // pixel formats cannot make equal pictures unequal.
    const QImage painted = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown == painted;
}

// Sends one update record built from a single figure: for last 101 the record carries buy 100.9,
// sell 101.1 and volume 1010, with price fixed at 100.
void sendLast(FakeSession& test, int paperID, double last)
{
    test.converter()->updateQuotes(
            paperID, QStringLiteral(R"({"paperID": %1, "price": 100, "last": %2, "buy": %3, "sell": %4, "volume": %5})")
                             .arg(paperID)
                             .arg(last)
                             .arg(last - 0.1)
                             .arg(last + 0.1)
                             .arg(int(last * 10))
                             .toUtf8());
}

// Returns the hidden column numbers in ascending order, so the expected lists must be ascending
// too.
QList<int> hiddenColumns(kuQuotes& window)
{
    QList<int> hidden;
    for (int column = 0; column < window.view()->model()->columnCount(); ++column) {
        if (window.view()->isColumnHidden(column))
            hidden << column;
    }
    return hidden;
}

} // namespace

// Each slot declares its FakeSession before the window, so the window is destroyed first when both
// go out of scope.
class tst_QuotesWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test, so that every test uses the same paper ids.
    void initTestCase() { addMarketPapers(); }

    void built()
    {
        FakeSession test;
        kuQuotes window;
        QCOMPARE(window.objectName(), QString("kuQuotes"));
        QCOMPARE(window.windowTitle(), QString("Котировки"));
        QCOMPARE(window.winType(), wtQuotes);
        QVERIFY(!window.isBusy());
        // The view's model has one column more than kuQuotesItem::columnCount, and a new window
        // has sent no request yet.
        QCOMPARE(window.view()->model()->columnCount(), kuQuotesItem::columnCount + 1);
        QStringList texts;
        for (QAction* action : window.windowActions())
            texts << action->text();
        QCOMPARE(texts,
                 QStringList({"Добавить", "Удалить", "График", "Бирж. заявки", "Все сделки", "Панель управления"}));
        QVERIFY(test.conn()->requests.isEmpty());
    }

    // Unknown ids are kept and asked for; texts are skipped.
    void paperListRoundTrip()
    {
        FakeSession test;
        kuQuotes window;
        window.restoreSettings(
                savedWith({param("paperList", QJsonArray{5, 999, "x", 12}), param("showHideControlPanel", false)}));
        // The non-number "x" is dropped. Id 999 has no known paper, but it is still kept and
        // requested, so there are three requests and only two rows.
        QCOMPARE(sortedRequests(test.conn()->take()), QStringList({"getQuotes 12", "getQuotes 5", "getQuotes 999"}));
        QCOMPARE(window.model()->rowCount(), 2);
        QVERIFY(window.findChild<QToolBar*>("quotesToolBar")->isHidden());
        // With no saved column state these four columns start hidden; showing colAccruedCoupon
        // next makes the saved state differ from the default.
        QCOMPARE(hiddenColumns(window),
                 QList<int>({0, kuQuotesItem::colShortName, kuQuotesItem::colAccruedCoupon, kuQuotesItem::colNominal}));
        window.view()->horizontalHeader()->showSection(kuQuotesItem::colAccruedCoupon);

        const QJsonObject saved = window.saveSettings();
        QCOMPARE(saved.value("winType").toInt(), 1);
        QCOMPARE(saved.value("paperID").toInt(), 0);
        QCOMPARE(saved.value("settings").toArray().first().toObject().value("name").toString(),
                 QString("quotesSetting"));
        QCOMPARE(sortedIds(savedParam(saved, "paperList").toArray()), QList<int>({5, 12, 999}));
        QCOMPARE(savedParam(saved, "showHideControlPanel").toBool(), false);
        QVERIFY(!savedParam(saved, "columnState").toString().isEmpty());

        // Each id in the set gets its own unsubscribe, including 999, which has no row.
        window.unsubscribe();
        QCOMPARE(sortedRequests(test.conn()->take()),
                 QStringList({"unsubscribe 1 12", "unsubscribe 1 5", "unsubscribe 1 999"}));
        // Only the streams went: the hidden window asks for its instruments again when shown.
        QCOMPARE(window.paperSet(), QSet<int>({5, 12, 999}));

        // A second window restored from the saved object must keep colAccruedCoupon visible, which
        // proves that columnState was both written and applied.
        kuQuotes again;
        again.restoreSettings(saved);
        QCOMPARE(again.model()->rowCount(), 2);
        QVERIFY(again.findChild<QToolBar*>("quotesToolBar")->isHidden());
        // The saved bytes hold a hash, in no fixed order: compare what the header shows.
        QCOMPARE(hiddenColumns(again), QList<int>({0, kuQuotesItem::colShortName, kuQuotesItem::colNominal}));
    }

    // Each instrument is asked for once a session, and given back as often as it was asked for.
    void oneRequestPerSession()
    {
        FakeSession test;
        // The session name is set before subscribing, because the window tracks which session its
        // requests belong to.
        test.conn()->session = "S1";
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe(paper::share); // added again
        window.subscribe(paper::sevn);
        window.subscribe(0); // chooser cancelled
        // A duplicate id and id 0 send nothing. Each new id is requested at once, in call order,
        // so this list needs no sorting.
        QCOMPARE(test.conn()->take(), QStringList({"getQuotes 5", "getQuotes 12"}));
        QCOMPARE(window.model()->rowCount(), 2);

        // A bare subscribe() asks again only when the session has changed since the last request.
        window.subscribe(); // live on this session
        QVERIFY(test.conn()->take().isEmpty());

        test.conn()->session = "S2"; // logged in again: the server forgot them
        window.subscribe();
        window.subscribe();
        QCOMPARE(sortedRequests(test.conn()->take()), QStringList({"getQuotes 12", "getQuotes 5"}));
        // Share was requested once under S1 and once under S2, so two requests are held for it.
        QCOMPARE(window.heldRequests(paper::share), 2);

        window.unsubscribe();
        QCOMPARE(sortedRequests(test.conn()->take()),
                 QStringList({"unsubscribe 1 12", "unsubscribe 1 12", "unsubscribe 1 5", "unsubscribe 1 5"}));
        window.unsubscribe();
        QVERIFY(test.conn()->take().isEmpty());

        // Shown again: each stream once more, the rows as they were, records taken again.
        window.subscribe();
        // After the counts drop to zero, a bare subscribe() asks again even on the same session.
        QCOMPARE(sortedRequests(test.conn()->take()), QStringList({"getQuotes 12", "getQuotes 5"}));
        QCOMPARE(window.model()->rowCount(), 2);
        // The resubscribed row still takes records, and the last price is shown with two decimals.
        test.converter()->updateQuotes(5, R"({"paperID": 5, "last": 13})");
        QCOMPARE(rowOf(window, paper::share).siblingAtColumn(kuQuotesItem::colLast).data().toString(),
                 QString("13.00"));
    }

    void recordsOfTheSetOnly()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        test.converter()->snapshotQuotes(5, R"({"paperID": 5, "last": 10})");
        // A record for a paper outside the set adds no row and changes nothing.
        test.converter()->updateQuotes(12, R"({"paperID": 12, "last": 11})"); // not in the window
        test.converter()->updateQuotes(5, R"({"paperID": 5, "last": 12})");
        QCOMPARE(rowOf(window, paper::share).siblingAtColumn(kuQuotesItem::colLast).data().toString(),
                 QString("12.00"));
        QCOMPARE(window.model()->rowCount(), 1);
    }

    // The rows are sorted anew once the records that came together are in.
    void sortedAfterUpdates()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe(paper::sevn);
        // Ascending by last price; the checks below use QTRY because the re-sort happens after the
        // batch of records, not inside each update.
        window.view()->sortByColumn(kuQuotesItem::colLast, Qt::AscendingOrder);
        auto shown = [&window] {
            QList<int> ids;
            // Column 1 is read only for PaperIDRole, which every cell of the row carries.
            for (int row = 0; row < window.view()->model()->rowCount(); ++row)
                ids << window.view()->model()->index(row, 1).data(kuQuotesModel::PaperIDRole).toInt();
            return ids;
        };
        test.converter()->updateQuotes(5, R"({"paperID": 5, "last": 10})");
        test.converter()->updateQuotes(12, R"({"paperID": 12, "last": 20})");
        QTRY_COMPARE(shown(), QList<int>({5, 12}));
        test.converter()->updateQuotes(5, R"({"paperID": 5, "last": 30})");
        QTRY_COMPARE(shown(), QList<int>({12, 5}));
        window.subscribe(paper::bond);
        // The new row has no last price yet, so in ascending order it comes ahead of both priced
        // rows.
        QTRY_COMPARE(shown(), QList<int>({123, 12, 5}));
    }

    // However often the window subscribes, one record changes its row once.
    void noAddedHandler()
    {
        FakeSession test;
        test.conn()->session = "S1";
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe();
        test.conn()->session = "S2";
        window.subscribe();
        window.subscribe(paper::sevn);
        // The window has subscribed four times across two sessions, but each record must still
        // produce exactly one dataChanged.
        QSignalSpy changed(window.model(), &QAbstractItemModel::dataChanged);
        test.converter()->updateQuotes(5, R"({"paperID": 5, "last": 12})");
        test.converter()->snapshotQuotes(5, R"({"paperID": 5, "last": 13})");
        QCOMPARE(changed.count(), 2);
    }

    void removeRow()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe(paper::sevn);
        // Drains the subscribe requests, so that only what remove() sends is left.
        test.conn()->take();
        window.view()->setCurrentIndex(rowOf(window, paper::sevn));
        window.remove();
        // remove() acts on the current row: it sends one unsubscribe for that paper and drops it
        // from both the set and the model.
        QCOMPARE(test.conn()->take(), QStringList({"unsubscribe 1 12"}));
        QCOMPARE(window.paperSet(), QSet<int>({5}));
        QCOMPARE(window.model()->rowCount(), 1);
        window.view()->setCurrentIndex(QModelIndex());
        // With no current index, remove() does nothing and sends nothing.
        window.remove();
        QVERIFY(test.conn()->take().isEmpty());
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("overRow");
        QTest::addColumn<QStringList>("texts");
        // Over empty space the menu lacks the actions that need a row.
        QTest::newRow("empty space") << false << QStringList{"Настройка столбцов", "Панель управления", "Добавить"};
        QTest::newRow("row") << true
                             << QStringList{"Настройка столбцов", "Панель управления", "Добавить", "Удалить", "График",
                                            "Бирж. заявки",       "Все сделки"};
    }

    void contextMenu()
    {
        QFETCH(bool, overRow);
        QFETCH(QStringList, texts);
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        window.resize(800, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint pos = overRow ? window.view()->visualRect(rowOf(window, paper::share)).center()
                                   : QPoint(5, window.view()->viewport()->height() - 5);
        // The test owns the returned menu and deletes it.
        std::unique_ptr<QMenu> menu(window.buildContextMenu(pos));
        QCOMPARE(menuTexts(menu.get()), texts);
    }

    // A double click runs order entry with the instrument, one lot and the cell's price.
    void doubleClickOpensOrderEntry_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("price");
        QTest::newRow("offer") << int(kuQuotesItem::colSell) << 101.3;
        QTest::newRow("ticker") << int(kuQuotesItem::colTicker) << 101.25;
    }

    void doubleClickOpensOrderEntry()
    {
        QFETCH(int, column);
        QFETCH(double, price);
        FakeSession test;
        // The account list is rebuilt so that exactly one account, trading on exchange 1, can take
        // the order.
        kuAccount::instance()->clear();
        kuAccount::instance()->addAccount("ACC1", true, 1, {1}); // trades on the instruments' exchange
        kuOrderManager::registerWithClient();
        QVERIFY(kuClient::instance());
        kuQuotes window;
        window.subscribe(paper::share);
        test.converter()->snapshotQuotes(5, R"({"paperID": 5, "buy": 101.2, "sell": 101.3, "last": 101.25})");
        int seenPaper = 0;
        double seenLots = 0;
        double seenPrice = 0;
        // slot_createOrder runs the dialog modally and does not return until it closes. A timer
        // firing every 5 ms inside that nested loop reads the active dialog and rejects it, which
        // ends the call.
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seenPaper = dialog->paperID();
            seenLots = dialog->lotAmount();
            seenPrice = dialog->price();
            dialog->reject();
        });
        timer.start(5);
        window.slot_createOrder(rowOf(window, paper::share).siblingAtColumn(column));
        QCOMPARE(seenPaper, int(paper::share));
        QCOMPARE(seenLots, 1.0);
        // From the offer cell the price is sell (101.3); from the ticker cell it is last (101.25).
        QCOMPARE(seenPrice, price);
    }

    // Delete removes a quote only while the focus is in the quotes window, tool bar shown or not.
    void deleteScope()
    {
        FakeSession test;
        QWidget top;
        auto* layout = new QVBoxLayout(&top);
        auto* other = new QPushButton("Другое окно", &top);
        auto* window = new kuQuotes;
        layout->addWidget(other);
        layout->addWidget(window); // embedded as a docked window is, no longer a window of its own
        window->subscribe(paper::share);
        window->subscribe(paper::sevn);
        // The tool bar is hidden, so Delete must work without its buttons on screen.
        window->setShowHideControlPanel(false);
        top.resize(800, 400);
        top.show();
        // Key events and focus reach widgets only in the active window.
        QApplication::setActiveWindow(&top);
        QVERIFY(QTest::qWaitForWindowActive(&top));
        window->view()->setCurrentIndex(rowOf(*window, paper::share));

        other->setFocus();
        // Delete pressed in another widget of the same top-level window must leave the rows alone.
        QTest::keyClick(other, Qt::Key_Delete);
        QCOMPARE(window->model()->rowCount(), 2);

        window->view()->setFocus();
        // Delete in the view removes the current row, share, and leaves sevn (12).
        QTest::keyClick(window->view(), Qt::Key_Delete);
        QCOMPARE(window->model()->rowCount(), 1);
        QCOMPARE(window->paperSet(), QSet<int>({12}));
    }

    // The unsubscribe requests block in a nested loop where queued records and a close run.
    void noHangInsideUnsubscribe()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe(paper::sevn);
        test.conn()->take();
        int inside = 0;
        // onRequest runs when a request is sent, which simulates work running inside the blocked
        // send: a queued record and a second unsubscribe.
        test.conn()->onRequest = [&](const QString& request) {
            if (!request.startsWith("unsubscribe"))
                return;
            ++inside;
            window.slot_updateQuotes(5, CannedConverter::object(R"({"paperID": 5, "last": 7})"));
            window.unsubscribe();
        };
        window.unsubscribe();
        test.conn()->onRequest = nullptr;
        // Both outer requests ran the hook, and the nested unsubscribe calls sent nothing more, so
        // exactly two requests reached the connection.
        QCOMPARE(inside, 2);
        QCOMPARE(test.conn()->take().size(), 2);
        QCOMPARE(window.heldRequests(paper::share) + window.heldRequests(paper::sevn), 0);
    }

    void foreignErrorsIgnored()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        QSignalSpy closed(&window, &kuWindowBase::on_closeWindow);
        // An error for a paper outside the window, and one addressed to another window type, must
        // not close this window.
        test.converter()->error(wtQuotes, "чужой", paper::sevn);
        test.converter()->error(wtOrderBook, "чужой", paper::share);
        QCOMPARE(closed.count(), 0);
    }
    void screenShowsTheRecords_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("width");
        QTest::newRow("left to right") << Qt::LeftToRight << 1200;
        QTest::newRow("right to left") << Qt::RightToLeft << 1200;
        // At 500 pixels wide some columns lie outside the view, which tests partial repaints with
        // a horizontal scroll in mirrored layout.
        QTest::newRow("right to left, columns beyond the view") << Qt::RightToLeft << 500;
    }
    // Records repaint only the cells they change: what the screen shows is
    // what a whole repaint would paint, round after round of moving rows.
    void screenShowsTheRecords()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, width);
        FakeSession test;
        kuQuotes window;
        window.setLayoutDirection(direction);
        const QList<int> ids{paper::share, paper::sevn, paper::bond, paper::bigLot, paper::fourDigits};
        for (int id : ids)
            window.subscribe(id);
        // Sorting by change, descending, makes rows move between rounds.
        window.view()->sortByColumn(kuQuotesItem::colChange, Qt::DescendingOrder);
        window.resize(width, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A current cell is set so that its highlight is part of what must match.
        window.view()->setCurrentIndex(window.view()->model()->index(1, kuQuotesItem::colBuy));
        QTRY_VERIFY(shownAsDrawnNow(window));
        // The fourth round repeats the third, so records that change nothing must leave the screen
        // as it is.
        const QList<QList<double>> rounds{{101, 99, 100, 100.5, 98},
                                          {99, 101, 100, 100.5, 97},
                                          {99, 101, 100.2, 100.5, 97},
                                          {99, 101, 100.2, 100.5, 97},
                                          {97, 102, 100.2, 96, 103}};
        for (const QList<double>& lasts : rounds) {
            for (int i = 0; i < ids.size(); ++i)
                sendLast(test, ids.at(i), lasts.at(i));
            // Processes pending events so that the records' repaint requests are posted before the
            // screen is compared.
            QCoreApplication::processEvents();
            QTRY_VERIFY(shownAsDrawnNow(window));
        }
        // A row taken out leaves no trace below the others.
        window.view()->setCurrentIndex(window.view()->model()->index(0, kuQuotesItem::colTicker));
        // Removes the row at the top, so every row below it moves up.
        window.remove();
        QTRY_VERIFY(shownAsDrawnNow(window));
    }

    // A picture of the window (a grab, a print) is drawn elsewhere than on the screen: figures
    // it shows before the screen's next repaint still reach the screen.
    void pictureLeavesTheScreenToRepaint()
    {
        FakeSession test;
        kuQuotes window;
        window.subscribe(paper::share);
        window.subscribe(paper::sevn);
        window.resize(1200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        sendLast(test, paper::share, 101);
        sendLast(test, paper::sevn, 99);
        QCoreApplication::processEvents();
        QTRY_VERIFY(shownAsDrawnNow(window));

        // The records are in, their repaint not yet asked for when the picture is taken.
        sendLast(test, paper::share, 102);
        sendLast(test, paper::sevn, 97);
        // The grab paints the window while the records' screen repaint is still pending; the
        // screen must still be updated afterwards.
        const QImage picture = window.grab().toImage();
        QVERIFY(!picture.isNull());
        QTRY_VERIFY(shownAsDrawnNow(window));
    }
};

// Creates the application object and runs the tests, which need widgets and a screen.
QTEST_MAIN(tst_QuotesWindow)
#include "tst_quoteswindow.moc"
