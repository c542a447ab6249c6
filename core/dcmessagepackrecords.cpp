#include "dcmessagepackrecords.h"

#include <QMutex>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

using namespace dcMessagePackImpl;

namespace dcMessagePackImpl {

// A record's object with every key already in place: filling a copy sets the
// values by position, and no key is looked up or inserted per record.
struct PreparedRecord
{
    static constexpr int maxFields = 24;

    explicit PreparedRecord(const Layout& layout) : layout(layout)
    {
        Q_ASSERT(layout.width <= maxFields);
        for (int k = 0; k < layout.width; ++k)
            object.insert(layout.fields[k].key, QJsonValue(QJsonValue::Null));
        // The object keeps its keys sorted: find each field's place once.
        int index = 0;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++index) {
            for (int k = 0; k < layout.width; ++k) {
                if (it.key() == layout.fields[k].key)
                    slot[k] = index;
            }
        }
    }

    Layout layout;
    QJsonObject object;
    int slot[maxFields] = {};
};

const PreparedRecord& prepared(const Layout& layout)
{
    static const PreparedRecord all[] = {
            PreparedRecord(quoteLayout),    PreparedRecord(orderBookLayout), PreparedRecord(lastTradeLayout),
            PreparedRecord(candleLayout),   PreparedRecord(orderLayout),     PreparedRecord(tradeLayout),
            PreparedRecord(positionLayout), PreparedRecord(moneyLayout),     PreparedRecord(marginLayout),
    };
    for (const PreparedRecord& record : all) {
        if (record.layout.fields == layout.fields)
            return record;
    }
    Q_UNREACHABLE();
    return all[0];
}

namespace {

// The whole number a number value holds; false when it is no number (nil, a boolean, a
// text, a list, a map, an ext), not finite, or does not fit a 64-bit integer.
inline bool wholeOf(const msgpack_object& value, qlonglong* out)
{
    switch (value.type) {
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        *out = qlonglong(value.via.u64);
        return value.via.u64 <= quint64(std::numeric_limits<qlonglong>::max());
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        *out = value.via.i64;
        return true;
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64: {
        // 2^63 is exact as a double; NaN fails both comparisons.
        constexpr double limit = 9223372036854775808.0;
        const double d = value.via.f64;
        *out = d >= -limit && d < limit ? qRound64(d) : 0;
        return d >= -limit && d < limit;
    }
    default:
        *out = 0;
        return false;
    }
}

// Fields missing from one record, one bit each.
using Missing = quint32;
static_assert(sizeof(Missing) * 8 >= PreparedRecord::maxFields, "a bit per field");

// What a record carries over from the one before: the number each field was last set
// from, as its type and bits, and which of the fields were no figure. A number of the
// same type and bits converts the same way in the same field, so it is not set again.
struct Held
{
    // The type of a field whose value was none of those compared.
    static constexpr int none = -1;

    Held()
    {
        for (int& t : type)
            t = none;
    }

    bool same(int k, const msgpack_object& value) const
    {
        if (int(value.type) != type[k])
            return false;
        switch (value.type) {
        case MSGPACK_OBJECT_NIL:
            return true;
        case MSGPACK_OBJECT_BOOLEAN:
            return quint64(value.via.boolean) == bits[k];
        default:
            // Integers and reals by their bits, so that 0 and -0 stay apart.
            return value.via.u64 == bits[k];
        }
    }

    void keep(int k, const msgpack_object& value)
    {
        switch (value.type) {
        case MSGPACK_OBJECT_NIL:
            bits[k] = 0;
            break;
        case MSGPACK_OBJECT_BOOLEAN:
            bits[k] = value.via.boolean;
            break;
        case MSGPACK_OBJECT_POSITIVE_INTEGER:
        case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        case MSGPACK_OBJECT_FLOAT32:
        case MSGPACK_OBJECT_FLOAT64:
            bits[k] = value.via.u64;
            break;
        default:
            type[k] = none;
            return;
        }
        type[k] = int(value.type);
    }

