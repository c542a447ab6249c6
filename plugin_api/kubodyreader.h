#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// A reply body as its bytes come off the wire, in the thread that reads them. A
// gzip or deflate body is inflated here as it streams in, so the bytes are counted
// after inflation and a body is refused as soon as it passes the limit, or as soon
// as it inflates far more than real replies do: a bomb costs no more than a
// small reply and never reaches its full size in memory.
class kuBodyReader
{
public:
    // Bodies inflated up to this size are taken at any ratio; beyond it each
    // compressed byte may give at most maxInflateRatio bytes.
    static constexpr qint64 inflateRatioFloor = 4 * 1024 * 1024;
    static constexpr qint64 maxInflateRatio = 100;

    explicit kuBodyReader(qint64 limit);
    ~kuBodyReader();
    kuBodyReader(const kuBodyReader&) = delete;
    kuBodyReader& operator=(const kuBodyReader&) = delete;

    // The reply's Content-Encoding and, when known (else -1), its Content-Length;
    // false once the body is refused for either.
    bool begin(const QByteArray& contentEncoding, qint64 contentLength);
    // Bytes as they arrive; false once the body is refused.
    bool add(const char* data, qint64 size);
    bool add(const QByteArray& data) { return add(data.constData(), data.size()); }
    // Every byte has arrived: a compressed body must have ended.
    bool finish();
    // Refuses the body for a reason of the caller's.
    void fail(const QString& text);

    // Bytes go to the sink instead of being kept; false from it refuses the body.
    void setSink(std::function<bool(const char* data, qint64 size)> sink);

    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    bool exceededLimit() const { return m_exceeded; }
    bool compressed() const { return m_inflater != nullptr; }
    qint64 limit() const { return m_limit; }
    qint64 bytes() const { return m_bytes; }         // after inflation
    qint64 wireBytes() const { return m_wireBytes; } // as they came
    // The body, left empty; empty after a failure.
    QByteArray take();

private:
    bool deliver(const char* data, qint64 size);
    bool inflateChunk(const char* data, qint64 size);

    struct Inflater;
    qint64 m_limit;
    qint64 m_bytes = 0;
    qint64 m_wireBytes = 0;
    QByteArray m_body;
    QString m_failure;
    std::function<bool(const char*, qint64)> m_sink;
    std::unique_ptr<Inflater> m_inflater;
    bool m_streamEnded = false;
    bool m_exceeded = false;
};
