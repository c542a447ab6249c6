// A connection plug-in sends each order request and login at most once and ends it in exactly one
// reply, whatever the link does (kuabstractconn.h, "Orders and logins: at most once"). The check
// (atmostoncecheck.h) drives the plug-in file through the interface alone against a demo server
// on loopback; it is shown to catch what it claims on connections that break the rule.
//
// Checking a plug-in of one's own: the steps are in kuabstractconn.h. The variables:
// VELMORAN_CHECK_PLUGINS: plug-in files, separated by ':' (default: this build's ku_mainlink1 and
// ku_sparelink1); VELMORAN_CHECK_PORT: the demo server's port (default: a free one, which the
// variables VELMORAN_MAINLINK_HOST and VELMORAN_SPARELINK_HOST hand to this project's builds);
// VELMORAN_CHECK_TIMEOUT_MS: after how long the plug-in ends a request unanswered (default 2000,
// which VELMORAN_CONN_TIMINGS gives this project's builds unless it is set); VELMORAN_CHECK_CA:
// the file the server's certificate is written to, PEM, before any plug-in is loaded.
#include "atmostoncecheck.h"
#include "kuloopbackhost.h"
#include "kuordercodes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPluginLoader>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A connection as one might write it on Qt's network access: one manager for its requests, so
// that they share kept-alive connections, and redirects followed as Qt 6 does by default. No
// time-out of its own, so that what Qt does is seen however slow a loaded machine is. It asks for
// what the check needs and no more.
class QnamConn : public kuAbstractConn
{
public:
    QnamConn(const QString& serverUrl, const QSslCertificate& ca, int timeoutMs, QObject* parent)
        : kuAbstractConn(parent), m_timeoutMs(timeoutMs), m_serverUrl(serverUrl), m_ca(ca),
          m_manager(new QNetworkAccessManager(this))
    {}

    void authorize(const QString& login, const QString& password, const QString& version, const QString& os) override
    {
        get(QStringLiteral("%1/kuAuthorized?ID=%2&PW=%3&VER=%4&OS=%5").arg(m_serverUrl, login, password, version, os),
            [this](const QByteArray& body) { emit on_receivedAuthorizedData(body); });
    }
    void statusAuthorization(const QVariantList& listResponse) override
    {
        m_session = listResponse.value(0).toString();
    }
    QString sessionId() const override { return m_session; }
    QString serverUrl() const override { return m_serverUrl; }
    void newOrder(const QJsonObject& o) override { order(kuOrder::NewOrder, o); }
    void modifyOrder(const QJsonObject& o) override { order(kuOrder::ChangeOrder, o); }
    void cancelOrder(const QJsonObject& o) override { order(kuOrder::CancelOrder, o); }
    void newStopOrder(const QJsonObject& o) override { order(kuOrder::NewStopOrder, o); }
    void modifyStopOrder(const QJsonObject& o) override { order(kuOrder::ChangeStopOrder, o); }
    void cancelStopOrder(const QJsonObject& o) override { order(kuOrder::CancelStopOrder, o); }

protected:
    virtual void get(const QString& url, const std::function<void(const QByteArray&)>& done)
    {
        QNetworkReply* reply = send(m_manager, url, 0);
        connect(reply, &QNetworkReply::finished, this, [reply, done] { done(bodyOf(reply)); });
    }

