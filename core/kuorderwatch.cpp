#include "kuorderwatch.h"

#include "dcmessagepack.h"
#include "kuaccount.h"
#include "kuordercodes.h"
#include "kuordersinflight.h"
#include "kupaperlist.h"
#include "kurecordkeys.h"
#include "serverclock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

bool hasEnded(int status)
{
    return status >= kuOrder::Filled && status <= kuOrder::Cancelled;
}

bool isNewOrder(int type)
{
    return type == kuOrder::NewOrder || type == kuOrder::NewStopOrder;
}

// The server's clock to the second, as the orders stream lists the time of placing.
QDateTime serverNow()
{
    const QTime time = serverTime();
    return QDateTime(serverDate(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

// Invalid when the record lists no readable time of placing.
QDateTime placedTime(const QJsonObject& record)
{
    return QDateTime(QDate::fromString(record.value(kuKeys::order::date).toString(), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(record.value(kuKeys::order::time).toString(), QStringLiteral("HH:mm:ss")),
                     Qt::UTC);
}

QString placedAt(const QJsonObject& record)
{
    return record.value(kuKeys::order::date).toString() + QLatin1Char(' ') +
           record.value(kuKeys::order::time).toString();
}

bool samePrice(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

bool flag(const QJsonValue& value)
{
    return value.toDouble() != 0;
}

// One condition of a stop as the request set it and the stream lists it: used or not, the
// price that sets it off and the price of the order it places (none at the market).
bool sameCondition(const QJsonObject& request, const QJsonObject& record, QLatin1String used, QLatin1String ifPrice,
                   QLatin1String market, QLatin1String stopPrice)
{
    if (flag(request.value(used)) != flag(record.value(used)))
        return false;
    if (!flag(request.value(used)))
        return true;
    if (!samePrice(request.value(ifPrice).toDouble(), record.value(ifPrice).toDouble()) ||
        flag(request.value(market)) != flag(record.value(market)))
        return false;
    return flag(request.value(market)) ||
           samePrice(request.value(stopPrice).toDouble(), record.value(stopPrice).toDouble());
}

// A stop's conditions as a request or the stream gives them, under the same names.
QJsonObject stopConditions(const QJsonObject& source)
{
    namespace key = kuKeys::order;
    QJsonObject conditions;
    for (const QLatin1String field : {key::fcond, key::ifPrice1, key::isMarket1, key::stopPrice1, key::scond,
                                      key::ifPrice2, key::isMarket2, key::stopPrice2})
        conditions.insert(field, source.value(field).toDouble());
    return conditions;
}

bool sameConditions(const QJsonObject& a, const QJsonObject& b)
{
    namespace key = kuKeys::order;
    return sameCondition(a, b, key::fcond, key::ifPrice1, key::isMarket1, key::stopPrice1) &&
           sameCondition(a, b, key::scond, key::ifPrice2, key::isMarket2, key::stopPrice2);
}

// The record shows the order as the request asked for it: account and number aside, the same
// paper, side, kind, quantity and price, or for a stop the same conditions.
bool asRequested(const QJsonObject& request, const QJsonObject& record)
{
    namespace key = kuKeys::order;
    const int type = request.value(kuKeys::request::type).toInt();
    const bool stop = type == kuOrder::NewStopOrder || type == kuOrder::ChangeStopOrder;
    const bool sale = kuKeys::isSale(request.value(kuKeys::request::action).toInt());
    if (record.value(key::act).toInt() != (stop ? (sale ? kuOrder::StopSale : kuOrder::StopBuy) : (sale ? kuOrder::Sale : kuOrder::Buy)) ||
        record.value(key::paper_id).toInt() != request.value(kuKeys::request::paperID).toInt() ||
        kuKeys::wholeNumber(record.value(key::amount)) != kuKeys::wholeNumber(request.value(kuKeys::request::amount)))
        return false;
    if (stop)
        return sameCondition(request, record, key::fcond, key::ifPrice1, key::isMarket1, key::stopPrice1) &&
               sameCondition(request, record, key::scond, key::ifPrice2, key::isMarket2, key::stopPrice2);
    const bool market = flag(request.value(QLatin1String("isMarket")));
    if (market != flag(record.value(key::type)))
        return false;
    return market || samePrice(request.value(QLatin1String("price")).toDouble(), record.value(key::price).toDouble());
}

} // namespace

kuOrderWatch::kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent)
    : QObject(parent), m_converter(converter), m_clock(std::move(clock))
{
    connect(converter, &dcMessagePack::on_orderTaken, this, &kuOrderWatch::follow);
    connect(converter, &kuAbstractDataConverter::on_orderOutcome, this,
            [this](const QJsonObject& orderObject, int outcome) { this->outcome(orderObject, outcome); });
    connect(converter, &dcMessagePack::on_sessionStarted, this, &kuOrderWatch::startSession);
    // Decoded on the converter's thread: queued here, in the order they were decoded.
    connect(converter, &dcMessagePack::on_ordersRead, this, &kuOrderWatch::check);
    // A refusal is news of its own order: no topic, nothing later withdraws it.
    connect(this, &kuOrderWatch::refused, converter,
            [converter](const QString& text, int timeoutMs) { emit converter->on_errorMessage(text, timeoutMs); });
    connect(this, &kuOrderWatch::taken, converter,
            [converter](const QString& text, int timeoutMs) { emit converter->on_infoMessage(text, timeoutMs); });
    m_boundTimer.setInterval(1000);
    connect(&m_boundTimer, &QTimer::timeout, this, [this] {
        Messages messages;
        expireLost(messages);
        saveStops();
        emitAll(messages);
    });
    // The last chance to keep the stops whose write failed.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &kuOrderWatch::saveNow);
}

void kuOrderWatch::startSession(quint64 session)
{
    if (session <= m_session)
        return;
    // The orders found for a lost request carry the last session's numbers: told in its terms.
    Messages messages;
    for (auto it = m_lost.begin(); it != m_lost.end();) {
        if (it->candidates.isEmpty()) {
            ++it;
            continue;
        }
        resolveLost(*it, messages);
        it = m_lost.erase(it);
    }
    m_session = session;
    // What the last session listed tells what is new in this one's first snapshot, if it had a
    // snapshot of its own to say what was there before.
    m_lastNumbers = std::move(m_numbers);
    m_numbers.clear();
    m_lastNumbersWhole = m_snapshotSeen;
    m_snapshotSeen = false;
    // A refusal held for an answer of the last session never gets it now.
    m_held.clear();
    m_heldOrder.clear();
    m_listed.clear();
    m_listedOrder.clear();
    // An order sent in the last session and not listed since is in this one's first snapshot, if anywhere.
    for (Lost& lost : m_lost)
        lost.beforeSnapshot = true;
    // The stops wait for the new session's first orders snapshot to show them live; a plain
    // order's number may be another order's after a restart, and its refusal is long told.
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (it->stop) {
            it->carried = true;
            ++it;
        } else {
            it = m_followed.erase(it);
        }
    }
    readStops();
    saveStops();
    emitAll(messages);
}

kuOrderWatch::Followed kuOrderWatch::requested(const QJsonObject& orderObject)
{
    const int type = orderObject.value(kuKeys::request::type).toInt();
    Followed order;
    order.paperID = orderObject.value(kuKeys::request::paperID).toInt();
    order.ticker = kuPaperList::instance()->ticker(order.paperID);
    order.action = orderObject.value(kuKeys::request::action).toInt();
    order.stop = type == kuOrder::NewStopOrder || type == kuOrder::ChangeStopOrder;
    order.change = kuOrder::isChangeRequest(type);
    if (order.stop)
        order.conditions = stopConditions(orderObject);
    order.answered = true;
    return order;
}

void kuOrderWatch::follow(const QJsonObject& orderObject, qint64 orderID, quint64 session)
{
    const int type = orderObject.value(kuKeys::request::type).toInt();
    // A cancel request ends an order; it is not refused in the orders stream.
    if (!isNewOrder(type) && !kuOrder::isChangeRequest(type))
        return;
    if (session < m_session)
        return;
    startSession(session);
    forgetOld();
    const OrderKey key(orderObject.value(kuKeys::request::partID).toString(), orderID);
    Followed order = requested(orderObject);
    order.serial = ++m_nextSerial;
    // The time of placing the stream showed in this session stays: a change keeps it, and an
    // order listed before its answer came is this one.
    if (const auto known = m_followed.constFind(key); known != m_followed.cend() && !known->carried)
        order.placed = known->placed;
    // Answered: no lost answer is this order's.
    m_listed.remove(key);
    for (Lost& lost : m_lost) {
        lost.candidates.erase(std::remove_if(lost.candidates.begin(), lost.candidates.end(),
                                             [&key](const auto& found) { return found.first == key; }),
                              lost.candidates.end());
    }
    const auto held = m_held.find(key);
    if (held == m_held.end()) {
        keep(key, order);
        saveStops();
        return;
    }
    const QString text = refusalText(order, orderID, held->reason);
    m_held.erase(held);
    m_followed.remove(key);
    saveStops();
    emit refused(text, refusedOrderMs);
}

void kuOrderWatch::sent(const QJsonObject& orderObject)
{
    const qint64 now = m_clock();
    // A request the connection never answers nor gives up is not kept beyond its bound.
    while (!m_sent.empty() && (now - m_sent.front().ms > answerBoundMs || int(m_sent.size()) >= lostKept))
        m_sent.pop_front();
    m_sent.push_back(Sent{orderObject, now, serverNow(), m_session});
}

void kuOrderWatch::outcome(const QJsonObject& orderObject, int outcome)
{
    Sent sent{orderObject, m_clock(), serverNow(), m_session};
    // Unknown when it went: taken as now, which lets no earlier listing answer it.
    auto out = std::find_if(m_sent.cbegin(), m_sent.cend(), [&orderObject](const Sent& s) {
        return kuOrdersInFlight::isMarkedAnswerTo(orderObject, s.request);
    });
    if (out == m_sent.cend()) {
        out = std::find_if(m_sent.cbegin(), m_sent.cend(), [&orderObject](const Sent& s) {
            return kuOrdersInFlight::isAnswerTo(orderObject, s.request);
        });
    }
    if (out != m_sent.cend()) {
        sent = *out;
        m_sent.erase(out);
    }
    const int type = orderObject.value(kuKeys::request::type).toInt();
    // Confirmed or refused is an answer; any other outcome leaves it unknown.
    if (outcome == kuAbstractDataConverter::ooConfirmed || outcome == kuAbstractDataConverter::ooRefused ||
        (!isNewOrder(type) && !kuOrder::isChangeRequest(type) && !kuOrder::isCancelRequest(type)))
        return;
    forgetOld();
    Messages messages;
    expireLost(messages);
    Lost lost;
    lost.request = orderObject;
    lost.session = sent.session;
    lost.beforeSnapshot = !m_snapshotSeen;
    lost.sentMs = sent.ms;
    lost.sentAt = sent.at;
    // The stream may list the order before its request is given up: what it listed since the send.
    QVector<Listed> since;
    QVector<OrderKey> keys;
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it) {
        if (it->seen >= lost.sentMs) {
            since.append(*it);
            keys.append(it.key());
        }
    }
    QVector<int> order(since.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&since](int a, int b) { return since[a].serial < since[b].serial; });
    bool settled = false;
    for (int i : qAsConst(order)) {
        if (answersLost(lost, keys[i], since[i].record, since[i].fresh, since[i].firstSeen, since[i].seen, messages)) {
            settled = true;
            break;
        }
    }
    if (!settled && m_clock() - lost.sentMs > answerBoundMs) {
        resolveLost(lost, messages);
        settled = true;
    }
    if (!settled) {
        m_lost.push_back(lost);
        if (int(m_lost.size()) > lostKept)
            m_lost.pop_front();
        m_boundTimer.start();
    }
    saveStops();
    emitAll(messages);
}

