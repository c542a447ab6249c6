/*
 * Builds the indicators that draw one line in a pane of their own. Each series class binds a
 * computation to the core's candles or to the chosen data set through setSeries. Each container
 * owns one series as its child: setUp gives it its type, pane, buttons, data set and period and
 * runs a first recalculate, and then the constructor adds level lines and applies the saved JSON.
 * A container's recalculate and value text only pass through to its children, so the figures shown
 * come from the series' valueAt and shownDecimals.
 */
#include "kuchartsubpanes.h"

#include "kuchartcore.h"
#include "kufunctions.h"
#include "kutaadapters.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Each array is passed to addLevels with its element count written out at the call, so a value
// added here needs that count raised too.
const double cciLevels[] = {-100, 100};
const double mfiLevels[] = {20, 50, 80};
const double zeroLevel[] = {0};
const double rsiLevels[] = {30, 70};
const double willrLevels[] = {-20, -80};

} // namespace

// Shared container helpers.

void kuChartSubPane::recalculateChildren(kuChartAbstractTA* container)
{
    // The container has no values of its own; each child is recalculated in the order it was
    // appended.
    for (kuChartAbstractTA* child : container->children())
        child->recalculate();
}

QString kuChartSubPane::labelOf(const char* prefix, int period)
{
    // The prefix carries the opening bracket and this adds the closing one; the period is printed
    // with no decimals, so "RSI (" and 20 give "RSI (20)".
    return QLatin1String(prefix) + QString::number(double(period), 'f', 0) + QLatin1Char(')');
}

QString kuChartSubPane::valueTextOf(kuChartAbstractTA* container, const QString& start, int index)
{
    // E.g. start "RSI (20)" and a child text "55.10" give "RSI (20) 55.10"; with an empty start
    // the text still begins with the space before the first child's text.
    QString text = start;
    for (kuChartAbstractTA* child : container->children())
        text += QLatin1Char(' ') + child->valueText(index);
    return text;
}

void kuChartSubPane::setUp(kuChartAbstractTA* container, kuChartAbstractTA* series, bool dataSet, int period)
{
    // The list overload keeps each child's object type, so the single series is made a line series
    // here first.
    series->setObjectType(otLineSeries);
    setUp(container, QList<kuChartAbstractTA*>{series}, dataSet, period);
}

void kuChartSubPane::setUp(kuChartAbstractTA* container, const QList<kuChartAbstractTA*>& series, bool dataSet,
                           int period)
{
    container->setObjectType(otIndicatorPane);
    // The container's pane flag is set to 0 before the loop, so each child that copies
    // isPricePane() gets 0 too.
    container->setPricePane(0);
    for (kuChartAbstractTA* child : series) {
        child->setPricePane(container->isPricePane());
        container->appendChild(child);
    }
    // Buttons are made only once every child is appended; the data set, where used, is set to
    // close before the period, and both come before the first recalculate.
    container->createHeaderButtons();
    if (dataSet)
        container->setChartDataSet(dsClose);
    container->setPeriod(period);
    container->recalculate();
}

QPair<double, double> kuChartSubPane::zeroFloor()
{
    // The second element is the floor, 0; numeric_limits<double>::min() is the smallest positive
    // normal double, not the most negative one.
    return {std::numeric_limits<double>::min(), 0.0};
}

// Series.

kuChartSubPaneSeries::kuChartSubPaneSeries(kuChartCore* core, Qt::GlobalColor color) : kuChartAbstractTA(core)
{
    // The series starts as a line series in pane 0; the container's setUp sets its pane again from
    // the container's own.
    setObjectType(otLineSeries);
    setPricePane(0);
    setColor(color);
}

QString kuChartSubPaneSeries::valueAt(int index) const
{
    // An index outside the values yields an empty string, which CCI's valueText checks so that
    // nothing at all is shown past the data.
    if (index < 0 || index >= series().size())
        return QString();
    const double value = series().at(index);
    return fixedNumber(value, shownDecimals(value, valueDecimals()));
}

int kuChartSubPaneSeries::shownDecimals(double value, int decimals)
{
    // A value that is not zero never reads as zero: a histogram of a few thousandths on a paper
    // of two decimals gets the figures that show its sign and first significant digit. Past six
    // more a value is the rounding of its computation, and reads zero.
    decimals = std::max(0, decimals);
    const double size = std::fabs(value);
    // Zero, NaN and infinities keep the given decimals, since their logarithm gives no digit
    // position; !(size > 0) also catches NaN.
    if (!(size > 0) || !std::isfinite(size))
        return decimals;
    // The place of the first significant digit; a power of ten's logarithm may miss by a hair.
    const double first = std::ceil(-std::log10(size) - 1e-9);
    // E.g. 0.0034 with 2 decimals: -log10 is 2.47 and ceil gives 3, above 2 and within 8, so 3
    // decimals show "0.003"; 0.01 gives 2 and keeps 2; 1e-9 gives 9, past 8, so it keeps 2 and
    // reads 0.00.
    return first > decimals && first <= decimals + 6 ? int(first) : decimals;
}

