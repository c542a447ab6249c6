/*
 * Tests the downloader that fetches a plug-in file by its GUID from the demo server into the
 * installer's download folder, and the manager item that drives it. Each test starts from init,
 * which provides a fresh database with one plug-in row for the demo GUID, an empty download
 * folder, and a demo server reset to normal replies with its request log cleared. The cases follow
 * a download from start() to the ready or failed signal. They check the target file, its ".part"
 * companion, the folder, the reported progress and failure text, and which requests reached the
 * server. The TLS policy is process-wide, so tests that change it put it back through a scope
 * guard.
 */
#include "../common/logcapture.h"
#include "fakesession.h"
#include "kuhttptransport.h"
#include "kuplugininstaller.h"
#include "kupluginmanagerdelegate.h"
#include "kupluginmanagerdownloader.h"
#include "kupluginmanageritem.h"
#include "kutlspolicy.h"
#include "pluginfixture.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>

#include <optional>

class tst_PluginManagerDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void downloadsIntoPrivateFolder();
    void failures_data();
    void failures();
    void unsafeStarts_data();
    void unsafeStarts();
    void certificateCheckedAsServerRequests_data();
    void certificateCheckedAsServerRequests();
    void cancelLeavesNothing();
    void itemStatusFollowsTheDownload();

private:
    // The final file name the tests expect in the download folder; while the download runs it is
    // written to this path plus ".part".
    QString target() const { return QDir(kuPluginInstaller::downloadFolder()).filePath("ku_offered.so"); }
    void clearDownloads();

    // Started once for the whole run and stopped in cleanupTestCase; init only resets its
    // per-method settings for kuGetPluginFile.
    DemoPluginServer m_demo;
};

void tst_PluginManagerDownloader::initTestCase()
{
    QVERIFY(m_demo.start());
}

void tst_PluginManagerDownloader::cleanupTestCase()
{
    m_demo.session.stop();
}

void tst_PluginManagerDownloader::clearDownloads()
{
    // Removes the folder itself, not only its contents, so each test begins with no stale target,
    // no .part file and no leftover directory.
    QDir(kuPluginInstaller::downloadFolder()).removeRecursively();
}

void tst_PluginManagerDownloader::init()
{
    QVERIFY(freshDatabase());
    QVERIFY(insertPluginRow(m_demo.guid, QStringLiteral("ku_offered"), 0x1));
    clearDownloads();
    // Undoes what earlier rows set on kuGetPluginFile (error status, dropped connections, delay)
    // and clears the log, so request checks see only this test's requests.
    m_demo.server()->setReplyStatus(0, "kuGetPluginFile");
    m_demo.server()->setDropConnections(false, "kuGetPluginFile");
    m_demo.server()->setReplyDelay(0, "kuGetPluginFile");
    m_demo.server()->clearRequests();
}

void tst_PluginManagerDownloader::downloadsIntoPrivateFolder()
{
    // A stale file of the same name is replaced.
    const QString folder = kuPluginInstaller::downloadFolder();
    QVERIFY(!folder.isEmpty());
    QFile stale(target());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    // Opens the folder to everyone, so the permission check below shows the downloader narrowing
    // it again.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));

    kuPluginManagerDownloader downloader;
    QSignalSpy ready(&downloader, &kuPluginManagerDownloader::on_downloadReady);
    QSignalSpy failed(&downloader, &kuPluginManagerDownloader::on_downloadFailed);
    downloader.start(m_demo.guid);
    // isDownloading is already true right after start(), before any event loop has run.
    QVERIFY(downloader.isDownloading());
    QVERIFY(ready.wait(10000));
    QCOMPARE(failed.count(), 0);
    QVERIFY(downloader.isFinished());
    QCOMPARE(downloader.progress(), 100);

    QFile file(target());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_demo.content);
    QVERIFY(!QFile::exists(target() + ".part"));
    // The mask keeps only the user, group and other bits; 0x0700 leaves read, write and execute
    // for the current user alone.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    QCOMPARE(QFileInfo(folder).absolutePath(), QDir(QDir::homePath()).filePath(".config/Velmoran"));
    // The GUID reaches the server as a GUID= query parameter of the last request.
    QVERIFY(m_demo.server()->requests().last().contains("GUID=" + m_demo.guid));
}

