/*
 * Runs the price side of the simulated exchange. The constructor turns the seeded catalogue into
 * Papers, each with a previous close, a forming minute and earlier minutes. step() advances the
 * clock and, for every paper, rolls the day and the candle and makes a random move, then runs the
 * order matching. setLastPrice() forces one paper's price instead. movePaper, rebuildBook and
 * printTrade stamp whatever they change from a single counter that only grows, so a poll can ask
 * for everything newer than the stamp it last saw.
 */
#include "kudemomarket.h"

#include "kudemorandom.h"

#include <QDateTime>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <limits>

using kuDemoRandom::mix;
using kuDemoRandom::unit;

double kuDemoMarket::cents(double value)
{
    // std::round rounds halves away from zero. For example, 0.125 becomes 12.5, then 13, then
    // 0.13.
    return std::round(value * 100.0) / 100.0;
}

QByteArray kuDemoMarket::koi8(const QString& text)
{
    static QTextCodec* codec = QTextCodec::codecForName("KOI8-R");
    return codec->fromUnicode(text);
}

QDateTime kuDemoMarket::serverTime(qint64 ms)
{
    // mskOffset is 10800 seconds, which puts the clock at UTC+3.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, mskOffset);
}

kuDemoMarket::kuDemoMarket(quint64 seed, qint64 startMs)
    : m_seed(seed), m_start(startMs), m_now(startMs), m_day(dayOf(startMs)), m_random(mix(seed ^ 0x5eedULL)),
      m_instruments(kuDemoInstrument::catalogue(seed)), m_nextDealId(firstDealId(startMs))
{
    for (const kuDemoInstrument& info : qAsConst(m_instruments)) {
        Paper p;
        p.info = info;
        p.last = p.open = p.high = p.low = info.firstPrice;
        // If unit returns values from 0 to 1, the factor lies between 0.985 and 1.015. It is drawn
        // per instrument id, so it does not depend on the catalogue's order.
        p.prevClose =
                std::max(info.step,
                         round(p, info.firstPrice * (1.0 + 0.03 * (unit(mix(seed ^ quint64(info.id) * 7919)) - 0.5))));
        // The start of the current minute in seconds. For example, 90500 ms gives 60.
        p.forming.time = m_now / 60000 * 60;
        p.forming.open = p.forming.close = p.forming.high = p.forming.low = p.last;
        // The longer candles of today start with the history minutes before the start.
        for (const kuDemoCandle& c : minuteHistory(p, dayAnchor(), p.forming.time - 60))
            p.frames.addMinute(c);
        m_paperIndex.insert(info.id, m_papers.size());
        m_papers.append(p);
    }
    for (Paper& p : m_papers)
        rebuildBook(p);
}

const kuDemoInstrument* kuDemoMarket::instrument(int paperId) const
{
    const Paper* p = paper(paperId);
    return p ? &p->info : nullptr;
}

double kuDemoMarket::lastPrice(int paperId) const
{
    const Paper* p = paper(paperId);
    return p ? p->last : 0.0;
}

double kuDemoMarket::bestBid(int paperId) const
{
    const Paper* p = paper(paperId);
    // These match the innermost levels that rebuildBook lays out: one step below last, but never
    // below one step, and one step above last.
    return p ? std::max(p->info.step, round(*p, p->last - p->info.step)) : 0.0;
}

double kuDemoMarket::bestAsk(int paperId) const
{
    const Paper* p = paper(paperId);
    return p ? round(*p, p->last + p->info.step) : 0.0;
}

kuDemoMarket::Paper* kuDemoMarket::paper(int paperId)
{
    const auto it = m_paperIndex.constFind(paperId);
    // m_paperIndex maps an instrument id to its position in m_papers, so the returned pointer is
    // good only while m_papers is not resized.
    return it == m_paperIndex.constEnd() ? nullptr : &m_papers[*it];
}

const kuDemoMarket::Paper* kuDemoMarket::paper(int paperId) const
{
    const auto it = m_paperIndex.constFind(paperId);
    return it == m_paperIndex.constEnd() ? nullptr : &m_papers[*it];
}