int kuChartSubPaneSeries::valueDecimals() const
{
    const kuChartCore* core = chartCore();
    // Without a core even a series in price units falls back to 2 decimals.
    return inPriceUnits() && core ? core->priceDecimals() : 2;
}

QString kuChartSubPaneSeries::valueText(int index)
{
    return valueAt(index);
}

kuChartPropertyInfo kuChartSubPaneSeries::propertyInfo(const QString& name)
{
    // Only the colour entry is replaced; every other property name is answered by the base class.
    if (name == QLatin1String("color"))
        return kuChartPropertyInfo{kuChartAbstractTA::tr("Цвет"), false, QVariant(QJsonObject())};
    return kuChartAbstractTA::propertyInfo(name);
}

kuChart_TA_ATR_p::kuChart_TA_ATR_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::magenta)
{
    setPeriod(14);
}

void kuChart_TA_ATR_p::recalculate()
{
    // The period and the core's series pointers are captured when this runs, so a later period
    // change shows only after another recalculate.
    kuChartSubPane::computeHlc(this, taAtr);
}

kuChart_TA_CCI_p::kuChart_TA_CCI_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::cyan)
{
    setPeriod(20);
}

QString kuChart_TA_CCI_p::valueText(int index)
{
    const QString value = valueAt(index);
    if (value.isEmpty())
        return value;
    // An empty value is passed on as it is, so no bare "CCI (20)" appears past the data; e.g.
    // period 20 and -120.50 give "CCI (20) -120.50".
    return QStringLiteral("CCI (") + QString::number(double(period()), 'f', 0) + QStringLiteral(") ") + value;
}

void kuChart_TA_CCI_p::recalculate()
{
    kuChartSubPane::computeHlc(this, taCci);
}

kuChart_TA_MFI_p::kuChart_TA_MFI_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::green)
{
    setPeriod(14);
}

void kuChart_TA_MFI_p::recalculate()
{
    // MFI needs volume as a fourth input, so it binds the core's series here rather than through
    // computeHlc, with the same empty result when there is no core.
    kuChartCore* core = chartCore();
    const int p = period();
    if (!core) {
        setSeries([] { return QVector<double>(); });
        return;
    }
    const QVector<double>* high = core->highSeries();
    const QVector<double>* low = core->lowSeries();
    const QVector<double>* close = core->closeSeries();
    const QVector<double>* volume = core->volumeSeries();
    setSeries([=] { return taMfi(high, low, close, volume, p); });
}

kuChart_TA_MOM_p::kuChart_TA_MOM_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::blue)
{
    setPeriod(12);
}

void kuChart_TA_MOM_p::recalculate()
{
    kuChartSubPane::computeDataSet(this, taMom);
}

kuChart_TA_ROC_p::kuChart_TA_ROC_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::cyan)
{
    setPeriod(10);
}

void kuChart_TA_ROC_p::recalculate()
{
    kuChartSubPane::computeDataSet(this, taRoc);
}

kuChart_TA_RSI_p::kuChart_TA_RSI_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::green)
{
    setPeriod(20);
}

void kuChart_TA_RSI_p::recalculate()
{
    kuChartSubPane::computeDataSet(this, taRsi);
}

kuChart_TA_STDDEV_p::kuChart_TA_STDDEV_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::darkGray)
{
    setPeriod(20);
}

void kuChart_TA_STDDEV_p::recalculate()
{
    // One deviation: the period as the factor would plot period times the deviation.
    kuChartSubPane::computeDataSet(this, [](const QVector<double>* input, int p) { return taStddev(input, p, 1.0); });
}

kuChart_TA_WILLR_p::kuChart_TA_WILLR_p(kuChartCore* core) : kuChartSubPaneSeries(core, Qt::darkBlue)
{
    setPeriod(14);
}

void kuChart_TA_WILLR_p::recalculate()
{
    kuChartSubPane::computeHlc(this, taWillr);
}

// Containers.

kuChartSubPaneIndicator::kuChartSubPaneIndicator(kuChartCore* core, const char* prefix, bool namedByFirstPlot)
    : kuChartAbstractAddTA(core), m_prefix(prefix), m_namedByFirstPlot(namedByFirstPlot)
{}

