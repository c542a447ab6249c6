/*
 * Tests the window base class through BookWindow, a small order-book window that saves two
 * parameters and asks for one stream. The restoreSettings rows check that saved JSON can set only
 * the window's own declared properties, and that malformed or foreign entries leave the defaults
 * and QWidget properties alone. The subscription tests run against a FakeSession whose connection
 * records each request as text. The expected request lists show when the base sends a request,
 * when it sends none, and how many it holds for unsubscribe. errorThenClose drives the error
 * dialog with a scripted answer and checks what the following close still sends.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "fakesession.h"
#include "kuabstractdataconverter.h"
#include "kuwindowbase.h"
#include "testwindow.h"

namespace {

// An order book as the base sees it: two saved parameters, one stream.
class BookWindow : public kuWindowBase
{
    Q_OBJECT
    Q_PROPERTY(int depth MEMBER depth)
    Q_PROPERTY(QString columnState MEMBER columnState)
public:
    // The paper is set at construction, so subscribe can ask for it straight away.
    explicit BookWindow(int paper) { setPaperID(paper); }
    WinType winType() const override { return wtOrderBook; }
    // Extends the base object with one group, "bookSetting", which holds both properties as
    // name/label/value entries. This is the same shape the restore rows build with group() and
    // param().
    QJsonObject saveSettings() override
    {
        QJsonObject o = kuWindowBase::saveSettings();
        QJsonArray params;
        params << QJsonObject{{"name", "depth"}, {"label", "Глубина"}, {"value", depth}}
               << QJsonObject{{"name", "columnState"}, {"label", ""}, {"value", columnState}};
        o.insert("settings", QJsonArray{QJsonObject{{"name", "bookSetting"}, {"label", ""}, {"params", params}}});
        return o;
    }
    // With no stream connection, the method returns before anything is connected.
    // Qt::UniqueConnection keeps a single snapshot handler however often this runs, so each
    // emitted snapshot is counted once.
    void subscribe() override
    {
        const QPointer<kuAbstractConn> conn = streamConnection();
        if (!conn)
            return;
        connect(converter(), &kuAbstractDataConverter::on_snapshotOrderBook, this, &BookWindow::snapshot,
                Qt::UniqueConnection);
        conn->getOrderBook(paperID());
    }
    // Counts only snapshots for the current paper and hides the light box. The tests treat a
    // counted snapshot as the stream being live.
    void snapshot(int paper, QJsonArray)
    {
        if (paper == paperID()) {
            ++snapshots;
            hideLightBox();
        }
    }
    // Exposes the paper setter, so that anotherInstrument can switch instruments between
    // subscribes.
    void setPaper(int paper) { setPaperID(paper); }

    // 10 and "A" are the values every restore row expects when nothing valid was read.
    int depth = 10;
    QString columnState = "A";
    int snapshots = 0;
};

// The group name is always "g", yet the rows below still set depth, so restoring does not match
// the group's name.
QJsonObject group(const QJsonArray& params)
{
    return QJsonObject{{"name", "g"}, {"label", ""}, {"params", params}};
}

// One entry in the name/label/value shape that saveSettings writes; the label is left empty.
QJsonObject param(const QString& name, const QJsonValue& value)
{
    return QJsonObject{{"name", name}, {"label", ""}, {"value", value}};
}

} // namespace

class tst_WindowBase : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the saved object and the depth and columnState expected after restoring it. A
    // missing, empty or non-array "settings" leaves both defaults.
    void restoreSettings_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("columnState");
        QTest::newRow("empty object") << QJsonObject{} << 10 << "A";
        QTest::newRow("no groups") << QJsonObject{{"settings", QJsonArray{}}} << 10 << "A";
        QTest::newRow("group without params") << QJsonObject{{"settings", QJsonArray{group({})}}} << 10 << "A";
        QTest::newRow("not an array") << QJsonObject{{"settings", "depth"}} << 10 << "A";
        QTest::newRow("number for an int")
                << QJsonObject{{"settings", QJsonArray{group({param("depth", 20)})}}} << 20 << "A";
        QTest::newRow("string") << QJsonObject{{"settings", QJsonArray{group({param("columnState", "QkFT")})}}} << 10
                                << "QkFT";
        // Only the first group is read: depth 7 and "B" from the second group are ignored, so the
        // result is 5 and "A".
        QTest::newRow("only the first of two groups")
                << QJsonObject{{"settings", QJsonArray{group({param("depth", 5)}),
                                                       group({param("depth", 7), param("columnState", "B")})}}}
                << 5 << "A";
        // QObject and QWidget property names and an unknown name sit beside depth. Only depth (30)
        // may take effect.
        QTest::newRow("foreign names beside own ones")
                << QJsonObject{{"settings",
                                QJsonArray{group({param("objectName", "evil"), param("enabled", false),
                                                  param("windowTitle", "x"), param("styleSheet", "* {color: red}"),
                                                  param("invented", 1), param("depth", 30)})}}}
                << 30 << "A";
    }

    void restoreSettings()
    {
        QFETCH(QJsonObject, saved);
        QFETCH(int, depth);
        QFETCH(QString, columnState);
        BookWindow window(5);
        window.setObjectName("book");
        window.restoreSettings(saved);
        QCOMPARE(window.depth, depth);
        QCOMPARE(window.columnState, columnState);
        // These checks prove the foreign names neither reached the widget's properties nor were
        // added as dynamic properties.
        QCOMPARE(window.objectName(), QString("book"));
        QVERIFY(window.isEnabled());
        QVERIFY(window.windowTitle().isEmpty());
        QVERIFY(window.styleSheet().isEmpty());
        QVERIFY(window.dynamicPropertyNames().isEmpty());
    }

    // One record in the connection and one handler, however often the window subscribes on a session.
    void repeatedSubscribe()
    {
        FakeSession test;
        // The session string stands for the login session that the base compares between
        // subscribes.
        test.conn()->session = "S1";
        BookWindow window(5);
        window.subscribe();
        window.subscribe(); // still waiting: asked again
        QCOMPARE(test.conn()->requests, QStringList({"getOrderBook 5", "getOrderBook 5"}));
        // One emit gives one count, so the second subscribe added no second handler.
        emit window.converter()->on_snapshotOrderBook(5, {});
        QCOMPARE(window.snapshots, 1);

        window.subscribe(); // live on this session: nothing
        QCOMPARE(test.conn()->requests.size(), 2);
        emit window.converter()->on_snapshotOrderBook(5, {});
        QCOMPARE(window.snapshots, 2);

        test.conn()->session = "S2"; // logged in again: the server forgot the stream
        window.subscribe();
        QCOMPARE(test.conn()->requests.size(), 3);
        // Every request sent on this session is held: the two early asks plus the one after the
        // new login.
        QCOMPARE(window.heldRequests(), 3);

        test.conn()->requests.clear();
        // Each held request gets its own unsubscribe, three in all. The second call sends nothing,
        // because none are held any more.
        window.unsubscribe();
        window.unsubscribe();
        QCOMPARE(test.conn()->requests, QStringList({"unsubscribe 10 5", "unsubscribe 10 5", "unsubscribe 10 5"}));
        QCOMPARE(window.heldRequests(), 0);
    }

    // Switching paper and subscribing again first gives back the old instrument's stream, then
    // asks for the new one, as the expected order shows.
    void anotherInstrument()
    {
        FakeSession test;
        test.conn()->session = "S1";
        BookWindow window(5);
        window.subscribe();
        window.setPaper(6);
        window.subscribe();
        window.unsubscribe();
        QCOMPARE(test.conn()->requests,
                 QStringList({"getOrderBook 5", "unsubscribe 10 5", "getOrderBook 6", "unsubscribe 10 6"}));
    }

    void replacedConnection()
    {
        FakeSession test;
        test.conn()->session = "S1";
        BookWindow window(5);
        window.subscribe();
        QPointer<RecordingConn> first = test.conn();
        // A hand-over to a new connection of the same plug-in.
        test.manager()->slot_brokenConnection();
        // The manager replaces the connection through the event loop, so the test waits for a
        // different connection.
        QTRY_VERIFY(test.conn() && test.conn() != first);
        // Requests held on the old connection are not sent to its replacement.
        window.unsubscribe();
        QVERIFY(test.conn()->requests.isEmpty());
        // The old connection may already be deleted; the QPointer is null in that case.
        if (first)
            QCOMPARE(first->requests, QStringList({"getOrderBook 5"}));

        window.subscribe();
        // After the hand-over, a subscribe asks the new connection again, once.
        QCOMPARE(test.conn()->requests, QStringList({"getOrderBook 5"}));
    }

    // The error path gives the stream back, with the mutex free; the close that follows sends nothing more.
    void errorThenClose()
    {
        FakeSession test;
        test.conn()->session = "S1";
        BookWindow window(5);
        QSignalSpy closing(&window, &kuWindowBase::on_closeWindow);
        window.subscribe();
        bool mutexFree = false;
        // Runs as each request is recorded and tries the window's mutex, to prove that the request
        // goes out while the mutex is unlocked.
        test.conn()->onRequest = [&](const QString&) {
            mutexFree = window.mutex()->tryLock();
            if (mutexFree)
                window.mutex()->unlock();
        };
        {
            // Scripts the message box reply as Close; asked shows that the dialog was really
            // raised.
            BoxAnswer answer(QMessageBox::Close);
            window.slot_showError(wtOrderBook, "Нет такого инструмента", 5);
            QVERIFY(answer.asked);
        }
        QCOMPARE(closing.count(), 1);
        QVERIFY(mutexFree);
        // After the error, the snapshot handler is disconnected, so nothing is counted.
        emit window.converter()->on_snapshotOrderBook(5, {});
        QCOMPARE(window.snapshots, 0);

        // The stream was already given back on the error path, so these calls add no further
        // request.
        window.disconnectAll();
        window.unsubscribe();
        QCOMPARE(test.conn()->requests, QStringList({"getOrderBook 5", "unsubscribe 10 5"}));
    }
};

QTEST_MAIN(tst_WindowBase)
#include "tst_windowbase.moc"