void kuOrderWatch::check(const QJsonObject& jsonOrders, bool update, quint64 session)
{
    // A reply of a session given up says nothing of this one's orders, whose numbers it may share.
    if (session < m_session)
        return;
    startSession(session);
    forgetOld();
    const bool firstSnapshot = !update && !m_snapshotSeen;
    if (!update)
        m_snapshotSeen = true;
    Messages messages;
    expireLost(messages);
    const qint64 now = m_clock();
    for (auto account = jsonOrders.constBegin(); account != jsonOrders.constEnd(); ++account) {
        const QJsonArray records = account.value().toArray();
        QSet<qint64>& numbers = m_numbers[account.key()];
        const QSet<qint64> lastNumbers = m_lastNumbers.value(account.key());
        for (const QJsonValue& value : records) {
            const QJsonObject record = value.toObject();
            const int status = record.value(kuKeys::order::status).toInt();
            const OrderKey key(account.key(), kuKeys::wholeNumber(record.value(kuKeys::order::order_id)));
            const QString reason = record.value(kuKeys::order::reason).toString();
            const int act = record.value(kuKeys::order::act).toInt();
            const bool newInSession = !numbers.contains(key.second);
            const bool newSinceLastSession = newInSession && !lastNumbers.contains(key.second);
            numbers.insert(key.second);

            // A first snapshot lists all there are: only against the last session's listing can it
            // tell what is new. A request of the last session: an order it listed is not its answer.
            bool settled = false;
            for (auto lost = m_lost.begin(); lost != m_lost.end();) {
                const bool fresh = firstSnapshot ? m_lastNumbersWhole && newSinceLastSession
                                                 : (lost->session < m_session ? newSinceLastSession : newInSession);
                if (answersLost(*lost, key, record, fresh, now, now, messages)) {
                    m_lost.erase(lost);
                    settled = true;
                    break;
                }
                ++lost;
            }
            if (settled)
                continue;
            if (update || (newInSession && !firstSnapshot))
                listed(key, record, newInSession && !firstSnapshot);

            auto followed = m_followed.find(key);
            // A stop waiting for its condition is the trader's whichever run or terminal placed it:
            // a protective stop lives for days, and its refusal is news whenever it comes. The
            // first snapshot of a session says what the number stands for now; a later listing
            // shows one placed since.
            if (kuOrder::isStop(act) && !hasEnded(status) &&
                (followed == m_followed.end() ||
                 (firstSnapshot && followed->carried && !sameOrder(*followed, record)))) {
                Followed stop;
                stop.paperID = record.value(kuKeys::order::paper_id).toInt();
                stop.ticker = kuPaperList::instance()->ticker(stop.paperID);
                stop.action = act;
                stop.stop = true;
                stop.placed = placedAt(record);
                stop.conditions = stopConditions(record);
                stop.serial = ++m_nextSerial;
                keep(key, stop);
                continue;
            }
            if (followed == m_followed.end()) {
                if (update && status == kuOrder::Refused && !m_held.contains(key)) {
                    const qint64 now = m_clock();
                    m_held.insert(key, Held{reason, now});
                    m_heldOrder.emplace_back(key, now);
                }
                continue;
            }
            if (followed->carried) {
                // Only the first snapshot tells whether the server still has the stop under its number.
                if (!firstSnapshot || !sameOrder(*followed, record))
                    continue;
                followed->carried = false;
            }
            // The latest the stream showed: a change may move it.
            followed->placed = placedAt(record);
            if (followed->stop)
                followed->conditions = stopConditions(record);
            if (status == kuOrder::Refused)
                messages.append({refusalText(*followed, key.second, reason), true});
            // Filled, cancelled or refused: nothing more to wait for.
            if (hasEnded(status))
                m_followed.erase(followed);
            else
                followed->earlierRun = false;
        }
    }
    if (firstSnapshot) {
        // A stop the new session's first snapshot does not show, or shows as another order, is gone.
        for (auto it = m_followed.begin(); it != m_followed.end();)
            it = it->carried ? m_followed.erase(it) : std::next(it);
        // An order sent before this snapshot is in it or nowhere, or the snapshot could not tell
        // it from those there before. A cancel may yet take effect: its order's listings tell.
        for (auto lost = m_lost.begin(); lost != m_lost.end();) {
            if (!lost->beforeSnapshot || kuOrder::isCancelRequest(lost->request.value(kuKeys::request::type).toInt())) {
                ++lost;
                continue;
            }
            resolveLost(*lost, messages);
            lost = m_lost.erase(lost);
        }
        m_lastNumbers.clear();
        m_lastNumbersWhole = false;
    }
    saveStops();
    emitAll(messages);
}

