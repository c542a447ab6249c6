#pragma once

#include "kuabstractconn.h"
#include "kuconntimings.h"
#include "kuhttptransport.h"
#include "kumsgpackcheck.h"
#include "kurepeatedwarnings.h"
#include "kutlspolicy.h"

#include <QElapsedTimer>
#include <QMultiMap>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTextCodec;
class kuDecodeGate;
class kuMainConnUpdater;

// The connection to the broker's server at one base URL; both plug-in builds
// share it and differ only in the URL they give it.
class kuMainConn : public kuAbstractConn
{
    Q_OBJECT

public:
    using ReplyHandler = std::function<void(const kuHttpResult&)>;

    kuMainConn(const QString& serverUrl, QObject* parent = nullptr);
    ~kuMainConn() override;

    void authorize(const QString& login, const QString& password, const QString& clientVersion,
                   const QString& osText) override;
    int unAuthorize(const QString& reason) override;
    void getInitInfo() override;
    void getCandles(int paperID, const QString& start, const QString& end, const QString& third) override;
    void getOrderBook(int paperID) override;
    void getLastTrades(int paperID) override;
    void getQuotes(int paperID) override;
    void getDateTime() override;
    void getPortfolio() override;
    void getOrders() override;
    void getTrades() override;
    void getReportData(int reportType, const QString& startDate, const QString& endDate,
                       const QString& account) override;
    void getPluginList(const QString& osName, const QString& architecture) override;
    void unsubscribe(WinType winType, int paperID) override;
    void newOrder(const QJsonObject& orderObject) override;
    void modifyOrder(const QJsonObject& orderObject) override;
    void cancelOrder(const QJsonObject& orderObject) override;
    void newStopOrder(const QJsonObject& orderObject) override;
    void modifyStopOrder(const QJsonObject& orderObject) override;
    void cancelStopOrder(const QJsonObject& orderObject) override;
    void requestLastPrice(int paperID) override;
    QString sessionId() const override;
    QString serverUrl() const override;

    // Asynchronous GET from the connection's thread, sent once on a connection of its
    // own and read on the transport's thread; the handler runs in the connection's
    // thread with the outcome. It is cancelled after timeoutMs (the request time-out
    // when not positive), which gives an empty body; so is a body larger than the
    // reader takes (limit). Returns the request's number for the transport's abort().
    quint64 sendRequest(const QUrl& url, ReplyHandler handler, int timeoutMs = 0,
                        qint64 limit = kuMsgPackCheck::maxHexBytes);
    // Body of a finished request: its bytes when it completed with status 200, else
    // empty (a failure, a cut-off or oversized body), the failure logged.
    QByteArray readReply(const kuHttpResult& reply);
    // Blocking GET (nested event loop) with the request time-out; empty on failure.
    QByteArray syncGet(const QUrl& url);
    // Where the asynchronous requests run.
    kuHttpTransport& transport() { return m_transport; }

    void startUpdater();
    // Returns within the stop wait: quits the polling thread, which aborts its
    // polls in flight and deletes itself once it has ended.
    void stopUpdater();
    bool isPolling() const;
    bool isReconnecting() const;

    // The receiver of on_receivedUpdates acknowledges each body once decoded
    // (slot_updatesDecoded); a poll of a kind then waits for its last reply.
    Q_INVOKABLE void setUpdatesAcknowledged(bool on);
    int updatesAwaitingDecoding() const;

    // Timings for connections made from now on (the plug-in makes its own).
    static kuConnTimings defaultTimings();
    static void setDefaultTimings(const kuConnTimings& timings);
    kuConnTimings timings() const;
    void setTimings(const kuConnTimings& timings);
    kuTlsPolicy tlsPolicy() const;
    void setTlsPolicy(const kuTlsPolicy& policy);

signals:
    // The login went unsent: the server's certificate failed verification
    // (reason: why, for the user). Comes before the login's empty reply.
    void on_certificateRefused(QString host, QString reason);
    // The login got no answer to take: why, in the user's words (the proxy or the server by
    // its address, or why the server's answer was refused). Comes before the login's empty reply.
    void on_loginFailed(QString reason);
    // Why the session is given up (a kuSessionLoss), just before on_brokenConnection.
    void on_sessionLost(int why);
    // The session's polls work (true) or fail (false, from the first failed poll on);
    // told at the first poll of each run and whenever it changes.
    void on_pollHealth(bool healthy);

public slots:
    void statusAuthorization(const QVariantList& listResponse) override;
    // The polling thread ended by itself: probe the server, then resume or give up.
    void slot_checkConnStatus();
    void slot_marketDataReceived(const kuHttpResult& reply, int paperID, WinType winType);
    void slot_tradeDataReceived(const kuHttpResult& reply, WinType winType);
    void slot_additionalDataReceived(const kuHttpResult& reply, WinType winType, QVariantMap args);
    void slot_authorized(const kuHttpResult& reply);
    void slot_snapshotDateTime(const kuHttpResult& reply);
    void slot_orderStatus(const kuHttpResult& reply, QJsonObject orderObject);
    // The oldest update body handed on has been decoded.
    void slot_updatesDecoded();

private:
    QUrl requestUrl(const QString& pattern, const QStringList& values = QStringList()) const;
    void sendOrder(const QString& pattern, const QStringList& values, const QJsonObject& orderObject, int code,
                   bool logUrl);
    void sendOrderRequest(const QJsonObject& orderObject, bool modify);
    void sendStopOrderRequest(const QJsonObject& orderObject, bool modify);
    // A login or an order: it may change something on the server, so a redirect is not
    // followed (sent again elsewhere, it might be taken twice); its reply says it was not taken.
    void sendUnredirected(const QUrl& url, ReplyHandler handler, qint64 limit);
    void nextProbe();
    void probeAnswered(quint64 probe, const kuHttpResult& reply);
    kuHttpOptions requestOptions(int timeoutMs, qint64 limit) const;
    void cancelProbes();
    void giveUp(int why);

    QPointer<kuMainConnUpdater> m_updater;
    quint64 m_updaterRun = 0;
    QTextCodec* m_loginCodec;
    QString m_serverUrl;
    QString m_sessionId;
    QMultiMap<int, int> m_subscriptions;
    kuConnTimings m_timings;
    kuTlsPolicy m_tls;
    QSharedPointer<kuDecodeGate> m_gate;
    kuRepeatedWarnings m_warnings;
    // The probe in flight: its number at the transport, and which probe it is.
    quint64 m_probeRequest = 0;
    quint64 m_probeSerial = 0;
    // A probe answered at once but unusably waits out its slot, so the probes
    // span the time the server is given to come back.
    QTimer m_probePause;
    QElapsedTimer m_probeClock;
    int m_probesLeft = 0;
    bool m_probing = false;
    // A probe of this round got an answer from the server, if not a usable one.
    bool m_probeAnswered = false;
    // A run started by a successful probe that never had a healthy poll: the
    // server answers probes but not polls, and probing again would only flap.
    bool m_runAfterProbe = false;
    bool m_lastRunHealthy = false;
    // Shut down first of all in the destructor: no handler runs on a connection half gone.
    kuHttpTransport m_transport;
};