QString kuChartSubPaneIndicator::valueText(int index)
{
    // A container whose first plot names itself, as CCI's does, starts with nothing, so the name
    // and period are not printed twice.
    return kuChartSubPane::valueTextOf(this, m_namedByFirstPlot ? QString() : label(), index);
}

QString kuChartSubPaneIndicator::label()
{
    return kuChartSubPane::labelOf(m_prefix, period());
}

void kuChartSubPaneIndicator::recalculate()
{
    kuChartSubPane::recalculateChildren(this);
}

kuChart_TA_ATR::kuChart_TA_ATR(kuChartCore* core, const QJsonObject& json) : kuChartAbstractTA(core)
{
    // ATR derives from kuChartAbstractTA rather than kuChartSubPaneIndicator, so it has no level
    // lines and repeats the label, text and recalculate that class would give it; false because it
    // reads high, low and close, not a data set.
    kuChartSubPane::setUp(this, new kuChart_TA_ATR_p(core), false, 14);
    // The saved JSON is applied last, after setUp and any levels have put their defaults in place.
    fromJson(json);
}

QString kuChart_TA_ATR::valueText(int index)
{
    return kuChartSubPane::valueTextOf(this, label(), index);
}

QString kuChart_TA_ATR::label()
{
    return kuChartSubPane::labelOf("ATR (", period());
}

void kuChart_TA_ATR::recalculate()
{
    kuChartSubPane::recalculateChildren(this);
}

kuChart_TA_CCI::kuChart_TA_CCI(kuChartCore* core, const QJsonObject& json)
    : kuChartSubPaneIndicator(core, "CCI (", true)
{
    // The series is built here and handed to the container, which appends it as its child; the
    // true passed above matches CCI's self-naming value text.
    kuChartSubPane::setUp(this, new kuChart_TA_CCI_p(core), false, 20);
    // Two levels from cciLevels; the count must equal the array's length, and every container here
    // passes 0 as the last argument.
    addLevels(cciLevels, 2, 0);
    fromJson(json);
}

kuChart_TA_MFI::kuChart_TA_MFI(kuChartCore* core, const QJsonObject& json) : kuChartSubPaneIndicator(core, "MFI (")
{
    kuChartSubPane::setUp(this, new kuChart_TA_MFI_p(core), false, 14);
    addLevels(mfiLevels, 3, 0);
    fromJson(json);
}

kuChart_TA_MOM::kuChart_TA_MOM(kuChartCore* core, const QJsonObject& json) : kuChartSubPaneIndicator(core, "MOM (")
{
    // true because momentum reads the data set, which setUp sets to close before the first
    // recalculate; the zero level marks where the line changes sign.
    kuChartSubPane::setUp(this, new kuChart_TA_MOM_p(core), true, 12);
    addLevels(zeroLevel, 1, 0);
    fromJson(json);
}

kuChart_TA_ROC::kuChart_TA_ROC(kuChartCore* core, const QJsonObject& json) : kuChartSubPaneIndicator(core, "ROC (")
{
    kuChartSubPane::setUp(this, new kuChart_TA_ROC_p(core), true, 10);
    addLevels(zeroLevel, 1, 0);
    fromJson(json);
}

kuChart_TA_RSI::kuChart_TA_RSI(kuChartCore* core, const QJsonObject& json) : kuChartSubPaneIndicator(core, "RSI (")
{
    kuChartSubPane::setUp(this, new kuChart_TA_RSI_p(core), true, 20);
    addLevels(rsiLevels, 2, 0);
    fromJson(json);
}

kuChart_TA_STDDEV::kuChart_TA_STDDEV(kuChartCore* core, const QJsonObject& json) : kuChartAbstractTA(core)
{
    // Like ATR this derives from kuChartAbstractTA directly and adds no levels, but unlike ATR it
    // reads the data set.
    kuChartSubPane::setUp(this, new kuChart_TA_STDDEV_p(core), true, 20);
    fromJson(json);
}

QString kuChart_TA_STDDEV::valueText(int index)
{
    return kuChartSubPane::valueTextOf(this, label(), index);
}

QString kuChart_TA_STDDEV::label()
{
    return kuChartSubPane::labelOf("STDDEV (", period());
}

void kuChart_TA_STDDEV::recalculate()
{
    kuChartSubPane::recalculateChildren(this);
}

kuChart_TA_WILLR::kuChart_TA_WILLR(kuChartCore* core, const QJsonObject& json)
    : kuChartSubPaneIndicator(core, "WILLR (")
{
    kuChartSubPane::setUp(this, new kuChart_TA_WILLR_p(core), false, 14);
    // Williams %R runs from -100 to 0, so the levels -20 and -80 lie within the range this
    // container's valueRange gives.
    addLevels(willrLevels, 2, 0);
    fromJson(json);
}
