/*
 * Client side of the main server connection. It builds request URLs that carry the server address
 * and session id, sends them through m_transport with time-outs and reply-size limits for each
 * kind of request, and turns each reply into a signal. statusAuthorization takes the session id
 * from the login reply, asks for the init info and server time, and starts a kuMainConnUpdater
 * polling thread. When the current run of that thread ends, slot_checkConnStatus reports the loss
 * and sends up to probeCount probes. A healthy answer restarts polling, while a refusal, a closed
 * session or running out of probes emits on_sessionLost and on_brokenConnection. Run and probe
 * serial numbers let late thread signals and late probe answers be recognised and dropped.
 */
#include "kumainconn.h"

#include "kudecodegate.h"
#include "kumainconnupdater.h"
#include "kumsgpackcheck.h"
#include "kunottaken.h"
#include "kuordercodes.h"
#include "kurecordkeys.h"
#include "kurequesttext.h"
#include "kusessionloss.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QTextCodec>
#include <QTimer>

#include <memory>

using namespace kuRequestText;

namespace {

// "requestTimeoutMs=500,probeCount=3": tests and demos shorten the timings of
// connections that a loaded plug-in makes.
kuConnTimings timingsFromEnvironment()
{
    // Starts from the defaults and reads comma-separated key=value items. Only a positive integer
    // for a known key is taken; "probeCount=0" or "foo=5" is logged and ignored.
    kuConnTimings timings;
    const QString text = qEnvironmentVariable("VELMORAN_CONN_TIMINGS");
    if (text.isEmpty())
        return timings;
    // Member pointers let one loop set whichever field a key names.
    const QList<QPair<QString, int kuConnTimings::*>> fields{
            {QStringLiteral("marketPollMs"), &kuConnTimings::marketPollMs},
            {QStringLiteral("updatesPollMs"), &kuConnTimings::updatesPollMs},
            {QStringLiteral("timePollMs"), &kuConnTimings::timePollMs},
            {QStringLiteral("pollTimeoutMs"), &kuConnTimings::pollTimeoutMs},
            {QStringLiteral("requestTimeoutMs"), &kuConnTimings::requestTimeoutMs},
            {QStringLiteral("dataTimeoutMs"), &kuConnTimings::dataTimeoutMs},
            {QStringLiteral("maxFailedPolls"), &kuConnTimings::maxFailedPolls},
            {QStringLiteral("probeCount"), &kuConnTimings::probeCount},
            {QStringLiteral("stopWaitMs"), &kuConnTimings::stopWaitMs},
    };
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int value = item.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        bool known = false;
        for (const auto& field : fields) {
            if (field.first == key && ok && value > 0) {
                timings.*field.second = value;
                known = true;
            }
        }
        if (!known)
            qWarning() << "Ignored VELMORAN_CONN_TIMINGS item" << item;
    }
    // The whole text is logged even when every item in it was ignored.
    qInfo() << "Connection timings from VELMORAN_CONN_TIMINGS:" << text;
    return timings;
}

// Replies that the GUI thread decodes (the login, the server time, an order's outcome,
// a probe) or that nobody reads are small by nature: a larger one is refused while it
// arrives, before its decoding could stall the windows.
constexpr qint64 smallReplyBytes = 64 * 1024;
// The login reply may be up to 256 KiB, four times the limit for other small replies.
constexpr qint64 loginReplyBytes = 256 * 1024;

kuConnTimings& processTimings()
{
    // Read from the environment on first use only. The constructor copies it, so setDefaultTimings
    // affects only connections created afterwards.
    static kuConnTimings timings = timingsFromEnvironment();
    return timings;
}

// What every order request names: the paper, the hashed account and, for a change, the order.
struct OrderTarget
{
    int paperID = 0;
    QString account;
    qint64 orderID = 0;
};

