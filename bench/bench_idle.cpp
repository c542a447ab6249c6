// The terminal left alone with the nine windows a trader keeps open: quotes of 20
// papers, two order books, two last-trades windows, two charts (SMA, BB, RSI, MACD,
// STOCH and volume), orders and portfolio, logged in to a demo market in this
// process and shown off screen, with the program's style sheet. The windows stand
// apart at sizes of their own, or are docked as the menus open them in the main
// window at 2560 x 1440, where each has a section of its own and none is a hidden
// tab; or docked so with the main window minimised, where the windows take their data
// but nobody sees them. One iteration is 20 seconds of that market as it comes, by the clock: a
// market-data poll every 300 ms and an account poll every second, as the
// connection asks for them, each decoded by the program's converter and handed to
// the windows, which repaint what changed and run their own timers (column refits,
// charts) as in the program. The polls are made here rather than over the wire, so
// the figure is the terminal's own. Reported: CPU of the process per second (goal:
// 30 ms, 3 % of a core, with the windows; 10 ms without), and per second the
// timers the GUI thread runs, by the class of their receiver, the repaint passes of
// the top-level windows, and the paints of each window class; and the resident memory of the process once the windows
// are open and settled, and after the market ran (the nine windows in sight at 2560 x 1440 are meant to stay under 200
// MB on a real screen). Memory a process once took stays with it: run one argument alone (--benchmark_filter=windows:2)
// for its own figure.

#include "benchhome.h"
#include "benchmain.h"
#include "containerwidget.h"
#include "dcmessagepack.h"
#include "demosession.h"
#include "kuapplication.h"
#include "kuchart.h"
#include "kuchartcore.h"
#include "kuchartindicators.h"
#include "kuchartobjectvolume.h"
#include "kuclient.h"
#include "kudemopacker.h"
#include "kudemoreplies.h"
#include "kulasttrades.h"
#include "kuorderbook.h"
#include "kuorders.h"
#include "kuportfolio.h"
#include "kuquotes.h"
#include "kuworkspace.h"
#include "wintype.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

// A weekday noon at the exchange: the market trades.
constexpr qint64 startMs = 1796806800000LL;
constexpr int marketPollMs = 300;
constexpr int accountPollMs = 1000;
constexpr int iterationMs = 20000;
constexpr int quotedPapers = 20;
const QSize screenSize(2560, 1440);

enum Host
{
    NoWindows = 0,
    // Top-level windows of their own sizes.
    Apart = 1,
    // Docked in the main window as big as the screen, every window in sight.
    Docked = 2,
    // Docked so, then the main window minimised: nobody sees the windows.
    Minimised = 3
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void settle(int ms)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// The streams the session follows, read from the requests the windows made.
QSet<kuDemoStream> streamsAsked(const QStringList& requests)
{
    static const QList<QPair<QString, int>> scripts{
            {QStringLiteral("/kuGetQuotes?"), 1},     {QStringLiteral("/kuGetCandles?"), 7},
            {QStringLiteral("/kuGetOrderBook?"), 10}, {QStringLiteral("/kuLastTrades?"), 13},
            {QStringLiteral("/kuLastPrice?"), 14},    {QStringLiteral("/kuGetPortfolio?"), 80},
            {QStringLiteral("/kuGetOrders?"), 82},    {QStringLiteral("/kuGetTrades?"), 83}};
    static const QRegularExpression pid(QStringLiteral("[?&]PID=(\\d+)"));
    QSet<kuDemoStream> streams;
    for (const QString& request : requests) {
        for (const auto& script : scripts) {
            if (request.contains(script.first))
                streams.insert({script.second, script.second >= 80 ? 0 : pid.match(request).captured(1).toInt()});
        }
    }
    return streams;
}

// Paint events of the widgets inside each window, by the window's class, and the
// timer events of the GUI thread, by the class of their receiver.
class EventCounter : public QObject
{
public:
    QHash<QString, int> paints;
    QHash<QString, int> timers;
    // The pixels those paints covered.
    QHash<QString, qint64> pixels;
    int updates = 0;
    bool counting = false;
    // The benchmark's own timers are not the terminal's.
    QSet<const QObject*> ignored;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!counting)
            return false;
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            for (const QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
                if (qobject_cast<const kuWindowBase*>(w)) {
                    const QString window = QString::fromLatin1(w->metaObject()->className());
                    ++paints[window];
                    for (const QRect& part : static_cast<QPaintEvent*>(event)->region())
                        pixels[window] += qint64(part.width()) * part.height();
                    break;
                }
            }
        }
        // A pass of the window system's repaint: one per top-level window that has something to show.
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++updates;
        if (event->type() == QEvent::Timer && !ignored.contains(watched))
            ++timers[QString::fromLatin1(watched->metaObject()->className())];
        return false;
    }
};

struct Terminal
{
    DemoSession demo;
    std::vector<std::unique_ptr<kuWindowBase>> windows;
    QPointer<kuClient> client;
    QSet<kuDemoStream> streams;
    quint64 marketSince = 0;
    quint64 accountSince = 0;

