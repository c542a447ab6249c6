#pragma once

// Records as the server sends them, and what the program's converter makes of a snapshot
// reply for the windows.

#include "dcmessagepack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>

// A live limit order to buy 10 at 250.5; its stop conditions are unused.
inline QVariantList limitOrderValues(qint64 id, int paperID)
{
    return {id,
            QByteArray("2026-12-09"),
            QByteArray("10:00:00"),
            paperID,
            1,
            10,
            250.5,
            2505.0,
            1,
            0,
            0,
            QByteArray(),
            0,
            0,
            0,
            0,
            0.0,
            0.0,
            0.0,
            0.0};
}

// A purchase of 10 at 250.5.
inline QVariantList tradeValues(qint64 id, int paperID)
{
    return {id,          QByteArray("2026-12-09"), QByteArray("10:00:01"), paperID, 1, 10, 250.5, 2505.0, 1.5, 1000.0,
            QByteArray()};
}

struct Decoded
{
    QJsonObject object;
    QJsonArray array;
};

// The snapshot the converter emits for the hex reply of the stream; paperID is the one asked for.
inline Decoded decodeSnapshot(WinType winType, const QByteArray& hex, int paperID)
{
    dcMessagePack converter;
    Decoded out;
    auto toObject = [&out](int, QJsonObject o) { out.object = o; };
    auto toArray = [&out](int, QJsonArray a) { out.array = a; };
    auto accounts = [&out](QJsonObject o) { out.object = o; };
    QObject::connect(&converter, &dcMessagePack::on_snapshotQuotes, toObject);
    QObject::connect(&converter, &dcMessagePack::on_snapshotOrderBook, toArray);
    QObject::connect(&converter, &dcMessagePack::on_snapshotLastTrades, toArray);
    QObject::connect(&converter, &dcMessagePack::on_snapshotOrders, accounts);
    QObject::connect(&converter, &dcMessagePack::on_snapshotTrades, accounts);
    QObject::connect(&converter, &dcMessagePack::on_snapshotPositions, accounts);
    if (winType < wtPortfolio)
        converter.slot_marketDataReceived(hex, paperID, winType);
    else
        converter.slot_tradeDataReceived(hex, winType);
    converter.waitForDone();
    return out;
}