    int type[PreparedRecord::maxFields];
    quint64 bits[PreparedRecord::maxFields] = {};
    Missing missing = 0;
};

// Sets the fields of out from values; a figure that is missing is null. With held (kept
// true), a field whose value is the one it holds is left as it is, and held follows every
// field set. False when a needed figure is missing; *missing gets the fields that are.
template <bool kept>
bool fill(const PreparedRecord& prepared, const msgpack_object* values, QJsonObject& out, Held* held, Missing* missing)
{
    QJsonObject::iterator first = out.begin();
    bool complete = true;
    const int width = prepared.layout.width;
    for (int k = 0; k < width; ++k) {
        const msgpack_object& value = values[k];
        const Missing bit = Missing(1) << k;
        if (kept && held->same(k, value)) {
            *missing |= held->missing & bit;
            continue;
        }
        QJsonValueRef slot = first[prepared.slot[k]];
        const Kind kind = prepared.layout.fields[k].kind;
        bool figure = true;
        switch (kind) {
        case Kind::Int:
            slot = toInt(value);
            break;
        case Kind::Int64:
        case Kind::Volume: {
            qlonglong n = 0;
            figure = wholeOf(value, &n) && (kind == Kind::Int64 || n >= 0);
            if (figure)
                slot = kuKeys::wholeValue(n);
            break;
        }
        case Kind::Real: {
            double d = 0;
            figure = finiteFigure(value, &d);
            if (figure)
                slot = d;
            break;
        }
        case Kind::Text:
            slot = plainText(value);
            break;
        case Kind::Koi8:
            slot = koi8Text(value);
            break;
        }
        if (!figure) {
            *missing |= bit;
            if (prepared.layout.fields[k].needed) {
                complete = false;
                continue; // the record is dropped: no need to keep it up to date
            }
            slot = QJsonValue(QJsonValue::Null);
        }
        if (kept) {
            held->keep(k, value);
            held->missing = (held->missing & ~bit) | (figure ? 0 : bit);
        }
    }
    return complete;
}

// Each record with a missing figure is logged once: the same record comes again with every poll.
bool firstTime(const QString& key)
{
    static QMutex lock;
    static QSet<QString> seen;
    QMutexLocker locker(&lock);
    // Bounded over a long run: a record seen long ago may be logged again.
    if (seen.size() >= 100000)
        seen.clear();
    if (seen.contains(key))
        return false;
    seen.insert(key);
    return true;
}

Q_NEVER_INLINE void logMissing(const Layout& layout, const msgpack_object* values, Missing missing, bool kept,
                               const Owner& owner)
{
    QString record = QString::fromLatin1(layout.name);
    if (layout.idField >= 0)
        record += QLatin1Char(' ') + slowValue(values[layout.idField]).toString();
    if (owner.paperID != 0)
        record += QStringLiteral(" of instrument %1").arg(owner.paperID);
    if (!owner.account.isNull())
        record += QStringLiteral(" of account \"%1\"").arg(owner.account);
    if (!firstTime(record))
        return;
    QStringList fields;
    for (int k = 0; k < layout.width; ++k) {
        if (missing & (Missing(1) << k))
            fields << QString(layout.fields[k].key);
    }
    qWarning().noquote() << (kept ? "Record shown without figures:" : "Record left out for a figure it needs:")
                         << record + QStringLiteral(": no number or one out of range in")
                         << fields.join(QStringLiteral(", "));
}

} // namespace

bool record(const PreparedRecord& prepared, const msgpack_object* values, QJsonObject& out, const Owner& owner)
{
    out = prepared.object;
    Missing missing = 0;
    const bool complete = fill<false>(prepared, values, out, nullptr, &missing);
    if (missing)
        logMissing(prepared.layout, values, missing, complete, owner);
    return complete;
}

QJsonArray records(const Layout& layout, const Elements& values, int start, const Owner& owner)
{
    QJsonArray out;
    const int n = groupCount(values, start, layout.width);
    if (n == 0)
        return out;
    const PreparedRecord& prepared = ::prepared(layout);
    // Each record starts as a copy of the one before: fields that repeat (the side of
    // a run of levels, a zero yield, the time frame) are not set again.
    QJsonObject one = prepared.object;
    Held held;
    for (int i = 0; i < n; ++i) {
        const msgpack_object* const record = values.ptr + start + i * layout.width;
        Missing missing = 0;
        const bool complete = fill<true>(prepared, record, one, &held, &missing);
        if (Q_UNLIKELY(missing))
            logMissing(layout, record, missing, complete, owner);
        if (complete)
            out.append(one);
    }
    return out;
}

QJsonObject recordIfComplete(const Layout& layout, const Elements& values, const Owner& owner)
{
    QJsonObject out;
    if (values.size < layout.width || !record(prepared(layout), values.ptr, out, owner))
        return QJsonObject();
    return out;
}

} // namespace dcMessagePackImpl