bool kuOrderWatch::answersLost(Lost& lost, const OrderKey& key, const QJsonObject& record, bool fresh,
                               qint64 firstMs, qint64 lastMs, Messages& messages)
{
    const QJsonObject& request = lost.request;
    const int type = request.value(kuKeys::request::type).toInt();
    const qint64 orderID = kuKeys::wholeNumber(request.value(kuKeys::request::orderID));
    const int status = record.value(kuKeys::order::status).toInt();
    // Listed before the request went out, it says nothing of it.
    if (lastMs < lost.sentMs)
        return false;
    if (kuOrder::isCancelRequest(type)) {
        // The cancel names its order, a number of the session it went out in; it names no account.
        const QJsonValue account = request.value(kuKeys::request::partID);
        const QJsonValue paper = request.value(kuKeys::request::paperID);
        if (lost.session != m_session || key.second != orderID ||
            (account.isString() && account.toString() != key.first) ||
            (!paper.isUndefined() && paper.toInt() != record.value(kuKeys::order::paper_id).toInt()))
            return false;
        if (!hasEnded(status)) {
            lost.liveSeen = true;
            return false;
        }
        const bool cancelled = status == kuOrder::Cancelled || status == kuOrder::PartlyFilledClosed;
        messages.append({cancelText(request, record, false), !cancelled});
        m_followed.remove(key);
        m_held.remove(key);
        m_listed.remove(key);
        return true;
    }
    if (key.first != request.value(kuKeys::request::partID).toString())
        return false;
    // A change keeps its order's number: listed as the change asked, or refused.
    if (kuOrder::isChangeRequest(type)) {
        if (key.second != orderID || (status != kuOrder::Refused && !asRequested(request, record)))
            return false;
        tellAnswer(request, key, record, messages);
        return true;
    }
    // The latest state of an order found already.
    for (auto& found : lost.candidates) {
        if (found.first == key) {
            found.second = record;
            return false;
        }
    }
    // A new order, first listed after the request went out and within its bound, placed (as the
    // server's clock tells) no earlier. One the terminal has an answer for is another request's.
    const QDateTime placed = placedTime(record);
    const auto followed = m_followed.constFind(key);
    if (!fresh || firstMs < lost.sentMs || firstMs - lost.sentMs > answerBoundMs ||
        (placed.isValid() && lost.sentAt.isValid() && placed < lost.sentAt) ||
        (followed != m_followed.cend() && followed->answered) || !asRequested(request, record))
        return false;
    lost.candidates.append({key, record});
    return false;
}

