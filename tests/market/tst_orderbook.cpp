#include "defaultlocale.h"
#include "fakesession.h"
#include "kucolorbutton.h"
#include "kuorderbook.h"
#include "kuorderbookmodel.h"
#include "kuorderbookproxymodel.h"
#include "kuorderbooksetting.h"
#include "kuordermanager.h"
#include "kuorders.h"
#include "kutableview.h"
#include "orderbookfixture.h"
#include "screenwatch.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

namespace {
// Old-style signal strings used to count the slots connected to the converter's and the orders
// window's signals; each signature must match its declared signal exactly for the counts to mean
// anything.
const char* snapshotSignal = SIGNAL(on_snapshotOrderBook(int, QJsonArray));
const char* updateSignal = SIGNAL(on_updateOrderBook(int, QJsonArray));
const char* errorSignal = SIGNAL(on_receviedError(WinType, QString, int));
const char* showSignal = SIGNAL(on_showOrder(int, qint64, double, qint64));
const char* hideSignal = SIGNAL(on_hideOrder(int, qint64));

// Three offers (101.5 with 3 lots among them) and three bids.
const QByteArray bookJson = R"([{"action": 1, "price": 102, "amount": 1}, {"action": 1, "price": 101.5, "amount": 3},
    {"action": 1, "price": 103, "amount": 2}, {"action": 0, "price": 100, "amount": 4},
    {"action": 0, "price": 99.5, "amount": 5}, {"action": 0, "price": 99, "amount": 6}])";

// Compact serialisation gives one line with no spaces, so a whole settings object can be compared
// against a literal string.
QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The table's prices from top to bottom.
QStringList shownPrices(kuOrderBook& book)
{
    QStringList prices;
    // This is the table view's model, so rows come in the order and depth the view shows rather
    // than the raw book.
    const QAbstractItemModel* model = book.tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        prices << model->index(row, 3).data().toString();
    return prices;
}

// Matches the price cell's text exactly, so callers pass the two-decimal form such as "101.50";
// when no row has that price the result is an invalid index.
QModelIndex shownRowOf(kuOrderBook& book, const QString& price, int column)
{
    const QAbstractItemModel* model = book.tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 3).data().toString() == price)
            return model->index(row, column);
    }
    return {};
}
} // namespace

class tst_OrderBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_session;

    // Both accessors go through the current session, so they are valid only between init and
    // cleanup.
    RecordingConn* conn() { return m_session->conn(); }
    CannedConverter* converter() { return m_session->converter(); }

    // A window on the share, live with bookJson.
    std::unique_ptr<kuOrderBook> liveBook(int paperID = paper::share)
    {
        // Setting the paper sends the book request and makes the window busy; the canned snapshot
        // then fills it, so the returned window already holds six levels.
        auto book = std::make_unique<kuOrderBook>();
        book->setPaper(paperID);
        converter()->snapshotOrderBook(paperID, bookJson);
        return book;
    }

