#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "wintype.h"

// The connection to one trading server. Requests return at once (unless noted)
// and their replies come back raw through the signals below. The base class is
// the inert fallback used when no plug-in gives a usable connection: every
// request it cannot serve is logged and reported as the connection being down.
//
// Threads. The terminal makes the connection on its GUI thread, where it lives and where
// every request and statusAuthorization is called. Its signals may be emitted from any
// thread: the terminal connects them automatically, so from another thread they reach
// the GUI thread queued, in the order emitted. on_brokenConnection is always taken
// queued, after the emitting call has returned; the connection is then deleted (later).
// on_receivedUpdates is taken in the emitting thread itself by the terminal's converter,
// which only queues the body for its decoding thread; keep nothing else in that call.
//
// Orders and logins: at most once. An order request (newOrder to cancelStopOrder) and a login may
// change something on the server, which cannot tell a copy from a new request: an order sent twice
// is placed twice, a login sent twice opens two sessions (where the broker keeps one per user, the
// second closes the first). Each reaches the server at most once, so a connection
// - never lets its transport send one again. QNetworkAccessManager takes a GET for safe to repeat:
//   it sends it again on a new connection when the one it went on closes before an answer came (a
//   kept-alive connection the server closed meanwhile, or one dropped after the server read the
//   request), with Qt 5.15 up to three times more, each of which the server may carry out;
// - never sends one on a connection kept alive from another request: the server may close such a
//   connection just as the request goes out, the case transports resend for. Each goes on a new
//   connection that carries nothing else;
// - never follows a redirect: sent again elsewhere, or back to the same place by a box in front that
//   answers 307 to itself, it may be taken twice. QNetworkAccessManager follows redirects when the
//   request or the manager asks it to (RedirectPolicyAttribute, FollowRedirectsAttribute), and by
//   default from Qt 6 on. A request answered with a redirect ends there: its reply is
//   kuNotTaken::reply(status) (kunottaken.h), which the terminal tells for an order as unknown (the
//   server may have carried it out), for a login as not taken, each with the status.
// The project's HTTP client, kuHttpTransport, which a plug-in may use, keeps the first two for
// every request: each on a connection of its own, never sent again. It follows redirects unless
// the request's kuHttpOptions turn followRedirects off, which these requests must.
// Each order request that goes out ends in exactly one on_receivedOrderStatus, carrying the order
// object given with "type" set to the request's code, within the request's time-out (8 s in this
// project's plug-ins; the terminal's close waits 10 s at most), and nothing for it follows, ever:
// an answer that comes after the time-out is dropped. The object given carries under "requestMark"
// a number the terminal gives each request, by which alone it knows which request the reply is
// for: hand it back unchanged, under the same key. The other keys may come back as the plug-in
// writes them (a reply without the mark is matched by every key sent coming back equal). A request
// not sent (its object incomplete) gets no reply. The body is the server's answer, or empty when
// the outcome is unknown: no answer within the time-out, the connection lost, an answer cut short
// or not of status 200. The server may have taken such an order: the terminal tells the trader
// that no confirmation came and to check the orders list, watches the orders stream to tell what
// became of it, and never sends it again. For a connection the terminal gives up (or logs out)
// first, it tells the requests still in flight as unanswered itself: a connection deleted with
// requests in flight says nothing of them.
// A login (authorize) keeps the same rule with one on_receivedAuthorizedData: empty when no answer
// came, which the terminal takes as the server being out of reach (a re-login is a new request of
// its own), kuNotTaken::reply(status) when redirected.
// The test tst_connectionrules (tests/plugin_api) checks a plug-in file against this rule, through
// this interface alone, on a demo server on 127.0.0.1 whose link answers, loses the answer, drops
// the connection after the request, redirects to itself (at once, or after the time-out) or answers
// after the time-out. A check cannot look for ever: it listens for a second reply until 4 s (or the
// time-out, if longer) past the later of the time-out and the server's last answer. To check a
// plug-in of one's own:
// 1. Choose a TCP port PORT on 127.0.0.1 that nothing listens on (`ss -ltn` does not list it).
// 2. Build the plug-in to send to https://127.0.0.1:PORT/Brenholt/vlmV1.6 and to end a request
//    unanswered after MS milliseconds.
// 3. The check's server has a self-signed certificate (for 127.0.0.1 and localhost) made anew each
//    run. Before it loads the plug-in the check writes it, PEM, to the file VELMORAN_CHECK_CA names.
//    A plug-in on its own TLS stack trusts the certificates of that file for this server (read it
//    when a connection is made, not when the plug-in loads); a plug-in on kuHttpTransport passes
//    without it, as loopback addresses are exempt from the certificate check.
// 4. Run, from the build folder (a port taken is waited for up to 5 minutes, as another run of
//    the check may hold it; then the check fails with the reason):
//      VELMORAN_CHECK_PLUGINS=/path/to/plugin.so VELMORAN_CHECK_PORT=PORT VELMORAN_CHECK_TIMEOUT_MS=MS
//      VELMORAN_CHECK_CA=/tmp/check-ca.pem QT_QPA_PLATFORM=offscreen
//      tests/plugin_api/tst_connectionrules pluginsKeepTheRule
//
// Beyond this interface the terminal looks for these members of a connection by name
// (declare them in the plug-in's class, with exactly these signatures). Each is optional:
//
// - signal on_sessionLost(int why): why the session is given up, a kuSessionLoss
//   (kusessionloss.h), emitted just before on_brokenConnection and from the same thread.
//   With it, a session lost soon after an automatic re-login counts as a failed try of
//   that restore (the next re-login waits a growing pause), the user is told why, and a
//   session closed by another login of the user (slOtherLogin) is retaken only once: the
//   second such closure ends the re-logins and brings the login form back. Without it the
//   terminal cannot tell why: every loss of a session that brought data is a new break,
//   logged in again at once, and two terminals of one user keep retaking the session.
// - signal on_pollHealth(bool healthy): false from the first failed poll of the session,
//   true once polls bring data again, told at the first poll of each polling run and
//   whenever it changes. With it, the bottom row says the connection is being checked
//   before the session is given up, the windows' data are dated from the last poll that
//   brought any, a re-login's session that never brings data counts as a failed try, and
//   after a failed poll (whose answer the server may have sent, moving the session on in
//   its streams) the terminal asks the snapshots of its streams again once polls bring
//   data again. Without it every session is taken to bring data: such a session is never
//   counted as a failed try, the windows' data are dated from on_connStatusChange(false),
//   and the snapshots are asked again only when on_connStatusChange(true) comes for a
//   session that was up before (its polls stopped and started again).
// - signal on_certificateRefused(QString host, QString reason): the login was not sent
//   because the server's certificate was refused (reason in the user's words), emitted
//   before the login's empty reply. The login form then says so and no re-login follows.
//   Without it the refusal reads as a login that got no reply, i.e. as an outage.
// - signal on_loginFailed(QString reason): the login got no answer to take, and why, in the
//   user's words: the proxy that does not answer or wants (or refused) its user name and
//   password, the server that cannot be reached or does not answer (by its address), or the
//   server's answer that was refused and why. Emitted before the login's empty reply. The
//   login form then says it, and while a lost connection is restored the bottom row says it
//   until the next try. Without it such a failure reads as a bare network error.
// - slot slot_updatesDecoded() with Q_INVOKABLE setUpdatesAcknowledged(bool on): the
//   terminal connects its converter's on_updatesDecoded() to the slot and calls
//   setUpdatesAcknowledged(true); slot_updatesDecoded then runs (on the connection's
//   thread) each time one body of on_receivedUpdates has been decoded, in the order given,
//   so the connection may hold its next poll back meanwhile. Without them nothing is
//   acknowledged, and the connection must bound its own backlog.
class kuAbstractConn : public QObject
{
    Q_OBJECT

public:
    explicit kuAbstractConn(QObject* parent = nullptr);
    ~kuAbstractConn() override;

