#include "kudemoserver.h"
#include "kuloopbackhost.h"
#include "kumainconn.h"
#include "kurequesttext.h"
#include "kutlsstream.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Certificate checks, the encoding of values that go into URLs and the check of poll replies.
class tst_TlsPolicy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<kuDemoServer> m_server;

    // Takes a handshake as far as it goes over a connected socket.
    static kuTlsStream::Handshake handshake(kuTlsStream* stream, QTcpSocket* socket)
    {
        kuTlsStream::Handshake step = kuTlsStream::Handshake::Going;
        for (int round = 0; round < 20 && step == kuTlsStream::Handshake::Going; ++round) {
            step = stream->handshake();
            socket->write(stream->takeOutgoing());
            socket->flush();
            if (step != kuTlsStream::Handshake::Going)
                break;
            // The servers answer from this thread's event loop.
            if (!QTest::qWaitFor([socket] { return socket->bytesAvailable() > 0; }, 30000)) {
                qWarning("The server did not answer a step of the handshake");
                break;
            }
            const QByteArray bytes = socket->readAll();
            stream->received(bytes.constData(), bytes.size());
        }
        return step;
    }

private slots:
    void initTestCase()
    {
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.tickMs = 0;
        m_server = std::make_unique<kuDemoServer>(options);
        QVERIFY2(m_server->start({0}), qPrintable(m_server->errorString()));
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("LocalHost.") << "LocalHost." << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("private range") << "10.0.0.1" << false;
        QTest::newRow("::2") << "::2" << false;
        QTest::newRow("loopback-looking name") << "127.0.0.1.example.com" << false;
        QTest::newRow("localhost subdomain") << "localhost.example.com" << false;
        QTest::newRow("remote name") << "broker.example.com" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(isLoopbackHost(host), loopback);
    }

    // The demo server's certificate is self-signed. Verified like a remote
    // server's, it is refused unless its CA is trusted.
    void certificateChecks_data()
    {
        QTest::addColumn<bool>("loopbackExempt");
        QTest::addColumn<bool>("trustServerCa");
        QTest::addColumn<bool>("answered");
        QTest::newRow("loopback server") << true << false << true;
        QTest::newRow("verified like a remote server") << false << false << false;
        QTest::newRow("verified, CA trusted") << false << true << true;
    }

    void certificateChecks()
    {
        QFETCH(bool, loopbackExempt);
        QFETCH(bool, trustServerCa);
        QFETCH(bool, answered);
        // A server of the row's own: a request still on its way when a row ends never counts in the next.
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.tickMs = 0;
        kuDemoServer server(options);
        QVERIFY2(server.start({0}), qPrintable(server.errorString()));
        kuMainConn conn(server.baseUrl());
        // Every request ends by its own time-out at the latest, so a wait past it sees each
        // outcome; a loaded machine may take long over a handshake, which is not what is tested.
        kuConnTimings timings = conn.timings();
        timings.requestTimeoutMs = 30000;
        conn.setTimings(timings);
        const int outcomeMs = timings.requestTimeoutMs + 30000;
        kuTlsPolicy policy;
        policy.setLoopbackExempt(loopbackExempt);
        if (trustServerCa)
            policy.addCaCertificates({server.certificate()});
        conn.setTlsPolicy(policy);

        QSignalSpy replies(&conn, &kuAbstractConn::on_receivedDateTime);
        if (!answered) {
            for (int i = 0; i < 3; ++i)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Certificate of 127.0.0.1 refused"));
        }
        conn.getDateTime();
        QVERIFY2(replies.wait(outcomeMs), "the request of the server's time has no outcome");
        QVERIFY2(replies.first().first().toByteArray().isEmpty() != answered,
                 answered ? "no server time from a server that is to be answered" : "a server time through a refusal");
        // A refused server never sees the request, so a password in it stays here.
        QCOMPARE(server.requests().isEmpty(), !answered);
        QCOMPARE(conn.syncGet(QUrl(server.baseUrl() + "/kuGetDateTime?ID=")).isEmpty(), !answered);

        // A login so refused tells why, before its empty reply.
        QStringList told;
        connect(&conn, &kuMainConn::on_certificateRefused, this,
                [&](const QString& host, const QString& reason) { told << host + ": " + reason; });
        connect(&conn, &kuAbstractConn::on_receivedAuthorizedData, this,
                [&](const QByteArray& body) { told << (body.isEmpty() ? "no reply" : "reply"); });
        conn.authorize("DEMO", "demo", "1.6.3", "Linux");
        QTRY_VERIFY_WITH_TIMEOUT(told.contains("reply") || told.contains("no reply"), outcomeMs);
        const QStringList expected = answered ? QStringList{"reply"}
                                              : QStringList{"127.0.0.1: сертификат выдан неизвестным центром "
                                                            "сертификации",
                                                            "no reply"};
        QCOMPARE(told, expected);
    }

    // The handshake of a connection of our own, against the demo server on 127.0.0.1 under
    // other names: every fault of the certificate is found, and nothing else.
    void handshakeFindsWhatIsWrong_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trustServerCa");
        QTest::addColumn<QList<int>>("errors");
        QTest::newRow("trusted, the address in the certificate") << "127.0.0.1" << true << QList<int>{};
        QTest::newRow("trusted, the name in the certificate") << "localhost" << true << QList<int>{};
        QTest::newRow("trusted, under another name")
                << "broker.example.com" << true << QList<int>{QSslError::HostNameMismatch};
        QTest::newRow("trusted, under another address")
                << "10.0.0.1" << true << QList<int>{QSslError::HostNameMismatch};
        QTest::newRow("not trusted") << "127.0.0.1" << false << QList<int>{QSslError::SelfSignedCertificate};
        QTest::newRow("not trusted, another name")
                << "broker.example.com" << false
                << QList<int>{QSslError::SelfSignedCertificate, QSslError::HostNameMismatch};
    }

    void handshakeFindsWhatIsWrong()
    {
        QFETCH(QString, host);
        QFETCH(bool, trustServerCa);
        QFETCH(QList<int>, errors);
        kuTlsPolicy policy;
        if (trustServerCa)
            policy.addCaCertificates({m_server->certificate()});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(m_server->baseUrl()).port()));
        QVERIFY(socket.waitForConnected(30000));
        kuTlsStream stream(policy, host);
        QCOMPARE(handshake(&stream, &socket), kuTlsStream::Handshake::Done);
        QList<int> found;
        for (const QSslError& error : stream.certificateErrors())
            found << int(error.error());
        std::sort(found.begin(), found.end());
        QCOMPARE(found, errors);
    }

    // A host with no name to check the certificate against gets no handshake: with no
    // name, the check of the name would pass any certificate.
    void hostWithoutANameGetsNoHandshake()
    {
        for (const QString& host : {QStringLiteral("bad..name"), QStringLiteral("a b")}) {
            kuTlsStream stream(kuTlsPolicy(), host);
            QCOMPARE(stream.handshake(), kuTlsStream::Handshake::Failed);
            QVERIFY(!stream.failure().isEmpty());
            QVERIFY(stream.takeOutgoing().isEmpty());
            stream.received("x", 1);
        }
    }

    // A server that speaks no TLS fails the handshake; nothing is taken for an answer.
    void handshakeWithNoTlsServerFails()
    {
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        connect(&plain, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* peer = plain.nextPendingConnection();
            connect(peer, &QIODevice::readyRead, peer, [peer] {
                peer->readAll();
                peer->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
        });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, plain.serverPort());
        QVERIFY(socket.waitForConnected(30000));
        kuTlsStream stream(kuTlsPolicy(), QStringLiteral("127.0.0.1"));
        QCOMPARE(handshake(&stream, &socket), kuTlsStream::Handshake::Failed);
        QVERIFY(!stream.failure().isEmpty());
        char text[64];
        QCOMPARE(stream.read(text, sizeof text), qint64(0));
    }

    void urlValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("ordinary") << "Linux-6.1_x86.64~"
                                  << "Linux-6.1_x86.64~";
        QTest::newRow("query characters") << "a&b=c#d+e"
                                          << "a%26b%3Dc%23d%2Be";
        QTest::newRow("percent and placeholder") << "100%2"
                                                 << "100%252";
        QTest::newRow("space and brackets") << "Debian 12 (x86_64)"
                                            << "Debian%2012%20%28x86_64%29";
        QTest::newRow("non-ASCII as UTF-8") << "пароль"
                                            << "%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C";
    }

    void urlValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(kuRequestText::encoded(value), encoded);
    }

    // One pass: a value that holds a placeholder is never substituted again.
    void fillTemplate_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("result");
        QTest::newRow("value with placeholder") << "%1?A=%2&B=%3" << QStringList{"u", "%3", "x"} << "u?A=%3&B=x";
        QTest::newRow("two digits") << "%1-%10-%11"
                                    << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"} << "a-j-k";
        QTest::newRow("beyond the values") << "%1%2%9" << QStringList{"a", "b"} << "ab%9";
        QTest::newRow("one digit before a digit") << "%15" << QStringList{"a", "b"} << "a5";
    }

    void fillTemplate()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, values);
        QFETCH(QString, result);
        QCOMPARE(kuRequestText::fill(pattern, values), result);
    }

    // Only hex text that is not the server's error map keeps a poll counted as working.
    void healthyReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("array") << QByteArray("9201a3616263") << true;
        QTest::newRow("upper-case hex") << QByteArray("92C0C0") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("odd length") << QByteArray("920") << false;
        QTest::newRow("not hex") << QByteArray("92zz") << false;
        QTest::newRow("fixmap") << QByteArray("81a16101") << false;
        QTest::newRow("empty fixmap") << QByteArray("80") << false;
        QTest::newRow("map 16") << QByteArray("de0000") << false;
        QTest::newRow("map 32") << QByteArray("df00000000") << false;
    }

    void healthyReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, healthy);
        QCOMPARE(kuRequestText::isHealthyReply(body), healthy);
    }
};

QTEST_GUILESS_MAIN(tst_TlsPolicy)
#include "tst_tlspolicy.moc"
