/*
 * Opens each list window of the program against a demo server, alone in a fresh workspace of the
 * main window, at two window sizes. It checks that the screen holds no stale pixels once the
 * window shows its first rows, and again after the main window is narrowed and widened back.
 * initTestCase clears the local database, starts the demo with a fixed seed and start time, steps
 * its market, collects the instruments of type 1, and registers the window kinds before the client
 * is created. Each data row pairs an Opener, which triggers a window as the menus do and returns
 * it, with a size. WindowRepaintWatch must report painting settled before each stalePixels check.
 */
#include "clienttestmain.h"
#include "containerwidget.h"
#include "demosession.h"
#include "kuaccessdb.h"
#include "kuclient.h"
#include "kulasttrades.h"
#include "kuorderbook.h"
#include "kuordermanager.h"
#include "kuorders.h"
#include "kuportfolio.h"
#include "kuquotes.h"
#include "kutabwidget.h"
#include "kutrades.h"
#include "kuworkspace.h"
#include "screenwatch.h"

#include <QAbstractItemView>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QtTest>

#include <functional>

namespace {

using Opener = std::function<kuWindowBase*(kuClient*, const QList<int>&)>;

// The window shows its data: it waits no longer and a list view of it has rows.
bool filled(kuWindowBase* window)
{
    // Returning false makes the QTRY macros poll again until the timeout.
    if (!window || window->isBusy())
        return false;
    // Searches views at any depth in the window. Any one of them that is visible, with a model
    // holding at least one top-level row, is enough.
    const QList<QAbstractItemView*> views = window->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views) {
        if (view->isVisible() && view->model() && view->model()->rowCount() > 0)
            return true;
    }
    return false;
}

} // namespace

// Lets the Opener column travel through QTest data.
Q_DECLARE_METATYPE(Opener)

// Every list window of the program on a demo server, in the main window as the menus open
// them: what the screen shows once the window has shown its first data, and after a resize,
// is what the window would draw afresh, scroll bars and headers included.
class tst_ListScreens : public QObject
{
    Q_OBJECT

    DemoSession m_demo;
    QPointer<kuClient> m_client;
    // Ids of the type-1 instruments in the order the demo market lists them. Only the quotes
    // opener uses them all; the book and tape openers use the first.
    QList<int> m_papers;

private slots:
    void initTestCase()
    {
        // Removes the database file and its "-wal" and "-shm" companions, so nothing from an
        // earlier run is read.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
        // The program's look: its style sheet sets the frames of the views.
        QFile style(QStringLiteral(":/default/share/themes/default/default.qss"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        // A fixed seed and start time give the same demo market on every run.
        m_demo.options.seed = 3;
        m_demo.options.startMs = 1796806800000LL;
        QVERIFY(m_demo.start());
        // A tape to show: the market steps only when told.
        for (int step = 0; step < 120; ++step)
            m_demo.server()->step(1000);
        for (const kuDemoInstrument& instrument : m_demo.server()->market().instruments()) {
            if (instrument.type == 1)
                m_papers << instrument.id;
        }
        QVERIFY(m_papers.size() >= 2);
        // Registered before kuClient::createInstance, which follows.
        kuOrderManager::registerWithClient();
        kuOrders::registerWithClient();
        kuTrades::registerWithClient();
        kuPortfolio::registerWithClient();
        kuQuotes::registerWithClient();
        kuOrderBook::registerWithClient();
        kuLastTrades::registerWithClient();
        m_client = kuClient::createInstance();
        m_client->setCloseWaitMs(0);
        m_client->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_client));
        // Waits until a workspace is current, since newest and the workspace tabs rely on one.
        QTRY_VERIFY(m_client->currentWorkSpace());
    }

    void firstShow_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QSize>("size");
        // Subscribes every collected paper so that the quotes view gets rows.
        const Opener quotes = [](kuClient* client, const QList<int>& papers) {
            client->slot_createQuotes();
            auto* window = qobject_cast<kuQuotes*>(client->quotesWindow());
            for (int paper : papers)
                window->subscribe(paper);
            return window;
        };
        const Opener book = [](kuClient* client, const QList<int>& papers) {
            // The new book and tape windows are found through newest rather than taken from the
            // call.
            client->createOrderBook(papers.first());
            return newest(client);
        };
        const Opener tape = [](kuClient* client, const QList<int>& papers) {
            client->createLastTrades(papers.first());
            return newest(client);
        };
        const Opener orders = [](kuClient* client, const QList<int>&) {
            client->slot_openWinOrders();
            return client->ordersWindow();
        };
        const Opener trades = [](kuClient* client, const QList<int>&) {
            client->slot_openWinTrades();
            return client->tradesWindow();
        };
        const Opener portfolio = [](kuClient* client, const QList<int>&) {
            client->slot_openWinPositions();
            return newest(client);
        };
        // Six windows, each at two sizes, make twelve rows.
        const QList<QPair<const char*, Opener>> windows{{"quotes", quotes},    {"order book", book},
                                                        {"last trades", tape}, {"orders", orders},
                                                        {"trades", trades},    {"portfolio", portfolio}};
        for (const auto& window : windows) {
            // The client is resized to 940x540 for the rows named 960x600 and to 520x330 for the
            // small ones.
            QTest::addRow("%s, 960x600", window.first) << window.second << QSize(940, 540);
            QTest::addRow("%s, small", window.first) << window.second << QSize(520, 330);
        }
    }
    void firstShow()
    {
        QFETCH(Opener, open);
        QFETCH(QSize, size);
        m_client->resize(size);
        // Each window alone in a workspace of its own, as a user's first one is.
        m_client->slot_addWorkSpace();
        kuTabWidget* tabs = m_client->tabWidget();
        tabs->setCurrentIndex(tabs->count() - 1);
        // Created before the window opens, so it sees the first paints.
        WindowRepaintWatch paints(m_client);
        QPointer<kuWindowBase> window = open(m_client, m_papers);
        QVERIFY(window);
        // Allows up to 15 seconds for the demo data to reach the view.
        QTRY_VERIFY_WITH_TIMEOUT(filled(window), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(paints.settled(), 15000);
        QCOMPARE(stalePixels(window), 0);

        // Made narrower and wider again.
        m_client->resize(size - QSize(120, 80));
        QTRY_VERIFY(paints.settled());
        QCOMPARE(stalePixels(window), 0);
        m_client->resize(size);
        QTRY_VERIFY(paints.settled());
        QCOMPARE(stalePixels(window), 0);
    }

    void cleanupTestCase()
    {
        // The client goes before the demo server it is connected to.
        delete m_client.data();
        m_demo.stop();
    }

private:
    // Scans the current workspace's section contents and returns the visible kuWindowBase with the
    // highest uid. Returns nullptr when there is none; the start of -1 lets uid 0 count.
    static kuWindowBase* newest(kuClient* client)
    {
        kuWindowBase* found = nullptr;
        int uid = -1;
        for (const ads::SectionContent::RefPtr& sc : client->currentWorkSpace()->container()->contents()) {
            auto* window = qobject_cast<kuWindowBase*>(sc->contentWidget());
            if (window && sc->visibilityState() == ads::SectionContent::Visible && sc->uid() > uid) {
                found = window;
                uid = sc->uid();
            }
        }
        return found;
    }
};

int main(int argc, char** argv)
{
    return runClientTest<tst_ListScreens>(argc, argv);
}

#include "tst_listscreens.moc"
