/*
 * Reads a reply body chunk by chunk: begin() checks the encoding and the announced length, add()
 * passes raw bytes to deliver() either straight or through zlib in inflateChunk(), and finish()
 * requires a compressed stream to have reached its end. deliver() applies the limit to the
 * inflated count and gives the bytes to the sink or keeps them. The first failure sticks: begin(),
 * add() and finish() then return false, and take() gives an empty body.
 */
#include "kubodyreader.h"

#include <zlib.h>

#include <cstring>

struct kuBodyReader::Inflater
{
    z_stream stream;
    Inflater()
    {
        // Null allocator fields make zlib use its default allocators.
        std::memset(&stream, 0, sizeof stream);
        // 15 + 32: a gzip or a zlib wrapper, told by its header.
        inflateInit2(&stream, 15 + 32);
    }
    ~Inflater() { inflateEnd(&stream); }
};

kuBodyReader::kuBodyReader(qint64 limit) : m_limit(limit)
{}

kuBodyReader::~kuBodyReader() = default;

void kuBodyReader::setSink(std::function<bool(const char*, qint64)> sink)
{
    m_sink = std::move(sink);
}

void kuBodyReader::fail(const QString& text)
{
    if (!m_failure.isEmpty())
        return;
    m_failure = text;
    // Whatever a refused body took is given back now, not when the reply goes.
    m_body = QByteArray();
    // Dropping the inflater runs inflateEnd, so zlib's state is freed here too.
    m_inflater.reset();
}

bool kuBodyReader::begin(const QByteArray& contentEncoding, qint64 contentLength)
{
    if (failed())
        return false;
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    // "deflate" goes through the same header detection, so it must carry a zlib wrapper; a raw
    // deflate stream fails as damaged.
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        m_inflater = std::make_unique<Inflater>();
    } else if (!encoding.isEmpty() && encoding != "identity") {
        fail(QStringLiteral("unknown content encoding \"%1\"").arg(QString::fromLatin1(encoding)));
        return false;
    }
    // A compressed body's Content-Length counts wire bytes, so only a plain one is checked up
    // front; an unknown length (-1) never exceeds the limit.
    if (!m_inflater && contentLength > m_limit) {
        m_exceeded = true;
        fail(QStringLiteral("body of %1 bytes announced, larger than %2 bytes").arg(contentLength).arg(m_limit));
        return false;
    }
    return true;
}

bool kuBodyReader::deliver(const char* data, qint64 size)
{
    if (size <= 0)
        return true;
    // Checked before counting: with limit 1000 and 900 bytes in, a 200-byte chunk is refused whole
    // and nothing of it is kept.
    if (m_bytes + size > m_limit) {
        m_exceeded = true;
        fail(QStringLiteral("body larger than %1 bytes").arg(m_limit));
        return false;
    }
    m_bytes += size;
    if (m_sink) {
        if (!m_sink(data, size)) {
            fail(QStringLiteral("the body could not be stored"));
            return false;
        }
        return true;
    }
    m_body.append(data, int(size));
    return true;
}

bool kuBodyReader::add(const char* data, qint64 size)
{
    if (failed())
        return false;
    if (size <= 0)
        return true;
    m_wireBytes += size;
    if (!m_inflater)
        return deliver(data, size);
    if (m_streamEnded) {
        fail(QStringLiteral("bytes after the end of the compressed body"));
        return false;
    }
    return inflateChunk(data, size);
}

bool kuBodyReader::inflateChunk(const char* data, qint64 size)
{
    z_stream& z = m_inflater->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char out[64 * 1024];
    // Loops while input is left or the output buffer came back full, as zlib may hold more output.
    do {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        const int result = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible, so it is not treated as damage.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            fail(QStringLiteral("damaged compressed body"));
            return false;
        }
        const qint64 produced = qint64(sizeof out - z.avail_out);
        // Counted against what was consumed so far: a bomb is refused at its first megabytes.
        const qint64 consumed = m_wireBytes - qint64(z.avail_in);
        // With 50,000 bytes consumed, up to 4 MiB passes at any ratio; 6,000,000 bytes out exceeds
        // both the floor and 5,000,000, so the body is refused.
        if (m_bytes + produced > inflateRatioFloor && m_bytes + produced > consumed * maxInflateRatio) {
            fail(QStringLiteral("compressed body inflates more than %1 times: refused after %2 bytes")
                         .arg(maxInflateRatio)
                         .arg(m_bytes + produced));
            return false;
        }
        if (!deliver(out, produced))
            return false;
        if (result == Z_STREAM_END) {
            m_streamEnded = true;
            if (z.avail_in > 0) {
                fail(QStringLiteral("bytes after the end of the compressed body"));
                return false;
            }
            return true;
        }
        if (result == Z_BUF_ERROR)
            return true; // needs more input
    } while (z.avail_in > 0 || z.avail_out == 0);
    return true;
}

bool kuBodyReader::finish()
{
    if (failed())
        return false;
    if (m_inflater && !m_streamEnded) {
        fail(QStringLiteral("compressed body cut off"));
        return false;
    }
    return true;
}

QByteArray kuBodyReader::take()
{
    QByteArray body;
    // The swap leaves m_body empty, so a second take() returns nothing.
    if (!failed())
        body.swap(m_body);
    return body;
}
