/*
 * Checks msgpack bytes, raw or given as hex, with kuMsgPackCheck and then builds msgpack-c objects
 * from them with a local builder that trusts the check's lengths and counts. readChecked is the
 * common path: after validation it either builds the whole value into one reused block of
 * m_objects, or, for a root list that is the only container, records only where its elements begin
 * and lets nextRun build them a run at a time into a block of at most maxRun objects. Objects
 * point into m_held or m_buffer, so they stay valid only until the next read or clear. toVariant
 * turns objects into Qt values, and the static helpers read whole with a temporary reader.
 */
#include "kumsgpackreader.h"

#include "kumsgpackcheck.h"

#include <QtEndian>

#include <msgpack.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Map keys as text: str and bin bytes become one Latin-1 character each, and integers become
// decimal, so key -3 gives "-3" and integer 1 and text "1" give the same key.
QString keyText(const msgpack_object& o)
{
    switch (o.type) {
    case MSGPACK_OBJECT_STR:
        return QString::fromLatin1(o.via.str.ptr, int(o.via.str.size));
    case MSGPACK_OBJECT_BIN:
        return QString::fromLatin1(o.via.bin.ptr, int(o.via.bin.size));
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        return QString::number(o.via.u64);
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        return QString::number(o.via.i64);
    default:
        // Refused by the scanner.
        return QString();
    }
}

// map() fills plain objects in the block and reinterprets them as key/value pairs, which needs
// this layout.
static_assert(sizeof(msgpack_object_kv) == 2 * sizeof(msgpack_object), "a map entry is a pair of objects");

// Builds the objects of a value that kuMsgPackCheck accepted, as msgpack-c's unpack
// gives them: texts, binaries and exts point into the bytes (an empty text or binary
// where msgpack-c leaves it: at the last number, length or contents read before, or at
// nothing), integers that are not negative are positive whatever their encoding,
// float32 is widened. The check has made sure that every length fits in the bytes and
// that the objects it counted hold every container; the builder still guards the
// objects, so that a check and a builder that disagree fail rather than write past them.
class ObjectBuilder
{
public:
    // A non-zero offset and a trail let nextRun resume building in the middle of a list where the
    // last run stopped.
    ObjectBuilder(const unsigned char* bytes, msgpack_object* objects, msgpack_object* end, size_t offset = 0,
                  const unsigned char* trail = nullptr)
        : p(bytes), off(offset), trail(trail), next(objects), end(end)
    {}

    size_t offset() const { return off; }
    const unsigned char* lastTrail() const { return trail; }

    // The next size values, into first and on.
    bool elements(msgpack_object* first, quint32 size)
    {
        // Numbers and short texts, the bulk of every list, without a call each.
        for (msgpack_object* e = first; e != first + size; ++e) {
            // Float64 (0xcb), positive fixint and fixstr are decoded inline; for example 0xa3
            // gives a text of the 3 bytes after it, and any other tag goes through value().
            const unsigned t = p[off];
            if (t == 0xcb) {
                ++off;
                real(*e);
            } else if (t <= 0x7f) {
                ++off;
                positive(*e, t);
            } else if ((t & 0xe0) == 0xa0) {
                ++off;
                bytes(*e, MSGPACK_OBJECT_STR, t & 0x1f);
            } else if (!value(*e)) {
                return false;
            }
        }
        return true;
    }

    // The size of the list at the offset, stepped over its header; false for any other value.
    bool listHeader(quint32* size)
    {
        // 0x90–0x9f hold the size in the low nibble (0x93 is three elements), while 0xdc and 0xdd
        // are followed by a 16- or 32-bit size. On false the offset is left unmoved.
        const unsigned t = p[off];
        if (t >= 0x90 && t <= 0x9f) {
            ++off;
            *size = t & 0x0f;
        } else if (t == 0xdc) {
            ++off;
            *size = length<quint16>();
        } else if (t == 0xdd) {
            ++off;
            *size = length<quint32>();
        } else {
            return false;
        }
        return true;
    }