bool orderTarget(const QJsonObject& o, bool modify, OrderTarget* target)
{
    // An order needs a non-empty object, a non-zero paperID and a non-empty partID; a change also
    // needs an orderID above 0. The account sent is accountHash of partID.
    if (o.isEmpty() || !o.contains(QLatin1String("paperID")) || o.value(QLatin1String("paperID")).toInt() == 0)
        return false;
    const QString partID = o.value(QLatin1String("partID")).toString();
    if (partID.isEmpty())
        return false;
    const qint64 orderID = kuKeys::wholeNumber(o.value(QLatin1String("orderID")));
    if (modify && (!o.contains(QLatin1String("orderID")) || orderID <= 0))
        return false;
    target->paperID = o.value(QLatin1String("paperID")).toInt();
    target->account = accountHash(partID);
    target->orderID = orderID;
    return true;
}

// A login or an order answered with a redirect, which it does not follow (kunottaken.h).
QByteArray bodyOf(kuMainConn* conn, const kuHttpResult& reply)
{
    const QByteArray body = conn->readReply(reply);
    // status/100 == 3 picks any 3xx status, such as 302. That body is logged and replaced with
    // kuNotTaken's reply for the status.
    if (reply.status / 100 != 3)
        return body;
    qWarning().noquote() << "Redirect not followed, the request was not sent again: status" << reply.status
                         << "URL =" << kuRequestText::forLog(reply.url);
    return kuNotTaken::reply(reply.status);
}

} // namespace

kuMainConn::kuMainConn(const QString& serverUrl, QObject* parent)
    : kuAbstractConn(parent), m_loginCodec(QTextCodec::codecForName("cp1251")), m_serverUrl(serverUrl),
      m_timings(processTimings()), m_tls(kuTlsPolicy::processPolicy()), m_gate(new kuDecodeGate)
{
    m_probePause.setSingleShot(true);
    connect(&m_probePause, &QTimer::timeout, this, &kuMainConn::nextProbe);
}

kuMainConn::~kuMainConn()
{
    // Their handlers point at this object: none may run once it is gone.
    m_transport.shutdown();
    // Probes go before the updater, so no probe answer can restart polling during teardown.
    cancelProbes();
    stopUpdater();
}

kuConnTimings kuMainConn::defaultTimings()
{
    return processTimings();
}

void kuMainConn::setDefaultTimings(const kuConnTimings& timings)
{
    processTimings() = timings;
}

kuConnTimings kuMainConn::timings() const
{
    return m_timings;
}

void kuMainConn::setTimings(const kuConnTimings& timings)
{
    m_timings = timings;
}

kuTlsPolicy kuMainConn::tlsPolicy() const
{
    return m_tls;
}

void kuMainConn::setTlsPolicy(const kuTlsPolicy& policy)
{
    m_tls = policy;
}

QString kuMainConn::sessionId() const
{
    return m_sessionId;
}

QString kuMainConn::serverUrl() const
{
    return m_serverUrl;
}

void kuMainConn::setUpdatesAcknowledged(bool on)
{
    m_gate->setEnabled(on);
}

int kuMainConn::updatesAwaitingDecoding() const
{
    return m_gate->waitingCount();
}

void kuMainConn::slot_updatesDecoded()
{
    m_gate->decoded();
}

QUrl kuMainConn::requestUrl(const QString& pattern, const QStringList& values) const
{
    // %1 is the server address and %2 the encoded session id, so the caller's values fill %3
    // onward. With values {"5"}, "%1/kuGetOrderBook?ID=%2&PID=%3" gets PID=5.
    QStringList all{m_serverUrl, encoded(m_sessionId)};
    all += values;
    return QUrl(fill(pattern, all), QUrl::TolerantMode);
}

// ---- transport ----

kuHttpOptions kuMainConn::requestOptions(int timeoutMs, qint64 limit) const
{
    kuHttpOptions options;
    // A time-out of 0 or less falls back to requestTimeoutMs.
    options.timeoutMs = timeoutMs > 0 ? timeoutMs : m_timings.requestTimeoutMs;
    options.limit = limit;
    options.tls = m_tls;
    return options;
}

