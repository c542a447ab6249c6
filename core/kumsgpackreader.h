#pragma once

#include "kumsgpackcheck.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct msgpack_object;

// Turns untrusted reply bytes into msgpack-c's objects, after checking them.
// A reader object keeps its buffers between reads, so the large replies of one
// decoding thread reuse the same memory; the records are built straight from
// its objects (root()).
// As Qt values: arrays become QVariantList, maps QVariantMap, str and bin values
// QByteArray (raw bytes: the caller chooses the codec), integers int when they
// fit, otherwise qlonglong or qulonglong, floats double, nil and ext a null
// QVariant. Map keys are taken as Latin-1 text so that no two byte keys collapse.
class kuMsgPackReader
{
public:
    // The limits of kuMsgPackCheck.
    static constexpr int maxDepth = kuMsgPackCheck::maxDepth;
    static constexpr int maxBodyBytes = kuMsgPackCheck::maxBodyBytes;
    static constexpr int maxValues = kuMsgPackCheck::maxValues;
    // Object memory kept for the next read; a larger reply's is given back after it.
    static constexpr size_t keptObjectBytes = 32 * 1024 * 1024;
    // Most elements in one run (see nextRun).
    static constexpr int maxRun = 4096;

    kuMsgPackReader();
    ~kuMsgPackReader();
    kuMsgPackReader(const kuMsgPackReader&) = delete;
    kuMsgPackReader& operator=(const kuMsgPackReader&) = delete;

    // How a list of plain values (numbers, texts, binaries, nil, booleans, exts: no
    // list or map among them) is built: whole, or run by run as nextRun() asks, into
    // one small block reused from run to run, so that a large list's objects are never
    // all held at once and stay in the processor's cache. Any other value is built whole.
    enum class Build
    {
        Whole,
        Runs
    };

    // Strict hex text (see fromHex) or bytes to objects, valid until the next
    // read; false with the reason otherwise, and root() is then nil.
    bool readHex(const QByteArray& hex, QString* error = nullptr, Build build = Build::Whole);
    bool read(const QByteArray& bytes, QString* error = nullptr, Build build = Build::Whole);
    // The value read last; a list built in runs holds none of its elements here.
    const msgpack_object& root() const;

    // The elements of the list read last; 0 for a value that is no list.
    int listSize() const { return int(m_listSize); }

    struct Run
    {
        const msgpack_object* ptr = nullptr;
        int size = 0;
    };
    // The next elements of the list read last, in order, at most count of them (at
    // least one, at most maxRun), valid until the next run or read; none once all were given, and
    // none for a value that is no list. A list built whole gives parts of root().
    Run nextRun(int count);

    // The Qt value of an object, as described above.
    static QVariant toVariant(const msgpack_object& object);

    // Strict hex decoding: even length and hex digits only, surrounding
    // white space aside. Returns false and leaves bytes empty otherwise.
    static bool fromHex(const QByteArray& hex, QByteArray* bytes, QString* error = nullptr);

    // Decodes exactly one value that fills the whole buffer.
    static bool unpack(const QByteArray& bytes, QVariant* value, QString* error = nullptr);

    // fromHex followed by unpack.
    static bool unpackHex(const QByteArray& hex, QVariant* value, QString* error = nullptr);

    // Checks the structure without building anything: every count fits in the
    // bytes left, nesting stays within maxDepth, at most maxValues values,
    // nothing is cut short or left over.
    static bool validate(const char* data, size_t size, QString* error = nullptr);

private:
    bool readChecked(const char* data, size_t size, Build build, QString* error);
    void clear();
    // At least need objects in m_objects.
    bool reserveObjects(size_t need);

    // Hex replies are decoded into this buffer, kept between reads.
    QByteArray m_buffer;
    // Bytes read as they came (objects point into them).
    QByteArray m_held;
    // Every object but the root, in one block.
    msgpack_object* m_objects = nullptr;
    size_t m_capacity = 0;
    msgpack_object* m_root = nullptr;

    // The list given in runs: the bytes read, its elements and how many were given;
    // for one built in runs, where its next element begins and where the last number,
    // length or text before it began (see the builder).
    const char* m_data = nullptr;
    quint32 m_listSize = 0;
    quint32 m_given = 0;
    bool m_inRuns = false;
    size_t m_nextOffset = 0;
    const char* m_trail = nullptr;
};
