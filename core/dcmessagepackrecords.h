#pragma once

#include "dcmessagepackvalues.h"
#include "kurecordkeys.h"

#include <QJsonArray>
#include <QJsonObject>

// The records the converter hands to the windows, as data: each record is a run of
// values, one field per position. The layouts are one each, shared by every file.
namespace dcMessagePackImpl {

// A value that is no number (nil, a boolean, a text, a list, a map, an ext), a number that
// is not finite, or one that its field cannot hold, is no figure: the record carries null
// in its place (shown as an empty cell, never as 0), or is left out when the field is one
// it cannot be shown or used without.
enum class Kind
{
    Int,    // codes and instrument ids: what does not fit reads as 0, as what does not convert
    Int64,  // ids, times and signed quantities: exact whatever their size
    Volume, // an Int64 that is a quantity, never negative
    Real,   // prices, volumes and sums
    Text,   // plain text as sent
    Koi8    // bytes of KOI8-R text
};

struct Field
{
    QLatin1String key;
    Kind kind;
    // The record is left out when this figure is missing.
    bool needed = false;
};

struct Layout
{
    const Field* fields;
    int width;
    // What the log calls one record, and the field that tells which one (-1: none).
    const char* name;
    int idField;
};

template <int N>
constexpr Layout layoutOf(const Field (&fields)[N], const char* name, int idField = -1)
{
    return {fields, N, name, idField};
}

// Whose records they are, for the log: the instrument of market data, the account of account records.
struct Owner
{
    int paperID = 0;
    QString account;
};

// Marks a field its record is left out without.
constexpr bool needed = true;

// One field per line, in wire order.
// clang-format off
namespace q = kuKeys::quote;
inline constexpr Field quoteFields[] = {
    {q::paperID, Kind::Int},
    {q::buy, Kind::Real},
    {q::toBuy, Kind::Volume},
    {q::sell, Kind::Real},
    {q::toSell, Kind::Volume},
    {q::toBuyTotal, Kind::Volume},
    {q::toSellTotal, Kind::Volume},
    {q::open, Kind::Real},
    {q::max, Kind::Real},
    {q::min, Kind::Real},
    {q::last, Kind::Real},
    {q::avg, Kind::Real},
    {q::paperVol, Kind::Volume},
    {q::volume, Kind::Volume},
    {q::moneyVol, Kind::Real},
    {q::bestBuy, Kind::Real},
    {q::bestSell, Kind::Real},
    {q::price, Kind::Real},
};

namespace ob = kuKeys::orderBook;
inline constexpr Field orderBookFields[] = {
    {ob::action, Kind::Int},
    {ob::amount, Kind::Volume, needed},
    {ob::price, Kind::Real, needed},
    {ob::yield, Kind::Real},
};

namespace lt = kuKeys::lastTrade;
inline constexpr Field lastTradeFields[] = {
    {lt::unixtime, Kind::Int64},
    {lt::amount, Kind::Volume, needed},
    {lt::price, Kind::Real, needed},
    {lt::dealID, Kind::Int64},
};

// The same layout in candle snapshots and updates. A candle is drawn and fed to the
// indicators whole, at its time.
namespace cd = kuKeys::candle;
inline constexpr Field candleFields[] = {
    {cd::Open, Kind::Real, needed},
    {cd::Close, Kind::Real, needed},
    {cd::High, Kind::Real, needed},
    {cd::Low, Kind::Real, needed},
    {cd::Volume, Kind::Real, needed},
    {cd::unixTime, Kind::Int64, needed},
    {cd::timeFrame, Kind::Int},
};

namespace od = kuKeys::order;
inline constexpr Field orderFields[] = {
    {od::order_id, Kind::Int64, needed},
    {od::date, Kind::Text},
    {od::time, Kind::Text},
    {od::paper_id, Kind::Int},
    {od::act, Kind::Int},
    {od::amount, Kind::Volume},
    {od::price, Kind::Real},
    {od::balance, Kind::Real},
    {od::status, Kind::Int},
    {od::type, Kind::Int},
    {od::limitation, Kind::Int},
    {od::reason, Kind::Koi8},
    {od::fcond, Kind::Int},
    {od::scond, Kind::Int},
    {od::isMarket1, Kind::Int},
    {od::isMarket2, Kind::Int},
    {od::ifPrice1, Kind::Real},
    {od::stopPrice1, Kind::Real},
    {od::ifPrice2, Kind::Real},
    {od::stopPrice2, Kind::Real},
};

namespace td = kuKeys::trade;
inline constexpr Field tradeFields[] = {
    {td::trade_id, Kind::Int64, needed},
    {td::date, Kind::Text},
    {td::time, Kind::Text},
    {td::paper_id, Kind::Int},
    {td::act, Kind::Int},
    {td::amount, Kind::Volume, needed},
    {td::price, Kind::Real, needed},
    {td::total, Kind::Real},
    {td::comiss, Kind::Real},
    {td::account, Kind::Real},
    {td::note, Kind::Koi8},
};

namespace ps = kuKeys::position;
inline constexpr Field positionFields[] = {
    {ps::paper_id, Kind::Int},
    {ps::bdate, Kind::Text},
    {ps::amount, Kind::Int64},
    {ps::price, Kind::Real},
    {ps::balance, Kind::Real},
    {ps::blocked, Kind::Volume},
    {ps::expected, Kind::Int64},
    {ps::lastprice, Kind::Real},
};

namespace mn = kuKeys::money;
inline constexpr Field moneyFields[] = {
    {mn::balance, Kind::Real},
    {mn::blocked, Kind::Real},
    {mn::expected, Kind::Real},
    {mn::go, Kind::Real},
    {mn::profit, Kind::Real},
    {mn::pmarga, Kind::Real},
};

namespace mg = kuKeys::margin;
inline constexpr Field marginFields[] = {
    {mg::marg_portfolio, Kind::Real},
    {mg::min_marga, Kind::Real},
    {mg::init_marga, Kind::Real},
};
// clang-format on

inline constexpr Layout quoteLayout = layoutOf(quoteFields, "quote of instrument", 0);
inline constexpr Layout orderBookLayout = layoutOf(orderBookFields, "order book level");
inline constexpr Layout lastTradeLayout = layoutOf(lastTradeFields, "deal", 3);
inline constexpr Layout candleLayout = layoutOf(candleFields, "candle", 5);
inline constexpr Layout orderLayout = layoutOf(orderFields, "order", 0);
inline constexpr Layout tradeLayout = layoutOf(tradeFields, "trade", 0);
inline constexpr Layout positionLayout = layoutOf(positionFields, "position in instrument", 0);
inline constexpr Layout moneyLayout = layoutOf(moneyFields, "money");
inline constexpr Layout marginLayout = layoutOf(marginFields, "margin");

// A record's object with every key already in place.
struct PreparedRecord;
// The prepared record of one of the layouts above.
const PreparedRecord& prepared(const Layout& layout);

// The record whose values start at values into out; the caller checks that all of
// them are there. False, with out unusable, when a figure it needs is missing.
bool record(const PreparedRecord& prepared, const msgpack_object* values, QJsonObject& out, const Owner& owner);

// Groups of width values after start; a shorter rest is ignored.
inline int groupCount(const Elements& values, int start, int width)
{
    return start >= 0 && values.size > start ? (values.size - start) / width : 0;
}

// The complete records after start, in order; a shorter rest and records missing a
// figure they need are left out.
QJsonArray records(const Layout& layout, const Elements& values, int start, const Owner& owner);

// One record when the list holds all of its values and the figures it needs, else an empty object.
QJsonObject recordIfComplete(const Layout& layout, const Elements& values, const Owner& owner);

} // namespace dcMessagePackImpl