    // Depth is bounded by the check.
    bool value(msgpack_object& o)
    {
        // Steps over the tag. The range tests rely on their order: once fixints and fixstr are
        // out, t <= 0x8f can only be a fixmap (0x85 is five pairs) and t <= 0x9f only a fixarray.
        const unsigned t = p[off++];
        if (t <= 0x7f) {
            positive(o, t);
            return true;
        }
        if (t >= 0xe0) {
            negative(o, qint8(t));
            // The tag is the value itself in two's complement, so 0xff gives -1.
            return true;
        }
        if (t >= 0xa0 && t <= 0xbf)
            return bytes(o, MSGPACK_OBJECT_STR, t & 0x1f);
        if (t <= 0x8f)
            return map(o, t & 0x0f);
        if (t <= 0x9f)
            return array(o, t & 0x0f);
        switch (t) {
        case 0xc0:
            o.type = MSGPACK_OBJECT_NIL;
            return true;
        case 0xc2:
        case 0xc3:
            o.type = MSGPACK_OBJECT_BOOLEAN;
            o.via.boolean = t == 0xc3;
            return true;
        case 0xc4:
            return sized<quint8>(o, MSGPACK_OBJECT_BIN);
        case 0xc5:
            return sized<quint16>(o, MSGPACK_OBJECT_BIN);
        case 0xc6:
            return sized<quint32>(o, MSGPACK_OBJECT_BIN);
        case 0xc7:
            // The length counts only the data; the ext type byte comes before the data and is
            // stepped over separately in ext().
            return ext(o, length<quint8>());
        case 0xc8:
            return ext(o, length<quint16>());
        case 0xc9:
            return ext(o, length<quint32>());
        case 0xca: {
            // The 32 bits are reinterpreted as a float and widened into f64, while the type stays
            // FLOAT32.
            const quint32 bits = length<quint32>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            o.type = MSGPACK_OBJECT_FLOAT32;
            o.via.f64 = f;
            return true;
        }
        case 0xcb:
            real(o);
            return true;
        case 0xcc:
            positive(o, length<quint8>());
            return true;
        case 0xcd:
            positive(o, length<quint16>());
            return true;
        case 0xce:
            positive(o, length<quint32>());
            return true;
        case 0xcf:
            positive(o, length<quint64>());
            return true;
        case 0xd0:
            // Signed encodings go through integer(), so 0xd0 0x05 gives the positive integer 5, as
            // msgpack-c does.
            integer(o, qint8(length<quint8>()));
            return true;
        case 0xd1:
            integer(o, qint16(length<quint16>()));
            return true;
        case 0xd2:
            integer(o, qint32(length<quint32>()));
            return true;
        case 0xd3:
            integer(o, qint64(length<quint64>()));
            return true;
        case 0xd4:
            return ext(o, 1);
        case 0xd5:
            return ext(o, 2);
        case 0xd6:
            return ext(o, 4);
        case 0xd7:
            return ext(o, 8);
        case 0xd8:
            return ext(o, 16);
        case 0xd9:
            return sized<quint8>(o, MSGPACK_OBJECT_STR);
        case 0xda:
            return sized<quint16>(o, MSGPACK_OBJECT_STR);
        case 0xdb:
            return sized<quint32>(o, MSGPACK_OBJECT_STR);
        case 0xdc:
            return array(o, length<quint16>());
        case 0xdd:
            return array(o, length<quint32>());
        case 0xde:
            return map(o, length<quint16>());
        case 0xdf:
            return map(o, length<quint32>());
        // Among all tags, only 0xc1 reaches this branch.
        default:
            return false;
        }
    }

private:
    // The big-endian number at the offset, stepped over.
    template <typename T>
    T length()
    {
        // Every number read moves trail to its first byte; an empty text read later points here.
        trail = p + off;
        const T v = qFromBigEndian<T>(trail);
        off += sizeof(T);
        return v;
    }

    static void positive(msgpack_object& o, quint64 v)
    {
        o.type = MSGPACK_OBJECT_POSITIVE_INTEGER;
        o.via.u64 = v;
    }

    static void negative(msgpack_object& o, qint64 v)
    {
        o.type = MSGPACK_OBJECT_NEGATIVE_INTEGER;
        o.via.i64 = v;
    }

