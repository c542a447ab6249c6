// The decoding queue: replies from any thread are taken one at a time, in the order
// each thread gave them, on one thread that stays; a reply beyond the bytes the queue
// holds is dropped in its place, as if it had come empty.
#include "dcmessagepack.h"
#include "kuserialworker.h"
#include "logcapture.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

class tst_DecodingQueue : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunInPostingOrderOnOneThread()
    {
        kuSerialWorker worker(QStringLiteral("tst-worker"));
        constexpr int posters = 4;
        constexpr int jobsEach = 500;
        // Written by the jobs alone, one at a time.
        std::vector<int> last(posters, -1);
        int outOfOrder = 0;
        int elsewhere = 0;
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < jobsEach; ++i) {
                    worker.post([&, p, i] {
                        outOfOrder += last[p] + 1 != i;
                        last[p] = i;
                        elsewhere += QThread::currentThread() != worker.thread();
                    });
                }
            });
        }
        for (auto& t : threads)
            t.join();
        QVERIFY(worker.waitForDone(30000));
        QCOMPARE(outOfOrder, 0);
        QCOMPARE(elsewhere, 0);
        QCOMPARE(last, std::vector<int>(posters, jobsEach - 1));
        // The thread is kept for the next job, under the name given.
        QVERIFY(worker.thread()->isRunning());
        QCOMPARE(worker.thread()->objectName(), QStringLiteral("tst-worker"));
    }

    void waitingAndClearing()
    {
        kuSerialWorker worker(QStringLiteral("tst-worker"));
        QVERIFY(worker.waitForDone(0));
        QSemaphore started;
        QSemaphore release;
        bool dropped = false;
        worker.post([&] {
            started.release();
            release.acquire();
        });
        worker.post([&] { dropped = true; });
        started.acquire();
        QVERIFY(!worker.waitForDone(0));
        // The queued job goes; the running one ends as it would.
        worker.clear();
        QVERIFY(!worker.waitForDone(1));
        release.release();
        QVERIFY(worker.waitForDone());
        QVERIFY(!dropped);
        bool later = false;
        worker.post([&] { later = true; });
        QVERIFY(worker.waitForDone(30000));
        QVERIFY(later);
    }

    // Three replies while the first is still being dealt with: the third would take the
    // queue beyond its bytes and goes as an empty one, in its place.
    void fullQueueDropsInPlace()
    {
        dcMessagePack converter;
        const QByteArray reply(int(dcMessagePack::maxQueuedBytes * 3 / 8) & ~1, '0');
        QSemaphore first;
        QSemaphore goOn;
        QStringList seen;
        connect(
                &converter, &dcMessagePack::on_updatesDecoded, this,
                [&] {
                    seen << QStringLiteral("decoded %1").arg(converter.queuedBytes());
                    if (seen.size() == 1) {
                        first.release();
                        goOn.acquire();
                    }
                },
                Qt::DirectConnection);
        LogCapture log;
        converter.slot_receivedUpdates(reply);
        first.acquire();
        converter.slot_receivedUpdates(reply);
        converter.slot_receivedUpdates(reply);
        QCOMPARE(converter.queuedBytes(), 2 * qint64(reply.size()));
        goOn.release();
        QVERIFY(converter.waitForDone(30000));
        QCOMPARE(converter.queuedBytes(), 0);
        QCOMPARE(converter.mostQueuedBytes(), 2 * qint64(reply.size()));
        const QString size = QString::number(reply.size());
        // Each seen with the bytes still queued behind it.
        QCOMPARE(seen, (QStringList{"decoded " + size, "decoded " + size, "decoded 0"}));
        QVERIFY(log.contains("Decoding queue full: update reply of " + size + " bytes dropped"));
    }
};

QTEST_GUILESS_MAIN(tst_DecodingQueue)
#include "tst_decodingqueue.moc"