void kuOrderWatch::resolveLost(const Lost& lost, Messages& messages)
{
    const int type = lost.request.value(kuKeys::request::type).toInt();
    if (kuOrder::isCancelRequest(type)) {
        messages.append({cancelText(lost.request, QJsonObject(), lost.liveSeen), true});
        return;
    }
    // A change not listed so by now tells nothing more: the trader was told to look at the list.
    QVector<QPair<OrderKey, QJsonObject>> found;
    for (const auto& candidate : lost.candidates) {
        const auto followed = m_followed.constFind(candidate.first);
        if (followed == m_followed.cend() || !followed->answered)
            found.append(candidate);
    }
    if (found.size() == 1)
        tellAnswer(lost.request, found.first().first, found.first().second, messages);
    else if (found.size() > 1)
        messages.append({foundText(lost.request, found), true});
}

void kuOrderWatch::expireLost(Messages& messages)
{
    const qint64 now = m_clock();
    for (auto lost = m_lost.begin(); lost != m_lost.end();) {
        if (now - lost->sentMs <= answerBoundMs) {
            ++lost;
            continue;
        }
        const Lost settled = *lost;
        lost = m_lost.erase(lost);
        resolveLost(settled, messages);
    }
    if (m_lost.empty())
        m_boundTimer.stop();
}