quint64 kuMainConn::sendRequest(const QUrl& url, ReplyHandler handler, int timeoutMs, qint64 limit)
{
    return m_transport.get(url, requestOptions(timeoutMs, limit), this, std::move(handler));
}

void kuMainConn::sendUnredirected(const QUrl& url, ReplyHandler handler, qint64 limit)
{
    kuHttpOptions options = requestOptions(0, limit);
    options.followRedirects = false;
    m_transport.get(url, options, this, std::move(handler));
}

QByteArray kuMainConn::readReply(const kuHttpResult& reply)
{
    const QString kind = reply.url.path();
    if (reply.succeeded()) {
        // m_warnings limits failure logging for each URL path. The first success afterwards
        // reports how many failures went unlogged.
        if (const qint64 unlogged = m_warnings.settle(kind))
            qInfo().noquote() << "Requests" << kind << "work again after" << unlogged << "more failures";
    } else if (qint64 unlogged = 0; m_warnings.note(kind, &unlogged)) {
        qWarning().noquote() << "Request failed:" << reply.failure << "URL =" << kuRequestText::forLog(reply.url)
                             << (unlogged ? QStringLiteral("(%1 more failures before)").arg(unlogged) : QString());
    }
    return reply.body;
}

QByteArray kuMainConn::syncGet(const QUrl& url)
{
    // Outlives this call: a late answer finds it told to go away.
    struct Wait
    {
        QEventLoop* loop = nullptr;
        bool done = false;
        QByteArray body;
    };
    // Runs a nested event loop, so other events, other reply handlers among them, run before this
    // returns. The loop ends on the reply or on a guard timer set to requestTimeoutMs + 1000 ms;
    // without a reply the request is aborted and the result is empty.
    const auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    const quint64 request =
            m_transport.get(url, requestOptions(0, smallReplyBytes), this, [wait](const kuHttpResult& reply) {
                wait->done = true;
                wait->body = reply.body;
                if (wait->loop)
                    wait->loop->quit();
            });
    // The exchange ends itself on the time-out; this one only guards the wait.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timings.requestTimeoutMs + 1000);
    loop.exec();
    // Cleared before the local loop goes out of scope, so a late reply finds a null pointer and
    // only stores its body.
    wait->loop = nullptr;
    if (!wait->done) {
        m_transport.abort(request);
        return QByteArray();
    }
    return wait->body;
}

// ---- reply handlers ----

void kuMainConn::slot_authorized(const kuHttpResult& reply)
{
    // Told apart from an outage: a refused certificate may be an interception.
    const QString refusal = reply.certificateRefusal;
    const QString host = reply.finalUrl.host();
    // The body is read once. on_receivedAuthorizedData is always emitted, even after a refusal or
    // failure signal and with an empty body.
    const QByteArray body = bodyOf(this, reply);
    if (!refusal.isEmpty())
        emit on_certificateRefused(host, refusal);
    else if (body.isEmpty() && !reply.explanation.isEmpty())
        emit on_loginFailed(reply.explanation);
    emit on_receivedAuthorizedData(body);
}

void kuMainConn::slot_snapshotDateTime(const kuHttpResult& reply)
{
    emit on_receivedDateTime(readReply(reply));
}

void kuMainConn::slot_orderStatus(const kuHttpResult& reply, QJsonObject orderObject)
{
    emit on_receivedOrderStatus(bodyOf(this, reply), orderObject);
}

void kuMainConn::slot_tradeDataReceived(const kuHttpResult& reply, WinType winType)
{
    const QByteArray body = readReply(reply);
    // m_subscriptions is a multi-map: each reply adds another entry for the window type, with
    // paper 0 for trade data, and unsubscribe removes one entry per call.
    m_subscriptions.insert(winType, 0);
    emit on_receivedTradeData(body, winType);
}

