// The level lines of the sub-pane indicators and the eight single-line
// indicators: values against plain references at every candle, defaults,
// ranges, texts and JSON.
#include <QtTest>

#include "indicatorfixture.h"
#include "kuchartabstractaddta.h"
#include "kuchartindicators.h"
#include "kuchartsubpanes.h"
#include "kufunctions.h"
#include "kutaadapters.h"
#include "tareference.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>

#include <functional>
#include <limits>

using namespace tareference;

namespace {

// Candle count for matchesReference; the reference series are indexed oldest first over these
// candles, so the indicator's newest-first value i is matched with reference index kBars - 1 - i.
const int kBars = 300;

// The tolerance is 1e-9 times the larger magnitude but never below 1e-9, so values near zero get
// an absolute bound instead of an impossible relative one. For 250 against 250.0000001 the
// allowance is 2.5e-7 and the pair passes. A NaN on either side makes the difference NaN, so the
// comparison is false and the pair counts as unequal.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1.0});
}

// Copies a reference series into the QVector type that the TA adapters take by pointer.
QVector<double> vec(const Series& s)
{
    return QVector<double>(s.begin(), s.end());
}

// An adapter's result (newest first) as a reference series (oldest first).
Series oldestFirst(const QVector<double>& newestFirst, int n)
{
    // Slots the adapter did not fill stay NaN, so the leading candles without a value read as
    // missing. For n = 5 and three results, result 0 lands at index 4 and result 2 at index 2,
    // while indices 0 and 1 stay NaN.
    Series s(size_t(n), kNaN);
    for (int i = 0; i < newestFirst.size(); ++i)
        s[size_t(n - 1 - i)] = newestFirst.at(i);
    return s;
}

Series openOf(const Bars& b)
{
    // Each open is the previous candle's close, and the first candle takes its own close. The open
    // rows below compare against indicators set to dsOpen, so their expectation is built on this
    // series.
    Series open(b.close.size());
    for (int i = 0; i < b.size(); ++i)
        open[size_t(i)] = i > 0 ? b.close[size_t(i - 1)] : b.close[size_t(i)];
    return open;
}

using Make = std::function<kuChartAbstractTA*(kuChartCore*)>;
using Expect = std::function<Series(const Bars&)>;

// Builds the factory for one data row: an indicator of type T from an empty JSON object, with the
// period set. A data set of 0 leaves the indicator's own default untouched. The caller owns the
// returned object, and matchesReference wraps it in a unique_ptr.
template <class T>
Make make(int period, int dataSet = 0)
{
    return [=](kuChartCore* core) -> kuChartAbstractTA* {
        auto* ta = new T(core, QJsonObject());
        ta->setPeriod(period);
        if (dataSet)
            ta->setChartDataSet(dataSet);
        return ta;
    };
}

} // namespace

// Declaring the std::function aliases as metatypes lets them serve as QTest data columns and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(Expect)