    static void integer(msgpack_object& o, qint64 v)
    {
        if (v >= 0)
            positive(o, quint64(v));
        else
            negative(o, v);
    }

    void real(msgpack_object& o)
    {
        const quint64 bits = length<quint64>();
        o.type = MSGPACK_OBJECT_FLOAT64;
        std::memcpy(&o.via.f64, &bits, sizeof bits);
    }

    // An empty text or binary keeps the previous trail, which is null if nothing was read yet, and
    // the offset does not move. A non-empty one points at its contents.
    bool bytes(msgpack_object& o, msgpack_object_type type, quint32 size)
    {
        if (size)
            trail = p + off;
        o.type = type;
        o.via.str.size = size;
        o.via.str.ptr = reinterpret_cast<const char*>(trail);
        off += size;
        return true;
    }

    // A text or binary after its length of type T.
    template <typename T>
    bool sized(msgpack_object& o, msgpack_object_type type)
    {
        return bytes(o, type, length<T>());
    }

    // The first byte is the ext type and the data follows it; fixext1 (0xd4) thus steps over two
    // bytes.
    bool ext(msgpack_object& o, quint32 size)
    {
        trail = p + off;
        o.type = MSGPACK_OBJECT_EXT;
        o.via.ext.type = qint8(p[off]);
        o.via.ext.size = size;
        o.via.ext.ptr = reinterpret_cast<const char*>(p + off + 1);
        off += size + 1;
        return true;
    }

    // The next count objects, or null when the check counted fewer.
    msgpack_object* take(quint64 count)
    {
        // The 64-bit comparison makes a count that disagrees with the check fail here instead of
        // writing past end; map passes twice its size in 64 bits so the product cannot wrap.
        if (count > quint64(end - next))
            return nullptr;
        msgpack_object* const taken = next;
        next += count;
        return taken;
    }

    // The array's objects are taken before its elements are built, so a parent's children are
    // contiguous and nested containers get blocks after them.
    bool array(msgpack_object& o, quint32 size)
    {
        msgpack_object* const first = take(size);
        if (!first)
            return false;
        o.type = MSGPACK_OBJECT_ARRAY;
        o.via.array.size = size;
        o.via.array.ptr = first;
        return elements(first, size);
    }

    bool map(msgpack_object& o, quint32 size)
    {
        // Keys sit at even and values at odd positions, each built through value(), so that keys
        // may be of any accepted type.
        msgpack_object* const first = take(quint64(size) * 2);
        if (!first)
            return false;
        o.type = MSGPACK_OBJECT_MAP;
        o.via.map.size = size;
        o.via.map.ptr = reinterpret_cast<msgpack_object_kv*>(first);
        for (msgpack_object* e = first; e != first + 2 * quint64(size); ++e) {
            if (!value(*e))
                return false;
        }
        return true;
    }

    const unsigned char* p;
    size_t off;
    // Where the last number, length or contents began; none yet.
    const unsigned char* trail;
    msgpack_object* next;
    msgpack_object* const end;
};

} // namespace

// The root is allocated apart from the block, so reserveObjects can free and replace the block
// without touching it.
kuMsgPackReader::kuMsgPackReader() : m_root(new msgpack_object)
{
    m_root->type = MSGPACK_OBJECT_NIL;
}

// The block comes from malloc and the root from new, so each is released its own way.
kuMsgPackReader::~kuMsgPackReader()
{
    ::free(m_objects);
    delete m_root;
}

const msgpack_object& kuMsgPackReader::root() const
{
    return *m_root;
}

void kuMsgPackReader::clear()
{
    // Only the held bytes are dropped; m_buffer and m_objects are kept for the next read.
    m_root->type = MSGPACK_OBJECT_NIL;
    m_held = QByteArray();
    m_data = nullptr;
    m_listSize = 0;
    m_given = 0;
    m_inRuns = false;
}

// The decoded bytes live in m_buffer, which the objects then point into.
bool kuMsgPackReader::readHex(const QByteArray& hex, QString* error, Build build)
{
    clear();
    if (!kuMsgPackCheck::decodeHexInto(hex, &m_buffer, error))
        return false;
    return readChecked(m_buffer.constData(), size_t(m_buffer.size()), build, error);
}

