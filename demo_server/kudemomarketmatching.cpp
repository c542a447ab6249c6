/*
 * Matches the active orders of one paper against the best bid and ask, and turns stop orders whose
 * condition is met into new child orders. matchOrders drives the rounds: for each order it either
 * fires a stop through placeChild, or fills a market or crossing limit order through fillOrder.
 * Fills are capped by crossingPieces. fillOrder posts each fill to the account's position, money,
 * day result and fill list, then prints the trade. Every order or account that changes gets a new
 * nextStamp() value, which is how later update replies find what changed.
 */
#include "kudemomarket.h"

#include <algorithm>
#include <cmath>
#include <limits>

void kuDemoMarket::matchOrders(int paperId)
{
    Paper* q = paper(paperId);
    if (!q)
        return;
    // Orders placed by triggered stops are matched in the next round.
    for (int pass = 0; pass < 3; ++pass) {
        // The ids are collected before any order is handled, so children placed during this pass
        // are not in the list and wait for the next pass.
        QVector<int> ids;
        for (const Order& o : qAsConst(m_orders)) {
            if (o.paperId == paperId && o.isActive())
                ids.append(o.id);
        }
        bool placed = false;
        for (int id : qAsConst(ids)) {
            Order& o = m_orders[id];
            const double bid = bestBid(paperId);
            const double ask = bestAsk(paperId);
            if (o.isStop()) {
                // A stop fires downward when the last price is at or below ifPrice1, or upward
                // when it is at or above ifPrice2. The 1e-9 margin absorbs rounding, so a last of
                // 100.0000000001 still meets an ifPrice1 of 100.
                const bool first = o.fcond && q->last <= o.ifPrice1 + 1e-9;
                const bool second = o.scond && q->last >= o.ifPrice2 - 1e-9;
                if (!first && !second)
                    continue;
                // When both conditions hold, condition 1 wins.
                const int condition = first ? 1 : 2;
                // Status 3 is the value fillOrder gives a fully filled order; the stop gets it
                // before being copied.
                o.status = 3;
                o.stamp = nextStamp();
                // placeChild receives a copy, because it inserts into m_orders and then fetches
                // the stop again by its id.
                const Order stop = o;
                placeChild(stop, condition == 1 ? stop.isMarket1 : stop.isMarket2,
                           condition == 1 ? stop.stopPrice1 : stop.stopPrice2, condition);
                placed = true;
            } else if (o.status == 2 && m_now - o.lastFill < refillPauseMs) {
                continue;
            } else if (o.act == 1 && (o.type == 1 || ask <= o.price + 1e-9)) {
                fillOrder(o, o.type == 1 ? ask : std::min(o.price, ask),
                          std::min(o.remaining(), crossingPieces(*q, 1)));
            } else if (o.act == 2 && (o.type == 1 || bid >= o.price - 1e-9)) {
                // Mirror of the buy case: a limit sell at 99 against a bid of 99.4 fills at 99.4.
                fillOrder(o, o.type == 1 ? bid : std::max(o.price, bid),
                          std::min(o.remaining(), crossingPieces(*q, -1)));
            }
        }
        // Rounds continue only while stops keep placing children, and there are at most three.
        if (!placed)
            break;
    }
}

void kuDemoMarket::placeChild(const Order& stop, bool market, double price, int condition)
{
    Order child;
    child.id = m_nextOrderId++;
    child.account = stop.account;
    child.placed = m_now;
    child.paperId = stop.paperId;
    // Stop act 5 gives a buy child (act 1); any other act gives a sell (act 2).
    child.act = stop.act == 5 ? 1 : 2;
    child.amount = stop.amount;
    // A zero or negative price also makes a market order, with its price stored as 0.
    child.type = market || price <= 0 ? 1 : 0;
    child.price = child.type ? 0.0 : price;
    child.status = 1;
    // Checked as any order is when it goes out: a refused one is kept as such, and the stop says why.
    const Account* a = account(stop.account);
    const Paper* q = paper(stop.paperId);
    // Without account or paper no refusal is produced and the child is placed. An empty Order() is
    // passed as the previous version, since the child is new.
    const QString refusal = a && q ? orderRefusal(*a, *q, child, Order()) : QString();
    if (refusal.isEmpty()) {
        child.stamp = nextStamp();
        m_orders.insert(child.id, child);
        // Only limit children rest in the book, so only they refresh it.
        if (child.type == 0)
            touchBook(child.paperId);
    } else {
        reject(child, refusal);
    }
    Order& s = m_orders[stop.id];
    if (refusal.isEmpty()) {
        s.reason = QStringLiteral("Условие %1 выполнено, выставлено поручение %2").arg(condition).arg(child.id);
    } else {
        // A refused child closes the stop with status 5; the reason names the condition, the child
        // id and the refusal.
        s.status = 5;
        s.reason = QStringLiteral("Условие %1 выполнено, поручение %2 отклонено: %3")
                           .arg(QString::number(condition), QString::number(child.id), refusal);
    }
    s.stamp = nextStamp();
    // Bumping the account stamp makes portfolio updates pick up the change.
    if (Account* a = account(stop.account))
        a->stamp = nextStamp();
}