class tst_SubPanes : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any test slot, so createById in later slots can resolve indicator ids.
    void initTestCase() { kuChartIndicators::registerIndicators(); }

    void levelsFollowTheIndicator()
    {
        // The indicator is appended and redrawn first so its level lines exist and are shown. The
        // checks that follow then show that hiding or closing the indicator is what hides the
        // lines and labels.
        auto core = indicatorfixture::coreOver(makeBars(60), 800, 600);
        auto* rsi = new kuChart_TA_RSI(core.get(), QJsonObject());
        core->appendObject(rsi);
        core->redraw();
        for (const auto& level : rsi->levels())
            QVERIFY(level.line->isVisible());
        rsi->setVisible(false);
        for (const auto& level : rsi->levels())
            QVERIFY(!level.line->isVisible() && !level.label->isVisible());
        // Showing and redrawing again before the close means the close itself must hide the
        // levels, not the state left by the earlier hide.
        rsi->setVisible(true);
        core->redraw();
        rsi->slot_onClose();
        QVERIFY(rsi->isDeleted());
        for (const auto& level : rsi->levels())
            QVERIFY(!level.line->isVisible() && !level.label->isVisible());
    }

    void matchesReference_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Expect>("expect");
        // Periods and data sets away from the defaults, so a parameter left out shows.
        QTest::newRow("MOM high 9") << make<kuChart_TA_MOM>(9, dsHigh) << Expect([](const Bars& b) {
            // Momentum on highs at lag 9. The first value exists at t = 9, where the lag reaches
            // candle 0, and earlier slots stay NaN.
            Series s(b.close.size(), kNaN);
            for (int t = 9; t < b.size(); ++t)
                s[size_t(t)] = b.high[size_t(t)] - b.high[size_t(t - 9)];
            return s;
        });
        QTest::newRow("ROC low 7") << make<kuChart_TA_ROC>(7, dsLow) << Expect([](const Bars& b) {
            // Rate of change in percent on lows over 7 candles. A low of 100 against 80 seven
            // candles back gives (100 / 80 - 1) * 100 = 25.
            Series s(b.close.size(), kNaN);
            for (int t = 7; t < b.size(); ++t)
                s[size_t(t)] = (b.low[size_t(t)] / b.low[size_t(t - 7)] - 1) * 100;
            return s;
        });
        QTest::newRow("STDDEV open 11") << make<kuChart_TA_STDDEV>(11, dsOpen) << Expect([](const Bars& b) {
            const Series open = openOf(b);
            // A deviation over 11 opens needs candles t-10..t, so the first value is at t = 10.
            Series s(b.close.size(), kNaN);
            for (int t = 10; t < b.size(); ++t)
                s[size_t(t)] = deviationOf(open, t, 11);
            return s;
        });
        QTest::newRow("WILLR 10") << make<kuChart_TA_WILLR>(10) << Expect([](const Bars& b) {
            Series s(b.close.size(), kNaN);
            for (int t = 9; t < b.size(); ++t) {
                // Williams' %R over the 10 candles t-9..t. A window whose highest equals its
                // lowest reads 0 instead of dividing by zero. With highest 110, lowest 90 and
                // close 95 the value is -100 * 15 / 20 = -75.
                const double hh = highest(b.high, t - 9, t), ll = lowest(b.low, t - 9, t);
                s[size_t(t)] = hh == ll ? 0 : -100 * (hh - b.close[size_t(t)]) / (hh - ll);
            }
            return s;
        });
        QTest::newRow("CCI 12") << make<kuChart_TA_CCI>(12) << Expect([](const Bars& b) {
            Series s(b.close.size(), kNaN);
            for (int t = 11; t < b.size(); ++t) {
                // CCI over 12 typical prices: first their mean, then the mean absolute deviation
                // from it. A zero numerator or a zero deviation reads 0 instead of dividing.
                double mean = 0;
                for (int i = t - 11; i <= t; ++i)
                    mean += typical(b, i);
                mean /= 12;
                double dev = 0;
                for (int i = t - 11; i <= t; ++i)
                    dev += std::fabs(typical(b, i) - mean);
                dev /= 12;
                const double d = typical(b, t) - mean;
                s[size_t(t)] = d != 0 && dev != 0 ? d / (0.015 * dev) : 0;
            }
            return s;
        });
        // No plain reference of these three: the adapter over the same inputs.
        QTest::newRow("ATR 9") << make<kuChart_TA_ATR>(9) << Expect([](const Bars& b) {
            // These rows check that the indicator feeds the adapter the right inputs, in order,
            // with its period; they do not check the ATR, MFI or RSI formula itself.
            const QVector<double> h = vec(b.high), l = vec(b.low), c = vec(b.close);
            return oldestFirst(taAtr(&h, &l, &c, 9), b.size());
        });
        QTest::newRow("MFI 8") << make<kuChart_TA_MFI>(8) << Expect([](const Bars& b) {
            const QVector<double> h = vec(b.high), l = vec(b.low), c = vec(b.close), v = vec(b.volume);
            return oldestFirst(taMfi(&h, &l, &c, &v, 8), b.size());
        });
        QTest::newRow("RSI open 15") << make<kuChart_TA_RSI>(15, dsOpen) << Expect([](const Bars& b) {
            // The opens are rebuilt with openOf, so the adapter sees the same open data set the
            // indicator is set to read.
            const QVector<double> open = vec(openOf(b));
            return oldestFirst(taRsi(&open, 15), b.size());
        });
    }
    void matchesReference()
    {
        QFETCH(Make, make);
        QFETCH(Expect, expect);
        const Bars bars = makeBars(kBars, 4242);
        auto core = indicatorfixture::coreOver(bars);
        // The indicator is owned here and never appended to the core. Its child holds values
        // without a redraw and is read directly.
        std::unique_ptr<kuChartAbstractTA> ta(make(core.get()));
        QCOMPARE(ta->children().size(), 1);
        const QVector<double>& got = ta->children().first()->series();
        const Series want = expect(bars);
        // The indicator must drop exactly the leading candles that have no reference value. For
        // MOM 9, where values start at index 9, the series must hold 300 - 9 = 291 values.
        const int first = firstValid(want);
        QVERIFY(first < kBars);
        QCOMPARE(got.size(), kBars - first);
        // Index 0 is the newest candle.
        for (int i = 0; i < got.size(); ++i) {
            const double w = want[size_t(kBars - 1 - i)];
            // QFAIL stops at the first mismatching candle. The message prints both values with 17
            // significant digits, enough to tell any two doubles apart.
            if (!near(got.at(i), w))
                QFAIL(qPrintable(
                        QString("candle %1: got %2, want %3").arg(i).arg(got.at(i), 0, 'g', 17).arg(w, 0, 'g', 17)));
        }
    }

    void defaults_data()
    {
        // Each row pairs the id passed to createById with the indicatorKind expected of its one
        // child series. It also gives the default period, whether the data set is offered, the
        // child's colour, the level values with their label texts in order, and the caption.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("seriesKind");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("dataSet"); // offered in the settings
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QVector<double>>("levels");
        QTest::addColumn<QStringList>("levelTexts");
        QTest::addColumn<QString>("caption");
        QTest::newRow("ATR") << 2 << 5 << 14 << false << QColor(Qt::magenta) << QVector<double>{} << QStringList{}
                             << "ATR (14)";
        QTest::newRow("CCI") << 4 << 8 << 20 << false << QColor(Qt::cyan) << QVector<double>{-100, 100}
                             << QStringList{"-100", "100"} << "CCI (20)";
        QTest::newRow("MFI") << 9 << 12 << 14 << false << QColor(Qt::green) << QVector<double>{20, 50, 80}
                             << QStringList{"20", "50", "80"} << "MFI (14)";
        QTest::newRow("MOM") << 10 << 13 << 12 << true << QColor(Qt::blue) << QVector<double>{0} << QStringList{"0"}
                             << "MOM (12)";
        QTest::newRow("ROC") << 12 << 14 << 10 << true << QColor(Qt::cyan) << QVector<double>{0} << QStringList{"0"}
                             << "ROC (10)";
        QTest::newRow("RSI") << 13 << 15 << 20 << true << QColor(Qt::green) << QVector<double>{30, 70}
                             << QStringList{"30", "70"} << "RSI (20)";
        QTest::newRow("STDDEV") << 14 << 16 << 20 << true << QColor(Qt::darkGray) << QVector<double>{} << QStringList{}
                                << "STDDEV (20)";
        QTest::newRow("WILLR") << 18 << 21 << 14 << false << QColor(Qt::darkBlue) << QVector<double>{-20, -80}
                               << QStringList{"-20", "-80"} << "WILLR (14)";
    }
    void defaults()
    {
        QFETCH(int, kind);
        QFETCH(int, seriesKind);
        QFETCH(int, period);
        QFETCH(bool, dataSet);
        QFETCH(QColor, color);
        QFETCH(QVector<double>, levels);
        QFETCH(QStringList, levelTexts);
        QFETCH(QString, caption);
        auto core = indicatorfixture::coreOver(makeBars(80));
        std::unique_ptr<kuChartAbstractTA> ta(kuChartIndicators::createById(kind, core.get(), QJsonObject()));
        indicatorfixture::checkSubPaneDefaults(ta.get(), kind, period, caption, dataSet);
        // Stops after the shared default check fails, so one wrong default yields one report
        // instead of a cascade.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ta->metaObject()->indexOfProperty("period") >= 0, true);
        QCOMPARE(ta->children().size(), 1);
        kuChartAbstractTA* series = ta->children().first();
        QCOMPARE(series->indicatorKind(), seriesKind);
        QCOMPARE(series->objectType(), int(otLineSeries));
        // The child plots outside the price pane and points back at the indicator that owns it.
        QCOMPARE(series->isPricePane(), 0);
        QCOMPARE(series->parentIndicator(), ta.get());
        QCOMPARE(series->period(), period);
        QCOMPARE(series->color(), color);
        QVERIFY(!series->series().isEmpty());
        // The series offers its colour alone.
        QJsonArray params = series->params();
        // The child's settings hold a single parameter, its colour, shown with a visible label.
        QCOMPARE(params.size(), 1);
        const kuChartPropertyInfo info = series->propertyInfo("color");
        QCOMPARE(info.label, QString("Цвет"));
        QVERIFY(!info.hidden);
        // The indicator must derive from kuChartAbstractAddTA exactly when its row lists levels.
        // ATR and STDDEV therefore fail the cast and leave the values and texts empty.
        auto* withLevels = qobject_cast<kuChartAbstractAddTA*>(ta.get());
        QCOMPARE(withLevels != nullptr, !levels.isEmpty());
        QVector<double> values;
        QStringList texts;
        if (withLevels) {
            for (const auto& level : withLevels->levels()) {
                values << level.value;
                texts << level.label->text();
            }
        }
        QCOMPARE(values, levels);
        QCOMPARE(texts, levelTexts);
    }

    // Fixed scales whatever the data; ATR and STDDEV keep a floor of 0.
    void paneRange_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("max"); // NaN: the series' own
        QTest::addColumn<double>("min");
        // A NaN in a column means the bound is the series' own, worked out below from its visible
        // values.
        const double own = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("MFI") << 9 << 100.0 << 0.0;
        QTest::newRow("RSI") << 13 << 100.0 << 0.0;
        QTest::newRow("WILLR") << 18 << 0.0 << -100.0;
        QTest::newRow("ATR") << 2 << own << 0.0;
        QTest::newRow("STDDEV") << 14 << own << 0.0;
        QTest::newRow("MOM") << 10 << own << own;
    }
    void paneRange()
    {
        QFETCH(int, kind);
        QFETCH(double, max);
        QFETCH(double, min);
        auto core = indicatorfixture::coreOver(makeBars(200), 800, 600);
        auto* ta = kuChartIndicators::createById(kind, core.get(), QJsonObject());
        // Appended and redrawn so that the pane's geometry and caption exist before they are read.
        core->appendObject(ta);
        core->redraw();
        // Before any pointer move the pane names its indicator, with the newest candle's values.
        QCOMPARE(ta->caption()->text(), ta->valueText(0));
        QVERIFY(ta->caption()->text().startsWith(ta->label() + " "));
        kuChartAbstractTA* series = ta->children().first();
        // The pane's range as its series maps it: value at the top and bottom of the plot area.
        const double top = ta->paneTop() + 25, bottom = ta->paneTop() + ta->paneHeight() - 10;
        const double y0 = series->valueToY(0), y1 = series->valueToY(1);
        // valueToY is taken as linear, so two points give its slope and any y maps back to a
        // value. With valueToY(0) = 300 and valueToY(1) = 297, a top at y 150 reads (150 - 300) /
        // (297 - 300) = 50.
        const double atTop = (top - y0) / (y1 - y0), atBottom = (bottom - y0) / (y1 - y0);
        // The series' own range: its visible values, widened by 5 %.
        double seriesMax = -1e300, seriesMin = 1e300;
        // The scan stops at the series' end even when the visible window reaches further.
        const int end = std::min(core->firstVisible() + core->visibleCount(), series->series().size());
        for (int i = core->firstVisible(); i < end; ++i) {
            // Scaling each value by 1.05 moves a maximum of 40 to 42 and a minimum of -20 to -21.
            // A positive minimum moves up, so 10 becomes 10.5.
            seriesMax = std::max(seriesMax, 1.05 * series->series().at(i));
            seriesMin = std::min(seriesMin, 1.05 * series->series().at(i));
        }
        // Each bound must match within 1e-6 relative, or within 1e-6 absolute when its size is
        // below 1.
        QVERIFY(std::fabs(atTop - (std::isnan(max) ? seriesMax : max)) < 1e-6 * std::max(1.0, std::fabs(atTop)));
        QVERIFY(std::fabs(atBottom - (std::isnan(min) ? seriesMin : min)) < 1e-6 * std::max(1.0, std::fabs(atBottom)));
    }

    void valueTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("pattern"); // a regular expression over the whole text
        QTest::newRow("RSI inside") << 13 << 0 << R"(RSI \(20\) -?\d+\.\d\d)";
        // Index -1, and any index past the series' end, leave the label followed by a single space
        // and no number.
        QTest::newRow("RSI outside") << 13 << -1 << R"(RSI \(20\) )";
        QTest::newRow("RSI past the values") << 13 << 80 << R"(RSI \(20\) )";
        // CCI captions begin with a space, as both CCI patterns require.
        QTest::newRow("CCI inside") << 4 << 3 << R"( CCI \(20\) -?\d+\.\d\d)";
        QTest::newRow("CCI outside") << 4 << -1 << R"( )";
        QTest::newRow("WILLR inside") << 18 << 5 << R"(WILLR \(14\) -?\d+\.\d\d)";
        // STDDEV (20) over 80 candles keeps 61 values, at indices 0 to 60, so 61 is the first
        // index past them.
        QTest::newRow("STDDEV past the values") << 14 << 61 << R"(STDDEV \(20\) )";
    }
    void valueTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(QString, pattern);
        auto core = indicatorfixture::coreOver(makeBars(80));
        std::unique_ptr<kuChartAbstractTA> ta(kuChartIndicators::createById(kind, core.get(), QJsonObject()));
        const QString text = ta->valueText(index);
        // \A and \z anchor the pattern to the whole text, so any extra character on either side
        // fails. The text itself is printed on failure.
        QVERIFY2(QRegularExpression("\\A" + pattern + "\\z").match(text).hasMatch(), qPrintable(text));
        kuChartAbstractTA* series = ta->children().first();
        // Inside the series the text must end with the value at two decimals; CCI rows skip this
        // check.
        if (index >= 0 && index < series->series().size() && kind != 4)
            QVERIFY(text.endsWith(QString::number(series->series().at(index), 'f', 2)));
    }

    // A value that is not zero never reads as zero, nor "-0.00": it gets the decimals that show
    // its sign and first significant figure (BRNH's MACD histogram of -0.0054 read "0.00"); one
    // at the rounding of its computation, and a true zero, read zero.
    void captionTellsSignAndFirstFigure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("MACD -0.001") << 8 << -0.001 << " MACD (9) -0.001 SIGNAL -0.001 HISTOGRAM -0.001";
        QTest::newRow("MACD -0.0054") << 8 << -0.0054 << " MACD (9) -0.005 SIGNAL -0.005 HISTOGRAM -0.005";
        QTest::newRow("MACD 0.0332") << 8 << 0.0332 << " MACD (9) 0.03 SIGNAL 0.03 HISTOGRAM 0.03";
        QTest::newRow("MACD zero") << 8 << 0.0 << " MACD (9) 0.00 SIGNAL 0.00 HISTOGRAM 0.00";
        QTest::newRow("MACD rounding") << 8 << -1e-13 << " MACD (9) 0.00 SIGNAL 0.00 HISTOGRAM 0.00";
        QTest::newRow("RSI") << 13 << -0.004 << "RSI (20) -0.004";
        QTest::newRow("CCI") << 4 << 0.00071 << " CCI (20) 0.0007";
        QTest::newRow("STOCH") << 15 << -0.001 << "STOCH (5) %K: -0.001 %D: -0.001";
        QTest::newRow("ADX") << 0 << 0.25 << "ADX (13) 0.25 +DI: 0.25 -DI: 0.25";
    }
    void captionTellsSignAndFirstFigure()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        auto core = indicatorfixture::coreOver(makeBars(80));
        std::unique_ptr<kuChartAbstractTA> ta(kuChartIndicators::createById(kind, core.get(), QJsonObject()));
        for (kuChartAbstractTA* plot : ta->children())
            plot->setSeries([value] { return QVector<double>{value}; });
        QCOMPARE(ta->valueText(0), text);
    }

    // On a paper of five decimals near 0.04 (a step of 0.00001) the values in price units tell
    // five decimals, as the read-out does, where two read 0.00; oscillators on a scale of their
    // own keep two. Every indicator in a pane of its own.
    void valueDecimals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("decimals");
        const struct
        {
            const char* name;
            int kind;
            int decimals;
        } rows[] = {{"ATR", 2, 5},    {"MACD", 8, 5},    {"MOM", 10, 5},  {"STDDEV", 14, 5}, {"ADX", 0, 2},
                    {"AROON", 1, 2},  {"CCI", 4, 2},     {"MFI", 9, 2},   {"ROC", 12, 2},    {"RSI", 13, 2},
                    {"STOCH", 15, 2}, {"STOCHF", 16, 2}, {"WILLR", 18, 2}};
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.kind << row.decimals;
    }
    void valueDecimals()
    {
        QFETCH(int, kind);
        QFETCH(int, decimals);
        Bars bars = makeBars(120);
        // Only highs, lows and closes are scaled, so a price of 100 becomes 0.04; volumes stay as
        // generated.
        for (std::vector<double>* prices : {&bars.high, &bars.low, &bars.close}) {
            for (double& p : *prices)
                p *= 0.0004;
        }
        auto core = chartfixture::coreWith(indicatorfixture::seriesOf(bars), 800, 455, 5);
        std::unique_ptr<kuChartAbstractTA> ta(kuChartIndicators::createById(kind, core.get(), QJsonObject()));
        const QString text = ta->valueText(0);
        // Each plot's value as the caption tells it, and every number of the caption alike; more
        // decimals only for a value that would read zero with these.
        for (kuChartAbstractTA* plot : ta->children())
            QVERIFY(!plot->series().isEmpty());
        // Each match is one number of the caption, and group 1 holds its decimals, whose count is
        // checked below.
        QRegularExpressionMatchIterator numbers = QRegularExpression(R"(-?\d+\.(\d+))").globalMatch(text);
        int count = 0;
        for (; numbers.hasNext(); ++count) {
            const QRegularExpressionMatch number = numbers.next();
            // The count-th number is read against the count-th child's newest value, so the
            // caption must list the plot values in child order.
            const double value = ta->children().at(count)->series().at(0);
            // fixedNumber formats the value with the caption's own number of decimals, so this
            // checks the digits and not just how many there are.
            QCOMPARE(number.captured(0), fixedNumber(value, number.captured(1).size()));
            // A value that reaches at least one unit in the last expected decimal must use exactly
            // that many decimals. With 5 decimals, 0.00003 rounds to 3 units and takes 5. 0.000003
            // rounds to 0 units, so it must show more than 5 decimals and be non-zero.
            if (std::round(std::fabs(value) * std::pow(10.0, decimals)) >= 1)
                QCOMPARE(number.captured(1).size(), decimals);
            else
                QVERIFY2(number.captured(1).size() > decimals && value != 0, qPrintable(text));
        }
        // Each plot contributes one number, so the count of numbers found must equal the count of
        // children.
        QCOMPARE(count, ta->children().size());
    }

    // A new period reaches the label, the series' text and its values at once.
    void periodChange()
    {
        auto core = indicatorfixture::coreOver(makeBars(120));
        kuChart_TA_CCI cci(core.get(), QJsonObject());
        // The series is copied, so it keeps the period-20 values after the change.
        const QVector<double> before = cci.children().first()->series();
        // The period is set through the meta-object property and not through setPeriod.
        cci.setProperty("period", 30);
        QCOMPARE(cci.label(), QString("CCI (30)"));
        QVERIFY(cci.children().first()->valueText(0).startsWith("CCI (30) "));
        // The series shortens by the growth of the period: from 20 to 30 the look-back grows by
        // 10, and so does the count of dropped candles.
        QCOMPARE(cci.children().first()->series().size(), before.size() - 10);
    }

    void clamps_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        // Periods at or below 0 are raised to 1, and periods above maxPeriod are cut to it.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-5") << -5 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("above the maximum") << kuChartAbstractTA::maxPeriod + 1 << kuChartAbstractTA::maxPeriod;
    }
    void clamps()
    {
        QFETCH(int, asked);
        QFETCH(int, kept);
        auto core = indicatorfixture::coreOver(makeBars(50));
        kuChart_TA_RSI rsi(core.get(), QJsonObject());
        rsi.setPeriod(asked);
        // The clamped value must reach the child and the label as well as the indicator.
        QCOMPARE(rsi.period(), kept);
        QCOMPARE(rsi.children().first()->period(), kept);
        QCOMPARE(rsi.label(), QString("RSI (%1)").arg(kept));
    }

    void jsonRoundTrip()
    {
        auto core = indicatorfixture::coreOver(makeBars(80));
        kuChart_TA_MFI mfi(core.get(), QJsonObject());
        mfi.setPeriod(9);
        // A non-default period and a non-default child colour, so the round trip shows that both
        // are written and read back.
        mfi.children().first()->setColor(Qt::red);
        const QJsonObject json = mfi.toJson();
        // 9 is the id MFI is created by, here and in defaults, and 12 below is its child's kind.
        QCOMPARE(json.value("indType").toInt(), 9);
        QCOMPARE(json.value("type").toInt(), int(otIndicatorPane));
        const QJsonArray children = json.value("childrenObject").toArray();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first().toObject().value("indType").toInt(), 12);
        // The indicator is rebuilt from the written JSON on the same core. Equal series show that
        // the period reached the computation, not just the stored field.
        std::unique_ptr<kuChartAbstractTA> back(kuChartIndicators::createById(9, core.get(), json));
        QCOMPARE(back->period(), 9);
        QCOMPARE(back->children().first()->period(), 9);
        QCOMPARE(back->children().first()->color(), QColor(Qt::red));
        QCOMPARE(back->children().first()->series(), mfi.children().first()->series());
    }
};

QTEST_MAIN(tst_SubPanes)
#include "tst_subpanes.moc"