void kuOrderWatch::tellAnswer(const QJsonObject& request, const OrderKey& key, const QJsonObject& record,
                              Messages& messages)
{
    Followed order = requested(request);
    order.placed = placedAt(record);
    order.serial = ++m_nextSerial;
    // No answer named it: it may be another terminal's.
    order.answered = kuOrder::isChangeRequest(request.value(kuKeys::request::type).toInt());
    const int status = record.value(kuKeys::order::status).toInt();
    m_listed.remove(key);
    m_held.remove(key);
    if (kuOrder::isChangeRequest(request.value(kuKeys::request::type).toInt())) {
        if (status == kuOrder::Refused) {
            messages.append({refusalText(order, key.second, record.value(kuKeys::order::reason).toString()), true});
            m_followed.remove(key);
            return;
        }
        messages.append({takenText(order, key.second, kuKeys::wholeNumber(request.value(kuKeys::request::amount))), false});
    } else {
        messages.append({foundText(request, {{key, record}}), status == kuOrder::Refused});
    }
    if (hasEnded(status))
        m_followed.remove(key);
    else
        keep(key, order);
}

void kuOrderWatch::emitAll(const Messages& messages)
{
    for (const auto& message : messages) {
        if (message.second)
            emit refused(message.first, refusedOrderMs);
        else
            emit taken(message.first, refusedOrderMs);
    }
}

