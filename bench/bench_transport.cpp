// One request of the connection, from the call to its reply signal in the asking (GUI)
// thread, against the demo server on a thread of its own: the server time, the
// instrument list plain and gzip-encoded, and a gzip bomb inflating to 256 MiB in its
// place, which is refused. A refused reply should cost no more than a normal one.
// Counters: the asking thread's longest stretch without its event loop while the
// requests ran (goal: under a frame, 16 ms, whatever the reply; on an idle machine),
// and the resident memory of the process (server included) after the run.

#include "benchmain.h"
#include "kudemohostile.h"
#include "kudemoserver.h"
#include "kumainconn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 bombBytes = qint64(256) * 1024 * 1024;

// The demo server on its own thread, as a remote server is beside the terminal.
class ServerThread
{
public:
    ServerThread()
    {
        kuDemoServer::Options options;
        options.dataDir = m_dir.path();
        options.startMs = 1796806800000LL;
        options.tickMs = 0;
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

} // namespace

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
    return runBenchmarks(&argc, argv);
}