void tst_PluginManagerDownloader::failures_data()
{
    QTest::addColumn<QString>("fault");
    // What the row tells the user after "Не удалось установить модуль ...".
    QTest::addColumn<QString>("said");
    // Only two rows expect a text of their own; every transport or server fault reports this same
    // server text.
    const QString server = QStringLiteral("файл модуля не получен с сервера");
    QTest::newRow("status 500") << "status" << server;
    QTest::newRow("connection dropped") << "drop" << server;
    QTest::newRow("unknown plug-in, 404") << "unknown" << server;
    QTest::newRow("no session, 403") << "session" << server;
    QTest::newRow("target cannot be replaced") << "target"
                                               << "не удалось заменить загруженный ранее файл модуля";
    QTest::newRow("body cut off") << "cutoff" << server;
    QTest::newRow("server stops sending") << "hang" << server;
    // The connections' policy: with its loopback exception off the demo server's certificate is refused.
    QTest::newRow("certificate, policy without loopback exception") << "tls" << server;
    // The kernel's own refusal: the file's writes go to a device that is always full.
    QTest::newRow("full disk") << "full"
                               << "недостаточно места на диске";
}

void tst_PluginManagerDownloader::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    QString guid = m_demo.guid;
    // A connection to the same server without a session.
    std::optional<FakeSession> other;
    if (fault == "status")
        m_demo.server()->setReplyStatus(500, "kuGetPluginFile");
    if (fault == "drop")
        m_demo.server()->setDropConnections(true, "kuGetPluginFile");
    if (fault == "unknown") {
        // Replaces the first two characters with ff, giving a GUID the server does not know while
        // the database still has a row for it, so the downloader gets as far as asking.
        guid = "ff" + guid.mid(2);
        QVERIFY(insertPluginRow(guid, "ku_offered", 0x1));
    }
    if (fault == "session") {
        // Created only for this row and reset right after the failure, so it stays alive through
        // the whole download.
        other.emplace();
        other->conn()->url = m_demo.server()->baseUrl();
    }
    if (fault == "target")
        QVERIFY(QDir().mkpath(target() + "/inside"));
    if (fault == "full") {
        if (!QFileInfo("/dev/full").exists())
            QSKIP("no /dev/full");
        // The .part path becomes a link to /dev/full, so every write to it fails for lack of
        // space; the isSymLink check below also requires the link itself to be gone, since
        // QFile::exists follows the link.
        QVERIFY(QFile::link("/dev/full", target() + ".part"));
    }
    if (fault == "cutoff")
        m_demo.server()->setHostile(kuDemoHostile::CutOff, "kuGetPluginFile");
    if (fault == "hang")
        m_demo.server()->setHostile(kuDemoHostile::Hang, "kuGetPluginFile");
    // Saved before any change so the guard can restore it.
    const kuTlsPolicy policy = kuTlsPolicy::processPolicy();
    if (fault == "tls") {
        kuTlsPolicy strict = policy;
        strict.setLoopbackExempt(false);
        kuTlsPolicy::setProcessPolicy(strict);
    }
    // Runs even when a QVERIFY below returns early, so the next row starts with the process policy
    // and a well-behaved server.
    const auto restore = qScopeGuard([&] {
        kuTlsPolicy::setProcessPolicy(policy);
        m_demo.server()->setHostile(kuDemoHostile::None, "kuGetPluginFile");
    });

    kuPluginManagerDownloader downloader;
    // Short enough for the hang row to fail well within the 10 s wait below.
    downloader.setStallTimeout(500);
    QSignalSpy ready(&downloader, &kuPluginManagerDownloader::on_downloadReady);
    QSignalSpy failed(&downloader, &kuPluginManagerDownloader::on_downloadFailed);
    LogCapture log;
    downloader.start(guid);
    QVERIFY(failed.wait(10000));
    other.reset();
    // Exactly one failure and no ready signal: a fault must not be reported twice or followed by a
    // success.
    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!downloader.isDownloading());
    QVERIFY(!downloader.isFinished());
    QCOMPARE(downloader.failureText(), said);
    // Once in the log, with the file the disk refused.
    if (fault == "full")
        QCOMPARE(log.lines({QtCriticalMsg}).filter(target() + ".part").size(), 1);
    // Whatever failed, neither the partial file nor a target file may remain.
    QVERIFY(!QFile::exists(target() + ".part"));
    QVERIFY(!QFileInfo(target() + ".part").isSymLink());
    QCOMPARE(QFileInfo(target()).isFile(), false);
}