// The bytes are held in m_held so that the objects' pointers into them stay valid until the next
// read.
bool kuMsgPackReader::read(const QByteArray& bytes, QString* error, Build build)
{
    clear();
    m_held = bytes;
    return readChecked(m_held.constData(), size_t(m_held.size()), build, error);
}

bool kuMsgPackReader::reserveObjects(size_t need)
{
    // At least one object is asked for, so malloc is never called for zero bytes. The block is
    // replaced when too small, or when it is above keptObjectBytes and this read needs less; its
    // old contents are not kept. On malloc failure the capacity becomes 0 and false is returned.
    need = qMax(need, size_t(1));
    // A large reply's objects are given back after it.
    if (m_objects &&
        (m_capacity < need || (m_capacity * sizeof(msgpack_object) > keptObjectBytes && need < m_capacity))) {
        ::free(m_objects);
        m_objects = nullptr;
    }
    if (!m_objects) {
        m_objects = static_cast<msgpack_object*>(::malloc(need * sizeof(msgpack_object)));
        m_capacity = m_objects ? need : 0;
    }
    return m_objects;
}

kuMsgPackReader::Run kuMsgPackReader::nextRun(int count)
{
    Run run;
    // The count is clamped to 1..maxRun and then to the elements left: for a list of 10000 with
    // 8192 given and a count of 5000, 4096 becomes 1808.
    const quint32 size = qMin(quint32(qBound(1, count, maxRun)), m_listSize - m_given);
    if (size == 0)
        return run;
    if (!m_inRuns) {
        // A list built whole is handed out as slices of its own elements, with no building.
        run.ptr = m_root->via.array.ptr + m_given;
    } else {
        // The block was reserved by the read. Plain values only: a container would find
        // no room, and the checked list cannot hold one.
        msgpack_object* const block = m_objects;
        // Its object range is empty (start equals end), so any container element fails take(),
        // while elements() writes block[0..size).
        ObjectBuilder builder(reinterpret_cast<const unsigned char*>(m_data), block + size, block + size, m_nextOffset,
                              reinterpret_cast<const unsigned char*>(m_trail));
        if (!builder.elements(block, size)) {
            qCritical("List elements from %u on do not match their check: the list ends there", m_given);
            // After a mismatch the list counts as fully given, so later calls return empty runs.
            m_given = m_listSize;
            return Run();
        }
        // Where this run stopped and its trail are where the next run resumes.
        m_nextOffset = builder.offset();
        m_trail = reinterpret_cast<const char*>(builder.lastTrail());
        run.ptr = block;
    }
    run.size = int(size);
    m_given += size;
    return run;
}

bool kuMsgPackReader::readChecked(const char* data, size_t size, Build build, QString* error)
{
    if (size == 0) {
        setError(error, QStringLiteral("empty body"));
        return false;
    }
    if (size > size_t(maxBodyBytes)) {
        setError(error, QStringLiteral("body larger than %1 bytes").arg(maxBodyBytes));
        return false;
    }
    // Nothing is built from bytes that have not been checked: every count then fits.
    kuMsgPackCheck::Layout layout;
    // Map keys are accepted as texts or integers only, which keyText relies on; layout gives the
    // counts of containers and objects.
    if (!kuMsgPackCheck::validate(data, size, error, kuMsgPackCheck::Keys::TextOrInteger, &layout))
        return false;

    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(data);
    m_data = data;
    quint32 listSize = 0;
    // Without objects this builder can only read the root's list header; listHeader is false for
    // any root that is not a list.
    ObjectBuilder header(bytes, nullptr, nullptr);
    // One container means the root list holds only plain values, so runs never meet a nested
    // container.
    if (build == Build::Runs && layout.containers == 1 && header.listHeader(&listSize)) {
        // An empty list still reserves one object through reserveObjects.
        if (!reserveObjects(qMin(size_t(listSize), size_t(maxRun)))) {
            setError(error, QStringLiteral("out of memory"));
            return false;
        }
        m_inRuns = true;
        m_listSize = listSize;
        m_nextOffset = header.offset();
        m_trail = reinterpret_cast<const char*>(header.lastTrail());
        // The root is a list without elements; its size is given by listSize() instead.
        m_root->type = MSGPACK_OBJECT_ARRAY;
        m_root->via.array.size = 0;
        m_root->via.array.ptr = nullptr;
        return true;
    }

    // One block holds every object: its pages are touched once and reused by later replies.
    if (!reserveObjects(size_t(layout.elements))) {
        setError(error, QStringLiteral("out of memory"));
        return false;
    }
    ObjectBuilder builder(bytes, m_objects, m_objects + layout.elements);
    // The build must end exactly at the last byte; any other end means the check and the builder
    // disagree.
    if (!builder.value(*m_root) || builder.offset() != size) {
        m_root->type = MSGPACK_OBJECT_NIL;
        setError(error, QStringLiteral("the value does not match its check"));
        return false;
    }
    // This lets nextRun give slices of a list built whole; for other values listSize() stays 0
    // after clear().
    if (m_root->type == MSGPACK_OBJECT_ARRAY)
        m_listSize = m_root->via.array.size;
    return true;
}

