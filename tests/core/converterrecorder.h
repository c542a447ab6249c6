/*
 * Turns each signal of a dcMessagePack into one line of text in a list guarded by a mutex, so a
 * test can compare the converter's output as a QStringList. Every connection uses the recorder as
 * its context: signals emitted on the decoding thread arrive queued and are added on the
 * recorder's thread. take() waits for the converter, delivers pending events, then hands over the
 * list and empties it. JSON payloads are written compact, so expected strings carry no spaces and
 * keep sorted keys.
 */
#pragma once

// Records every signal of a converter as one line of text, in the order a window on the
// converter's thread takes them (signals of the decoding thread come queued).

#include "dcmessagepack.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QStringList>

class ConverterRecorder : public QObject
{
public:
    // The converter must outlive the recorder, because take() calls it.
    explicit ConverterRecorder(dcMessagePack* converter) : converter(converter)
    {
        using C = dcMessagePack;
        // AutoConnection with a receiver context calls directly when the emitter is on the
        // recorder's thread and queues otherwise. This is the same way a window living on that
        // thread would receive the signals.
        const auto asAWindow = Qt::AutoConnection;
        connect(
                converter, &C::on_statusAuthorization, this,
                [this](QVariantList list) { add("status " + json(QJsonArray::fromVariantList(list))); }, asAWindow);
        connect(
                converter, &C::on_snapshotPapers, this, [this] { add("papers"); }, asAWindow);
        connect(
                converter, &C::on_snapshotChart, this,
                [this](int id, QVariant data) {
                    // Only whether the chart data is null is written, never its contents. For
                    // example, a null payload for id 5 gives "snapshotChart 5 null".
                    add(QStringLiteral("snapshotChart %1 %2").arg(id).arg(data.isNull() ? "null" : "data"));
                },
                asAWindow);
        connect(
                converter, &C::on_updateChart, this,
                [this](int id, QVariant data) {
                    // Chart updates, unlike snapshots, are recorded in full as a JSON object.
                    add(QStringLiteral("updateChart %1 ").arg(id) + json(data.toJsonObject()));
                },
                asAWindow);
        connect(
                converter, &C::on_snapshotOrderBook, this,
                [this](int id, QJsonArray a) { add(QStringLiteral("snapshotOrderBook %1 ").arg(id) + json(a)); },
                asAWindow);
        connect(
                converter, &C::on_updateOrderBook, this,
                [this](int id, QJsonArray a) { add(QStringLiteral("updateOrderBook %1 ").arg(id) + json(a)); }, asAWindow);
        connect(
                converter, &C::on_snapshotLastTrades, this,
                [this](int id, QJsonArray a) { add(QStringLiteral("snapshotLastTrades %1 ").arg(id) + json(a)); },
                asAWindow);
        connect(
                converter, &C::on_updateLastTrades, this,
                [this](int id, QJsonArray a) { add(QStringLiteral("updateLastTrades %1 ").arg(id) + json(a)); },
                asAWindow);
        connect(
                converter, &C::on_snapshotQuotes, this,
                [this](int id, QJsonObject o) { add(QStringLiteral("snapshotQuotes %1 ").arg(id) + json(o)); }, asAWindow);
        connect(
                converter, &C::on_updateQuotes, this,
                [this](int id, QJsonObject o) { add(QStringLiteral("updateQuotes %1 ").arg(id) + json(o)); }, asAWindow);
        connect(
                converter, &C::on_syncDateTime, this, [this] { add("sync"); }, asAWindow);
        connect(
                converter, &C::on_updateLastPrice, this,
                [this](int id, double price) { add(QStringLiteral("updateLastPrice %1 %2").arg(id).arg(price)); },
                asAWindow);
        connect(
                converter, &C::on_snapshotPositions, this,
                [this](QJsonObject o) { add("snapshotPositions " + json(o)); }, asAWindow);
        connect(
                converter, &C::on_updatePositions, this, [this](QJsonObject o) { add("updatePositions " + json(o)); },
                asAWindow);
        connect(
                converter, &C::on_snapshotOrders, this, [this](QJsonObject o) { add("snapshotOrders " + json(o)); },
                asAWindow);
        connect(
                converter, &C::on_updateOrders, this, [this](QJsonObject o) { add("updateOrders " + json(o)); },
                asAWindow);
        connect(
                converter, &C::on_snapshotTrades, this, [this](QJsonObject o) { add("snapshotTrades " + json(o)); },
                asAWindow);
        connect(
                converter, &C::on_updateTrades, this, [this](QJsonObject o) { add("updateTrades " + json(o)); },
                asAWindow);
        connect(
                converter, &C::on_receviedError, this,
                [this](WinType wt, QString msg, int id) {
                    // The window type is written as its integer, then the message, then the id,
                    // separated by single spaces.
                    add(QStringLiteral("error %1 %2 %3").arg(int(wt)).arg(msg).arg(id));
                },
                asAWindow);
        connect(
                converter, &C::on_snapshotAdditionalData, this,
                [this](WinType wt, QVariantList list, QVariantMap args) {
                    add(QStringLiteral("additional %1 ").arg(int(wt)) + json(QJsonArray::fromVariantList(list)) + " " +
                        json(QJsonObject::fromVariantMap(args)));
                },
                asAWindow);
        connect(
                converter, &C::on_orderOutcome, this,
                [this](QJsonObject o, int outcome, QString msg) {
                    // Only the outcome code, the order's "type" field and the message are
                    // recorded; a missing "type" shows as 0.
                    add(QStringLiteral("outcome %1 %2 ").arg(outcome).arg(o.value("type").toInt()) + msg);
                },
                asAWindow);
        connect(
                converter, &C::on_infoMessage, this,
                [this](QString text, int ms) { add(QStringLiteral("info %1 %2").arg(text).arg(ms)); }, asAWindow);
        // A message's topic follows an "@".
        connect(
                converter, &C::on_errorMessage, this,
                [this](QString text, int ms, QString topic) {
                    // An empty topic adds nothing at all, so such a line ends right after the
                    // milliseconds.
                    add(QStringLiteral("errorMessage %1 %2").arg(text).arg(ms) +
                        (topic.isEmpty() ? QString() : QStringLiteral(" @") + topic));
                },
                asAWindow);
        connect(
                converter, &C::on_messageWithdrawn, this, [this](QString topic) { add("withdrawn " + topic); }, asAWindow);
        connect(
                converter, &C::on_papersWanted, this, [this] { add("papersWanted"); }, asAWindow);
        connect(
                converter, &C::on_snapshotFailed, this,
                [this](WinType wt, int id) { add(QStringLiteral("snapshotFailed %1 %2").arg(int(wt)).arg(id)); },
                asAWindow);
        connect(
                converter, &C::on_snapshotsWanted, this, [this] { add("snapshotsWanted"); }, asAWindow);
        connect(
                converter, &C::on_updatesFailed, this,
                [this](int code, QString msg) { add(QStringLiteral("updatesFailed %1 %2").arg(code).arg(msg)); },
                asAWindow);
    }

    // Everything emitted once the queued replies are decoded and delivered.
    QStringList take()
    {
        // The wait comes first so every signal from the decoding thread has been posted before
        // processEvents delivers the queued ones. In the other order, late lines would be missed.
        converter->waitForDone();
        QCoreApplication::processEvents();
        // Takes the same lock as add, so the swap cannot interleave with an append.
        QMutexLocker lock(&mutex);
        QStringList out;
        // Swapping leaves events empty, so the next take returns only lines added after this one.
        out.swap(events);
        return out;
    }

    static QString json(const QJsonObject& o)
    {
        // Compact mode writes no whitespace or newlines, so each payload fits on one line.
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    static QString json(const QJsonArray& a)
    {
        return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
    }

private:
    // Every connection above funnels through here; the lock keeps appends in a single order.
    void add(const QString& event)
    {
        QMutexLocker lock(&mutex);
        events.append(event);
    }

    // Not owned; used only by take().
    dcMessagePack* converter;
    QMutex mutex;
    QStringList events;
};
