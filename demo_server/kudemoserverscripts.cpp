/*
 * Carries out the request scripts. handle() checks the script name and its required parameters
 * against scripts(), then looks up and refreshes the session by ID and validates PID. It then
 * either packs a reply through kuDemoReplies over the market or hands over to login(),
 * orderRequest() or pluginList(). Streams that the fetching scripts add to a session decide what
 * later kuMarketDataUpdate and kuGetUpdates calls report, counted from the session's stored
 * stamps. The replies shown are hex MessagePack, and failures are error replies carrying the
 * server error codes, not HTTP statuses.
 */
#include "kudemoserver.h"

#include "kudemopacker.h"
#include "kudemoreplies.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTextCodec>

#include <cmath>

namespace {

QByteArray emptyList()
{
    // An empty MessagePack array, the reply of scripts that only acknowledge.
    kuDemoPacker p;
    p.array(0);
    return p.hex();
}

// Names every script needs besides ID; the order requests are checked per TYPE.
const QMap<QString, QStringList>& scripts()
{
    // handle() adds ID in front of every list, so each list holds only the other names.
    static const QMap<QString, QStringList> map = {
            {QStringLiteral("kuAuthorized"), {QStringLiteral("PW"), QStringLiteral("VER"), QStringLiteral("OS")}},
            {QStringLiteral("kuGetInitInfo"), {}},
            {QStringLiteral("kuGetCandles"),
             {QStringLiteral("PID"), QStringLiteral("SD"), QStringLiteral("ED"), QStringLiteral("SDD")}},
            {QStringLiteral("kuGetOrderBook"), {QStringLiteral("PID")}},
            {QStringLiteral("kuLastTrades"), {QStringLiteral("PID")}},
            {QStringLiteral("kuGetQuotes"), {QStringLiteral("PID")}},
            {QStringLiteral("kuGetPortfolio"), {}},
            {QStringLiteral("kuGetOrders"), {}},
            {QStringLiteral("kuGetTrades"), {}},
            {QStringLiteral("kuGetReportData"),
             {QStringLiteral("TYPE"), QStringLiteral("SDATE"), QStringLiteral("EDATE"), QStringLiteral("ACC")}},
            {QStringLiteral("kuGetPluginList"), {QStringLiteral("OS"), QStringLiteral("ARCH"), QStringLiteral("V")}},
            {QStringLiteral("kuGetDateTime"), {}},
            {QStringLiteral("kuUnAuthorized"), {}},
            {QStringLiteral("kuUnsubscribe"), {QStringLiteral("WT"), QStringLiteral("PID")}},
            {QStringLiteral("kuLastPrice"), {QStringLiteral("PID")}},
            {QStringLiteral("kuMarketDataUpdate"), {}},
            {QStringLiteral("kuGetUpdates"), {}},
            {QStringLiteral("kuOrderManager"), {QStringLiteral("TYPE")}},
    };
    return map;
}

bool toNumber(const QByteArray& text, double* value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// A date of a report: seconds since the epoch, "yyyy-MM-dd" or "dd.MM.yyyy".
bool toSeconds(const QByteArray& text, bool endOfDay, qint64* seconds)
{
    bool ok = false;
    *seconds = text.toLongLong(&ok);
    // A plain integer is taken as seconds as given; endOfDay applies only to dates.
    if (ok)
        return true;
    for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate date = QDate::fromString(QString::fromLatin1(text), format);
        if (date.isValid()) {
            // A date means midnight at kuDemoMarket::mskOffset from UTC, and endOfDay adds 86399 s
            // so that an end date covers its whole day.
            const QDateTime start(date, QTime(0, 0), Qt::OffsetFromUTC, kuDemoMarket::mskOffset);
            *seconds = start.toSecsSinceEpoch() + (endOfDay ? 86399 : 0);
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray kuDemoServer::handle(const QString& script, const Params& params, kuDemoHostile::Mode hostile)
{
    const auto known = scripts().constFind(script);
    // An unknown script is checked before an empty query, so it gets errBadNames even with no
    // parameters at all.
    if (known == scripts().constEnd())
        return kuDemoPacker::errorReply(errBadNames);
    if (params.isEmpty())
        return kuDemoPacker::errorReply(errNoParams);
    QStringList needed = *known;
    needed.prepend(QStringLiteral("ID"));
    for (const QString& name : qAsConst(needed)) {
        if (!params.contains(name))
            return kuDemoPacker::errorReply(errBadNames);
    }
    // Login comes before any session lookup because its ID is the login name. The NoSession
    // hostile mode makes it answer without the session id.
    if (script == QLatin1String("kuAuthorized"))
        return login(params, hostile != kuDemoHostile::NoSession);

    const QString id = QString::fromLatin1(params.value(QStringLiteral("ID")));
    auto found = m_sessions.find(id);
    // A session past its timeout is dropped here even if expireSessions has not run, for example
    // with tickMs 0 and no step() calls.
    if (found == m_sessions.end() || m_market->now() - found->lastSeen > m_options.sessionTimeoutMs) {
        if (found != m_sessions.end())
            m_sessions.erase(found);
        // A session closed by a newer login says so; one the server forgot (a restart) or
        // that timed out cannot.
        if (m_closedByLogin.contains(id))
            return kuDemoPacker::closedByLoginReply();
        return kuDemoPacker::errorReply(errSession);
    }
    Session& session = *found;
    // lastSeen is refreshed before the value checks, so even a request refused for an empty value
    // keeps the session alive.
    session.lastSeen = m_market->now();

    // Presence was checked earlier, emptiness only now, so a bad session reports errSession ahead
    // of errNoValue.
    for (const QString& name : qAsConst(needed)) {
        if (params.value(name).isEmpty())
            return kuDemoPacker::errorReply(errNoValue);
    }
    int paperId = 0;
    if (params.contains(QStringLiteral("PID"))) {
        bool ok = false;
        paperId = params.value(QStringLiteral("PID")).toInt(&ok);
        // kuUnsubscribe accepts any numeric PID, even one the market does not know; every other
        // script needs a known instrument.
        const bool anyPaper = script == QLatin1String("kuUnsubscribe");
        if (!ok || (!anyPaper && !m_market->instrument(paperId)))
            return kuDemoPacker::errorReply(errNoValue);
    }

    kuDemoPacker p;
    const kuDemoMarket& market = *m_market;
    if (script == QLatin1String("kuGetInitInfo")) {
        kuDemoReplies(market).packInstruments(p);
    } else if (script == QLatin1String("kuGetCandles")) {
        qint64 from = 0, to = 0, dayFrom = 0;
        bool ok1 = false, ok2 = false, ok3 = false;
        from = params.value(QStringLiteral("SD")).toLongLong(&ok1);
        to = params.value(QStringLiteral("ED")).toLongLong(&ok2);
        dayFrom = params.value(QStringLiteral("SDD")).toLongLong(&ok3);
        if (!ok1 || !ok2 || !ok3)
            return kuDemoPacker::errorReply(errNoValue);
        // The first number of each stream pair is what kuUnsubscribe's WT names: WT=7 with the
        // same PID removes this candles stream.
        session.streams.insert({7, paperId});
        kuDemoReplies(market).packCandles(p, paperId, from, to, dayFrom);
    } else if (script == QLatin1String("kuGetOrderBook")) {
        session.streams.insert({10, paperId});
        kuDemoReplies(market).packOrderBook(p, paperId, false);
    } else if (script == QLatin1String("kuLastTrades")) {
        session.streams.insert({13, paperId});
        kuDemoReplies(market).packTape(p, paperId, 0, false);
    } else if (script == QLatin1String("kuGetQuotes")) {
        session.streams.insert({1, paperId});
        kuDemoReplies(market).packQuote(p, paperId, false);
    } else if (script == QLatin1String("kuGetPortfolio")) {
        // Account streams are keyed with PID 0.
        session.streams.insert({80, 0});
        kuDemoReplies(market).packPortfolio(p, session.login, 0, false);
    } else if (script == QLatin1String("kuGetOrders")) {
        session.streams.insert({82, 0});
        kuDemoReplies(market).packOrders(p, session.login, 0, false);
    } else if (script == QLatin1String("kuGetTrades")) {
        session.streams.insert({83, 0});
        kuDemoReplies(market).packTrades(p, session.login, 0, false);
    } else if (script == QLatin1String("kuGetReportData")) {
        qint64 from = 0, to = 0;
        if (!toSeconds(params.value(QStringLiteral("SDATE")), false, &from) ||
            !toSeconds(params.value(QStringLiteral("EDATE")), true, &to))
            return kuDemoPacker::errorReply(errNoValue);
        const QString account =
                market.accountByHash(session.login, QString::fromLatin1(params.value(QStringLiteral("ACC"))));
        if (account.isEmpty())
            return kuDemoPacker::errorReply(errAccount);
        kuDemoReplies(market).packReport(p, account, session.login, from, to);
    } else if (script == QLatin1String("kuGetPluginList")) {
        return pluginList(hostile == kuDemoHostile::HugeIcon);
    } else if (script == QLatin1String("kuGetDateTime")) {
        kuDemoReplies(market).packTime(p);
    } else if (script == QLatin1String("kuUnAuthorized")) {
        // The session ends at once, and later requests with its id get errSession, not the
        // closed-by-login reply.
        m_sessions.erase(found);
        return emptyList();
    } else if (script == QLatin1String("kuUnsubscribe")) {
        bool ok = false;
        const int winType = params.value(QStringLiteral("WT")).toInt(&ok);
        if (!ok)
            return kuDemoPacker::errorReply(errNoValue);
        session.streams.remove({winType, paperId});
        return emptyList();
    } else if (script == QLatin1String("kuLastPrice")) {
        session.streams.insert({14, paperId});
        // A two-element array: the paper id, then its last price.
        p.array(2).integer(paperId).real(market.lastPrice(paperId));
    } else if (script == QLatin1String("kuMarketDataUpdate")) {
        kuDemoReplies(market).packMarketUpdates(p, session.streams, session.marketSince);
        // The stamp is taken after packing, so the next poll reports only what changed after this
        // reply.
        session.marketSince = market.stamp();
    } else if (script == QLatin1String("kuGetUpdates")) {
        kuDemoReplies(market).packAccountUpdates(p, session.login, session.streams, session.updatesSince);
        session.updatesSince = market.stamp();
    } else if (script == QLatin1String("kuOrderManager")) {
        return orderRequest(session, params);
    }
    return p.hex();
}

QByteArray kuDemoServer::login(const Params& params, bool withSession)
{
    const QByteArray loginBytes = params.value(QStringLiteral("ID"));
    if (loginBytes.isEmpty() || params.value(QStringLiteral("PW")).isEmpty())
        return kuDemoPacker::errorReply(errNoValue);
    // The codec is looked up once and kept for every later login.
    static QTextCodec* cp1251 = QTextCodec::codecForName("cp1251");
    const QString login = cp1251->toUnicode(loginBytes);
    const QString password = QString::fromUtf8(params.value(QStringLiteral("PW")));
    // Refusal comes after the empty-value check but before the password check, so any login with
    // both values gets m_refuseCode.
    if (m_refuseCode != 0)
        return kuDemoPacker::errorReply(m_refuseCode);
    if (!m_users.contains(login) || m_users.value(login) != password)
        return kuDemoPacker::errorReply(errLogin);

    // Each closed session is recorded with the time, so its requests get closedByLoginReply until
    // the timeout passes.
    if (m_options.oneSessionPerUser) {
        int closed = 0;
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (it->login == login) {
                m_closedByLogin.insert(it->id, m_market->now());
                it = m_sessions.erase(it);
                ++closed;
            } else {
                ++it;
            }
        }
        if (closed > 0 && m_options.logRequests)
            qInfo("a new login of %s closes its older session", qPrintable(login));
    }
    Session session;
    session.login = login;
    session.lastSeen = m_market->now();
    // A new session starts at the current stamp, so its first update polls report only later
    // changes.
    session.marketSince = session.updatesSince = m_market->stamp();
    // Unguessable even with a known seed: a session is all a request needs to trade.
    QByteArray token(20, Qt::Uninitialized);
    // The 20 bytes are filled as five 32-bit words and give a 40-character hex id.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    session.id = QString::fromLatin1(token.toHex());
    m_sessions.insert(session.id, session);

    kuDemoPacker p;
    // With withSession false, the reply carries an empty id, but the session is still stored.
    kuDemoReplies(*m_market).packLogin(p, login, withSession ? session.id : QString());
    return p.hex();
}

QByteArray kuDemoServer::orderRequest(const Session& session, const Params& params)
{
    bool ok = false;
    kuDemoOrderRequest r;
    // A TYPE that is not a number reads as 0, which the default case refuses.
    r.code = params.value(QStringLiteral("TYPE")).toInt(&ok);
    QStringList names;
    switch (r.code) {
    case 1001:
    case 1002:
        names = QStringList{QStringLiteral("ACC"),   QStringLiteral("PID"), QStringLiteral("ACT"),
                            QStringLiteral("QUANT"), QStringLiteral("IM"),  QStringLiteral("PRICE"),
                            QStringLiteral("TIME"),  QStringLiteral("EF")};
        break;
    case 1010:
    case 1011:
        names = QStringList{QStringLiteral("ACC"),   QStringLiteral("PID"), QStringLiteral("ACT"),
                            QStringLiteral("QUANT"), QStringLiteral("FC"),  QStringLiteral("P1"),
                            QStringLiteral("P2"),    QStringLiteral("M1"),  QStringLiteral("SC"),
                            QStringLiteral("P3"),    QStringLiteral("P4"),  QStringLiteral("M2"),
                            QStringLiteral("EF")};
        break;
    case 1003:
    case 1012:
        break;
    default:
        return kuDemoPacker::errorReply(errNoValue);
    }
    // These four codes also need OID. 1003 and 1012 need nothing else, apart from the TYPE and ID
    // already checked.
    if (r.code == 1002 || r.code == 1003 || r.code == 1011 || r.code == 1012)
        names << QStringLiteral("OID");
    QHash<QString, double> values;
    for (const QString& name : qAsConst(names)) {
        if (!params.contains(name))
            return kuDemoPacker::errorReply(errBadNames);
        double value = 0;
        // ACC is an account hash and stays text; it is stored as 0 among the numbers.
        if (name != QLatin1String("ACC") && !toNumber(params.value(name), &value))
            return kuDemoPacker::errorReply(errNoValue);
        values.insert(name, value);
    }
    // Names this code did not require read as 0, so a 1003 request fills every field but orderId
    // with 0. llround turns 2.5 into 3.
    auto whole = [&](const char* name) { return int(std::llround(values.value(QLatin1String(name)))); };
    if (names.contains(QStringLiteral("ACC"))) {
        r.account = m_market->accountByHash(session.login, QString::fromLatin1(params.value(QStringLiteral("ACC"))));
        if (r.account.isEmpty())
            return kuDemoPacker::errorReply(errAccount);
    }
    r.orderId = whole("OID");
    r.paperId = whole("PID");
    r.action = whole("ACT");
    r.amount = whole("QUANT");
    r.price = values.value(QStringLiteral("PRICE"));
    r.isMarket = whole("IM");
    r.ordTime = whole("TIME");
    r.execFlag = whole("EF");
    r.fcond = whole("FC");
    r.ifPrice1 = values.value(QStringLiteral("P1"));
    r.stopPrice1 = values.value(QStringLiteral("P2"));
    r.isMarket1 = whole("M1");
    r.scond = whole("SC");
    r.ifPrice2 = values.value(QStringLiteral("P3"));
    r.stopPrice2 = values.value(QStringLiteral("P4"));
    r.isMarket2 = whole("M2");

    const int result = m_market->orderRequest(session.login, r);
    // A negative result carries an error code: -12 is answered as errorReply(12).
    if (result < 0)
        return kuDemoPacker::errorReply(-result);
    kuDemoPacker p;
    p.array(1).integer(result);
    return p.hex();
}