    QNetworkReply* send(QNetworkAccessManager* manager, const QString& url, int transferTimeoutMs,
                        bool followRedirects = true)
    {
        QNetworkRequest request{QUrl(url)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(transferTimeoutMs);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({m_ca});
        request.setSslConfiguration(tls);
        return manager->get(request);
    }

    static QByteArray bodyOf(QNetworkReply* reply)
    {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError &&
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        return ok ? reply->readAll() : QByteArray();
    }

    // The order object handed back with the request's answer.
    virtual QJsonObject handedBack(const QJsonObject& typed) const { return typed; }

    const int m_timeoutMs;

private:
    void order(int code, const QJsonObject& o)
    {
        QJsonObject typed = o;
        typed.insert(QStringLiteral("type"), code);
        typed = handedBack(typed);
        get(QStringLiteral("%1/kuOrderManager?ID=%2&TYPE=%3&OID=%4")
                    .arg(m_serverUrl, m_session)
                    .arg(code)
                    .arg(o.value(QStringLiteral("orderID")).toInt()),
            [this, typed](const QByteArray& body) { emit on_receivedOrderStatus(body, typed); });
    }

    const QString m_serverUrl;
    const QSslCertificate m_ca;
    QNetworkAccessManager* const m_manager;
    QString m_session;
};

// Sends each request through a manager of its own, on a connection of its own, never following a
// redirect, but tells it unanswered at its own time-out while leaving it running, and tells its
// answer too when that comes after all.
class TwoRepliesConn : public QnamConn
{
public:
    using QnamConn::QnamConn;

protected:
    void get(const QString& url, const std::function<void(const QByteArray&)>& done) override
    {
        auto* manager = new QNetworkAccessManager(this);
        QNetworkReply* reply = send(manager, url, 0, false);
        QTimer::singleShot(m_timeoutMs, this, [done] { done(QByteArray()); });
        connect(reply, &QNetworkReply::finished, this, [manager, reply, done] {
            manager->deleteLater();
            done(bodyOf(reply));
        });
    }
};

// Sends each request twice, each through a manager of its own, and hands on the first answer.
class SentTwiceConn : public QnamConn
{
public:
    using QnamConn::QnamConn;

protected:
    void get(const QString& url, const std::function<void(const QByteArray&)>& done) override
    {
        auto told = std::make_shared<bool>(false);
        for (int copy = 0; copy < 2; ++copy) {
            auto* manager = new QNetworkAccessManager(this);
            QNetworkReply* reply = send(manager, url, 0);
            connect(reply, &QNetworkReply::finished, this, [manager, reply, done, told] {
                manager->deleteLater();
                const QByteArray body = bodyOf(reply);
                if (!std::exchange(*told, true))
                    done(body);
            });
        }
    }
};

// Hands the order object back as it builds its own: the terminal's mark is left out.
class MarkDroppedConn : public QnamConn
{
public:
    using QnamConn::QnamConn;

protected:
    QJsonObject handedBack(const QJsonObject& typed) const override
    {
        QJsonObject own = typed;
        own.remove(QStringLiteral("requestMark"));
        return own;
    }
};

// Hands the check connections made in the test, as a plug-in file would.
class TestConnector : public ConnectPluginInterface
{
public:
    using Make = std::function<kuAbstractConn*(QObject* parent)>;
    TestConnector(const QString& server, Make make) : m_server(server), m_make(std::move(make)) {}

    QPointer<kuAbstractConn> create(QObject* parent) override { return m_make(parent); }
    QString server() const override { return m_server; }
    int dataType() const override { return 3; }
    quint8 priority() const override { return 0; }
    int type() const override { return pkConnection; }
    QString pluginName() const override { return QStringLiteral("test"); }
    QString description() const override { return pluginName(); }
    QString guid() const override { return QString(); }
    int version() const override { return 0; }

private:
    const QString m_server;
    const Make m_make;
};

int variable(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The plug-in files to check.
QStringList pluginFiles()
{
    const QString named = qEnvironmentVariable("VELMORAN_CHECK_PLUGINS");
    if (!named.isEmpty())
        return named.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QDir folder(qEnvironmentVariable("VELMORAN_PLUGIN_DIR"));
    QStringList files;
    for (const QString& name : folder.entryList({"ku_mainlink1.*", "ku_sparelink1.*"}, QDir::Files, QDir::Name)) {
        if (QLibrary::isLibrary(name))
            files << folder.filePath(name);
    }
    return files;
}

} // namespace

class tst_ConnectionRules : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<kuDemoServer> m_server;
    int m_timeoutMs = 2000;
    QHash<QString, ConnectPluginInterface*> m_plugins;