void kuOrderWatch::listed(const OrderKey& key, const QJsonObject& record, bool fresh)
{
    const qint64 now = m_clock();
    auto it = m_listed.find(key);
    if (it == m_listed.end())
        it = m_listed.insert(key, Listed{record, fresh, now, now, ++m_nextSerial});
    it->record = record;
    it->seen = now;
    m_listedOrder.emplace_back(key, now);
    // The oldest listings go first; an entry of an order listed again since stands for nothing.
    while (m_listed.size() > listedKept && !m_listedOrder.empty()) {
        const auto oldest = m_listed.constFind(m_listedOrder.front().first);
        if (oldest != m_listed.cend() && oldest->seen == m_listedOrder.front().second)
            m_listed.erase(oldest);
        m_listedOrder.pop_front();
    }
}

void kuOrderWatch::keep(const OrderKey& key, const Followed& order)
{
    m_followed.insert(key, order);
    if (m_followed.size() <= followedKept)
        return;
    // Ended orders are not followed; a live stop matters longer than any plain order.
    const auto goesFirst = [](const Followed& a, const Followed& b) {
        return a.stop != b.stop ? !a.stop : a.serial < b.serial;
    };
    m_followed.erase(std::min_element(m_followed.begin(), m_followed.end(), goesFirst));
}

bool kuOrderWatch::sameOrder(const Followed& order, const QJsonObject& record)
{
    const int act = record.value(kuKeys::order::act).toInt();
    if (act != (kuKeys::isSale(order.action) ? kuOrder::StopSale : kuOrder::StopBuy))
        return false;
    if (record.value(kuKeys::order::paper_id).toInt() != order.paperID)
        return false;
    // A server that numbers anew may have another stop of that paper and side under the number.
    if (order.earlierRun && (order.placed.trimmed().isEmpty() || order.conditions.isEmpty()))
        return false;
    if (!order.conditions.isEmpty() && !sameConditions(order.conditions, record))
        return false;
    return order.placed.isEmpty() || order.placed == placedAt(record);
}

void kuOrderWatch::forgetOld()
{
    const qint64 now = m_clock();
    while (!m_heldOrder.empty() && now - m_heldOrder.front().second > refusalHoldMs) {
        const auto held = m_held.constFind(m_heldOrder.front().first);
        // Told, or held again since: that later entry removes it.
        if (held != m_held.cend() && held->since == m_heldOrder.front().second)
            m_held.erase(held);
        m_heldOrder.pop_front();
    }
    while (!m_listedOrder.empty() && now - m_listedOrder.front().second > refusalHoldMs) {
        const auto listing = m_listed.constFind(m_listedOrder.front().first);
        if (listing != m_listed.cend() && listing->seen == m_listedOrder.front().second)
            m_listed.erase(listing);
        m_listedOrder.pop_front();
    }
}

void kuOrderWatch::readStops()
{
    const auto account = kuAccount::instance();
    const QString user = account->loginUser();
    const QString server = account->loginServer();
    if (user.isEmpty() || (user == m_user && server == m_server))
        return;
    // Another user's stops are told in that user's sessions; another server of the same user
    // may be the same broker's, which the first snapshot tells.
    if (user != m_user) {
        for (auto it = m_followed.begin(); it != m_followed.end();)
            it = it->carried ? m_followed.erase(it) : std::next(it);
    }
    m_user = user;
    m_server = server;
    m_saveFailure.clear();
    m_failedStops.clear();
    m_savedStops = m_store.load(user, server);
    int unknown = 0;
    for (const kuStopStore::Stop& kept : qAsConst(m_savedStops)) {
        const OrderKey key(kept.account, kept.orderID);
        if (m_followed.contains(key))
            continue;
        // Kept by an earlier version, without its conditions: nothing tells it from another stop
        // under its number.
        if (kept.placed.trimmed().isEmpty() || kept.conditions.isEmpty()) {
            ++unknown;
            continue;
        }
        Followed stop;
        stop.paperID = kept.paperID;
        stop.ticker = kuPaperList::instance()->ticker(kept.paperID);
        if (stop.ticker.isEmpty())
            stop.ticker = kept.ticker;
        stop.action = kept.act;
        stop.stop = true;
        stop.placed = kept.placed;
        stop.conditions = kept.conditions;
        stop.carried = true;
        stop.earlierRun = true;
        stop.serial = ++m_nextSerial;
        keep(key, stop);
    }
    if (unknown > 0)
        qInfo().noquote() << unknown << "stops of an earlier run kept without their conditions are not followed";
}

