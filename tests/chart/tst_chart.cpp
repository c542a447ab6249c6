/*
 * Tests the chart window as the client creates it, through both the maker path and the
 * saved-layout path. initTestCase registers paper 5 and the client, and installs the chart maker,
 * so it must run before the other tests. madeByTheMainWindow creates a chart and checks its
 * window. savedStateRoundTrips adds a chart from saved JSON and checks that the layout state and
 * saveSettings give that JSON back before any candles load. The fake session and the client are
 * shared by all tests, and the recorded requests are emptied with take() around each check.
 */
#include "containerwidget.h"
#include "fakesession.h"
#include "kuchart.h"
#include "kuclient.h"
#include "kupaperlist.h"
#include "kutabwidget.h"
#include "kuworkspace.h"

#include <QJsonArray>
#include <QtTest>

// The chart window as the main window makes it: its instrument, title and
// stream, and the chart state of a saved layout kept until candles are shown.
class tst_Chart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void madeByTheMainWindow();
    void savedStateRoundTrips_data();
    void savedStateRoundTrips();
    void cleanupTestCase();

private:
    // Lives for the whole run; its connection records every request the client sends, which the
    // tests count and read.
    FakeSession m_session;
    // A QPointer, so cleanupTestCase deletes through data() and gets null if the client is already
    // gone.
    QPointer<kuClient> m_client;
};

void tst_Chart::initTestCase()
{
    // Paper 5 is registered before the client exists so createChart(5) and the saved layout can
    // find it; its issuer name "Issuer" ends up in the window title.
    kuPaperList::instance()->addPaper(5, QSharedPointer<kuPaperInfo>::create(5, "ABCD", "Issuer", 1, 1, 0.01, 0, 0, 0,
                                                                             true, "ABCD", "", 1, "ВФБ"));
    m_client = kuClient::createInstance();
    // Checking the maker before and after shows that registerWithClient is what adds the chart
    // maker.
    QVERIFY(!kuClient::hasWindowMaker(wtChart));
    kuChart::registerWithClient();
    QVERIFY(kuClient::hasWindowMaker(wtChart));
}

void tst_Chart::madeByTheMainWindow()
{
    // Empties the recorded requests so the count of getCandles below sees only this chart's
    // request.
    m_session.conn()->take();
    kuWorkSpace* ws = m_client->currentWorkSpace();
    m_client->createChart(5);
    const auto contents = ws->container()->contents();
    QCOMPARE(contents.size(), 1);
    auto* chart = qobject_cast<kuChart*>(contents.first()->contentWidget());
    QVERIFY(chart);
    QCOMPARE(chart->winType(), wtChart);
    QCOMPARE(chart->paperID(), 5);
    QCOMPARE(chart->windowTitle(), QStringLiteral("График Issuer"));
    QVERIFY(chart->isBusy()); // until its candles are loaded
    QCOMPARE(m_session.conn()->count("getCandles"), 1);

    // Closing gives back what it holds.
    ws->container()->hideSectionContent(contents.first());
    // Hiding the section closes the chart, and the last request it sends names paper 5.
    QCOMPARE(m_session.conn()->requests.last(), QString("unsubscribe 7 5"));
    // Leaves the log empty for the next test.
    m_session.conn()->take();
}

void tst_Chart::savedStateRoundTrips_data()
{
    QTest::addColumn<QJsonArray>("state");
    const QJsonObject indicator{{"name", "SMA"},
                                {"params", QJsonArray{QJsonObject{{"name", "period"}, {"value", 14}}}}};
    QTest::newRow("one group") << QJsonArray{
            QJsonObject{{"name", "chartSetting"}, {"label", ""}, {"params", QJsonArray{}}}};
    // The chartSetting group carries indicators, and a second group carries lines.
    QTest::newRow("groups the base would drop")
            << QJsonArray{QJsonObject{{"name", "chartSetting"}, {"indicators", QJsonArray{indicator}}},
                          QJsonObject{{"name", "objects"}, {"lines", QJsonArray{1, 2, 3}}}};
}

// Restored and saved before any candle is shown: the same window object as in the layout.
void tst_Chart::savedStateRoundTrips()
{
    QFETCH(QJsonArray, state);
    const QJsonObject saved{{"winType", 7},
                            {"paperID", 5},
                            {"settings", state},
                            {"objectName", "{b3c1b6a4-0000-4000-8000-000000000007}"}};
    kuWorkSpace* ws = m_client->currentWorkSpace();
    // Adds the chart as a saved layout is restored, with a fixed object name so the section can be
    // found again below.
    m_client->addChartWindow(ws, 5, saved.value("objectName").toString(), saved);
    const QList<QJsonObject> states = ws->windowStates();
    QCOMPARE(states.size(), 1);
    // Compared whole: winType, paperID, settings and objectName come back exactly as given.
    QCOMPARE(states.first(), saved);

    auto* chart = qobject_cast<kuChart*>(ws->sectionContent(saved.value("objectName").toString())->contentWidget());
    // Restoring an empty object must not overwrite the settings held from the layout.
    chart->restoreSettings(QJsonObject());
    QCOMPARE(chart->saveSettings().value("settings").toArray(), state);
    ws->container()->hideSectionContent(ws->sectionContent(saved.value("objectName").toString()));
    // Removal may come later, so this waits; the next data row then starts with no windows and
    // again expects exactly one state.
    QTRY_VERIFY(ws->container()->contents().isEmpty());
}

void tst_Chart::cleanupTestCase()
{
    delete m_client.data();
}

QTEST_MAIN(tst_Chart)
#include "tst_chart.moc"
