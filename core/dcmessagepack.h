#pragma once

#include "kuabstractdataconverter.h"
#include "kumsgpackreader.h"
#include "kupaperinfo.h"
#include "kuserialworker.h"
#include "kustreamfailures.h"

#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class kuCandleStore;
struct msgpack_object;

// Converter for replies that are hex text of one MessagePack value.
// Market, trade, additional and update replies are decoded on one dedicated
// thread, in arrival order; login, server time and order replies in the caller's.
class dcMessagePack : public kuAbstractDataConverter
{
    Q_OBJECT
public:
    // Instrument id passed with every error the converter reports.
    static constexpr int noPaper = -100;

    explicit dcMessagePack(QObject* parent = nullptr);
    ~dcMessagePack() override;

    // Hex body to the list it carries, read by reader (and valid until its next
    // read); a server error, a malformed body or a value that is not a list
    // emits on_receviedError and gives an empty list. An empty body (the request
    // failed) gives an empty list and is reported by reportFailedRequest.
    // With Build::Runs a list of plain values holds none of its elements (see kuMsgPackReader).
    const msgpack_object& decodeList(kuMsgPackReader& reader, WinType winType, const QByteArray& hexData, int paperID,
                                     kuMsgPackReader::Build build = kuMsgPackReader::Build::Whole);
    // The same as Qt values.
    QVariantList decode(WinType winType, const QByteArray& hexData, int paperID);
    static QString serverErrorText(int code);
    // Why a login answered with a redirect was not taken (kunottaken.h).
    static QString notTakenText(int httpStatus);
    // An order request answered with a redirect: its outcome is unknown.
    static QString redirectedOrderText(int httpStatus);

    // Records are built from the elements of a list read by a kuMsgPackReader.
    QJsonObject buildQuotes(const msgpack_object& list, int start) const;
    // paperID names the instrument in the log, 0 when unknown.
    QJsonArray buildOrderBook(const msgpack_object& list, int start, int paperID = 0) const;
    QJsonArray buildLastTrades(const msgpack_object& list, int start, int paperID = 0) const;
    // Signals held back to be emitted together, in their order (see processUpdates);
    // without one they are emitted at once.
    using HandOver = std::vector<std::function<void()>>;
    void buildCandles(const msgpack_object& entry, HandOver* later = nullptr);
    void emitLastPrices(const msgpack_object& entry, HandOver* later = nullptr);
    QJsonObject buildOrders(const msgpack_object* begin, const msgpack_object* end) const;
    QJsonObject buildTrades(const msgpack_object* begin, const msgpack_object* end) const;
    QJsonObject buildPositions(const msgpack_object* begin, const msgpack_object* end) const;
    QVector<QSharedPointer<kuPaperInfo>> buildPapers(const msgpack_object& list) const;

    // Candle snapshots go to this store; tests put one of their own in before any reply.
    void setCandleStore(std::unique_ptr<kuCandleStore> store);
    // The candles of the list the reader read last. What the chart's snapshot carries: null
    // when the cache holds them all, else every candle of the list (QVector of
    // kuCandleStore::Candle), for the chart to be drawn from what came.
    QVariant storeCandles(int paperID, kuMsgPackReader& reader);
    // The guids of the rows stored; failure (when given) says in the user's words why
    // rows could not be stored.
    QStringList storePluginList(const QVariantList& list, QString* failure = nullptr);

    // Blocks until every queued reply has been decoded (shutdown, tests).
    bool waitForDone(int msecs = -1);