    ~Terminal()
    {
        windows.clear();
        delete client.data();
    }

    bool start(Host host)
    {
        demo.options.startMs = startMs;
        demo.options.seed = 11;
        demo.options.sessionTimeoutMs = 7LL * 86400 * 1000;
        // The polls are made by the benchmark; requests wait for their replies as long as a
        // profiler (callgrind) slows the process.
        demo.connTimings = "marketPollMs=3600000,updatesPollMs=3600000,timePollMs=3600000,requestTimeoutMs=600000,"
                           "dataTimeoutMs=600000";
        if (!demo.start())
            return false;
        if (host == Apart && !openApart())
            return false;
        if ((host == Docked || host == Minimised) && !openDocked())
            return false;
        if (host == Minimised) {
            client->setWindowState(client->windowState() | Qt::WindowMinimized);
            settle(500);
            if (!client->isMinimized())
                return false;
        }
        streams = streamsAsked(demo.server()->requests());
        marketSince = accountSince = demo.server()->market().stamp();
        return true;
    }

    template <class Window>
    Window* open(int width, int height)
    {
        auto* window = new Window;
        windows.emplace_back(window);
        window->resize(width, height);
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        return window;
    }

    bool openApart()
    {
        const QVector<kuDemoInstrument>& papers = demo.server()->market().instruments();
        if (papers.size() < quotedPapers)
            return false;
        auto* quotes = open<kuQuotes>(900, 600);
        for (int i = 0; i < quotedPapers; ++i)
            quotes->subscribe(papers.at(i).id);
        for (int i = 0; i < 2; ++i) {
            open<kuOrderBook>(350, 600)->setPaper(papers.at(i).id);
            open<kuLastTrades>(350, 600)->setPaper(papers.at(i).id);
        }
        open<kuOrders>(900, 300)->subscribe();
        open<kuPortfolio>(900, 300)->subscribe();
        QVector<kuChart*> charts;
        for (int i = 0; i < 2; ++i) {
            kuChart* chart = open<kuChart>(1000, 700);
            chart->setPaper(papers.at(i).id);
            charts << chart;
        }
        return dressCharts(charts);
    }

    // The windows a docked section of the main window shows, by class.
    QList<kuWindowBase*> dockedWindows() const
    {
        QList<kuWindowBase*> shown;
        kuWorkSpace* workSpace = client ? client->currentWorkSpace() : nullptr;
        if (!workSpace)
            return shown;
        for (const ads::SectionContent::RefPtr& sc : workSpace->container()->contents()) {
            auto* window = qobject_cast<kuWindowBase*>(sc->contentWidget());
            if (window && sc->visibilityState() == ads::SectionContent::Visible)
                shown << window;
        }
        return shown;
    }

    bool openDocked()
    {
        const QVector<kuDemoInstrument>& papers = demo.server()->market().instruments();
        if (papers.size() < quotedPapers)
            return false;
        client = kuClient::createInstance();
        client->show();
        client->setGeometry(QRect(QPoint(0, 0), screenSize));
        if (!QTest::qWaitForWindowExposed(client) ||
            !QTest::qWaitFor([this] { return client->currentWorkSpace() != nullptr; }))
            return false;
        settle(100);
        // In the order a trader opens them from the menus.
        client->slot_createQuotes();
        auto* quotes = qobject_cast<kuQuotes*>(client->quotesWindow());
        if (!quotes)
            return false;
        for (int i = 0; i < quotedPapers; ++i)
            quotes->subscribe(papers.at(i).id);
        for (int i = 0; i < 2; ++i) {
            client->createOrderBook(papers.at(i).id);
            client->createLastTrades(papers.at(i).id);
        }
        QVector<kuChart*> charts;
        for (int i = 0; i < 2; ++i) {
            client->createChart(papers.at(i).id);
            settle(10);
        }
        client->slot_openWinOrders();
        client->slot_openWinPositions();
        settle(100);
        const QList<kuWindowBase*> shown = dockedWindows();
        for (kuWindowBase* window : shown) {
            // Each in sight: not a tab behind another, not squeezed to nothing.
            if (!window->isVisible() || window->visibleRegion().isEmpty())
                return false;
            if (auto* chart = qobject_cast<kuChart*>(window))
                charts << chart;
        }
        return shown.size() == 9 && charts.size() == 2 && dressCharts(charts);
    }

    bool dressCharts(const QVector<kuChart*>& charts)
    {
        for (kuChart* chart : charts) {
            if (!QTest::qWaitFor([chart] { return !chart->isLoading() && chart->chartCore()->isChartReady(); }, 30000))
                return false;
            kuChartCore* core = chart->chartCore();
            for (const int kind : {17, 3, 13, 8, 15}) // SMA, BB, RSI, MACD, STOCH
                core->appendObject(kuChartIndicators::createById(kind, core, QJsonObject()));
            core->volumeObject()->setVisible(true);
            core->rebuild();
        }
        settle(500);
        return true;
    }