QVariant kuMsgPackReader::toVariant(const msgpack_object& o)
{
    switch (o.type) {
    case MSGPACK_OBJECT_NIL:
    case MSGPACK_OBJECT_EXT:
        return QVariant();
    case MSGPACK_OBJECT_BOOLEAN:
        return bool(o.via.boolean);
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        // For example 3000000000 is above INT_MAX and becomes a qlonglong, and only values above
        // LLONG_MAX become qulonglong.
        if (o.via.u64 <= quint64(INT_MAX))
            return int(o.via.u64);
        if (o.via.u64 <= quint64(LLONG_MAX))
            return qlonglong(o.via.u64);
        return qulonglong(o.via.u64);
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        if (o.via.i64 >= INT_MIN)
            return int(o.via.i64);
        return qlonglong(o.via.i64);
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
        return o.via.f64;
    case MSGPACK_OBJECT_STR:
        // The bytes are copied, so the QVariant outlives the reader.
        return QByteArray(o.via.str.ptr, int(o.via.str.size));
    case MSGPACK_OBJECT_BIN:
        return QByteArray(o.via.bin.ptr, int(o.via.bin.size));
    case MSGPACK_OBJECT_ARRAY: {
        QVariantList list;
        list.reserve(int(o.via.array.size));
        for (uint32_t i = 0; i < o.via.array.size; ++i)
            list.append(toVariant(o.via.array.ptr[i]));
        return list;
    }
    case MSGPACK_OBJECT_MAP: {
        QVariantMap map;
        for (uint32_t i = 0; i < o.via.map.size; ++i) {
            const msgpack_object_kv& kv = o.via.map.ptr[i];
            // For a repeated key, or for keys that give the same text, the later entry replaces
            // the earlier one.
            map.insert(keyText(kv.key), toVariant(kv.val));
        }
        return map;
    }
    }
    // Reached by object types not listed above.
    return QVariant();
}

bool kuMsgPackReader::fromHex(const QByteArray& hex, QByteArray* bytes, QString* error)
{
    return kuMsgPackCheck::fromHex(hex, bytes, error);
}

bool kuMsgPackReader::validate(const char* data, size_t size, QString* error)
{
    return kuMsgPackCheck::validate(data, size, error);
}

bool kuMsgPackReader::unpack(const QByteArray& bytes, QVariant* value, QString* error)
{
    // A temporary reader builds the whole value; toVariant copies it out before the reader and its
    // buffers go away.
    kuMsgPackReader reader;
    const bool ok = reader.read(bytes, error);
    *value = ok ? toVariant(reader.root()) : QVariant();
    return ok;
}

bool kuMsgPackReader::unpackHex(const QByteArray& hex, QVariant* value, QString* error)
{
    kuMsgPackReader reader;
    const bool ok = reader.readHex(hex, error);
    *value = ok ? toVariant(reader.root()) : QVariant();
    return ok;
}
