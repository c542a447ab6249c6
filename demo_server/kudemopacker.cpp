/*
 * Wraps a msgpack-c simple buffer and packer. The constructor creates both, with the packer
 * writing into the buffer, and the destructor frees them. Each writer appends one item and returns
 * the packer, so calls chain. After array(n) or map(n) the caller must write exactly n items or n
 * key-value pairs. bytes() copies the buffer; hex() turns it into the reply text.
 */
#include "kudemopacker.h"

#include <msgpack.h>

kuDemoPacker::kuDemoPacker()
    : m_buffer(msgpack_sbuffer_new()), m_packer(msgpack_packer_new(m_buffer, msgpack_sbuffer_write))
{}

kuDemoPacker::~kuDemoPacker()
{
    msgpack_packer_free(m_packer);
    msgpack_sbuffer_free(m_buffer);
}

kuDemoPacker& kuDemoPacker::array(quint32 size)
{
    msgpack_pack_array(m_packer, size);
    return *this;
}

kuDemoPacker& kuDemoPacker::map(quint32 size)
{
    msgpack_pack_map(m_packer, size);
    return *this;
}

kuDemoPacker& kuDemoPacker::integer(qint64 value)
{
    msgpack_pack_int64(m_packer, value);
    return *this;
}

kuDemoPacker& kuDemoPacker::real(double value)
{
    msgpack_pack_double(m_packer, value);
    return *this;
}

kuDemoPacker& kuDemoPacker::str(const QByteArray& bytes)
{
    // A MessagePack string is a length header followed by its body, so both calls are needed.
    msgpack_pack_str(m_packer, size_t(bytes.size()));
    msgpack_pack_str_body(m_packer, bytes.constData(), size_t(bytes.size()));
    return *this;
}

kuDemoPacker& kuDemoPacker::bin(const QByteArray& bytes)
{
    msgpack_pack_bin(m_packer, size_t(bytes.size()));
    msgpack_pack_bin_body(m_packer, bytes.constData(), size_t(bytes.size()));
    return *this;
}

kuDemoPacker& kuDemoPacker::nil()
{
    msgpack_pack_nil(m_packer);
    return *this;
}

kuDemoPacker& kuDemoPacker::raw(const QByteArray& packed)
{
    // Bypasses the packer: the bytes must already form complete values, and each counts toward the
    // enclosing array's size.
    msgpack_sbuffer_write(m_buffer, packed.constData(), size_t(packed.size()));
    return *this;
}

QByteArray kuDemoPacker::bytes() const
{
    return QByteArray(m_buffer->data, int(m_buffer->size));
}

QByteArray kuDemoPacker::hex() const
{
    return bytes().toHex();
}

QByteArray kuDemoPacker::errorReply(int code)
{
    kuDemoPacker p;
    p.map(1).str("error_code").integer(code);
    return p.hex();
}

QByteArray kuDemoPacker::closedByLoginReply()
{
    kuDemoPacker p;
    p.map(2).str("error_code").integer(7).str("reason").str("another_login");
    return p.hex();
}