    void poll(bool market)
    {
        const kuDemoMarket& m = demo.server()->market();
        kuDemoPacker packer;
        if (market) {
            kuDemoReplies(m).packMarketUpdates(packer, streams, marketSince);
            marketSince = m.stamp();
        } else {
            kuDemoReplies(m).packAccountUpdates(packer, demo.user, streams, accountSince);
            accountSince = m.stamp();
        }
        auto* converter = qobject_cast<dcMessagePack*>(demo.converter());
        const QByteArray hex = packer.hex();
        if (hex.isEmpty())
            return;
        // Waits for the decoding thread to finish the reply, as the poll's end would be seen on
        // screen.
        QSemaphore decoded;
        const QMetaObject::Connection told = QObject::connect(
                converter, &dcMessagePack::on_updatesDecoded, converter, [&decoded] { decoded.release(); },
                Qt::DirectConnection);
        converter->slot_receivedUpdates(hex);
        decoded.tryAcquire(1, 60000);
        QObject::disconnect(told);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The event loop runs for ms of real time while the polls come at their pace;
    // out of line, so that a profiler can collect it alone
    // (valgrind --tool=callgrind --toggle-collect='*Terminal::run*').
    [[gnu::noinline]] void run(int ms, EventCounter* counter)
    {
        QEventLoop loop;
        QTimer market;
        QTimer account;
        QTimer end;
        counter->ignored = {&market, &account, &end};
        QObject::connect(&market, &QTimer::timeout, [this] {
            demo.server()->market().step(marketPollMs);
            poll(true);
        });
        QObject::connect(&account, &QTimer::timeout, [this] { poll(false); });
        QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
        market.start(marketPollMs);
        account.start(accountPollMs);
        end.setSingleShot(true);
        end.start(ms);
        loop.exec();
        counter->ignored.clear();
    }
};

// Argument: 0 logged in with no window, 1 the nine windows apart, 2 docked, 3 docked and minimised.
void BM_IdleMinute(benchmark::State& state)
{
    const auto host = Host(state.range(0));
    Terminal terminal;
    if (!terminal.start(host)) {
        state.SkipWithError("the demo session or a window did not start, or a window is out of sight");
        return;
    }
    const double openedMb = residentMb();
    EventCounter counter;
    qApp->installEventFilter(&counter);
    double cpu = 0;
    for (auto _ : state) {
        counter.counting = true;
        const double before = processCpuSeconds();
        terminal.run(iterationMs, &counter);
        cpu += processCpuSeconds() - before;
        counter.counting = false;
    }
    qApp->removeEventFilter(&counter);
    const double seconds = double(state.iterations()) * iterationMs / 1000.0;
    // Widget paints per second, by window class.
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
        state.counters["paints_" + it.key().toStdString()] = it.value() / seconds;
    // The pixels they painted per second, by window class.
    for (auto it = counter.pixels.cbegin(); it != counter.pixels.cend(); ++it)
        state.counters["pixels_" + it.key().toStdString()] = double(it.value()) / seconds;
    // Timer events of the GUI thread per second, in all and by receiver class.
    int timers = 0;
    for (auto it = counter.timers.cbegin(); it != counter.timers.cend(); ++it) {
        timers += it.value();
        state.counters["timers_" + it.key().toStdString()] = it.value() / seconds;
    }
    state.counters["timers_per_s"] = timers / seconds;
    state.counters["repaints_per_s"] = counter.updates / seconds;
    state.counters["cpu_ms_per_s"] = cpu / seconds * 1000.0;
    state.counters["core_percent"] = cpu / seconds * 100.0;
    state.counters["streams"] = terminal.streams.size();
    state.counters["rss_mb_opened"] = openedMb;
    state.counters["rss_mb"] = residentMb();
    state.SetLabel("20 s of the market");
}
BENCHMARK(BM_IdleMinute)
        ->ArgNames({"windows"})
        ->Arg(Docked)
        ->Arg(Minimised)
        ->Arg(Apart)
        ->Arg(NoWindows)
        ->MeasureProcessCPUTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VELMORAN_PLUGIN_DIR"))
        qputenv("VELMORAN_PLUGIN_DIR", VELMORAN_PLUGIN_DIR);
    // Settings, database and candle cache of a home of its own.
    BenchHome home;
    QPointer<kuApplication> app = kuApplication::createInstance(argc, argv);
    home.makeDatabase();
    app->setQuitOnLastWindowClosed(false);
    registerWinType();
    // The look the terminal starts with.
    QFile sheet(QStringLiteral(":/default/share/themes/default/default.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    kuChartIndicators::registerWithChart();
    kuQuotes::registerWithClient();
    kuOrderBook::registerWithClient();
    kuLastTrades::registerWithClient();
    kuChart::registerWithClient();
    kuOrders::registerWithClient();
    kuPortfolio::registerWithClient();
    const int rc = runBenchmarks(&argc, argv);
    delete app.data();
    return rc;
}
