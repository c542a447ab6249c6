/*
 * Gives each converter test a fresh dcMessagePack with a ConverterRecorder attached, a helper that
 * runs one call on it and returns the lines it produced, and pairs of builders: a value list as
 * the server sends it, and the compact JSON the converter is expected to hand on for quotes,
 * orders and trades. makeConverter and dropConverter must bracket every test function, and run
 * needs both pointers set.
 */
#pragma once

// What the tests of the converter's streams share: a converter made anew for each test function with
// the recorder of what it hands on, and records as the server sends them and as they are handed on.

#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "msgpackfixture.h"

#include <QString>
#include <QVariantList>

#include <functional>

class ConverterFixture
{
protected:
    // The recorder connects in its constructor, so it is made right after the converter and before
    // any call; a signal emitted earlier would go unrecorded.
    void makeConverter()
    {
        converter = new dcMessagePack;
        recorder = new ConverterRecorder(converter);
    }

    // The recorder goes first because it keeps a pointer to the converter. Both pointers are left
    // dangling, so run needs another makeConverter.
    void dropConverter()
    {
        delete recorder;
        delete converter;
    }

    // Because take waits for the converter and delivers queued events, queued signals are
    // included, and the list is emptied for the next run.
    QStringList run(const std::function<void(dcMessagePack*)>& call)
    {
        call(converter);
        return recorder->take();
    }

    dcMessagePack* converter = nullptr;
    ConverterRecorder* recorder = nullptr;
};

// Expected texts, matched against the message part of recorded lines.
const QString unknownError = QStringLiteral("Сервер сообщил об ошибке с неизвестным кодом.");
const QString wrongPassword = QStringLiteral("Неверное имя пользователя или пароль.");

// Every number is distinct, so a value sent to the wrong key shows up. For example, 1.5 at index 1
// must come out as "buy", and 17.5 at index 17 as "price".
inline QVariantList quoteValues(int id)
{
    return {id, 1.5, 2, 3.5, 4, 5, 6, 7.5, 8.5, 9.5, 10.5, 11.5, 12, 13, 14.5, 15.5, 16.5, 17.5};
}

// Returns a pointer into one static buffer that every call overwrites, so the result is good only
// until the next call. Keys are in sorted order, which is how QJsonObject writes them.
inline const char* quoteJson(int id)
{
    static QByteArray text;
    text = QStringLiteral(
                   "{\"avg\":11.5,\"bestBuy\":15.5,\"bestSell\":16.5,\"buy\":1.5,\"last\":10.5,\"max\":8.5,\"min\":9.5,"
                   "\"moneyVol\":14.5,\"open\":7.5,\"paperID\":%1,\"paperVol\":12,\"price\":17.5,\"sell\":3.5,"
                   "\"toBuy\":2,"
                   "\"toBuyTotal\":5,\"toSell\":4,\"toSellTotal\":6,\"volume\":13}")
                   .arg(id)
                   .toUtf8();
    return text.constData();
}

// The reason sits at index 11 as a QVariant, so a test can pass text, bin or a wrong type there.
inline QVariantList orderValues(int id, const QVariant& reason)
{
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:00"),
            42,
            1,
            10,
            250.5,
            5.0,
            2,
            1,
            0,
            reason,
            3,
            4,
            0,
            1,
            1.25,
            2.25,
            3.25,
            4.25};
}

inline QString orderJson(int id, const QString& reason)
{
    return QStringLiteral(
                   "{\"act\":1,\"amount\":10,\"balance\":5,\"date\":\"2026-12-09\",\"fcond\":3,\"ifPrice1\":1.25,"
                   "\"ifPrice2\":3.25,\"isMarket1\":0,\"isMarket2\":1,\"limitation\":0,\"order_id\":%1,\"paper_id\":42,"
                   "\"price\":250.5,\"reason\":\"%2\",\"scond\":4,\"status\":2,\"stopPrice1\":2.25,\"stopPrice2\":4.25,"
                   "\"time\":\"10:00:00\",\"type\":1}")
            .arg(id)
            .arg(reason);
}

// The note is packed as KOI8-R bytes in bin, while tradeJson expects it decoded.
inline QVariantList tradeValues(int id, const QVariant& account)
{
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:01"),
            42,
            -1,
            3,
            99.5,
            298.5,
            0.25,
            account,
            bin(koi8(QStringLiteral("Заметка")))};
}

// The account goes in without quotes, so the caller passes a JSON literal such as a number.
inline QString tradeJson(int id, const QString& account)
{
    return QStringLiteral("{\"account\":%2,\"act\":-1,\"amount\":3,\"comiss\":0.25,\"date\":\"2026-12-09\",\"note\":"
                          "\"Заметка\","
                          "\"paper_id\":42,\"price\":99.5,\"time\":\"10:00:01\",\"total\":298.5,\"trade_id\":%1}")
            .arg(id)
            .arg(account);
}