    ConnectPluginInterface* plugin(const QString& file, QString* error)
    {
        if (!m_plugins.contains(file)) {
            QPluginLoader loader(file);
            auto* plugin = qobject_cast<ConnectPluginInterface*>(loader.instance());
            if (!plugin || plugin->type() != pkConnection) {
                *error = file + QStringLiteral(" is no connection plug-in: ") + loader.errorString();
                return nullptr;
            }
            m_plugins.insert(file, plugin);
        }
        return m_plugins.value(file);
    }

private slots:
    void initTestCase()
    {
        m_timeoutMs = variable("VELMORAN_CHECK_TIMEOUT_MS", m_timeoutMs);
        if (qEnvironmentVariableIsEmpty("VELMORAN_CONN_TIMINGS"))
            qputenv("VELMORAN_CONN_TIMINGS", "marketPollMs=3600000,updatesPollMs=3600000,timePollMs=3600000,"
                                             "requestTimeoutMs=" +
                                                     QByteArray::number(m_timeoutMs));
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.tickMs = 0;
        const int port = variable("VELMORAN_CHECK_PORT", 0);
        QVERIFY2(port >= 0 && port <= 65535, qPrintable(QStringLiteral("no port %1").arg(port)));
        // A port fixed before the plug-in was built may be held for a while by the check of another
        // build on this machine: it is waited for rather than taken as the plug-in's fault.
        QDeadlineTimer patience(port != 0 ? 300000 : 0);
        bool listening = false;
        bool waiting = false;
        while (true) {
            m_server = std::make_unique<kuDemoServer>(options);
            listening = m_server->start({quint16(port)});
            if (listening || patience.hasExpired())
                break;
            if (!std::exchange(waiting, true))
                qInfo("%s; waiting up to 5 minutes for it", qPrintable(m_server->errorString()));
            QTest::qWait(500);
        }
        QVERIFY2(listening, qPrintable(QStringLiteral("no demo server on port %1: %2").arg(port).arg(m_server->errorString())));
        const QString caFile = qEnvironmentVariable("VELMORAN_CHECK_CA");
        if (!caFile.isEmpty()) {
            QSaveFile pem(caFile);
            QVERIFY2(pem.open(QIODevice::WriteOnly) && pem.write(m_server->certificate().toPem()) > 0 && pem.commit(),
                     qPrintable(QStringLiteral("cannot write the certificate to %1: %2").arg(caFile, pem.errorString())));
        }
        const QByteArray host = "127.0.0.1:" + QByteArray::number(m_server->port());
        qputenv("VELMORAN_MAINLINK_HOST", host);
        qputenv("VELMORAN_SPARELINK_HOST", host);
    }

