// The market tables' paints with the program's style sheet, offscreen: a whole repaint
// of an order book of 40 levels, a tape of 60 rows and the quotes of 20 papers, each
// with QTableView's own grid (drawn with the pen, Arg 0) beside the one the program
// draws (Arg 1); and a tape of 200 trades taking three new ones at a time, as a poll
// brings them, until they are on screen. Reported: time per repaint or per batch, and
// the pixels each batch repaints in the tape.

#include "benchmain.h"
#include "fakesession.h"
#include "kulasttrades.h"
#include "kuorderbook.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kuquotes.h"
#include "kuquotesview.h"
#include "kutableview.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// A window given no instrument subscribes to nothing: its data come under id 0.
constexpr int paperID = 0;
constexpr int quotedPapers = 20;

QJsonArray book(int perSide)
{
    QJsonArray levels;
    for (int i = 0; i < perSide; ++i) {
        levels.append(QJsonObject{{"action", 1}, {"price", 100.01 + i * 0.01}, {"amount", (i * 7919) % 5000 + 1}});
        levels.append(QJsonObject{{"action", 2}, {"price", 100.0 - i * 0.01}, {"amount", (i * 104729) % 5000 + 1}});
    }
    return levels;
}

// Newest first, as the server sends them, a second apart, up and down in turn.
QJsonArray trades(qint64 first, int count)
{
    QJsonArray result;
    for (qint64 deal = first + count - 1; deal >= first; --deal) {
        result.append(QJsonObject{{"dealID", double(deal)},
                                  {"unixtime", double(1700000000 + deal)},
                                  {"price", 250 + (deal % 7) * 0.25 - (deal % 3) * 0.5},
                                  {"amount", double(deal % 40 + 1)}});
    }
    return result;
}

// Paint events of a widget and the pixels they cover.
class Paints : public QObject
{
public:
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& part : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(part.width()) * part.height();
        }
        return false;
    }
};

struct Table
{
    std::unique_ptr<kuWindowBase> window;
    kuTableView* view = nullptr;
};

// kind: 0 the order book, 1 the tape, 2 the quotes (from session).
Table open(int kind, FakeSession* session)
{
    Table table;
    if (kind == 0) {
        auto* window = new kuOrderBook;
        table.window.reset(window);
        window->setDepth(20);
        window->slot_snapshotOrderBook(paperID, book(25));
        table.view = window->findChild<kuTableView*>();
        table.window->resize(420, 1000);
    } else if (kind == 1) {
        auto* window = new kuLastTrades;
        table.window.reset(window);
        window->appendTrades(trades(1, 200));
        table.view = window->view();
        table.window->resize(420, 1000);
    } else {
        auto* window = new kuQuotes;
        table.window.reset(window);
        for (int id = 1; id <= quotedPapers; ++id) {
            window->subscribe(id);
            const double last = 100 + id * 3.37;
            session->converter()->updateQuotes(
                    id, QStringLiteral(R"({"paperID": %1, "price": 100, "last": %2, "buy": %3, "sell": %4,
                                          "volume": %5, "change": %6})")
                                .arg(id)
                                .arg(last)
                                .arg(last - 0.05)
                                .arg(last + 0.05)
                                .arg(id * 12345)
                                .arg(id % 2 ? 0.5 : -0.7)
                                .toUtf8());
        }
        table.view = window->view();
        table.window->resize(1300, 600);
    }
    table.window->setAttribute(Qt::WA_DontShowOnScreen);
    table.window->show();
    table.window->hideLightBox();
    QCoreApplication::processEvents();
    table.view->fitColumns();
    QCoreApplication::processEvents();
    return table;
}

// Out of line, so that a profiler can collect it alone
// (valgrind --tool=callgrind --toggle-collect='*repaintOnce*').
[[gnu::noinline]] void repaintOnce(QWidget* widget)
{
    widget->repaint();
}

// Out of line as repaintOnce (--toggle-collect='*batchOnce*').
[[gnu::noinline]] void batchOnce(kuLastTrades* window, qint64 first)
{
    window->appendTrades(trades(first, 3));
    QCoreApplication::processEvents();
}

// range(0): the table; range(1): 0 QTableView's grid, 1 the program's.
void BM_TableRepaint(benchmark::State& state)
{
    FakeSession session;
    const Table table = open(int(state.range(0)), &session);
    if (state.range(1) == 0)
        table.view->setGridStyle(Qt::SolidLine);
    QWidget* viewport = table.view->viewport();
    viewport->repaint();
    for (auto _ : state)
        repaintOnce(viewport);
    state.counters["pixels"] = double(viewport->width()) * viewport->height();
}
BENCHMARK(BM_TableRepaint)
        ->ArgNames({"table", "grid"})
        ->ArgsProduct({{0, 1, 2}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);

void BM_TapeBatch(benchmark::State& state)
{
    FakeSession session;
    const Table table = open(1, &session);
    auto* window = static_cast<kuLastTrades*>(table.window.get());
    const Paints paints(table.view->viewport());
    qint64 next = 201;
    qint64 batches = 0;
    const qint64 before = paints.pixels;
    for (auto _ : state) {
        batchOnce(window, next);
        next += 3;
        ++batches;
    }
    state.counters["pixels_per_batch"] = double(paints.pixels - before) / double(qMax<qint64>(1, batches));
}
BENCHMARK(BM_TapeBatch)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile sheet(QStringLiteral(":/default/share/themes/default/default.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    for (int id = 1; id <= quotedPapers; ++id) {
        const QString ticker = QStringLiteral("PAP%1").arg(id);
        kuPaperList::instance()->addPaper(id, QSharedPointer<kuPaperInfo>::create(id, ticker, "Эмитент " + ticker, 1,
                                                                                  10, 0.01, 0, 0, 0, true,
                                                                                  ticker + " ао", QString(), 1, "ВФБ"));
    }
    return runBenchmarks(&argc, argv);
}