void tst_PluginManagerDownloader::unsafeStarts_data()
{
    // Each name row writes its name into the plugins table; start() must refuse it before creating
    // anything in the folder or sending any request.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("path in the name") << "ku_../../x"
                                      << "";
    QTest::newRow("wildcard") << "ku_*"
                              << "";
    QTest::newRow("suffix") << "ku_a.so"
                            << "";
    QTest::newRow("no ku_ prefix") << "offered"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
    // The name is valid here; only the plain-HTTP URL passed explicitly to start() is wrong.
    QTest::newRow("plain HTTP") << "ku_offered"
                                << "http://127.0.0.1:1/x";
}

void tst_PluginManagerDownloader::unsafeStarts()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    kuAccessDB db;
    // This renames every row in the fresh table, which holds only the row init inserted.
    QVERIFY(db.executeNonQuery("update plugins set plugin_name = ?1;", {name}));

    kuPluginManagerDownloader downloader;
    QSignalSpy failed(&downloader, &kuPluginManagerDownloader::on_downloadFailed);
    if (url.isEmpty())
        downloader.start(m_demo.guid);
    else
        downloader.start(m_demo.guid, QUrl(url));
    // Checked without waiting, so the refusal must be signalled from within start() itself.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!downloader.isDownloading());
    QCOMPARE(QDir(kuPluginInstaller::downloadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(m_demo.server()->requests().isEmpty());
}

void tst_PluginManagerDownloader::certificateCheckedAsServerRequests_data()
{
    QTest::addColumn<bool>("loopbackExempt");
    QTest::addColumn<bool>("caTrusted");
    QTest::addColumn<bool>("refused");
    QTest::newRow("loopback exception") << true << false << false;
    QTest::newRow("verified, CA unknown") << false << false << true;
    QTest::newRow("verified, CA trusted") << false << true << false;
}

// The download goes as the server's requests go, through the one transport: its TLS checks
// the certificate, the process's policy decides on it, the refusal is the requests' own, and
// a refused server never sees the request.
void tst_PluginManagerDownloader::certificateCheckedAsServerRequests()
{
    QFETCH(bool, loopbackExempt);
    QFETCH(bool, caTrusted);
    QFETCH(bool, refused);
    const kuTlsPolicy policy = kuTlsPolicy::processPolicy();
    // Only the loopback exception and the trusted CAs differ from the saved process policy, which
    // the guard restores.
    kuTlsPolicy tried = policy;
    tried.setLoopbackExempt(loopbackExempt);
    if (caTrusted)
        tried.addCaCertificates({m_demo.server()->certificate()});
    kuTlsPolicy::setProcessPolicy(tried);
    const auto restore = qScopeGuard([&] { kuTlsPolicy::setProcessPolicy(policy); });
    LogCapture log;

    // A request of the server's, with the policy the connections take.
    std::optional<kuHttpResult> asked;
    {
        // Scoped so the transport is gone before the downloader starts; this probe shows what an
        // ordinary server request gets under the policy, and the download below must get the same.
        kuHttpTransport transport;
        kuHttpOptions options;
        options.tls = kuTlsPolicy::processPolicy();
        transport.get(QUrl(m_demo.server()->baseUrl() + QStringLiteral("/kuGetDateTime?ID=")), options, this,
                      [&](const kuHttpResult& result) { asked = result; });
        QTRY_VERIFY_WITH_TIMEOUT(asked.has_value(), 10000);
    }
    // A refused certificate is reported in certificateRefusal, and the request never reaches the
    // server.
    QCOMPARE(asked->certificateRefusal.isEmpty(), !refused);
    QCOMPARE(m_demo.server()->requests().size(), refused ? 0 : 1);
    // Cleared so the next count covers only the download's request.
    m_demo.server()->clearRequests();

    kuPluginManagerDownloader downloader;
    QSignalSpy ready(&downloader, &kuPluginManagerDownloader::on_downloadReady);
    QSignalSpy failed(&downloader, &kuPluginManagerDownloader::on_downloadFailed);
    downloader.start(m_demo.guid);
    // Either signal ends the wait; the lines after it tell which one came.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count() + failed.count(), 1, 10000);
    QCOMPARE(failed.count(), refused ? 1 : 0);
    QCOMPARE(m_demo.server()->requests().size(), refused ? 0 : 1);
    if (refused) {
        // The download logs the same refusal text the probe got, once at critical level; the test
        // expects two warnings, one for each refused connection (the probe's and the download's).
        QCOMPARE(log.lines({QtCriticalMsg}).filter("certificate refused: " + asked->certificateRefusal).size(), 1);
        QCOMPARE(log.lines({QtWarningMsg}).filter("Certificate of 127.0.0.1 refused").size(), 2);
    } else {
        // With the certificate accepted, the whole body lands in the target.
        QCOMPARE(QFileInfo(target()).size(), qint64(m_demo.content.size()));
    }
}

void tst_PluginManagerDownloader::cancelLeavesNothing()
{
    // A minute's delay keeps the reply pending, so cancel() runs while the download is still in
    // flight.
    m_demo.server()->setReplyDelay(60000, "kuGetPluginFile");
    kuPluginManagerDownloader downloader;
    QSignalSpy ready(&downloader, &kuPluginManagerDownloader::on_downloadReady);
    QSignalSpy failed(&downloader, &kuPluginManagerDownloader::on_downloadFailed);
    QSignalSpy request(m_demo.server(), &kuDemoServer::requestReceived);
    downloader.start(m_demo.guid);
    // Waiting until the request reaches the server ensures the .part file already exists for
    // cancel() to clean up.
    QVERIFY(request.wait(10000));
    QVERIFY(QFile::exists(target() + ".part"));
    downloader.cancel();
    QVERIFY(!downloader.isDownloading());
    QCOMPARE(downloader.progress(), 0);
    QVERIFY(!QFile::exists(target() + ".part"));
    // Lets any queued signal arrive; a cancelled download must emit neither ready nor failed.
    QCoreApplication::processEvents();
    QCOMPARE(ready.count() + failed.count(), 0);

    // Progress reported after the stop changes nothing.
    downloader.slot_downloadProgress(50, 100);
    QCOMPARE(downloader.progress(), 0);
}

void tst_PluginManagerDownloader::itemStatusFollowsTheDownload()
{
    kuPluginManagerItem item(QStringLiteral("Offered"), QString(), m_demo.guid, 10602000, 0x1, 10.0, QImage());
    QSignalSpy changed(&item, &kuPluginManagerAbstractItem::needUpdate);
    // Installing through the item starts the download; the flags show prDownloading until it ends,
    // then the install-pending mark.
    item.install();
    QVERIFY(item.stateFlags() & prDownloading);
    QTRY_VERIFY_WITH_TIMEOUT(!(item.stateFlags() & prDownloading), 10000);
    QCOMPARE(item.status() & psInstallPending, int(psInstallPending));
    QCOMPARE(item.stateFlags() & (prInstallPending | prFailed), uint(prInstallPending));
    QCOMPARE(item.downloadProgress(), 100);
    // At least the start and the end of the download each asked for an update.
    QVERIFY(changed.count() >= 2);

    // Cancelling the finished download takes the file and the mark away again.
    item.cancel();
    QCOMPARE(item.status(), 0x1);
    QVERIFY(!QFile::exists(target()));

    // This second install fails at the server; the item must show prFailed and no pending mark.
    m_demo.server()->setReplyStatus(500, "kuGetPluginFile");
    item.install();
    QTRY_VERIFY_WITH_TIMEOUT(item.stateFlags() & prFailed, 10000);
    QCOMPARE(item.status() & psInstallPending, 0);
    QVERIFY(!(item.stateFlags() & prInstallPending));
    // The row says what failed and why.
    QCOMPARE(kuPluginManagerDelegate::messageText(item.stateFlags(), item.title(), item.failureText()),
             QStringLiteral("Не удалось установить модуль 'Offered': файл модуля не получен с сервера"));
    // Cancel also clears a failure and its text.
    item.cancel();
    QVERIFY(!(item.stateFlags() & prFailed));
    QCOMPARE(item.failureText(), QString());
}

QTEST_MAIN(tst_PluginManagerDownloader)
#include "tst_pluginmanagerdownloader.moc"