bool kuOrderWatch::saveNow()
{
    return saveStops(true);
}

bool kuOrderWatch::saveStops(bool force)
{
    if (m_user.isEmpty())
        return true;
    QVector<QPair<quint64, kuStopStore::Stop>> byAge;
    for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it) {
        // A stop the stream never listed has no time of placing to know it by in the next run.
        if (!it->stop || it->placed.trimmed().isEmpty())
            continue;
        kuStopStore::Stop stop;
        stop.account = it.key().first;
        stop.orderID = it.key().second;
        stop.paperID = it->paperID;
        stop.act = kuKeys::isSale(it->action) ? kuOrder::StopSale : kuOrder::StopBuy;
        stop.placed = it->placed;
        stop.ticker = it->ticker;
        stop.conditions = it->conditions;
        byAge.append({it->serial, stop});
    }
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVector<kuStopStore::Stop> stops;
    stops.reserve(byAge.size());
    for (const auto& entry : qAsConst(byAge))
        stops.append(entry.second);
    if (stops == m_savedStops) {
        m_saveFailure.clear();
        m_failedStops.clear();
        return true;
    }
    // Tried again at the next change of the stops and at the close, not at every listing.
    if (!force && !m_saveFailure.isEmpty() && stops == m_failedStops)
        return false;
    QString reason;
    if (!m_store.save(m_user, m_server, stops, &reason)) {
        if (reason.isEmpty())
            reason = tr("причина неизвестна");
        if (reason != m_saveFailure)
            qWarning().noquote() << "The stops followed were not kept for the next run:" << reason;
        const bool told = !m_saveFailure.isEmpty();
        m_saveFailure = reason;
        m_failedStops = stops;
        // Once, until they are kept again: the same news at every change would bury the rest.
        if (!told)
            emit refused(tr("Стоп-поручения не сохранены до следующего запуска программы: %1. Если стоп-поручение "
                            "отклонят, пока программа закрыта, при следующем входе об этом не будет сообщено. "
                            "Сохранение будет повторено при следующем изменении стоп-поручений и при выходе из "
                            "программы.")
                                 .arg(reason),
                         refusedOrderMs);
        return false;
    }
    if (!m_saveFailure.isEmpty())
        qInfo().noquote() << "The stops followed are kept for the next run again";
    m_saveFailure.clear();
    m_failedStops.clear();
    m_savedStops = stops;
    return true;
}

QString kuOrderWatch::refusalText(const Followed& order, qint64 orderID, const QString& reason)
{
    const QString side = kuKeys::isSale(order.action) ? tr("продажу") : tr("покупку");
    const QString what = order.ticker.isEmpty() ? side : side + QLatin1Char(' ') + order.ticker;
    QString head;
    if (order.earlierRun)
        head = tr("Стоп-поручение № %1 на %2 отклонено, пока программа была закрыта");
    else if (order.change)
        head = order.stop ? tr("Изменение стоп-поручения № %1 на %2 отклонено")
                          : tr("Изменение поручения № %1 на %2 отклонено");
    else
        head = order.stop ? tr("Стоп-поручение № %1 на %2 отклонено") : tr("Поручение № %1 на %2 отклонено");
    head = head.arg(orderID).arg(what);
    return reason.trimmed().isEmpty() ? head + QLatin1Char('.') : head + QStringLiteral(": ") + reason.trimmed();
}

QString kuOrderWatch::takenText(const Followed& order, qint64 orderID, qint64 amount)
{
    const QString side = kuKeys::isSale(order.action) ? tr("продажу") : tr("покупку");
    const QString what = order.ticker.isEmpty() ? side : side + QLatin1Char(' ') + order.ticker;
    QString text;
    if (order.change)
        text = order.stop ? tr("Изменение стоп-поручения № %1 на %2 в количестве %3 принято.")
                          : tr("Изменение поручения № %1 на %2 в количестве %3 принято.");
    else
        text = order.stop ? tr("Стоп-поручение № %1 на %2 в количестве %3 принято.")
                          : tr("Поручение № %1 на %2 в количестве %3 принято.");
    return text.arg(orderID).arg(what).arg(amount);
}
