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
// Orders. Each order request (newOrder to cancelStopOrder) that goes out is answered by exactly one
// on_receivedOrderStatus, with an empty body when no answer came in time; the terminal waits for it
// and, for a connection it gives up (or logs out) first, tells the request as unanswered itself: a
// connection deleted with requests in flight says nothing of them. A login or an order request is
// never sent twice, nor after a redirect: one the server answers with a redirect gets as its reply
// kuNotTaken::reply(status) (kunottaken.h), which the terminal tells as not taken, with the status.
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