private slots:
    void initTestCase()
    {
        addTestPapers();
        addTestAccounts();
        registerFakeOrders();
        kuOrderManager::registerWithClient();
        QVERIFY(fakeOrders());
    }

    // The book reaches the orders window by name: the real window must answer to the names the stand-in has.
    void ordersWindowAnswersByName()
    {
        // Looks up normalised signatures on both metaobjects, so renaming a signal or changing an
        // argument type in either class fails here.
        for (const QMetaObject* window : {&kuOrders::staticMetaObject, &FakeOrders::staticMetaObject}) {
            QVERIFY(window->indexOfSignal("on_showOrder(int,qint64,double,qint64)") >= 0);
            QVERIFY(window->indexOfSignal("on_hideOrder(int,qint64)") >= 0);
            const int ask = window->indexOfMethod("activeOrders(QSet<int>)");
            QVERIFY(ask >= 0);
            // The book reads the active orders back as a QJsonArray, so the return type must match
            // as well as the name.
            QCOMPARE(window->method(ask).returnType(), int(QMetaType::QJsonArray));
        }
    }

    void init()
    {
        // A new session per test resets the recorded requests; the id S1 is set so later tests can
        // switch ids to stand for a reconnection.
        m_session = std::make_unique<FakeSession>();
        QVERIFY(conn());
        conn()->session = "S1";
        fakeOrders()->orders = QJsonArray();
        fakeOrders()->asked.clear();
    }

    void cleanup() { m_session.reset(); }

    void waitingThenLive()
    {
        kuOrderBook book;
        // Before any paper is set the window keeps its generic title.
        QCOMPARE(book.windowTitle(), QString("Стакан"));
        book.setPaper(paper::share);
        // take returns and clears the recorded requests, so exactly one book request, for
        // instrument 301, went out.
        QCOMPARE(conn()->take(), QStringList{"getOrderBook 301"});
        QCOMPARE(book.windowTitle(), QString("VLMR - Эмитент VLMR"));
        QVERIFY(book.isBusy());

        // Books of other instruments change nothing, before and after the snapshot.
        converter()->snapshotOrderBook(paper::bond, bookJson);
        QVERIFY(book.isBusy());
        QCOMPARE(book.model()->rowCount(), 0);
        converter()->snapshotOrderBook(paper::share, bookJson);
        QVERIFY(!book.isBusy());
        QCOMPARE(book.model()->rowCount(), 6);
        // Once the snapshot has arrived, the snapshot and error handlers are disconnected and
        // exactly one update handler stays connected.
        QCOMPARE(handlers(converter(), snapshotSignal), 0);
        QCOMPARE(handlers(converter(), errorSignal), 0);
        QCOMPARE(handlers(converter(), updateSignal), 1);
        converter()->updateOrderBook(paper::bond, R"([{"action": 0, "price": 1, "amount": 1}])");
        QCOMPARE(book.model()->rowCount(), 6);
        // An update replaces the whole book: the single bid stands in place of the six levels.
        converter()->updateOrderBook(paper::share, R"([{"action": 0, "price": 1, "amount": 1}])");
        QCOMPARE(book.model()->rowCount(), 1);
        // Lot 10: pieces.
        QCOMPARE(book.model()->index(0, 2).data().toString(), QString("10"));
    }

    void properties_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // Depth is clamped into 1..20: 0 reads back as 1 and 25 as 20.
        QTest::newRow("depth 0") << QByteArray("depth") << QVariant(0) << QVariant(1);
        QTest::newRow("depth 25") << QByteArray("depth") << QVariant(25) << QVariant(20);
        QTest::newRow("depth 5") << QByteArray("depth") << QVariant(5) << QVariant(5);
        // Colours read back as lower-case #rrggbb names; a name such as "red" is converted, while
        // invalid or empty text falls back to the default colour.
        QTest::newRow("bid colour by name") << QByteArray("bidColor") << QVariant("red") << QVariant("#ff0000");
        QTest::newRow("bid colour upper case") << QByteArray("bidColor") << QVariant("#ABCDEF") << QVariant("#abcdef");
        QTest::newRow("bid colour not a colour")
                << QByteArray("bidColor") << QVariant("nonsense") << QVariant(defaultBidColor.name());
        QTest::newRow("bid colour empty") << QByteArray("bidColor") << QVariant("") << QVariant(defaultBidColor.name());
        // "#12345" has five hex digits, so it is not a valid colour and the default offer colour
        // is kept.
        QTest::newRow("offer colour not a colour")
                << QByteArray("offerColor") << QVariant("#12345") << QVariant(defaultOfferColor.name());
        QTest::newRow("offer colour") << QByteArray("offerColor") << QVariant("#010203") << QVariant("#010203");
        // A sort order outside 0 and 1 reads back as 0.
        QTest::newRow("sort order 2") << QByteArray("sortOrder") << QVariant(2) << QVariant(0);
    }

    void properties()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        kuOrderBook book;
        // setProperty returns true only for declared properties, so each name must be one the
        // class declares.
        QVERIFY(book.setProperty(name.constData(), value));
        // Values are compared as strings, so an int depth and a colour name are compared the same
        // way.
        QCOMPARE(book.property(name.constData()).toString(), expected.toString());
    }

    void savedSettings()
    {
        // A fresh window saves the paper, each setting with its label and default value, and the
        // window type, in this key order.
        kuOrderBook fresh;
        fresh.setPaper(paper::share);
        const QString defaults = QString(R"({"paperID":301,"settings":[{"label":"VLMR - Эмитент VLMR",)"
                                         R"("name":"orderBookSetting","params":[)"
                                         R"({"label":"Глубина стакана","name":"depth","value":20},)"
                                         R"({"label":"Сортировка","name":"sortOrder","value":0},)"
                                         R"({"label":"Цвет бида","name":"bidColor","value":"#90ee90"},)"
                                         R"({"label":"Цвет офера","name":"offerColor","value":"#ffc0cb"},)"
                                         R"({"label":"Показывать свои поручения","name":"showOrders","value":true}]}],)"
                                         R"("winType":10})");
        QCOMPARE(json(fresh.saveSettings()), defaults);

        fresh.setDepth(5);
        fresh.setSortOrder(1);
        fresh.setBidColor("#010203");
        fresh.setOfferColor("#040506");
        fresh.setShowOrders(false);
        kuOrderBook restored;
        // Restoring from another window's saved object must carry over every changed setting.
        restored.restoreSettings(fresh.saveSettings());
        QCOMPARE(restored.depth(), 5);
        QCOMPARE(restored.sortOrder(), 1);
        QCOMPARE(restored.bidColor(), QString("#010203"));
        QCOMPARE(restored.offerColor(), QString("#040506"));
        QCOMPARE(restored.showOrders(), false);
        QCOMPARE(json(restored.saveSettings()["settings"].toArray()[0].toObject()["params"].toObject()),
                 json(fresh.saveSettings()["settings"].toArray()[0].toObject()["params"].toObject()));
    }

    void yieldColumns_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<bool>("shown");
        // Columns 1 and 5 are shown for the bond and the eurobond only; an unknown id hides them
        // as a share does.
        QTest::newRow("share") << int(paper::share) << false;
        QTest::newRow("bond") << int(paper::bond) << true;
        QTest::newRow("eurobond") << int(paper::eurobond) << true;
        QTest::newRow("unknown instrument") << 999 << false;
    }

    void yieldColumns()
    {
        QFETCH(int, paperID);
        QFETCH(bool, shown);
        kuOrderBook book;
        book.setPaper(paperID);
        for (int column : {1, 5})
            QCOMPARE(book.tableView()->isColumnHidden(column), !shown);
        for (int column : {2, 3, 4})
            QVERIFY(!book.tableView()->isColumnHidden(column));
        // Column 0 stays hidden for every instrument.
        QVERIFY(book.tableView()->isColumnHidden(0));
    }

    void reverseOrder()
    {
        auto book = liveBook();
        // Sort order 0 lists prices ascending, bids above offers; the reverse action flips the
        // order and sets sortOrder to 1.
        QCOMPARE(shownPrices(*book), QStringList({"99.00", "99.50", "100.00", "101.50", "102.00", "103.00"}));
        book->reverseOrderAction()->trigger();
        QCOMPARE(book->sortOrder(), 1);
        QCOMPARE(shownPrices(*book), QStringList({"103.00", "102.00", "101.50", "100.00", "99.50", "99.00"}));
        // Depth 1 keeps the order, cut to the best levels.
        book->setDepth(1);
        // With depth 1 only the best offer 101.50 and the best bid 100.00 remain, still in
        // descending order.
        QCOMPARE(shownPrices(*book), QStringList({"101.50", "100.00"}));
        book->reverseOrderAction()->trigger();
        QCOMPARE(shownPrices(*book), QStringList({"100.00", "101.50"}));
        // An update keeps the order.
        book->setDepth(20);
        // After the second trigger sortOrder is back to 0, so with depth 20 the update shows all
        // six levels again, lowest price first.
        converter()->updateOrderBook(paper::share, bookJson);
        QCOMPARE(shownPrices(*book).first(), QString("99.00"));

        // Menu entries are collected in order, with separators written as "-".
        const QList<QAction*> entries = book->menu()->actions();
        QStringList texts;
        for (const QAction* entry : entries)
            texts << (entry->isSeparator() ? QString("-") : entry->text());
        QCOMPARE(texts, QStringList({"Глубина стакана", "Цвета стакана", "-", "Обратный порядок", "-",
                                     "Показывать свои поручения"}));
    }

    void doubleClickFillsTheOrderEntry()
    {
        auto book = liveBook();
        // Column 1 of the offer row at 101.50; the double-click signal is emitted directly instead
        // of simulating mouse input.
        const QModelIndex offer = shownRowOf(*book, "101.50", 1);
        QVERIFY(offer.isValid());
        int paperID = 0;
        double amount = 0;
        double price = 0;
        bool shown = false;
        // The zero timer fires inside the order dialog's modal loop, reads its values and rejects
        // it so that the emit below can return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<kuOrderManager*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shown = true;
            paperID = dialog->paperID();
            amount = dialog->amount();
            price = dialog->price();
            dialog->reject();
        });
        emit book->tableView()->doubleClicked(offer);
        QVERIFY(shown);
        QCOMPARE(paperID, int(paper::share));
        // 30 is the 3 lots at 101.5 times the share's lot of 10.
        QCOMPARE(amount, 30.0);
        QCOMPARE(price, 101.5);
        // An invalid index must open no dialog; no timer is set here to close one.
        book->slot_createOrder(QModelIndex()); // nothing opens
    }

    void ownOrders()
    {
        FakeOrders* orders = fakeOrders();
        // The two share orders at 100 total 10 + 5 = 15; the bond order at 101.5 belongs to
        // another instrument.
        orders->addOrder(paper::share, 1, 100, 10);
        orders->addOrder(paper::share, 2, 100, 5);
        orders->addOrder(paper::bond, 3, 101.5, 7); // another instrument: no mark
        auto book = liveBook();
        // Going live asks the orders window for the active orders of this instrument only.
        QCOMPARE(orders->asked.last(), QSet<int>{paper::share});
        const QModelIndex bid = shownRowOf(*book, "100.00", 2);
        // The bid cell shows 4 lots × 10 = 40 with the own total 15 in brackets, and a row holding
        // own orders uses the bid colour lightened by 130.
        QCOMPARE(bid.data().toString(), QString("40 (15)"));
        QCOMPARE(bid.data(Qt::BackgroundRole).value<QColor>(), defaultBidColor.lighter(130));
        // Offer amounts sit in column 4 and bid amounts in column 2; the offer at 101.50 has no
        // own order yet.
        QCOMPARE(shownRowOf(*book, "101.50", 4).data().toString(), QString("30"));

        // A shown share order at 101.5 adds its 3 to that level; the bond order at 102 is ignored.
        emit orders->on_showOrder(paper::share, 4, 101.5, 3);
        emit orders->on_showOrder(paper::bond, 5, 102, 3);
        QCOMPARE(shownRowOf(*book, "101.50", 4).data().toString(), QString("30 (3)"));
        QCOMPARE(shownRowOf(*book, "102.00", 4).data().toString(), QString("10"));
        // Hiding order 1 removes its 10 from the 100 level, leaving 5; the unknown id 77 changes
        // nothing.
        emit orders->on_hideOrder(paper::share, 1);
        emit orders->on_hideOrder(paper::share, 77);
        QCOMPARE(shownRowOf(*book, "100.00", 2).data().toString(), QString("40 (5)"));

        // Unchecked: no marks, and none come; checked again: the active orders are asked anew.
        book->showOrdersAction()->trigger();
        // Unchecking clears the marks and stops listening, so the later show of order 6 at 100
        // leaves the cell at 40.
        QCOMPARE(shownRowOf(*book, "100.00", 2).data().toString(), QString("40"));
        emit orders->on_showOrder(paper::share, 6, 100, 1);
        QCOMPARE(shownRowOf(*book, "100.00", 2).data().toString(), QString("40"));
        book->setShowOrders(true);
        QCOMPARE(shownRowOf(*book, "100.00", 2).data().toString(), QString("40 (15)"));
    }

    // A snapshot after every subscription, the orders window's signals: one handler each.
    void handlersOnce()
    {
        FakeOrders* orders = fakeOrders();
        // Counts are taken relative to this baseline, so connections left by earlier tests do not
        // matter.
        const int showBefore = orders->handlers(showSignal);
        kuOrderBook book;
        // Constructing the window alone connects it to the orders window's show signal.
        QCOMPARE(orders->handlers(showSignal), showBefore + 1);
        book.setPaper(paper::share);
        // Each subscribe under a new session id sends another book request, three in all with the
        // one from setPaper.
        for (const char* session : {"S2", "S3"}) {
            conn()->session = session;
            book.subscribe();
        }
        QCOMPARE(conn()->count("getOrderBook"), 3);
        // Repeated subscriptions still leave exactly one snapshot handler and one error handler.
        QCOMPARE(handlers(converter(), snapshotSignal), 1);
        QCOMPARE(handlers(converter(), errorSignal), 1);
        converter()->snapshotOrderBook(paper::share, bookJson);
        // Live again after a reconnection: a new snapshot comes while updates flow.
        conn()->session = "S4";
        book.showLightBox();
        book.subscribe();
        converter()->snapshotOrderBook(paper::share, bookJson);
        // A second snapshot under session S4 still leaves one update handler, and the orders
        // window's show and hide handlers stay at one each.
        QCOMPARE(handlers(converter(), updateSignal), 1);
        QCOMPARE(orders->handlers(showSignal), showBefore + 1);
        QCOMPARE(orders->handlers(hideSignal), showBefore + 1);
        // One handler: a changed level is reported once.
        QSignalSpy resets(book.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(book.model(), &QAbstractItemModel::dataChanged);
        // Changing only the amount at 99 from 6 to 7 gives one dataChanged and no reset; a second
        // update handler would report the change twice.
        converter()->updateOrderBook(paper::share, QByteArray(bookJson).replace(R"("amount": 6)", R"("amount": 7)"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        // Turning own orders off disconnects the show handler, bringing the count back to the
        // baseline.
        book.setShowOrders(false);
        QCOMPARE(orders->handlers(showSignal), showBefore);
    }

    // Docked beside a wide window and squeezed (a layout saved on a larger screen), the
    // book keeps its amounts and price in sight: the dock cannot make it narrower than they are.
    void squeezedBookShowsItsColumns_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<int>("squeezedTo");
        QTest::newRow("share, 110 px") << int(paper::share) << 110;
        QTest::newRow("share, 40 px") << int(paper::share) << 40;
        QTest::newRow("bond with its yields, 110 px") << int(paper::bond) << 110;
    }
    void squeezedBookShowsItsColumns()
    {
        QFETCH(int, paperID);
        QFETCH(int, squeezedTo);
        // The splitter takes ownership of the book, so it is created with new and deleted along
        // with the splitter.
        QSplitter splitter;
        auto* book = new kuOrderBook;
        book->setPaper(paperID);
        converter()->snapshotOrderBook(paperID, bookJson);
        splitter.addWidget(book);
        splitter.addWidget(new QWidget);
        splitter.resize(960, 400);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        // The widths of the values now rather than on the refit timer.
        book->tableView()->fitColumns();
        // Asks the splitter for a left pane narrower than the book's columns; the book's minimum
        // width must win.
        splitter.setSizes({squeezedTo, 960 - squeezedTo});
        kuTableView* table = book->tableView();
        // Every shown column after the hidden first must lie wholly inside the viewport, at least
        // three must be shown, and there must be nothing to scroll horizontally.
        const auto allInSight = [table] {
            const QHeaderView* header = table->horizontalHeader();
            int shown = 0;
            for (int column = 1; column < header->count(); ++column) {
                if (header->isSectionHidden(column))
                    continue;
                ++shown;
                const int left = table->columnViewportPosition(column);
                if (left < 0 || left + table->columnWidth(column) > table->viewport()->width())
                    return false;
            }
            return shown >= 3 && table->horizontalScrollBar()->maximum() == 0;
        };
        // QTRY_VERIFY polls, since the splitter applies the new sizes through the event loop.
        QTRY_VERIFY(allInSight());
        QVERIFY(book->width() > squeezedTo);
    }

    // An update repaints the rows it changes, and the screen shows the new figures; a level
    // more or less lays the table out again and repaints it all.
    void updateRepaintsItsRows_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("whole");
        // With the share's lot of 10, amount 7 at 99 shows 70 and amount 9 at 103 shows 90; moving
        // the 99 level to 98 keeps six levels, while the added bid at 98 makes seven.
        QTest::newRow("one amount") << QByteArray(bookJson).replace(R"("amount": 6)", R"("amount": 7)") << "99.00"
                                    << "70" << false;
        QTest::newRow("two amounts") << QByteArray(bookJson)
                                                .replace(R"("amount": 6)", R"("amount": 8)")
                                                .replace(R"("amount": 2)", R"("amount": 9)")
                                     << "103.00" << "90" << false;
        QTest::newRow("a new price") << QByteArray(bookJson).replace(R"("price": 99,)", R"("price": 98,)") << "98.00"
                                     << "60" << false;
        QTest::newRow("a level more") << QByteArray(bookJson).replace("]", R"(, {"action": 0, "price": 98, "amount": 1}])")
                                      << "98.00" << "10" << true;
    }
    void updateRepaintsItsRows()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QFETCH(bool, whole);
        auto book = liveBook();
        QWidget* viewport = book->tableView()->viewport();
        // Records the regions repainted on the viewport, so an update's repaint can be told apart
        // from a full one.
        RepaintWatch watch(viewport);
        book->resize(400, 400);
        book->show();
        QVERIFY(QTest::qWaitForWindowExposed(book.get()));
        QTRY_VERIFY(watch.count > 0);
        // Waiting for the first paint to settle and then clearing means later counts cover only
        // the update's repaints.
        QVERIFY(watch.waitSettled());
        watch.clear();
        converter()->updateOrderBook(paper::share, update);
        QTRY_VERIFY(watch.count > 0);
        QVERIFY(watch.waitSettled());
        QCOMPARE(watch.wholeRepainted(), whole);
        // 103 is an offer, so its amount is in column 4; the other prices are bids with amounts in
        // column 2.
        const QModelIndex changed = shownRowOf(*book, price, price == "103.00" ? 4 : 2);
        QCOMPARE(changed.data().toString(), amount);
        // The changed cell must lie inside the repainted region, and stalePixels reports no pixel
        // left from before the update.
        QVERIFY(watch.region.contains(book->tableView()->visualRect(changed)));
        QCOMPARE(stalePixels(viewport), 0);
    }

    // A drop: the old stream goes back once, the new instrument's book and own orders come.
    void reload()
    {
        FakeOrders* orders = fakeOrders();
        orders->addOrder(paper::share, 1, 100, 10);
        orders->addOrder(paper::bond, 2, 99, 3);
        auto book = liveBook();
        // Only the share order counts while the share book is shown.
        QCOMPARE(book->model()->ownOrderCount(), 1);
        conn()->take();
        // Dropping a paper on the table reloads the window: the share stream is unsubscribed, then
        // the bond's book is requested.
        emit book->tableView()->on_dropPaperID(paper::bond);
        QCOMPARE(conn()->take(), QStringList({"unsubscribe 10 301", "getOrderBook 302"}));
        QCOMPARE(book->paperID(), int(paper::bond));
        QVERIFY(book->isBusy());
        // The share's own orders are dropped at once, before the bond's book comes.
        QCOMPARE(book->model()->ownOrderCount(), 0);
        QCOMPARE(book->windowTitle(), QString("OBL - Эмитент OBL"));
        // The bond shows its yield column.
        QVERIFY(!book->tableView()->isColumnHidden(1));
        // The old instrument's books are dropped.
        converter()->updateOrderBook(paper::share, R"([])");
        // Share messages after the switch are ignored, so the old six rows stay and the window
        // remains busy.
        converter()->snapshotOrderBook(paper::share, R"([])");
        QVERIFY(book->isBusy());
        QCOMPARE(book->model()->rowCount(), 6);
        converter()->snapshotOrderBook(paper::bond, bookJson);
        QVERIFY(!book->isBusy());
        // Lot 1 now; the share's order at 100 marks nothing, the bond's at 99 does.
        QCOMPARE(shownRowOf(*book, "100.00", 2).data().toString(), QString("4"));
        // The bond's lot is 1: 4 at 100 shows plainly, while 6 at 99 carries the bond order's 3.
        QCOMPARE(shownRowOf(*book, "99.00", 2).data().toString(), QString("6 (3)"));
        // Unsubscribing now names the bond, 302.
        book->unsubscribe();
        QCOMPARE(conn()->take(), QStringList({"unsubscribe 10 302"}));
    }

    // The unsubscribe of a reload spins an event loop in which a queued book and another drop arrive.
    void reloadInsideABlockingRequest()
    {
        auto book = liveBook();
        kuOrderBook* window = book.get();
        bool ran = false;
        // The hook runs inside the first unsubscribe request; it queues an update for the old
        // share, a reload to the fine paper and a quit, then spins a nested loop that delivers
        // them while the outer reload is still running.
        conn()->onRequest = [&](const QString& request) {
            if (!request.startsWith("unsubscribe") || ran)
                return;
            ran = true;
            QEventLoop loop;
            QMetaObject::invokeMethod(
                    window, "slot_updateOrderBook", Qt::QueuedConnection, Q_ARG(int, paper::share),
                    Q_ARG(QJsonArray, CannedConverter::array(R"([{"action": 0, "price": 50, "amount": 1}])")));
            QMetaObject::invokeMethod(window, "slot_reloadOrderBook", Qt::QueuedConnection, Q_ARG(int, paper::fine));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            loop.exec();
        };
        conn()->take();
        // Despite the queued reload to the fine paper, this reload ends on the eurobond with one
        // unsubscribe and one request, so neither the nested drop nor the stale update was acted
        // on.
        window->slot_reloadOrderBook(paper::eurobond);
        conn()->onRequest = nullptr;
        QVERIFY(ran);
        QCOMPARE(conn()->take(), QStringList({"unsubscribe 10 301", "getOrderBook 303"}));
        QCOMPARE(window->paperID(), int(paper::eurobond));
        // The window's mutex must be free again once the reload returns.
        QVERIFY(window->mutex()->tryLock());
        window->mutex()->unlock();
        converter()->snapshotOrderBook(paper::eurobond, bookJson);
        QCOMPARE(window->model()->rowCount(), 6);
        // The next drop works.
        window->slot_reloadOrderBook(paper::fine);
        // A later reload works normally, unsubscribing 303 and requesting 304.
        QCOMPARE(conn()->take(), QStringList({"unsubscribe 10 303", "getOrderBook 304"}));
    }

    void errorBeforeTheSnapshot()
    {
        kuOrderBook book;
        book.setPaper(paper::share);
        QSignalSpy closed(&book, &kuWindowBase::on_closeWindow);
        bool boxShown = false;
        // Closes whatever modal box the error opens, from inside its event loop.
        QTimer::singleShot(0, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        // An error for this instrument before any snapshot shows a modal box, asks to close the
        // window once, and unsubscribes after the book request.
        converter()->error(wtOrderBook, "Нет такого инструмента", paper::share);
        QVERIFY(boxShown);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(conn()->take(), QStringList({"getOrderBook 301", "unsubscribe 10 301"}));
    }

    void colourDialog()
    {
        // The colour dialog on its own, found by the object names of its children.
        kuOrderBookSetting dialog;
        auto* bid = dialog.findChild<kuColorButton*>("bidColorBtn");
        auto* offer = dialog.findChild<kuColorButton*>("offerColorBtn");
        QPushButton* restore =
                dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::RestoreDefaults);
        QCOMPARE(dialog.windowTitle(), QString("Изменение цветов в стакане"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(bid->color(), defaultBidColor);
        QCOMPARE(offer->color(), defaultOfferColor);
        // Restore defaults is enabled only while a colour differs from its default.
        QVERIFY(!restore->isEnabled());

        dialog.setOfferColor(Qt::blue);
        QVERIFY(restore->isEnabled());
        restore->click();
        QCOMPARE(dialog.bidColor(), defaultBidColor);
        QCOMPARE(dialog.offerColor(), defaultOfferColor);
        QVERIFY(!restore->isEnabled());
        // A colour picked with a button counts as well, both ways.
        bid->setColor(Qt::yellow);
        QVERIFY(restore->isEnabled());
        bid->setColor(defaultBidColor);
        QVERIFY(!restore->isEnabled());
    }

    void depthDialog_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("depth");
        // For each locale a whole number, a comma fraction and a point fraction are typed; only
        // the whole number is accepted, and the fractions keep the default 20.
        for (const char* locale : {"C", "ru_RU", "en_US"}) {
            QTest::addRow("%s, whole", locale) << QString(locale) << "7" << int(Qt::Key_Return) << 7;
            QTest::addRow("%s, with a comma", locale) << QString(locale) << "5,0" << int(Qt::Key_Return) << 20;
            QTest::addRow("%s, with a point", locale) << QString(locale) << "5.5" << int(Qt::Key_Return) << 20;
        }
        QTest::newRow("above the maximum") << "C"
                                           << "25" << int(Qt::Key_Return) << 20;
        QTest::newRow("letters") << "C"
                                 << "1x" << int(Qt::Key_Return) << 20;
        // Escape cancels the dialog, so the depth stays 20.
        QTest::newRow("cancelled") << "C"
                                   << "7" << int(Qt::Key_Escape) << 20;
    }

    // "Глубина стакана" takes a whole number typed in any locale; a fraction or anything else keeps the depth
    // and the dialog open.
    void depthDialog()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, depth);
        // Held for the whole test so the dialog is built and parses input under this locale.
        const DefaultLocale defaultLocale(locale);
        kuOrderBook book;
        QCOMPARE(book.depth(), 20);
        QString title;
        bool stayedOpen = false;
        // Fires inside the depth dialog's modal loop, which slot_changeDepth starts below.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            // However the checks end: a dialog left open would hold the test.
            const auto closed = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->close();
            });
            title = dialog->windowTitle();
            // The dialog is made active so that the simulated keys reach the field.
            QApplication::setActiveWindow(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            auto* field = dialog->findChild<QDoubleSpinBox*>();
            QVERIFY(field);
            QCOMPARE(field->text(), QString("20"));
            field->setFocus();
            // Selecting all makes the typed text replace the current 20 instead of adding to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key(key));
            // A refused entry is said in the dialog, which stays open.
            stayedOpen = dialog->isVisible();
        });
        book.slot_changeDepth();
        QCOMPARE(title, QString("Глубина стакана"));
        QCOMPARE(book.depth(), depth);
        // Only a refused Return leaves the dialog open; an accepted value or Escape closes it.
        QCOMPARE(stayedOpen, key == Qt::Key_Return && depth == 20);
    }

    void colourDialogOnTheWindow_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("bidColor");
        // OK applies the blue picked in the dialog; Cancel keeps the #010203 set before.
        QTest::newRow("Ok") << int(QDialogButtonBox::Ok) << QString("#0000ff");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QString("#010203");
    }

    void colourDialogOnTheWindow()
    {
        QFETCH(int, button);
        QFETCH(QString, bidColor);
        kuOrderBook book;
        // A colour that is not the default, so the dialog opens with restore defaults enabled.
        book.setBidColor("#010203");
        bool restoreEnabled = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<kuOrderBookSetting*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto closed = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            QCOMPARE(dialog->bidColor(), QColor("#010203"));
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            restoreEnabled = box->button(QDialogButtonBox::RestoreDefaults)->isEnabled();
            dialog->setBidColor(Qt::blue);
            // Clicks the button this row names; the guard rejects the dialog if that click left it
            // open.
            box->button(QDialogButtonBox::StandardButton(button))->click();
        });
        book.slot_changeColors();
        QVERIFY(restoreEnabled);
        QCOMPARE(book.bidColor(), bidColor);
        // The offer colour is not touched in either case.
        QCOMPARE(book.offerColor(), defaultOfferColor.name());
        // No settings dialog may remain as a child of the window after it closes.
        QVERIFY(!book.findChild<kuOrderBookSetting*>());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(tst_OrderBook)
#include "tst_orderbook.moc"