void kuMainConn::slot_marketDataReceived(const kuHttpResult& reply, int paperID, WinType winType)
{
    const QByteArray body = readReply(reply);
    m_subscriptions.insert(winType, paperID);
    emit on_receivedMarketData(body, paperID, winType);
}

void kuMainConn::slot_additionalDataReceived(const kuHttpResult& reply, WinType winType, QVariantMap args)
{
    const QByteArray body = readReply(reply);
    m_subscriptions.insert(winType, args.value(QStringLiteral("paperID"), 0).toInt());
    emit on_receivedAdditionalData(body, winType, args);
}

// ---- requests ----

void kuMainConn::authorize(const QString& login, const QString& password, const QString& clientVersion,
                           const QString& osText)
{
    // Built without requestUrl: ID is the login name here, not the session.
    const QUrl url(fill(QStringLiteral("%1/kuAuthorized?ID=%2&PW=%3&VER=%4&OS=%5"),
                        {m_serverUrl, kuRequestText::login(login, m_loginCodec), encoded(password),
                         encoded(clientVersion), encoded(osText)}),
                   QUrl::TolerantMode);
    // The login reply gets the larger size limit and does not follow redirects.
    sendUnredirected(
            url, [this](const kuHttpResult& reply) { slot_authorized(reply); }, loginReplyBytes);
}

// The argument is unused and the result is always 0. The logout waits on syncGet's nested loop,
// and the session id is cleared only afterwards.
int kuMainConn::unAuthorize(const QString&)
{
    cancelProbes();
    // Polled before the logout, so no poll of the ended session follows it.
    stopUpdater();
    syncGet(requestUrl(QStringLiteral("%1/kuUnAuthorized?ID=%2")));
    // The server ends every stream of the session with it: nothing is left to unsubscribe.
    m_subscriptions.clear();
    m_sessionId.clear();
    return 0;
}

void kuMainConn::getInitInfo()
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetInitInfo?ID=%2")),
            [this](const kuHttpResult& reply) { slot_tradeDataReceived(reply, wtInitInfo); }, m_timings.dataTimeoutMs);
}

void kuMainConn::getCandles(int paperID, const QString& start, const QString& end, const QString& third)
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetCandles?ID=%2&PID=%3&SD=%4&ED=%5&SDD=%6&TYPE=1"),
                       {QString::number(paperID), encoded(start), encoded(end), encoded(third)}),
            [this, paperID](const kuHttpResult& reply) { slot_marketDataReceived(reply, paperID, wtChart); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::getOrderBook(int paperID)
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetOrderBook?ID=%2&PID=%3"), {QString::number(paperID)}),
            [this, paperID](const kuHttpResult& reply) { slot_marketDataReceived(reply, paperID, wtOrderBook); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::getLastTrades(int paperID)
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuLastTrades?ID=%2&PID=%3"), {QString::number(paperID)}),
            [this, paperID](const kuHttpResult& reply) { slot_marketDataReceived(reply, paperID, wtLastTrades); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::getQuotes(int paperID)
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetQuotes?ID=%2&PID=%3"), {QString::number(paperID)}),
            [this, paperID](const kuHttpResult& reply) { slot_marketDataReceived(reply, paperID, wtQuotes); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::getDateTime()
{
    // A time-out of 0 means requestTimeoutMs; the small limit applies to this reply.
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetDateTime?ID=%2")),
            [this](const kuHttpResult& reply) { slot_snapshotDateTime(reply); }, 0, smallReplyBytes);
}

void kuMainConn::getPortfolio()
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetPortfolio?ID=%2")),
            [this](const kuHttpResult& reply) { slot_tradeDataReceived(reply, wtPortfolio); }, m_timings.dataTimeoutMs);
}

void kuMainConn::getOrders()
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetOrders?ID=%2")),
            [this](const kuHttpResult& reply) { slot_tradeDataReceived(reply, wtOrders); }, m_timings.dataTimeoutMs);
}

void kuMainConn::getTrades()
{
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetTrades?ID=%2")),
            [this](const kuHttpResult& reply) { slot_tradeDataReceived(reply, wtTrades); }, m_timings.dataTimeoutMs);
}

