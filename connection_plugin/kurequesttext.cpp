/*
 * Builds the text that goes into request URLs and checks or prints what comes back. It covers
 * percent-encoding of values, a one-pass placeholder filler, masking of URLs for the log, quoting
 * of reply bytes, and a small MessagePack reader that recognises the server's closed-session map.
 * The two reader helpers in the anonymous namespace move a shared offset forward, so
 * isClosedSession can walk a map one entry at a time. Each read fails rather than run past the end
 * of the bytes.
 */
#include "kurequesttext.h"

#include "kumsgpackcheck.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

namespace kuRequestText {

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString login(const QString& name, QTextCodec* cp1251)
{
    const QByteArray bytes = cp1251 ? cp1251->fromUnicode(name) : name.toLatin1();
    const QByteArray text = bytes.toPercentEncoding();
    const int zero = text.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? text : text.left(zero));
}

QString wholeNumber(qint64 value)
{
    return QString::number(value);
}

QString price(double value)
{
    return QString::number(value, 'f', 6);
}

QString accountHash(const QString& account)
{
    static QTextCodec* koi8 = QTextCodec::codecForName("KOI8-R");
    return QString::fromLatin1(QCryptographicHash::hash(koi8->fromUnicode(account), QCryptographicHash::Sha1).toHex());
}

QString fill(const QString& pattern, const QStringList& values)
{
    QString result;
    result.reserve(pattern.size() + 64);
    const int count = values.size();
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size() || !pattern.at(i + 1).isDigit()) {
            result += c;
            continue;
        }
        int number = pattern.at(i + 1).digitValue();
        int width = 1;
        // Two digits are read as one number only when that many values exist. With 12 values "%12"
        // is the twelfth value; with 3 values it is the first value followed by a literal '2'.
        if (i + 2 < pattern.size() && pattern.at(i + 2).isDigit()) {
            const int two = number * 10 + pattern.at(i + 2).digitValue();
            if (two <= count) {
                number = two;
                width = 2;
            }
        }
        // %0, or a number beyond the values, stays literal: "%5" with two values remains "%5".
        if (number >= 1 && number <= count) {
            result += values.at(number - 1);
            // This skips the digits, and the loop's ++i then moves past the last one. Inserted
            // values are never scanned again.
            i += width;
        } else {
            result += c;
        }
    }
    return result;
}

bool isHealthyReply(const QByteArray& hexData, QString* why)
{
    return kuMsgPackCheck::isDataReply(hexData, why);
}

namespace {

// A MessagePack string at *at (fixstr or str8), moved past; false when there is none.
bool readText(const QByteArray& bytes, int* at, QByteArray* text)
{
    if (*at >= bytes.size())
        return false;
    const auto head = uchar(bytes.at(*at));
    int length = 0;
    int start = *at + 1;
    // fixstr (101xxxxx) carries up to 31 bytes in its low five bits, and str8 (0xd9) has one
    // length byte, up to 255. Longer string forms are refused.
    if ((head & 0xe0) == 0xa0) {
        length = head & 0x1f;
    } else if (head == 0xd9 && start < bytes.size()) {
        length = uchar(bytes.at(start));
        ++start;
    } else {
        return false;
    }
    // A declared length that runs past the buffer is refused before any byte is taken.
    if (start + length > bytes.size())
        return false;
    *text = bytes.mid(start, length);
    *at = start + length;
    return true;
}

// A non-negative MessagePack integer at *at of at most four bytes, moved past.
bool readCount(const QByteArray& bytes, int* at, quint32* value)
{
    if (*at >= bytes.size())
        return false;
    const auto head = uchar(bytes.at(*at));
    int width = 0;
    // A positive fixint (0..127) is its own value in the head byte.
    if (head < 0x80) {
        *value = head;
        ++*at;
        return true;
    }
    // uint8, uint16 and uint32 follow the head big-endian: cd 01 02 reads as 258.
    if (head == 0xcc)
        width = 1;
    else if (head == 0xcd)
        width = 2;
    else if (head == 0xce)
        width = 4;
    else
        return false;
    if (*at + 1 + width > bytes.size())
        return false;
    quint32 v = 0;
    for (int k = 0; k < width; ++k)
        v = (v << 8) | uchar(bytes.at(*at + 1 + k));
    *value = v;
    *at += 1 + width;
    return true;
}

} // namespace

bool isClosedSession(const QByteArray& hexData, bool* byOtherLogin)
{
    if (byOtherLogin)
        *byOtherLogin = false;
    // {"error_code": 7}, and at most the server's word on why: {"reason": "another_login"}.
    // Any other shape is no closed session this connection can be sure of.
    const QByteArray bytes = QByteArray::fromHex(hexData.trimmed());
    if (bytes.isEmpty())
        return false;
    const auto head = uchar(bytes.at(0));
    // Only a fixmap of one or two entries is accepted. The entry count comes from the low nibble.
    if (head != 0x81 && head != 0x82)
        return false;
    int at = 1;
    bool closed = false;
    bool otherLogin = false;
    for (int entry = 0; entry < (head & 0x0f); ++entry) {
        QByteArray key;
        if (!readText(bytes, &at, &key))
            return false;
        if (key == "error_code") {
            quint32 code = 0;
            if (!readCount(bytes, &at, &code))
                return false;
            // A repeated key overwrites the earlier one, so the last error_code decides.
            closed = code == 7;
        } else if (key == "reason") {
            QByteArray reason;
            if (!readText(bytes, &at, &reason))
                return false;
            otherLogin = reason == "another_login";
        } else {
            return false;
        }
    }
    // Bytes left after the map also reject it. byOtherLogin is written only on success and stays
    // false otherwise.
    if (!closed || at != bytes.size())
        return false;
    if (byOtherLogin)
        *byOtherLogin = otherLogin;
    return true;
}

QString forLog(const QUrl& url)
{
    // Group 1 keeps "?ID=" or "&ID=" and masks the value. The password pattern also covers PW as
    // the first parameter: "?PW=x&ID=1" becomes "?PW=x&ID=***" and then "?ID=***".
    static const QRegularExpression session(QStringLiteral("([?&]ID=)[^&#]*"));
    static const QRegularExpression password(QStringLiteral("&PW=[^&#]*|PW=[^&#]*&?"));
    return url.toString(QUrl::FullyEncoded).replace(session, QStringLiteral("\\1***")).remove(password);
}

QString quoted(const QByteArray& bytes, int maxBytes)
{
    QString text = QStringLiteral("\"");
    const int shown = qMin(bytes.size(), maxBytes);
    for (int i = 0; i < shown; ++i) {
        const auto c = uchar(bytes.at(i));
        // The quote and the backslash are escaped too, so the quoted text stays unambiguous. A
        // newline shows as \x0a.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            text += QChar(c);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('"');
    // A cut text tells the full size. 100 bytes with the default limit show 64 of them, then "
    // (100 bytes)".
    if (bytes.size() > shown)
        text += QStringLiteral(" (%1 bytes)").arg(bytes.size());
    return text;
}

} // namespace kuRequestText
