#pragma once

#include <QByteArray>
#include <QLatin1String>

// A login or order request that the server answered with a redirect: a connection never follows
// it (sent again elsewhere, the request might be taken twice). The connection hands on, as the
// request's one reply, the hex text of the MessagePack map {"notTaken": status}. For a login the
// terminal has no session and says so with the status; for an order it cannot tell whether the
// server carried it out (a box in front may answer 303 after the work is done): it tells the
// outcome as unknown, with the status, and watches the orders stream as for an unanswered order.
namespace kuNotTaken {

inline constexpr QLatin1String key("notTaken", 8);

// The reply for an answer with this HTTP status (100 to 999).
inline QByteArray reply(int httpStatus)
{
    QByteArray map;
    map.append(char(0x81)); // a map of one entry
    map.append(char(0xa0 | key.size()));
    map.append(key.data(), key.size());
    map.append(char(0xcd)); // a 16-bit unsigned integer, big-endian
    map.append(char((httpStatus >> 8) & 0xff));
    map.append(char(httpStatus & 0xff));
    return map.toHex();
}

} // namespace kuNotTaken