void kuMainConn::getReportData(int reportType, const QString& startDate, const QString& endDate, const QString& account)
{
    const QVariantMap args{{QStringLiteral("reportType"), reportType}};
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetReportData?ID=%2&TYPE=%3&SDATE=%4&EDATE=%5&ACC=%6"),
                       {QString::number(reportType), encoded(startDate), encoded(endDate), accountHash(account)}),
            [this, args](const kuHttpResult& reply) { slot_additionalDataReceived(reply, wtReportData, args); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::getPluginList(const QString& osName, const QString& architecture)
{
    // The catalogue is asked for the client's version, not the plug-in's.
    sendRequest(
            requestUrl(QStringLiteral("%1/kuGetPluginList?ID=%2&OS=%3&ARCH=%4&V=%5"),
                       {encoded(osName), encoded(architecture), wholeNumber(10603000)}),
            [this](const kuHttpResult& reply) { slot_additionalDataReceived(reply, wtPluginList, QVariantMap()); },
            m_timings.dataTimeoutMs);
}

void kuMainConn::unsubscribe(WinType winType, int paperID)
{
    // Without a session (logged out) the server holds no stream: a request would only wait for an error.
    if (m_sessionId.isEmpty())
        return;
    // For example, two chart windows on paper 5 hold two entries: the first call removes one,
    // finds the other and sends nothing, and the second call sends the request. A pair that was
    // never recorded is sent at once.
    const auto it = m_subscriptions.find(winType, paperID);
    if (it != m_subscriptions.end())
        m_subscriptions.erase(it);
    if (m_subscriptions.contains(winType, paperID))
        return; // other windows still use the stream
    syncGet(requestUrl(QStringLiteral("%1/kuUnsubscribe?ID=%2&WT=%3&PID=%4"),
                       {QString::number(int(winType)), QString::number(paperID)}));
}

void kuMainConn::requestLastPrice(int paperID)
{
    // Nothing is read from the reply: the price comes with the updates. So the caller never waits.
    sendRequest(
            requestUrl(QStringLiteral("%1/kuLastPrice?ID=%2&PID=%3"), {QString::number(paperID)}),
            [this](const kuHttpResult& reply) { readReply(reply); }, 0, smallReplyBytes);
}

void kuMainConn::sendOrder(const QString& pattern, const QStringList& values, const QJsonObject& orderObject, int code,
                           bool logUrl)
{
    const QUrl url = requestUrl(pattern, values);
    if (logUrl)
        qDebug().noquote() << kuRequestText::forLog(url);
    // A copy of the order gets its request code as "type", so on_receivedOrderStatus says which
    // kind of request the reply answers.
    QJsonObject typed = orderObject;
    typed.insert(QStringLiteral("type"), code);
    sendUnredirected(
            url, [this, typed](const kuHttpResult& reply) { slot_orderStatus(reply, typed); }, smallReplyBytes);
}

void kuMainConn::sendOrderRequest(const QJsonObject& o, bool modify)
{
    OrderTarget target;
    if (!orderTarget(o, modify, &target))
        return;
    const int code = modify ? kuOrder::ChangeOrder : kuOrder::NewOrder;
    // These values fill %3 to %11 in order: the code, account, paper, action, amount, market flag,
    // price, time and execution flag. A change adds the order id as %12.
    QStringList values{QString::number(code),
                       target.account,
                       wholeNumber(target.paperID),
                       wholeNumber(o.value(QLatin1String("action")).toInt()),
                       wholeNumber(o.value(QLatin1String("amount")).toInt()),
                       wholeNumber(o.value(QLatin1String("isMarket")).toInt()),
                       price(o.value(QLatin1String("price")).toDouble()),
                       wholeNumber(o.value(QLatin1String("ordTime")).toInt()),
                       wholeNumber(o.value(QLatin1String("execFlag")).toInt())};
    QString pattern = QStringLiteral(
            "%1/kuOrderManager?ID=%2&TYPE=%3&ACC=%4&PID=%5&ACT=%6&QUANT=%7&IM=%8&PRICE=%9&TIME=%10&EF=%11");
    if (modify) {
        pattern += QStringLiteral("&OID=%12");
        values << wholeNumber(target.orderID);
    }
    sendOrder(pattern, values, o, code, true);
}

void kuMainConn::sendStopOrderRequest(const QJsonObject& o, bool modify)
{
    OrderTarget target;
    if (!orderTarget(o, modify, &target))
        return;
    const int fcond = o.value(QLatin1String("fcond")).toInt();
    const int scond = o.value(QLatin1String("scond")).toInt();
    // A stop order with neither condition set sends nothing.
    if (fcond == 0 && scond == 0)
        return;
    QStringList values{target.account,
                       wholeNumber(target.paperID),
                       wholeNumber(o.value(QLatin1String("action")).toInt()),
                       wholeNumber(o.value(QLatin1String("amount")).toInt()),
                       wholeNumber(fcond),
                       price(o.value(QLatin1String("ifPrice1")).toDouble()),
                       price(o.value(QLatin1String("stopPrice1")).toDouble()),
                       wholeNumber(o.value(QLatin1String("isMarket1")).toInt()),
                       wholeNumber(scond),
                       price(o.value(QLatin1String("ifPrice2")).toDouble()),
                       price(o.value(QLatin1String("stopPrice2")).toDouble()),
                       wholeNumber(o.value(QLatin1String("isMarket2")).toInt()),
                       wholeNumber(o.value(QLatin1String("execFlag")).toInt())};
    const int code = modify ? kuOrder::ChangeStopOrder : kuOrder::NewStopOrder;
    // The type code goes straight into the pattern, so the values start at %3 with the account,
    // and a change adds the order id as %16.
    QString pattern = QStringLiteral("%1/kuOrderManager?ID=%2&TYPE=") + QString::number(code) +
                      QStringLiteral(
                              "&ACC=%3&PID=%4&ACT=%5&QUANT=%6&FC=%7&P1=%8&P2=%9&M1=%10&SC=%11&P3=%12&P4=%13&M2=%14&EF=%15");
    if (modify) {
        pattern += QStringLiteral("&OID=%16");
        values << wholeNumber(target.orderID);
    }
    sendOrder(pattern, values, o, code, true);
}

void kuMainConn::newOrder(const QJsonObject& orderObject)
{
    sendOrderRequest(orderObject, false);
}

void kuMainConn::modifyOrder(const QJsonObject& orderObject)
{
    sendOrderRequest(orderObject, true);
}

void kuMainConn::newStopOrder(const QJsonObject& orderObject)
{
    sendStopOrderRequest(orderObject, false);
}

void kuMainConn::modifyStopOrder(const QJsonObject& orderObject)
{
    sendStopOrderRequest(orderObject, true);
}

void kuMainConn::cancelOrder(const QJsonObject& o)
{
    const qint64 orderID = kuKeys::wholeNumber(o.value(QLatin1String("orderID")));
    // A cancel needs only a positive orderID; no paper or account is checked or sent, and the URL
    // is not logged.
    if (o.isEmpty() || !o.contains(QLatin1String("orderID")) || orderID <= 0)
        return;
    sendOrder(QStringLiteral("%1/kuOrderManager?ID=%2&TYPE=%3&OID=%4"), {QString::number(kuOrder::CancelOrder), wholeNumber(orderID)},
              o, kuOrder::CancelOrder, false);
}

void kuMainConn::cancelStopOrder(const QJsonObject& o)
{
    const qint64 orderID = kuKeys::wholeNumber(o.value(QLatin1String("orderID")));
    if (o.isEmpty() || !o.contains(QLatin1String("orderID")) || orderID <= 0)
        return;
    sendOrder(QStringLiteral("%1/kuOrderManager?ID=%2&TYPE=%3&OID=%4"),
              {QString::number(kuOrder::CancelStopOrder), wholeNumber(orderID)}, o, kuOrder::CancelStopOrder, false);
}

// ---- session, polling and reconnection ----

void kuMainConn::statusAuthorization(const QVariantList& listResponse)
{
    if (listResponse.isEmpty())
        return;
    // Only a text names a session; anything else is no login.
    const QVariant session = listResponse.first();
    // Only a non-empty string or byte-array first element is taken as the session id.
    const bool isText = session.userType() == QMetaType::QString || session.userType() == QMetaType::QByteArray;
    if (!isText || session.toString().isEmpty()) {
        qWarning() << "Login reply without a session: refused";
        return;
    }
    m_sessionId = session.toString();
    // A fresh login is not a reconnection after a probe, so the next loss probes again rather than
    // giving up straight away.
    m_runAfterProbe = false;
    getInitInfo();
    getDateTime();
    startUpdater();
    emit on_connStatusChange(true);
}

void kuMainConn::startUpdater()
{
    cancelProbes();
    // If a thread is already running, no second one is started. Any probing is still cancelled
    // first.
    if (m_updater && m_updater->isRunning())
        return;
    auto* updater = new kuMainConnUpdater(this, m_serverUrl, m_sessionId, m_timings, m_tls, m_gate);
    // The run number is captured by the handlers below; stopUpdater and slot_checkConnStatus raise
    // it, so signals from a superseded thread are dropped.
    const quint64 run = ++m_updaterRun;
    // Only the end of the current run starts a reconnection; a stopped one never does.
    connect(updater, &QThread::finished, this, [this, run, guard = QPointer<kuMainConnUpdater>(updater)] {
        if (run != m_updaterRun)
            return;
        m_lastRunHealthy = guard && guard->hadHealthyPoll();
        slot_checkConnStatus();
    });
    // A finished thread deletes itself, which also covers a thread that stopUpdater could not wait
    // out.
    connect(updater, &QThread::finished, updater, &QObject::deleteLater);
    // Queued from the polling thread, in order with its end; a stopped run's news is stale.
    connect(updater, &kuMainConnUpdater::pollHealth, this, [this, run](bool healthy) {
        if (run == m_updaterRun)
            emit on_pollHealth(healthy);
    });
    m_updater = updater;
    updater->start(QThread::NormalPriority);
}

void kuMainConn::stopUpdater()
{
    // The run number is raised first, so this thread's finished signal does not start a
    // reconnection.
    ++m_updaterRun;
    kuMainConnUpdater* updater = m_updater.data();
    m_updater = nullptr;
    if (!updater)
        return;
    updater->detach();
    updater->stop();
    // Waits up to stopWaitMs. A thread still running is left to delete itself when it ends.
    if (updater->wait(m_timings.stopWaitMs))
        delete updater;
    else
        qWarning() << "The polling thread has not ended yet; it goes when it does.";
}

bool kuMainConn::isPolling() const
{
    return m_updater && m_updater->isRunning();
}

bool kuMainConn::isReconnecting() const
{
    return m_probing;
}

void kuMainConn::slot_checkConnStatus()
{
    ++m_updaterRun;
    m_updater = nullptr; // the ended thread deletes itself
    qWarning().noquote() << tr("Соединение с сервером разорвано. Идет восстановление соединения с сервером...");
    emit on_connStatusChange(false);
    cancelProbes();
    // m_runAfterProbe is true only when this run was started by a healthy probe. If that run never
    // had a healthy poll, the connection is given up with slNoData instead of entering another
    // probe-and-poll cycle.
    if (m_runAfterProbe && !m_lastRunHealthy) {
        // The last probe got an answer, the polls never did: hand over now.
        qWarning() << "The server answers probes but no poll since the last reconnection: giving the connection up";
        m_runAfterProbe = false;
        giveUp(slNoData);
        return;
    }
    m_probing = true;
    m_probeAnswered = false;
    m_probesLeft = m_timings.probeCount;
    nextProbe();
}

void kuMainConn::giveUp(int why)
{
    emit on_sessionLost(why);
    emit on_brokenConnection();
}

void kuMainConn::nextProbe()
{
    // After the last probe the reason depends on whether any probe got an answer: slNoData if one
    // did, slUnreachable if none did.
    if (m_probesLeft <= 0) {
        m_probing = false;
        giveUp(m_probeAnswered ? slNoData : slUnreachable);
        return;
    }
    --m_probesLeft;
    m_probeClock.start();
    const quint64 probe = ++m_probeSerial;
    // Each probe asks for the date-time with pollTimeoutMs as its time-out and the small reply
    // limit.
    m_probeRequest = sendRequest(
            requestUrl(QStringLiteral("%1/kuGetDateTime?ID=%2")),
            [this, probe](const kuHttpResult& reply) { probeAnswered(probe, reply); }, m_timings.pollTimeoutMs,
            smallReplyBytes);
}

void kuMainConn::probeAnswered(quint64 probe, const kuHttpResult& reply)
{
    const bool refused = reply.error == QNetworkReply::ConnectionRefusedError;
    const bool proxyRefused = reply.error == QNetworkReply::ProxyConnectionRefusedError;
    const bool answered = reply.answered();
    // The reply is read and logged even for a cancelled probe, before the serial check drops it.
    const QByteArray body = readReply(reply);
    if (!m_probing || probe != m_probeSerial)
        return; // cancelled
    m_probeRequest = 0;
    m_probeAnswered = m_probeAnswered || answered;
    // Nothing listens at the server's address: the server is not there, unlike a silent one
    // that may still answer. The other server, or a new login later, is the way back.
    if (refused) {
        qWarning() << "The server refuses connections: giving the connection up for the other server";
        cancelProbes();
        giveUp(slUnreachable);
        return;
    }
    // Nor at the proxy's: no probe gets through it until the user sees to it, and the re-login
    // that follows names it.
    if (proxyRefused) {
        qWarning().noquote() << "The proxy refuses connections (" + reply.explanation + "): giving the connection up";
        cancelProbes();
        giveUp(slUnreachable);
        return;
    }
    // The server is back but has forgotten the session: log in again now rather than
    // probe out the rest of the window with a session that cannot come back.
    bool byOtherLogin = false;
    if (kuRequestText::isClosedSession(body, &byOtherLogin)) {
        qWarning().noquote() << QStringLiteral("The server answers, but the session is closed%1: giving the connection "
                                               "up for a new login")
                                        .arg(byOtherLogin ? QStringLiteral(" by another login") : QString());
        cancelProbes();
        giveUp(byOtherLogin ? slOtherLogin : slClosed);
        return;
    }
    // Any other error map is no working connection either.
    if (!kuRequestText::isHealthyReply(body)) {
        // Probes are spaced requestTimeoutMs apart from when each was sent. With 5000 ms and an
        // answer after 1200 ms, the next probe waits 3800 ms; with none left or no time remaining,
        // nextProbe runs now.
        const qint64 rest = m_timings.requestTimeoutMs - m_probeClock.elapsed();
        if (m_probesLeft > 0 && rest > 0)
            m_probePause.start(int(rest));
        else
            nextProbe();
        return;
    }
    m_probing = false;
    qWarning().noquote() << tr("Соединение с сервером восстановлено. Успешных торгов!");
    emit on_connStatusChange(true);
    startUpdater();
    // Set after startUpdater, which does not reset it, so the next loss checks whether this run
    // ever polled healthily.
    m_runAfterProbe = true;
}

void kuMainConn::cancelProbes()
{
    m_probing = false;
    m_probesLeft = 0;
    m_probePause.stop();
    // A later probe is told apart by its number: this one's answer, if it still comes, is dropped.
    ++m_probeSerial;
    if (m_probeRequest) {
        m_transport.abort(m_probeRequest);
        m_probeRequest = 0;
    }
}
