/*
 * Orders two QVariant cell values for sorting, returning -1, 0 or 1. Each value is classed into a
 * kind. Kinds rank against each other in enum order, with all numbers sharing one rank, so a value
 * of a lower rank sorts first whatever it holds. Within a rank, numbers compare across signed,
 * unsigned and floating types. Dates and date-times compare by milliseconds since the epoch, times
 * by milliseconds of the day, and texts as strings. Two invalid values, or two NaNs, compare
 * equal.
 */
#include "kusortvalue.h"

#include <QDateTime>

#include <cmath>

namespace {
// Kinds in the order they sort against each other.
enum Kind
{
    kInvalid,
    kNaN,
    kSigned,
    kUnsigned,
    kFloat,
    kDateTime,
    kTime,
    kText,
    kOther
};

// Bool and the char types count as signed numbers. A NaN double or float, and an invalid date,
// date-time or time, each drop to a kind of their own. Any type not listed is kOther unless it is
// null.
Kind kindOf(const QVariant& value)
{
    switch (int(value.userType())) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return kSigned;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return kUnsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isnan(value.toDouble()) ? kNaN : kFloat;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? kDateTime : kInvalid;
    case QMetaType::QDate:
        return value.toDate().isValid() ? kDateTime : kInvalid;
    case QMetaType::QTime:
        return value.toTime().isValid() ? kTime : kInvalid;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return kText;
    case QMetaType::UnknownType:
        return kInvalid;
    default:
        return value.isNull() ? kInvalid : kOther;
    }
}

// Numbers share one rank; texts after dates, and so on.
int rank(Kind kind)
{
    switch (kind) {
    case kSigned:
    case kUnsigned:
    case kFloat:
        // All three number kinds answer kSigned, so an int 3 and a double 2.5 both reach
        // compareNumbers instead of being ordered by kind.
        return kSigned;
    default:
        return kind;
    }
}

template <typename T>
int order(const T& left, const T& right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

int compareNumbers(const QVariant& left, Kind leftKind, const QVariant& right, Kind rightKind)
{
    // With a floating side, both sides widen to long double. An int 3 against a double 2.5 then
    // gives 1.
    if (leftKind == kFloat || rightKind == kFloat) {
        // long double holds every 64-bit integer exactly on this platform.
        auto wide = [](const QVariant& v, Kind kind) -> long double {
            if (kind == kSigned)
                return static_cast<long double>(v.toLongLong());
            if (kind == kUnsigned)
                return static_cast<long double>(v.toULongLong());
            return static_cast<long double>(v.toDouble());
        };
        return order(wide(left, leftKind), wide(right, rightKind));
    }
    if (leftKind == kSigned && rightKind == kSigned)
        return order(left.toLongLong(), right.toLongLong());
    if (leftKind == kUnsigned && rightKind == kUnsigned)
        return order(left.toULongLong(), right.toULongLong());
    // Mixed signs: a negative signed value lies below every unsigned one, otherwise both compare
    // as unsigned. So -1 against 0u gives -1, and 5 against 3u gives 1.
    if (leftKind == kSigned) {
        const qint64 l = left.toLongLong();
        return l < 0 ? -1 : order(quint64(l), right.toULongLong());
    }
    // Here left is unsigned and right is signed, so the test is the mirror of the one above.
    const qint64 r = right.toLongLong();
    return r < 0 ? 1 : order(left.toULongLong(), quint64(r));
}

QDateTime asDateTime(const QVariant& value)
{
    // A QDate compares as the start of its day, so it equals a date-time at that midnight.
    if (value.userType() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}
} // namespace

int kuSortValue::compare(const QVariant& left, const QVariant& right)
{
    // Two prices or two counts, the bulk of a sorted list's comparisons, read in place.
    const int type = left.userType();
    // Two doubles are read in place unless one is NaN, which then ranks by kind below all numbers.
    // Two ints are always ordered here.
    if (type == right.userType()) {
        if (type == QMetaType::Double) {
            const double l = *static_cast<const double*>(left.constData());
            const double r = *static_cast<const double*>(right.constData());
            if (!std::isnan(l) && !std::isnan(r))
                return order(l, r);
        } else if (type == QMetaType::Int) {
            return order(*static_cast<const int*>(left.constData()), *static_cast<const int*>(right.constData()));
        }
    }
    const Kind leftKind = kindOf(left);
    const Kind rightKind = kindOf(right);
    const int leftRank = rank(leftKind);
    const int rightRank = rank(rightKind);
    // Different ranks decide alone: an invalid value against a NaN gives -1, and any number sorts
    // before any date.
    if (leftRank != rightRank)
        return leftRank < rightRank ? -1 : 1;
    switch (leftRank) {
    case kInvalid:
    case kNaN:
        return 0;
    case kSigned:
        return compareNumbers(left, leftKind, right, rightKind);
    case kDateTime:
        return order(asDateTime(left).toMSecsSinceEpoch(), asDateTime(right).toMSecsSinceEpoch());
    case kTime:
        return order(left.toTime().msecsSinceStartOfDay(), right.toTime().msecsSinceStartOfDay());
    case kText:
        // Two QStrings are compared in place. A QChar or QByteArray on either side goes through
        // toString instead.
        if (left.userType() == QMetaType::QString && right.userType() == QMetaType::QString) {
            const int c = QString::compare(*static_cast<const QString*>(left.constData()),
                                           *static_cast<const QString*>(right.constData()));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return order(left.toString(), right.toString());
    default:
        // Other types are ordered by type id first, and only values of the same type are ordered
        // by their text.
        if (left.userType() != right.userType())
            return left.userType() < right.userType() ? -1 : 1;
        return order(left.toString(), right.toString());
    }
}
