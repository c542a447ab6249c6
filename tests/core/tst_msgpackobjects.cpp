// The reader builds its objects itself: they must be what msgpack-c's own unpack
// gives for the same bytes, type for type and byte for byte.

#include "kumsgpackreader.h"

#include <QRandomGenerator>
#include <QtTest>

#include <msgpack.h>

#include <cmath>
#include <cstring>

namespace {

// Where two objects differ, as a path; empty when they are the same.
QString difference(const msgpack_object& ours, const msgpack_object& theirs, const QString& path = QStringLiteral("$"))
{
    // Types are compared first, so each case below can read the same union member on both sides.
    if (ours.type != theirs.type)
        return QStringLiteral("%1: type %2, msgpack-c %3").arg(path).arg(ours.type).arg(theirs.type);
    switch (ours.type) {
    case MSGPACK_OBJECT_NIL:
        return QString();
    case MSGPACK_OBJECT_BOOLEAN:
        return ours.via.boolean == theirs.via.boolean ? QString() : path + QStringLiteral(": boolean");
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        // Both integer kinds are compared through u64, so negative values are checked by their
        // bits.
        return ours.via.u64 == theirs.via.u64 ? QString() : path + QStringLiteral(": integer");
    // Both float kinds are held in via.f64.
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
        // Bits: NaN and -0 included.
        return std::memcmp(&ours.via.f64, &theirs.via.f64, sizeof(double)) == 0 ? QString()
                                                                                : path + QStringLiteral(": real");
    // BIN is read through via.str; in msgpack-c the two union members have the same
    // size-then-pointer layout.
    case MSGPACK_OBJECT_STR:
    case MSGPACK_OBJECT_BIN:
        // Both point into the same bytes; an empty one where msgpack-c puts it, or at nothing.
        return ours.via.str.size == theirs.via.str.size && ours.via.str.ptr == theirs.via.str.ptr
                       ? QString()
                       : QStringLiteral("%1: %2 bytes at %3, msgpack-c %4 at %5")
                                 .arg(path)
                                 .arg(ours.via.str.size)
                                 .arg(quintptr(ours.via.str.ptr))
                                 .arg(theirs.via.str.size)
                                 .arg(quintptr(theirs.via.str.ptr));
    // An ext also compares its own type byte, besides the size and the position of its data.
    case MSGPACK_OBJECT_EXT:
        return ours.via.ext.type == theirs.via.ext.type && ours.via.ext.size == theirs.via.ext.size &&
                               ours.via.ext.ptr == theirs.via.ext.ptr
                       ? QString()
                       : path + QStringLiteral(": ext");
    case MSGPACK_OBJECT_ARRAY:
        if (ours.via.array.size != theirs.via.array.size)
            return path + QStringLiteral(": array size");
        // The first differing element ends the walk, with a path such as $[2][0].
        for (uint32_t i = 0; i < ours.via.array.size; ++i) {
            const QString d = difference(ours.via.array.ptr[i], theirs.via.array.ptr[i],
                                         QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    case MSGPACK_OBJECT_MAP:
        if (ours.via.map.size != theirs.via.map.size)
            return path + QStringLiteral(": map size");
        // Keys are checked before values; a bad key is reported as, for example, $[1]{0}.key and a
        // bad value as $[1]{0}.
        for (uint32_t i = 0; i < ours.via.map.size; ++i) {
            const QString at = QStringLiteral("%1{%2}").arg(path).arg(i);
            QString d = difference(ours.via.map.ptr[i].key, theirs.via.map.ptr[i].key, at + QStringLiteral(".key"));
            if (d.isEmpty())
                d = difference(ours.via.map.ptr[i].val, theirs.via.map.ptr[i].val, at);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    // Reached only for a type value that no case above handles.
    return path + QStringLiteral(": unknown type");
}

// Writes values in any of their encodings, not only the shortest that msgpack-c's packer picks.
class Writer
{
public:
    // The same seed gives the same bytes, so a row named by its seed is the same on every run.
    explicit Writer(quint32 seed) : random(seed) {}

    QByteArray bytes;

    // Plain values are no list or map.
    void value(int depth, bool plain = false)
    {
        // Plain values, and any value at depth 4 or more, draw kinds 0 to 8, which are scalars
        // only. Otherwise 9 and 10 make a list and 11 a map. The outer list starts children at
        // depth 1, so containers nest at most three levels inside it.
        const int kind = int(random.bounded(plain ? 9 : depth < 4 ? 12 : 9));
        switch (kind) {
        case 0:
            bytes += char(random.bounded(0x80)); // positive fixint
            break;
        case 1:
            bytes += char(0xe0 + random.bounded(0x20)); // negative fixint
            break;
        case 2: {
            // t modulo 4 gives the width: t=5 writes d1 with 1<<1 = 2 bytes. Non-negative values
            // under d0..d3 make msgpack-c return a positive integer.
            static const char types[] = {'\xcc', '\xcd', '\xce', '\xcf', '\xd0', '\xd1', '\xd2', '\xd3'};
            const int t = int(random.bounded(8));
            bytes += types[t];
            // Only the low bytes of the random 64-bit value are written, so every width sees its
            // full range.
            big(random.generate64(), 1 << (t % 4));
            break;
        }
        case 3: {
            const bool single = random.bounded(2) == 0;
            bytes += single ? '\xca' : '\xcb';
            // Now and then the bits of a NaN, an infinity or -0.
            static const quint64 specials[] = {0x7ff8000000000000ULL, 0xfff0000000000000ULL, 0x8000000000000000ULL};
            // One draw in four takes a special bit pattern.
            const quint64 bits = random.bounded(4) == 0 ? specials[random.bounded(3)] : random.generate64();
            // A single float takes the upper 32 bits of the pattern.
            big(single ? bits >> 32 : bits, single ? 4 : 8);
            break;
        }
        case 4: {
            // nil, false and true.
            static const char singles[] = {'\xc0', '\xc2', '\xc3'};
            bytes += singles[random.bounded(3)];
            break;
        }
        case 5:
        case 6:
            // Kind 8 also writes a str, so strings are drawn twice as often as binaries.
            text(kind == 5 ? Text::Str : Text::Bin);
            break;
        case 7:
            ext();
            break;
        case 8:
            text(Text::Str);
            break;
        case 9:
        case 10: {
            // Lists have 0 to 5 elements.
            const quint32 n = random.bounded(6);
            header(n, '\x90', '\xdc', '\xdd', 16);
            for (quint32 i = 0; i < n; ++i)
                value(depth + 1);
            break;
        }
        default: {
            const quint32 n = random.bounded(4);
            // Maps have 0 to 3 entries.
            header(n, '\x80', '\xde', '\xdf', 16);
            for (quint32 i = 0; i < n; ++i) {
                // Keys a Qt map takes: texts and integers.
                if (random.bounded(2))
                    text(Text::Str);
                else
                    bytes += char(random.bounded(0x80));
                value(depth + 1);
            }
        }
        }
    }

private:
    enum class Text
    {
        Str,
        Bin
    };

    // Big-endian, low width bytes only: v=0x1234 with width 2 writes 12 34.
    void big(quint64 v, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes += char(v >> (8 * i));
    }

    // Short form (when small is not 0 and n fits), else a 16 or 32-bit count.
    void header(quint32 n, char small, char wide16, char wide32, quint32 smallLimit)
    {
        // Form 0 falls back to the 32-bit count when there is no short form or n is too large:
        // n=20 for a list gives dd 00 00 00 14.
        const int form = int(random.bounded(3));
        if (form == 0 && small && n < smallLimit) {
            bytes += char(small + char(n));
        } else if (form == 1) {
            bytes += wide16;
            big(n, 2);
        } else {
            bytes += wide32;
            big(n, 4);
        }
    }

    void text(Text kind)
    {
        // Half the lengths are 0 to 2, so empty and tiny texts come up often.
        const quint32 n = random.bounded(2) ? random.bounded(40) : random.bounded(3);
        const int form = int(random.bounded(3));
        // Only str has a fixed form. Otherwise the form picks an 8, 16 or 32-bit length; 39 still
        // fits in the 8-bit one.
        if (kind == Text::Str && form == 0 && n < 32) {
            bytes += char(0xa0 + n);
        } else {
            const char* types = kind == Text::Str ? "\xd9\xda\xdb" : "\xc4\xc5\xc6";
            const int width = form == 0 ? 1 : form == 1 ? 2 : 4;
            bytes += types[form];
            big(n, width);
        }
        // The content is random bytes, not necessarily UTF-8.
        for (quint32 i = 0; i < n; ++i)
            bytes += char(random.bounded(256));
    }

    void ext()
    {
        static const quint32 fixed[] = {1, 2, 4, 8, 16};
        // Forms 0 to 4 are fixext d4..d8 with 1, 2, 4, 8 or 16 data bytes. Forms 5 to 7 are c7..c9
        // with an 8, 16 or 32-bit length of 0 to 19.
        const int form = int(random.bounded(8));
        quint32 n = 0;
        if (form < 5) {
            n = fixed[form];
            bytes += char(0xd4 + form);
        } else {
            n = random.bounded(20);
            bytes += char(0xc7 + (form - 5));
            big(n, form == 5 ? 1 : form == 6 ? 2 : 4);
        }
        bytes += char(random.bounded(256)); // the ext's own type, signed
        for (quint32 i = 0; i < n; ++i)
            bytes += char(random.bounded(256));
    }

    QRandomGenerator random;
};

} // namespace

class tst_MsgPackObjects : public QObject
{
    Q_OBJECT
private slots:
    // The rows are fixed hex cases, random trees and random lists of plain values.
    void sameAsMsgpackC_data();
    void sameAsMsgpackC();
};

void tst_MsgPackObjects::sameAsMsgpackC_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Each encoding at its edges.
    const char* const cases[][2] = {
            {"positive fixint", "00"},
            {"positive fixint max", "7f"},
            {"negative fixint", "e0"},
            {"negative fixint -1", "ff"},
            {"uint8..64", "94ccffcdffffceffffffffcfffffffffffffffff"},
            {"int8..64 negative", "94d080d18000d280000000d38000000000000000"},
            {"int8..64 not negative are positive", "94d07fd10000d200000001d30000000000000005"},
            {"float32", "93ca3f000000ca7fc00000ca80000000"},
            {"float64", "93cb4059000000000000cb7ff8000000000000cb8000000000000000"},
            {"nil, false, true", "93c0c2c3"},
            {"empty texts", "94a0d900da0000db00000000"},
            {"empty fixstr after a number, a text, an ext", "96cb3ff8000000000000a0a3616263a0d40501a0"},
            {"texts", "94a3616263d903616263da0003616263db00000003616263"},
            {"empty binaries", "93c400c50000c600000000"},
            {"binaries", "93c4020102c500020102c6000000020102"},
            {"fixext", "95d40501d5050102d60501020304d7050102030405060708d805000102030405060708090a0b0c0d0e0f"},
            {"ext with a length", "94c70005c702ff0102c8000205aabbc9000000020501ff"},
            {"empty containers", "929080"},
            {"long forms of containers", "94dc00020101dd0000000102de0001a16101df00000001a16202"},
            {"integer keys", "82017fd0ffc0"},
            {"nested", "92919281a161929091cb3ff800000000000080c0"},
    };
    // The first entry names the row; the second is hex, decoded into the bytes.
    for (const auto& c : cases)
        QTest::newRow(c[0]) << QByteArray::fromHex(QByteArray(c[1]));

    // Every encoding in random trees, some of them deep.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        Writer writer(seed);
        // Every tree is wrapped in a list with a 32-bit count of 1 to 7 elements: seed 6 gives 7.
        writer.bytes += '\xdd';
        const quint32 n = 1 + seed % 7;
        for (int i = 3; i >= 0; --i)
            writer.bytes += char(n >> (8 * i));
        for (quint32 i = 0; i < n; ++i)
            writer.value(1);
        QTest::addRow("random tree %u", seed) << writer.bytes;
    }
    // Lists of plain values, one longer than the longest run.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        Writer writer(seed);
        writer.bytes += '\xdd';
        // Seed 1 goes past maxRun so that the runs have to split. The others give seed*37%500
        // elements: seed 14 gives 18.
        const quint32 n = seed == 1 ? kuMsgPackReader::maxRun + 100 : seed * 37 % 500;
        for (int i = 3; i >= 0; --i)
            writer.bytes += char(n >> (8 * i));
        // Only plain elements, so a Runs read leaves the list to be built run by run.
        for (quint32 i = 0; i < n; ++i)
            writer.value(1, true);
        QTest::addRow("random plain list %u", seed) << writer.bytes;
    }
}

void tst_MsgPackObjects::sameAsMsgpackC()
{
    QFETCH(QByteArray, bytes);

    // msgpack-c's objects live in this zone until it is destroyed at the end.
    msgpack_zone zone;
    msgpack_zone_init(&zone, 4096);
    msgpack_object theirs;
    size_t off = 0;
    // The whole input must unpack as exactly one object, or the comparisons below would use a
    // partial tree.
    const msgpack_unpack_return ret = msgpack_unpack(bytes.constData(), size_t(bytes.size()), &off, &zone, &theirs);
    QCOMPARE(int(ret), int(MSGPACK_UNPACK_SUCCESS));
    QCOMPARE(off, size_t(bytes.size()));

    // Read twice: the second read builds into the memory of the first.
    kuMsgPackReader reader;
    for (int round = 0; round < 2; ++round) {
        QString error;
        QVERIFY2(reader.read(bytes, &error), qPrintable(error));
        const QString d = difference(reader.root(), theirs);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // In runs: the same elements in order, a list of plain values built only run by run.
    const bool isList = theirs.type == MSGPACK_OBJECT_ARRAY;
    const int size = isList ? int(theirs.via.array.size) : 0;
    bool plain = true;
    for (int i = 0; i < size; ++i) {
        const msgpack_object_type t = theirs.via.array.ptr[i].type;
        plain = plain && t != MSGPACK_OBJECT_ARRAY && t != MSGPACK_OBJECT_MAP;
    }
    // Each read in Runs mode starts the runs over. A run is at most the smaller of count and
    // maxRun.
    for (int count : {1, 3, 10000}) {
        QVERIFY(reader.read(bytes, nullptr, kuMsgPackReader::Build::Runs));
        QCOMPARE(reader.listSize(), size);
        // A root that is not a list, a list holding containers, or an empty list is built whole.
        // Otherwise the root is a list of size 0 and its elements come only through nextRun.
        if (!isList || !plain || size == 0) {
            const QString d = difference(reader.root(), theirs);
            QVERIFY2(d.isEmpty(), qPrintable(d));
        } else {
            QCOMPARE(int(reader.root().type), int(MSGPACK_OBJECT_ARRAY));
            QCOMPARE(reader.root().via.array.size, 0u);
        }
        int given = 0;
        // A run of size 0 ends the walk.
        for (kuMsgPackReader::Run run = reader.nextRun(count); run.size > 0; run = reader.nextRun(count)) {
            QVERIFY(run.size <= qMin(count, kuMsgPackReader::maxRun));
            // Every run but the last is full.
            QVERIFY(given + run.size == size || run.size == qMin(count, kuMsgPackReader::maxRun));
            // given counts across runs, so it indexes msgpack-c's list directly.
            for (int i = 0; i < run.size; ++i, ++given) {
                const QString d =
                        difference(run.ptr[i], theirs.via.array.ptr[given], QStringLiteral("$[%1]").arg(given));
                QVERIFY2(d.isEmpty(), qPrintable(d));
            }
        }
        // Runs cover every element, even where the tree was also built whole.
        QCOMPARE(given, size);
    }
    msgpack_zone_destroy(&zone);
}

QTEST_GUILESS_MAIN(tst_MsgPackObjects)
#include "tst_msgpackobjects.moc"
