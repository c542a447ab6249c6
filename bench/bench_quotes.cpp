// The quotes window under a second of live data: 500 instruments sorted by
// their change, shown at 1200x800, ten polls of 500 records each (what the
// updater brings in a second), beside the same records into the bare model.
// The goal is at most 50 ms CPU per simulated second (5 % of a core). Beside them, a whole
// repaint of a window of 20 instruments.

#include "benchhome.h"
#include "fakesession.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kuquotesview.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

namespace {
// Three benchmark cases share one instrument registry and one set of polls built ahead of time.
// quotesWindow feeds every poll to a shown, sorted kuQuotes window and runs events after each
// poll. bareModel sends the same records straight into a kuQuotesModel with no view. quotesRepaint
// times only viewport repaints of a small styled window. Each case calls fillRegistry first, and
// main sets the home and the platform before QApplication exists.
constexpr int instrumentCount = 500;
constexpr int pollsPerSecond = 10;
// Ids run from 1001 to 1500, and the registry, the subscriptions, the model rows and the poll
// records all use this same range.
constexpr int firstID = 1001;

void fillRegistry()
{
    // Every case calls this function, and a case may run more than once, so a static guard fills
    // the registry a single time per process.
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    // A fixed seed gives the same lot sizes on every run, so results can be compared between runs.
    std::mt19937 random(23);
    for (int i = 0; i < instrumentCount; ++i) {
        const int id = firstID + i;
        // Every tenth instrument (i = 0, 10, 20 and so on) gets type 2 with 1000.0 and 12.5 in
        // place of the zeros; all the others get type 1.
        const int type = i % 10 == 0 ? 2 : 1;
        // The ticker is padded with zeros to four digits, so i = 7 gives T0007.
        const QString ticker = QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
        kuPaperList::instance()->addPaper(
                id, QSharedPointer<kuPaperInfo>::create(id, ticker, QStringLiteral("Эмитент ") + ticker, type,
                                                        1 + int(random() % 100), 0.01, type == 2 ? 1000.0 : 0.0, 0,
                                                        type == 2 ? 12.5 : 0.0, true, ticker, QString(), 1,
                                                        QStringLiteral("ВФБ")));
    }
}

// Ten polls of a record per instrument, prices walking around 100.
const QVector<QVector<QJsonObject>>& polls()
{
    // The data is built on the first call and shared by every later call.
    static const QVector<QVector<QJsonObject>> data = [] {
        std::mt19937 random(29);
        std::uniform_real_distribution<double> step(-0.5, 0.5);
        // Each price carries over from poll to poll, so poll n holds the sum of n + 1 steps from
        // 100; with steps in [-0.5, 0.5), a price stays within 100 ± 5 over the ten polls.
        QVector<double> last(instrumentCount, 100.0);
        QVector<QVector<QJsonObject>> result;
        for (int poll = 0; poll < pollsPerSecond; ++poll) {
            QVector<QJsonObject> records;
            for (int i = 0; i < instrumentCount; ++i) {
                last[i] += step(random);
                const double p = last[i];
                // buy and sell sit 0.01 either side of last, bestBuy and bestSell 0.5, and min and
                // max 1; volume grows by one per poll, so no two polls are alike.
                records.append(QJsonObject{{"paperID", firstID + i},
                                           {"buy", p - 0.01},
                                           {"toBuy", int(random() % 1000)},
                                           {"sell", p + 0.01},
                                           {"toSell", int(random() % 1000)},
                                           {"toBuyTotal", 50000},
                                           {"toSellTotal", 60000},
                                           {"open", 100.0},
                                           {"max", p + 1},
                                           {"min", p - 1},
                                           {"last", p},
                                           {"avg", 100.0},
                                           {"volume", 1200 + poll},
                                           {"paperVol", 250000},
                                           {"moneyVol", 25000000.5},
                                           {"bestBuy", p - 0.5},
                                           {"bestSell", p + 0.5},
                                           {"price", 100.0}});
            }
            result.append(records);
        }
        return result;
    }();
    return data;
}

void quotesWindow(benchmark::State& state)
{
    fillRegistry();
    FakeSession session;
    kuQuotes window;
    for (int i = 0; i < instrumentCount; ++i)
        window.subscribe(firstID + i);
    // The sort is set before showing, so every update in the timed loop goes through a sorted
    // view.
    window.view()->sortByColumn(kuQuotesItem::colChange, Qt::DescendingOrder);
    window.resize(1200, 800);
    window.show();
    // The first layout and paint finish here, outside the timed loop.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (const QVector<QJsonObject>& poll : polls()) {
            for (const QJsonObject& record : poll)
                window.slot_updateQuotes(record.value("paperID").toInt(), record);
            // Events run once per poll rather than once per record, so posted work is handled ten
            // times per iteration, as the updater would bring it.
            QCoreApplication::processEvents();
        }
    }
    state.SetLabel("one simulated second");
}

// A whole repaint of the window a trader keeps open: 20 instruments, up and down, each
// change with its arrow, at 1200x600, with the program's style sheet.
void quotesRepaint(benchmark::State& state)
{
    fillRegistry();
    // The look the terminal starts with.
    QFile sheet(QStringLiteral(":/default/share/themes/default/default.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no style sheet");
        return;
    }
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    FakeSession session;
    kuQuotes window;
    constexpr int shown = 20;
    for (int i = 0; i < shown; ++i)
        window.subscribe(firstID + i);
    for (int i = 0; i < shown; ++i) {
        QJsonObject record = polls().first().at(i);
        // The change alternates in sign: i = 3 gives 100 − 1.22 = 98.78 and i = 4 gives 101.59, so
        // some rows go up and some go down.
        record.insert("last", 100.0 + (i % 2 ? -1 : 1) * (0.37 * i + 0.11));
        window.slot_updateQuotes(firstID + i, record);
    }
    window.resize(1200, 600);
    window.show();
    QCoreApplication::processEvents();
    QWidget* viewport = window.view()->viewport();
    // repaint paints at once, so each iteration is exactly one full paint of the viewport.
    for (auto _ : state)
        viewport->repaint();
    // The sheet is cleared so later cases run without it.
    qApp->setStyleSheet(QString());
    state.SetLabel("one whole repaint");
}

void bareModel(benchmark::State& state)
{
    fillRegistry();
    kuQuotesModel model;
    QList<QSharedPointer<kuObjectHeaderItem>> columns;
    // The <= makes columnCount + 1 header items, named 0 through columnCount.
    for (int column = 0; column <= kuQuotesItem::columnCount; ++column)
        columns << kuObjectHeaderItem::create(QString::number(column));
    model.setColumns(columns);
    for (int i = 0; i < instrumentCount; ++i)
        model.appendQuote({{"paperID", firstID + i}});
    for (auto _ : state) {
        for (const QVector<QJsonObject>& poll : polls()) {
            for (const QJsonObject& record : poll)
                model.updateQuote(record);
        }
    }
    state.SetLabel("one simulated second");
}
} // namespace

BENCHMARK(quotesWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(quotesRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareModel)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchHome home;
    // An offscreen platform is used unless the caller chose one, so the program runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The database is made only after QApplication exists, as BenchHome needs.
    home.makeDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