double kuDemoMarket::round(const Paper& p, double price) const
{
    // Snaps the price to the step grid first. For example, with step 0.1, the price 245.27 becomes
    // 2453 steps.
    const double steps = std::round(price / p.info.step);
    // Keep the decimals of the step so that 245.3 is not sent as 245.29999.
    const double scale = std::pow(10.0, 10);
    return std::round(steps * p.info.step * scale) / scale;
}

double kuDemoMarket::noise(int paperId, qint64 t, quint64 salt) const
{
    // The salt is shifted into the top byte, so different salts give different streams for the
    // same paper and time.
    quint64 h = mix(m_seed ^ mix(quint64(paperId) * 0x100000001b3ULL ^ mix(quint64(t) ^ (salt << 56))));
    // Sum of four uniforms: close enough to a normal draw and fully reproducible.
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        h = mix(h);
        sum += unit(h);
    }
    // If unit is uniform from 0 to 1, the sum has mean 2 and variance 4/12. Subtracting 2 and
    // scaling by √3 gives mean 0 and variance 1.
    return (sum - 2.0) * std::sqrt(3.0);
}

void kuDemoMarket::step(qint64 ms)
{
    // A negative ms leaves the clock where it is.
    m_now += std::max<qint64>(0, ms);
    const qint64 day = dayOf(m_now);
    for (Paper& p : m_papers) {
        if (day != m_day)
            rollDay(p);
        rollCandle(p);
        movePaper(p, true, 0.0);
    }
    // m_day is updated only after both loops, so every paper and every account sees the same
    // change of day. Matching waits until all prices have moved.
    if (day != m_day) {
        for (Account& a : m_accounts) {
            a.dayResult = 0;
            a.stamp = nextStamp();
        }
    }
    m_day = day;
    for (const Paper& p : qAsConst(m_papers))
        matchOrders(p.info.id);
}

void kuDemoMarket::setLastPrice(int paperId, double price)
{
    Paper* p = paper(paperId);
    // An unknown id is ignored.
    if (!p)
        return;
    rollCandle(*p);
    movePaper(*p, false, price);
    matchOrders(paperId);
}

void kuDemoMarket::movePaper(Paper& p, bool randomMove, double target)
{
    const double old = p.last;
    const double step = p.info.step;
    bool trade = false;
    int lots = 1;
    if (randomMove) {
        if (unit(m_random()) < 0.45) {
            // For example, last 250 with step 0.01 gives 250 × 0.0003 / 0.01 = 7.5, so a move of 1
            // to 7 steps.
            const int maxSteps = std::max(1, int(p.last * 0.0003 / step));
            const int k = 1 + int(m_random() % quint64(maxSteps));
            const int direction = unit(m_random()) < 0.5 ? -1 : 1;
            p.last = std::max(step, round(p, p.last + direction * k * step));
        }
        trade = unit(m_random()) < 0.35;
        // lots is drawn even when no trade follows, which keeps the sequence of random draws the
        // same.
        lots = 1 + int(m_random() % 50);
    } else {
        p.last = std::max(step, round(p, target));
        // A forced price always prints a one-lot trade.
        trade = true;
    }
    const bool moved = !qFuzzyCompare(old, p.last);
    // Thanks to ||, the 30% draw is made only when the price did not move, so the book is still
    // refreshed now and then.
    if (moved || unit(m_random()) < 0.3)
        rebuildBook(p);
    if (moved) {
        p.high = std::max(p.high, p.last);
        p.low = std::min(p.low, p.last);
        p.priceStamp = nextStamp();
        p.forming.close = p.last;
        p.forming.high = std::max(p.forming.high, p.last);
        p.forming.low = std::min(p.forming.low, p.last);
        p.formingStamp = nextStamp();
        touchHolders(p.info.id);
    }
    if (trade)
        printTrade(p, lots, p.last);
    if (moved || trade)
        p.quoteStamp = nextStamp();
}