    // The order of these virtuals is the calling contract with the plug-ins.
    virtual void authorize(const QString& login, const QString& password, const QString& clientVersion,
                           const QString& osText);
    virtual int unAuthorize(const QString& reason); // blocking; always 0
    virtual void getInitInfo();
    virtual void getCandles(int paperID, const QString& start, const QString& end, const QString& third);
    virtual void getOrderBook(int paperID);
    virtual void getLastTrades(int paperID);
    virtual void getQuotes(int paperID);
    virtual void getDateTime();
    virtual void getPortfolio();
    virtual void getOrders();
    virtual void getTrades();
    virtual void getReportData(int reportType, const QString& startDate, const QString& endDate,
                               const QString& account);
    virtual void getPluginList(const QString& osName, const QString& architecture);
    virtual void unsubscribe(WinType winType, int paperID); // blocking
    virtual void newOrder(const QJsonObject& orderObject);
    virtual void modifyOrder(const QJsonObject& orderObject);
    virtual void cancelOrder(const QJsonObject& orderObject);
    virtual void newStopOrder(const QJsonObject& orderObject);
    virtual void modifyStopOrder(const QJsonObject& orderObject);
    virtual void cancelStopOrder(const QJsonObject& orderObject);
    virtual void requestLastPrice(int paperID); // asynchronous; the price comes with the updates
    virtual QString sessionId() const;
    virtual QString serverUrl() const;

signals:
    void on_connStatusChange(bool status);
    void on_brokenConnection();
    void on_receivedAuthorizedData(QByteArray hexData);
    void on_receivedMarketData(QByteArray hexData, int paperID, WinType winType);
    void on_receivedTradeData(QByteArray hexData, WinType winType);
    void on_receivedDateTime(QByteArray hexData);
    void on_receivedOrderStatus(QByteArray hexData, QJsonObject orderObject);
    void on_receivedUpdates(QByteArray hexData);
    void on_receivedAdditionalData(QByteArray hexData, WinType winType, QVariantMap args);

public slots:
    // Called through the converter after a successful login.
    virtual void statusAuthorization(const QVariantList& listResponse);

private:
    void fail(const QString& text);
};