    void pluginsKeepTheRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("fault");
        const QStringList files = pluginFiles();
        if (files.isEmpty())
            QTest::newRow("no plug-in file") << QString() << 0;
        for (const QString& file : files) {
            for (int fault = AtMostOnceCheck::Answered; fault <= AtMostOnceCheck::LateRedirect; ++fault)
                QTest::addRow("%s, %s", qPrintable(QFileInfo(file).completeBaseName()),
                              qPrintable(AtMostOnceCheck::faultName(AtMostOnceCheck::Fault(fault))))
                        << file << fault;
        }
    }

    void pluginsKeepTheRule()
    {
        QFETCH(QString, file);
        QFETCH(int, fault);
        QVERIFY2(!file.isEmpty(), "no plug-in file: VELMORAN_CHECK_PLUGINS or VELMORAN_PLUGIN_DIR names none");
        QString error;
        ConnectPluginInterface* connector = plugin(file, &error);
        QVERIFY2(connector, qPrintable(error));
        const QUrl server(connector->server());
        QVERIFY2(isLoopbackHost(server.host()) && server.port() == m_server->port(),
                 qPrintable(QStringLiteral("%1 sends to %2, not to the demo server: build it for %3 and set "
                                           "VELMORAN_CHECK_PORT=%4")
                                    .arg(file, connector->server(), m_server->baseUrl())
                                    .arg(m_server->port())));
        AtMostOnceCheck check(m_server.get(), m_timeoutMs);
        const QList<AtMostOnceCheck::Breach> breaches = check.run(*connector, AtMostOnceCheck::Fault(fault));
        QVERIFY2(breaches.isEmpty(), qPrintable(AtMostOnceCheck::describe(breaches)));
    }

    // A bad connection is caught under the fault that shows its flaw, whatever the load; under one
    // that does not, or one whose outcome is unknown by the time it comes, nothing is found wrong.
    void theCheckCatchesBadConnections_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("breach");  // -1: none
        QTest::addColumn<bool>("ofEach"); // of each request, else of one at least
        using C = AtMostOnceCheck;
        // The login's connection is kept and the first order rides it.
        QTest::newRow("Qt's network access, answered") << "qt" << int(C::Answered) << int(C::KeptConnection) << false;
        QTest::newRow("Qt's network access, answered 307 to itself")
                << "qt" << int(C::RedirectedToItself) << int(C::SentAgain) << true;
        // Qt sends a request again on a dropped connection, though not always every one.
        QTest::newRow("Qt's network access, connection dropped") << "qt" << int(C::Dropped) << int(C::SentAgain) << false;
        QTest::newRow("sent twice, answered") << "sent twice" << int(C::Answered) << int(C::SentAgain) << true;
        QTest::newRow("two replies, answered") << "two replies" << int(C::Answered) << int(C::ManyReplies) << true;
        QTest::newRow("two replies, answer lost") << "two replies" << int(C::AnswerLost) << -1 << false;
        QTest::newRow("two replies, slow answer")
                << "two replies" << int(C::SlowAnswer) << int(C::ManyReplies) << true;
        // Its one reply is unknown, at its time-out: the redirect came later.
        QTest::newRow("two replies, redirect after the time-out")
                << "two replies" << int(C::LateRedirect) << int(C::ManyReplies) << true;
        QTest::newRow("mark dropped, answered") << "mark dropped" << int(C::Answered) << int(C::MarkLost) << true;
    }

    void theCheckCatchesBadConnections()
    {
        QFETCH(QString, connection);
        QFETCH(int, fault);
        QFETCH(int, breach);
        QFETCH(bool, ofEach);
        const QSslCertificate ca = m_server->certificate();
        const int timeoutMs = m_timeoutMs;
        const QString url = m_server->baseUrl();
        TestConnector connector(url, [&](QObject* parent) -> kuAbstractConn* {
            if (connection == "two replies")
                return new TwoRepliesConn(url, ca, timeoutMs, parent);
            if (connection == "sent twice")
                return new SentTwiceConn(url, ca, timeoutMs, parent);
            if (connection == "mark dropped")
                return new MarkDroppedConn(url, ca, timeoutMs, parent);
            return new QnamConn(url, ca, timeoutMs, parent);
        });
        AtMostOnceCheck check(m_server.get(), m_timeoutMs);
        const QList<AtMostOnceCheck::Breach> breaches = check.run(connector, AtMostOnceCheck::Fault(fault));
        const QString found = AtMostOnceCheck::describe(breaches);
        if (breach < 0) {
            QVERIFY2(breaches.isEmpty(), qPrintable(found));
            return;
        }
        QStringList requests = AtMostOnceCheck::requestNames();
        // The login carries no order object.
        if (breach == AtMostOnceCheck::MarkLost)
            requests.removeAll(QStringLiteral("authorize"));
        int caught = 0;
        for (const QString& request : qAsConst(requests)) {
            caught += std::any_of(breaches.cbegin(), breaches.cend(), [&](const AtMostOnceCheck::Breach& b) {
                return b.request == request && b.kind == breach;
            });
        }
        QVERIFY2(ofEach ? caught == requests.size() : caught > 0, qPrintable(found));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionRules)
#include "tst_connectionrules.moc"