    // Hex bytes of the replies waiting to be decoded at most; a reply that would
    // go beyond is dropped in its place in the queue, as if it had come empty.
    static constexpr qint64 maxQueuedBytes = 80 * 1024 * 1024;
    qint64 queuedBytes() const { return m_queuedBytes.load(); }
    qint64 mostQueuedBytes() const { return m_mostQueuedBytes.load(); }

signals:
    // A text for the main window's message bar (order confirmations).
    void on_infoMessage(QString text, int timeoutMs, QString topic = QString());
    // An error for the message bar: a request that failed or timed out (it came back empty).
    // A stream's failure names its topic: a newer word on the stream takes the place of the older.
    void on_errorMessage(QString text, int timeoutMs, QString topic = QString());
    // What the messages of the topic told of is over: the stream answered again, or a new
    // session started. Never emitted before the messages it takes back.
    void on_messageWithdrawn(QString topic);
    // The instrument list did not come; emitted after the next healthy update poll, so
    // that the connection asks for it again once the server answers.
    void on_papersWanted();
    // The quotes, candles, order book, last trades, positions, orders or trades snapshot did
    // not come (its request failed or timed out, the server refused it, or the reply was no
    // list): no empty snapshot stands in for it. paperID is the instrument asked for, 0 for
    // the account streams.
    void on_snapshotFailed(WinType winType, int paperID);
    // After a failed snapshot, the next healthy update poll: the windows that wait ask again.
    void on_snapshotsWanted();
    // An update reply was a server error or unreadable; errorCode is the
    // server's "error_code", 0 when there was none.
    void on_updatesFailed(int errorCode, QString msg);
    // One update body given to slot_receivedUpdates has been dealt with, in the
    // order they came (the connection holds back its next poll until then).
    void on_updatesDecoded();
    // The server took an order request (the object sent, with its "type") and gave it orderID
    // in the given session; after its confirmation on the message bar.
    void on_orderTaken(QJsonObject orderObject, qint64 orderID, quint64 session);
    // A login started a new session; the sessions count up from the converter's start.
    void on_sessionStarted(quint64 session);
    // The records of an orders snapshot or update (sent with on_snapshotOrders or
    // on_updateOrders too), with the session the reply came in.
    void on_ordersRead(QJsonObject jsonOrders, bool update, quint64 session);

public slots:
    void slot_authorizedData(QByteArray hexData) override;
    void slot_marketDataReceived(QByteArray hexData, int paperID, WinType winType) override;
    void slot_tradeDataReceived(QByteArray hexData, WinType winType) override;
    void slot_additionalDataReceived(QByteArray hexData, WinType winType, QVariantMap args) override;
    void slot_snapshotDateTime(QByteArray hexData) override;
    void slot_orderStatus(QByteArray hexData, QJsonObject orderObject) override;
    void slot_receivedUpdates(QByteArray hexData) override;

protected:
    struct Statement
    {
        QString sql;
        QVector<QVariantList> rows;
    };
    // Runs each statement once per row of bound values, one transaction per
    // statement (the plug-in catalogue; candles go through kuCandleStore). On failure
    // failure says why in the user's words ("недостаточно места на диске").
    virtual bool runTransaction(const QVector<Statement>& statements, QString* failure);

private:
    struct Reply
    {
        QVariant value;
        bool readable = false;
        bool isError = false;
        int errorCode = 0;
    };
    Reply unpackReply(const QByteArray& hexData) const;

    void processMarketData(const QByteArray& hexData, int paperID, WinType winType);
    void processTradeData(const QByteArray& hexData, WinType winType);
    void processAdditionalData(const QByteArray& hexData, WinType winType, const QVariantMap& args);
    void processUpdates(const QByteArray& hexData);
    template <typename Emit>
    static void handOver(HandOver* later, Emit emitIt)
    {
        if (later)
            later->emplace_back(std::move(emitIt));
        else
            emitIt();
    }
    // "Успешно отправлено" on the message bar.
    void announceConfirmed(const QJsonObject& orderObject);
    // The list of a snapshot reply of the order book, last trades, positions, orders or
    // trades; null for any other reply (no body, a server error, no list), which is
    // reported and is a failed snapshot.
    const msgpack_object* snapshotList(WinType winType, const QByteArray& hexData, int paperID,
                                       kuMsgPackReader::Build build = kuMsgPackReader::Build::Whole);
    void snapshotFailed(WinType winType, int paperID);
    // What a stream brings, as the message bar names it; empty for streams it does not name.
    static QString streamName(WinType winType);
    // A request that came back with no body: logged and shown on the message bar.
    void reportFailedRequest(WinType winType, int paperID);
    // A reply that came but is no snapshot: logged, shown, and a failed snapshot.
    void snapshotNotGiven(WinType winType, int paperID, const QString& reason);
    // The stream's failure on the message bar, unless its reply is of an earlier session.
    void tellStreamFailure(WinType winType, int paperID, const QString& text);
    // The stream answered: its failure is taken off the bar once no stream of its kind fails.
    void streamAnswered(WinType winType, int paperID);
    static QString streamTopic(WinType winType);
    kuStreamFailures m_streamFailures;

    // Runs job on the decoding thread with hexData, or with nothing when the
    // queue is full; the bytes count as queued until the job has run.
    template <typename Job>
    void enqueue(const QByteArray& hexData, const char* kind, Job job);

    std::unique_ptr<kuCandleStore> candleStore;
    // One thread keeps replies in arrival order: a snapshot never overtakes an update.
    kuSerialWorker m_decoder{QStringLiteral("kuReplyDecoder")};
    std::atomic<qint64> m_queuedBytes{0};
    std::atomic<qint64> m_mostQueuedBytes{0};
    std::atomic<bool> m_papersWanted{false};
    std::atomic<bool> m_snapshotsWanted{false};
};