// What the best level on the other side holds, in pieces: the most one fill can take.
int kuDemoMarket::crossingPieces(const Paper& p, int side) const
{
    const Level* best = nullptr;
    for (const Level& l : p.book) {
        // A buy (side > 0) looks at offers (action 1) and keeps the lowest price; a sell looks at
        // bids (action 2) and keeps the highest.
        if (l.action != (side > 0 ? 1 : 2))
            continue;
        if (!best || (side > 0 ? l.price < best->price : l.price > best->price))
            best = &l;
    }
    // Level amounts are in lots, so 7 lots with a lot of 10 allow 70 pieces. With no level on that
    // side, only the order's remainder limits the fill.
    return best ? best->amount * p.info.lot : std::numeric_limits<int>::max();
}

void kuDemoMarket::fillOrder(Order& o, double price, int pieces)
{
    Account* a = account(o.account);
    Paper* q = paper(o.paperId);
    if (!a || !q)
        return;
    const kuDemoInstrument& info = q->info;
    if (pieces <= 0)
        return;
    const int signedAmount = o.act == 1 ? pieces : -pieces;
    const double total = info.value(price) * pieces;
    // Derivatives pay 2.0 per piece. Other instruments pay 0.05% of the total rounded to cents,
    // e.g. 12345.67 gives 6.17.
    const double comiss = info.isDerivative() ? 2.0 * pieces : std::round(total * 0.0005 * 100.0) / 100.0;

    Position& pos = a->positions[o.paperId];
    if (pos.paperId == 0) {
        pos.paperId = o.paperId;
        pos.opened = m_now;
    }
    const int old = pos.amount;
    const int now = old + signedAmount;
    // What closes a position, or part of it, makes the day's result; a future's is paid in money.
    if (old != 0 && (old > 0) != (signedAmount > 0)) {
        // Only the overlap closes. Long 10 and a sell of 4 closes 4; a sell of 15 closes 10 and
        // opens short 5.
        const int closed = std::min(std::abs(old), std::abs(signedAmount));
        const double result = (info.value(price) - info.value(pos.price)) * closed * (old > 0 ? 1 : -1);
        a->dayResult += result;
        if (info.isDerivative())
            a->money += result;
    }
    // Buying a non-derivative spends its full value and selling adds it back, since signedAmount
    // is negative.
    if (!info.isDerivative())
        a->money -= signedAmount * info.value(price);
    a->money -= comiss;
    if (old == 0 || (old > 0) == (signedAmount > 0))
        pos.price = (pos.price * std::abs(old) + price * std::abs(signedAmount)) / std::abs(now);
    else if (now != 0 && (now > 0) != (old > 0))
        pos.price = price;
    pos.amount = now;
    if (now == 0)
        a->positions.remove(o.paperId);

    o.filled += pieces;
    o.filledValue += price * pieces;
    o.lastFill = m_now;
    o.status = o.filled >= o.amount ? 3 : 2;
    // A market order shows what it was filled at, on average over its fills.
    if (o.type == 1)
        o.price = std::round(o.filledValue / o.filled * 1e8) / 1e8;
    o.stamp = nextStamp();
    if (o.type == 0)
        touchBook(o.paperId);
    Fill f;
    f.id = m_nextFillId++;
    f.time = m_now;
    f.paperId = o.paperId;
    f.act = o.act;
    f.amount = pieces;
    f.price = price;
    f.total = total;
    f.comiss = comiss;
    // The fill records the account's money after this fill and its commission.
    f.money = a->money;
    f.note = QStringLiteral("Сделка по поручению %1").arg(o.id);
    f.stamp = nextStamp();
    a->fills.append(f);
    a->stamp = nextStamp();
    // The tape gets the size in lots, never below 1: 25 pieces with a lot of 10 print as 2.
    printTrade(*q, std::max(1, pieces / std::max(1, info.lot)), price);
}
