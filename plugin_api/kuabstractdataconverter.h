#pragma once

#include "wintype.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>

// Seam between the raw reply bodies a connection delivers and the windows.
// The order of signals and slots is part of the interface (moc indexes and
// the table of virtual functions follow it).
//
// Threads, as the terminal's converter keeps them. It lives on the GUI thread. Its reply
// slots run there, the connection's replies being delivered to it (queued when emitted on
// another thread), except slot_receivedUpdates, which it takes in the thread that emits
// on_receivedUpdates. Market, account, additional and update replies are decoded on the
// converter's own decoding thread, one reply after another in arrival order. Then:
// - on the decoding thread: the snapshot signals (on_snapshotChart, on_snapshotOrderBook,
//   on_snapshotLastTrades, on_snapshotQuotes, on_snapshotPositions, on_snapshotOrders,
//   on_snapshotTrades), on_snapshotAdditionalData and the on_receviedError of those replies
//   and of update replies (WinType 0);
// - on the converter's own thread (the GUI thread), after decoding: the update signals
//   (on_updateQuotes, on_updateChart, on_updateOrderBook, on_updateLastTrades,
//   on_updateLastPrice, on_updatePositions, on_updateOrders, on_updateTrades), all of one
//   reply in one go, and on_snapshotPapers, once the instrument list is filled;
// - on the GUI thread, where the slot ran: on_statusAuthorization and on_receviedError of
//   the login (wtAuthorization), on_syncDateTime and on_orderOutcome.
// A receiver on the GUI thread connects with the automatic connection type; one that
// touches widgets must never take a decoding-thread signal with a direct connection.
class kuAbstractDataConverter : public QObject
{
    Q_OBJECT
public:
    // How an order request ended (on_orderOutcome).
    enum OrderOutcome
    {
        ooConfirmed = 0,
        ooRefused = 1,
        ooNoReply = 2
    };
    // How a login ended: the third argument of on_receviedError for wtAuthorization
    // (1 to 4 are notices that let the login go on).
    enum LoginLevel
    {
        llAccepted = 0,
        // The server refused this user: trying again cannot help.
        llRefused = 5,
        // The server answered with trouble of its own (its database, a restart), which may pass.
        llServerTrouble = 6,
        // No usable reply: none, or no session in it.
        llNoReply = 7
    };

    explicit kuAbstractDataConverter(QObject* parent = nullptr) : QObject(parent) {}
    ~kuAbstractDataConverter() override = default;

signals:
    void on_statusAuthorization(QVariantList listResponse = QVariantList());
    void on_snapshotPapers();
    void on_snapshotChart(int paperID, QVariant data);
    void on_updateChart(int paperID, QVariant data);
    void on_snapshotOrderBook(int paperID, QJsonArray orderBook);
    void on_updateOrderBook(int paperID, QJsonArray orderBook);
    void on_snapshotLastTrades(int paperID, QJsonArray lastTrades);
    void on_updateLastTrades(int paperID, QJsonArray lastTrades);
    void on_snapshotQuotes(int paperID, QJsonObject quotes);
    void on_updateQuotes(int paperID, QJsonObject quotes);
    void on_syncDateTime();
    void on_updateLastPrice(int paperID, double lastPrice);
    void on_snapshotPositions(QJsonObject jsonPositions);
    void on_updatePositions(QJsonObject jsonPositions);
    void on_snapshotOrders(QJsonObject jsonOrders);
    void on_updateOrders(QJsonObject jsonOrders);
    void on_snapshotTrades(QJsonObject jsonTrades);
    void on_updateTrades(QJsonObject jsonTrades);
    void on_receviedError(WinType winType, QString msg, int paperID);
    void on_snapshotAdditionalData(WinType winType, QVariantList dataList, QVariantMap args);
    // The answer to one order request: the object sent (with its "type"), an OrderOutcome and,
    // for a refusal, the server's text.
    void on_orderOutcome(QJsonObject orderObject, int outcome, QString msg);

public slots:
    virtual void slot_authorizedData(QByteArray hexData) {}
    virtual void slot_marketDataReceived(QByteArray hexData, int paperID, WinType winType) {}
    virtual void slot_tradeDataReceived(QByteArray hexData, WinType winType) {}
    virtual void slot_additionalDataReceived(QByteArray hexData, WinType winType, QVariantMap args) {}
    virtual void slot_snapshotDateTime(QByteArray hexData) {}
    virtual void slot_orderStatus(QByteArray hexData, QJsonObject orderObject) {}
    virtual void slot_receivedUpdates(QByteArray hexData) {}
};