void kuDemoMarket::rebuildBook(Paper& p)
{
    p.book.clear();
    const double step = p.info.step;
    const double bid = std::max(step, round(p, p.last - step));
    const double ask = round(p, p.last + step);
    // Offers are appended from the farthest one (25 steps above the ask) down to the ask, then
    // bids from the best one downward. This is the same order that joinedBook's sort produces.
    for (int k = bookDepth - 1; k >= 0; --k)
        p.book.append({1, 5 + int(m_random() % 300), round(p, ask + k * step)});
    for (int k = 0; k < bookDepth; ++k) {
        const double price = round(p, bid - k * step);
        // Stops before zero or negative prices. For example, with last 0.05 and step 0.01, the
        // bids run from 0.04 to 0.01 and 0.00 ends the loop.
        if (price < step / 2)
            break;
        p.book.append({2, 5 + int(m_random() % 300), price});
    }
    p.bestBidSession = std::max(p.bestBidSession, bid);
    // A session best ask of 0 means none has been set yet.
    p.bestAskSession = p.bestAskSession > 0 ? std::min(p.bestAskSession, ask) : ask;
    p.bookStamp = nextStamp();
}

void kuDemoMarket::printTrade(Paper& p, int lots, double price)
{
    p.tape.append({m_nextDealId++, m_now / 1000, lots, price, nextStamp()});
    // Keeps only the newest 200 trades.
    if (p.tape.size() > tapeLength)
        p.tape.remove(0, p.tape.size() - tapeLength);
    const qint64 pieces = qint64(lots) * p.info.lot;
    ++p.trades;
    p.lots += lots;
    p.pieces += pieces;
    p.priceLots += price * lots;
    p.money += p.info.value(price) * double(pieces);
    p.forming.volume += double(pieces);
    p.formingStamp = nextStamp();
    p.quoteStamp = nextStamp();
}

qint64 kuDemoMarket::dayOf(qint64 ms)
{
    // Returns seconds in UTC at the start of the server's local day. For example, 75,600,000 ms
    // (21:00 UTC) gives 75600 + 10800 = 86400, so server midnight falls at 75600.
    const qint64 local = ms / 1000 + mskOffset;
    return local / 86400 * 86400 - mskOffset;
}

void kuDemoMarket::rollDay(Paper& p)
{
    // The session figures start afresh; the day's candle closes with its last minute.
    p.prevClose = p.open = p.high = p.low = p.last;
    p.trades = p.lots = p.pieces = 0;
    p.money = p.priceLots = 0;
    p.bestBidSession = p.bestAskSession = 0;
    rebuildBook(p);
    p.quoteStamp = nextStamp();
}

QVector<kuDemoMarket::Level> kuDemoMarket::joinedBook(const Paper& p) const
{
    QVector<Level> own;
    double highestBuy = 0, lowestSell = std::numeric_limits<double>::max();
    for (const Order& o : m_orders) {
        // Only active limit orders that are not stops join the book. A buy (act 1) becomes a bid
        // level (action 2), and its remaining pieces are divided into whole lots.
        if (o.paperId != p.info.id || !o.isActive() || o.isStop() || o.type != 0)
            continue;
        const int lots = o.remaining() / std::max(1, p.info.lot);
        own.append({o.act == 1 ? 2 : 1, lots, o.price});
        if (o.act == 1)
            highestBuy = std::max(highestBuy, o.price);
        else
            lowestSell = std::min(lowestSell, o.price);
    }
    if (own.isEmpty())
        return p.book;
    // A rest that is waiting after a partial fill has taken the market's levels it reached.
    const double tolerance = p.info.step / 2;
    QVector<Level> book;
    for (const Level& l : p.book) {
        // Offers are kept only above the highest own buy and bids only below the lowest own sell.
        // With no own sells, lowestSell stays at the double maximum, so every bid is kept.
        if ((l.action == 1 && l.price > highestBuy + tolerance) || (l.action == 2 && l.price < lowestSell - tolerance))
            book.append(l);
    }
    for (const Level& o : qAsConst(own)) {
        auto same = std::find_if(book.begin(), book.end(), [&](const Level& l) {
            // Own orders within half a step of a market level add to that level; otherwise they
            // form a new level.
            return l.action == o.action && std::fabs(l.price - o.price) < tolerance;
        });
        if (same != book.end())
            same->amount += o.amount;
        else
            book.append(o);
    }
    // Offers from the highest down to the best, then bids from the best down.
    std::stable_sort(book.begin(), book.end(), [](const Level& a, const Level& b) {
        return a.action != b.action ? a.action < b.action : a.price > b.price;
    });
    return book;
}

void kuDemoMarket::touchBook(int paperId)
{
    if (Paper* p = paper(paperId))
        p->bookStamp = nextStamp();
}
