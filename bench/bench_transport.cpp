// One request of the connection, from the call to its reply signal in the asking (GUI)
// thread, against the demo server on a thread of its own: the server time, the
// instrument list plain and gzip-encoded, and a gzip bomb inflating to 256 MiB in its
// place, which is refused. A refused reply should cost no more than a normal one.
// Counters: the asking thread's longest stretch without its event loop while the
// requests ran (goal: under a frame, 16 ms, whatever the reply; on an idle machine),
// and the resident memory of the process (server included) after the run.
//
// polls: a logged-in connection left to poll a ticking market at the production
// intervals for 15 s, its replies decoded by the terminal's converter. Counters: the
// CPU of the polling thread, of the transport's thread and of the converter's decoding
// thread in ms per second, and how often each went to sleep and was woken again, per poll.

#include "benchmain.h"
#include "dcmessagepack.h"
#include "kuconnectionwiring.h"
#include "kudemohostile.h"
#include "kudemoserver.h"
#include "kumainconn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr qint64 bombBytes = qint64(256) * 1024 * 1024;

// The demo server on its own thread, as a remote server is beside the terminal.
class ServerThread
{
public:
    explicit ServerThread(int tickMs = 0)
    {
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.startMs = 1796806800000LL;
        options.tickMs = tickMs;
        m_server = new kuDemoServer(options);
        m_server->setBombBytes(bombBytes);
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
                m_server, [this] { m_started = m_server->start({0}); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        kuDemoServer* server = m_server;
        QMetaObject::invokeMethod(
                server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool started() const { return m_started; }
    QString baseUrl() const { return m_server->baseUrl(); }
    void setHostile(kuDemoHostile::Mode mode)
    {
        kuDemoServer* server = m_server;
        QMetaObject::invokeMethod(
                server, [server, mode] { server->setHostile(mode); }, Qt::BlockingQueuedConnection);
    }

private:
    QTemporaryDir m_dir;
    QThread m_thread;
    kuDemoServer* m_server = nullptr;
    bool m_started = false;
};

ServerThread* server = nullptr;

void request(benchmark::State& state)
{
    const auto mode = kuDemoHostile::Mode(state.range(0));
    const bool list = state.range(1) != 0;
    state.SetLabel(QStringLiteral("%1%2")
                           .arg(mode == kuDemoHostile::None ? QStringLiteral("plain") : kuDemoHostile::name(mode),
                                list ? QStringLiteral(", instrument list") : QStringLiteral(", server time"))
                           .toStdString());
    server->setHostile(mode);
    kuMainConn conn(server->baseUrl());
    // The asking thread's event loop, looked at every millisecond.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    beat.start(1);
    int empty = 0;
    for (auto _ : state) {
        QEventLoop loop;
        auto done = [&](const QByteArray& body) {
            empty += body.isEmpty() ? 1 : 0;
            loop.quit();
        };
        const QMetaObject::Connection a = QObject::connect(&conn, &kuAbstractConn::on_receivedDateTime, done);
        const QMetaObject::Connection b = QObject::connect(&conn, &kuAbstractConn::on_receivedTradeData,
                                                           [&](const QByteArray& body, WinType) { done(body); });
        if (list)
            conn.getInitInfo();
        else
            conn.getDateTime();
        last = clock.elapsed();
        loop.exec();
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["refused"] = double(empty) / double(qMax<qint64>(1, state.iterations()));
    state.counters["rss_mb"] = residentMb();
}

// A thread's time on a CPU (ns) and the times it slept and was woken, by its name.
struct ThreadUse
{
    qint64 cpuNs = 0;
    qint64 wakes = 0;
};

ThreadUse threadUse(const QByteArray& name)
{
    ThreadUse use;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* file) {
            QFile f(tasks.filePath(tid + QLatin1Char('/') + QLatin1String(file)));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        if (read("comm").trimmed() != name)
            continue;
        use.cpuNs += read("schedstat").split(' ').value(0).toLongLong();
        for (const QByteArray& line : read("status").split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                use.wakes += line.mid(24).trimmed().toLongLong();
        }
    }
    return use;
}

ServerThread* ticking = nullptr;

void polls(benchmark::State& state)
{
    constexpr int runMs = 15000;
    kuMainConn conn(ticking->baseUrl());
    dcMessagePack converter;
    wireConnection(&conn, &converter);
    std::atomic<int> replies{0};
    QObject::connect(
            &conn, &kuAbstractConn::on_receivedUpdates, &conn, [&replies](const QByteArray&) { ++replies; },
            Qt::DirectConnection);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection loggedIn =
            QObject::connect(&conn, &kuAbstractConn::on_connStatusChange, &loop, &QEventLoop::quit);
    conn.authorize(QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("1.6.3"), QStringLiteral("Linux"));
    timer.start(20000);
    loop.exec();
    QObject::disconnect(loggedIn);
    if (!conn.isPolling()) {
        state.SkipWithError("no login");
        return;
    }
    // The instrument list and its decoding are over before the measurement.
    converter.waitForDone(20000);
    const QByteArray pollingName("kuMainConnUpdat"); // the class name, cut as the kernel keeps it
    const QByteArray httpName("kuHttpTransport");
    // The converter's thread, woken for each reply handed over.
    const QByteArray decodingName("kuReplyDecoder");
    ThreadUse polling;
    ThreadUse http;
    ThreadUse decoding;
    int replied = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const ThreadUse pollingBefore = threadUse(pollingName);
        const ThreadUse httpBefore = threadUse(httpName);
        const ThreadUse decodingBefore = threadUse(decodingName);
        const int repliesBefore = replies;
        timer.start(runMs);
        loop.exec();
        const ThreadUse pollingAfter = threadUse(pollingName);
        const ThreadUse httpAfter = threadUse(httpName);
        const ThreadUse decodingAfter = threadUse(decodingName);
        polling.cpuNs += pollingAfter.cpuNs - pollingBefore.cpuNs;
        polling.wakes += pollingAfter.wakes - pollingBefore.wakes;
        http.cpuNs += httpAfter.cpuNs - httpBefore.cpuNs;
        http.wakes += httpAfter.wakes - httpBefore.wakes;
        decoding.cpuNs += decodingAfter.cpuNs - decodingBefore.cpuNs;
        decoding.wakes += decodingAfter.wakes - decodingBefore.wakes;
        replied += replies - repliesBefore;
    }
    const double seconds = double(clock.elapsed()) / 1000;
    const double perPoll = double(qMax(1, replied));
    state.counters["polls_per_s"] = double(replied) / seconds;
    state.counters["polling_cpu_ms_per_s"] = double(polling.cpuNs) / 1e6 / seconds;
    state.counters["http_cpu_ms_per_s"] = double(http.cpuNs) / 1e6 / seconds;
    state.counters["polling_wakes_per_poll"] = double(polling.wakes) / perPoll;
    state.counters["http_wakes_per_poll"] = double(http.wakes) / perPoll;
    state.counters["decoding_cpu_ms_per_s"] = double(decoding.cpuNs) / 1e6 / seconds;
    state.counters["decoding_wakes_per_poll"] = double(decoding.wakes) / perPoll;
    conn.stopUpdater();
}

} // namespace

BENCHMARK(polls)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(request)
        ->Args({kuDemoHostile::None, 0})
        ->Args({kuDemoHostile::None, 1})
        ->Args({kuDemoHostile::Gzip, 1})
        ->Args({kuDemoHostile::GzipBomb, 1})
        ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Made once, before any measurement.
    kuDemoHostile::gzipBomb(bombBytes);
    ServerThread serverThread;
    if (!serverThread.started())
        return 1;
    server = &serverThread;
    ServerThread tickingThread(250);
    if (!tickingThread.started())
        return 1;
    ticking = &tickingThread;
    return runBenchmarks(&argc, argv);
}
