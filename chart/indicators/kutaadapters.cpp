/*
 * Wraps TA-Lib calls so that each indicator takes QVector inputs and returns its values newest
 * first. Each function that takes a period floors it, takes the shortest input's length as n, and
 * runs one TA function over indices 0..n-1. It does so through runKept, which writes the wanted
 * output straight into the result, or through runFiltered, which copies it out of scratch and
 * zeroes values outside a bound. Outputs that are not returned go to per-thread scratch buffers
 * reused across calls, and Bollinger bands and standard deviation scale small prices up before the
 * call and back after it. A missing input, a TA failure or a failed allocation gives an empty
 * vector.
 */
#include "kutaadapters.h"

#include "ta_libc.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

namespace {

// The most outputs any wrapped call writes, since MACD and Bollinger bands write three; scratch
// keeps one buffer per output slot.
constexpr int kMaxOutputs = 3;
using Outputs = std::array<double*, kMaxOutputs>;

using HlcFunction = TA_RetCode (*)(int, int, const double*, const double*, const double*, int, int*, int*, double*);
using RealFunction = TA_RetCode (*)(int, int, const double*, int, int*, int*, double*);

int floorPeriod(int period)
{
    // A period of 1, 0 or less becomes 2; e.g. 1 gives 2, and 14 stays 14.
    return period <= 1 ? 2 : period;
}

// The shortest input, -1 when one is missing.
int inputSize(std::initializer_list<kuTaInput> inputs)
{
    // Starts at INT_MAX so the first input sets n; e.g. sizes 100, 98 and 100 give 98. A -1 makes
    // runKept and runFiltered return empty before any data pointer is read.
    int n = INT_MAX;
    for (kuTaInput in : inputs) {
        if (!in)
            return -1;
        n = std::min(n, in->size());
    }
    return n;
}

// TA takes these sentinels for "use my default"; the adapters pass every
// parameter themselves, so a caller's value that happens to equal one fails.
bool isDefault(int value)
{
    return value == TA_INTEGER_DEFAULT;
}
bool isDefault(double value)
{
    return value == TA_REAL_DEFAULT;
}

// Room for the outputs that are not returned, kept per thread: the series are
// long and recomputed on every data change, and a buffer freed each time would
// be handed back to the system and faulted in again on the next call.
double* scratch(int slot, int n)
{
    // Never shrunk: once a thread has computed a long series, its buffers keep that size. Each
    // output slot has its own buffer, so two outputs of one call never overlap.
    thread_local std::array<std::vector<double>, kMaxOutputs> buffers;
    std::vector<double>& buffer = buffers[slot];
    const std::size_t needed = static_cast<std::size_t>(n) + 1;
    if (buffer.size() < needed)
        buffer.resize(needed);
    return buffer.data();
}

// Runs `call(outputs, &outBegIdx, &outNBElement)` with output `kept` of
// `outputs` written straight into the result, then turns it newest first.
template <class Call>
QVector<double> runKept(int n, int outputs, int kept, Call call)
{
    // An empty or missing input returns before anything is allocated or any TA function runs.
    if (n <= 0)
        return {};
    try {
        // TA writes at most n values into the kept output from index 0, so a result of n holds
        // them without a copy.
        QVector<double> result(n);
        Outputs out{};
        for (int i = 0; i < outputs; ++i)
            out[i] = i == kept ? result.data() : scratch(i, n);
        int begIdx = 0;
        int count = 0;
        // A failure would otherwise leave n zeros, drawn as a line at zero.
        if (call(out, &begIdx, &count) != TA_SUCCESS || count < 0 || count > n)
            return {};
        // TA's first value belongs to input index begIdx; e.g. n 100 and ATR 14 give begIdx 14 and
        // count 86, so after the reverse the vector is 86 long and result[0] is the value for
        // input 99.
        result.resize(count);
        std::reverse(result.begin(), result.end());
        return result;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// As runKept, with every output in scratch and the kept one copied newest
// first; values outside [low, high] (NaN too) become 0.
template <class Call>
QVector<double> runFiltered(int n, int outputs, int kept, double low, double high, Call call)
{
    if (n <= 0)
        return {};
    try {
        Outputs out{};
        for (int i = 0; i < outputs; ++i)
            out[i] = scratch(i, n);
        int begIdx = 0;
        int count = 0;
        if (call(out, &begIdx, &count) != TA_SUCCESS || count < 0 || count > n)
            return {};
        QVector<double> result(count);
        double* to = result.data();
        // Reads the kept output from its last written value back to the first, which gives newest
        // first without a separate reverse.
        const double* from = out[kept] + count - 1;
        for (int i = 0; i < count; ++i) {
            const double v = *from--;
            // NaN fails both comparisons and so becomes 0; e.g. with Williams' bounds -100..0 a
            // value of 0.5 becomes 0, while -35 is kept.
            to[i] = v >= low && v <= high ? v : 0.0;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

QVector<double> hlcKept(HlcFunction function, kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    period = floorPeriod(period);
    const int n = inputSize({high, low, close});
    // The lambda reads the inputs only when runKept calls it, after n has been checked, so a
    // missing input is never dereferenced.
    return runKept(n, 1, 0, [&](const Outputs& out, int* begIdx, int* count) {
        return function(0, n - 1, high->constData(), low->constData(), close->constData(), period, begIdx, count,
                        out[0]);
    });
}

QVector<double> realKept(RealFunction function, kuTaInput series, int period)
{
    period = floorPeriod(period);
    const int n = inputSize({series});
    return runKept(n, 1, 0, [&](const Outputs& out, int* begIdx, int* count) {
        return function(0, n - 1, series->constData(), period, begIdx, count, out[0]);
    });
}

enum AroonOutput
{
    AroonDown,
    AroonUp
};

QVector<double> aroon(kuTaInput high, kuTaInput low, int period, AroonOutput kept)
{
    period = floorPeriod(period);
    const int n = inputSize({high, low});
    // The enum follows TA's output order, so kept, used as an index into the outputs, selects down
    // or up.
    return runKept(n, 2, kept, [&](const Outputs& out, int* begIdx, int* count) {
        // TA writes down before up.
        return TA_AROON(0, n - 1, high->constData(), low->constData(), period, begIdx, count, out[AroonDown],
                        out[AroonUp]);
    });
}

// TA takes a variance under 1e-8 for zero: a deviation under 0.0001 in price units, so that
// a paper of a few hundredths gets a flat line at zero with a false step where its variance
// crosses the threshold. A power of two that lifts the series' smallest price to 1 at least
// changes no rounding of sums, squares, roots or quotients, only where that threshold lies: it
// is then judged against the prices' own scale. A series of prices from 1 up is not scaled, so
// there the values are TA's to the bit.
double zeroJudgementScale(kuTaInput series, int n)
{
    // smallest tracks the least non-zero magnitude and largest the greatest finite one; NaN passes
    // neither test.
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    const double* in = series->constData();
    for (int i = 0; i < n; ++i) {
        const double a = std::fabs(in[i]);
        if (a > 0.0 && a < smallest)
            smallest = a;
        if (a > largest && std::isfinite(a))
            largest = a;
    }
    // A smallest of 1 or more, or one still infinite because every value is zero, keeps the scale
    // at 1.
    if (!(smallest < 1.0))
        return 1.0;
    int smallestExp = 0;
    int largestExp = 0;
    std::frexp(smallest, &smallestExp);
    std::frexp(largest, &largestExp);
    // Squares summed over a period must stay far from overflow.
    const int e = std::min(1 - smallestExp, 480 - largestExp);
    // A non-positive exponent leaves the series unscaled.
    return e > 0 ? std::ldexp(1.0, e) : 1.0;
}

// The series times the scale, in a buffer kept per thread like the scratch outputs.
const double* scaledSeries(kuTaInput series, int n, double scale)
{
    // A scale of 1 reads the caller's data in place, with no copy.
    if (scale == 1.0)
        return series->constData();
    // One buffer per thread, overwritten on each call: the pointer is valid only until the next
    // scaledSeries call on that thread, and bbands and taStddev use it at once.
    thread_local std::vector<double> buffer;
    buffer.resize(static_cast<std::size_t>(n));
    const double* in = series->constData();
    for (int i = 0; i < n; ++i)
        buffer[static_cast<std::size_t>(i)] = in[i] * scale;
    return buffer.data();
}

// Takes the vector by value and divides each value back by the same power of two.
QVector<double> unscaled(QVector<double> values, double scale)
{
    if (scale != 1.0) {
        for (double& v : values)
            v /= scale;
    }
    return values;
}

enum BandOutput
{
    BandUpper,
    BandMiddle,
    BandLower
};

QVector<double> bbands(kuTaInput series, int period, double deviation, BandOutput kept)
{
    period = floorPeriod(period);
    // The deviation is passed as both the upper and the lower multiplier, so TA's default sentinel
    // is refused here rather than passed on.
    if (isDefault(deviation))
        return {};
    const int n = inputSize({series});
    // Checked before the scale is computed, since zeroJudgementScale reads the series.
    if (n <= 0)
        return {};
    const double scale = zeroJudgementScale(series, n);
    const double* in = scaledSeries(series, n, scale);
    return unscaled(runKept(n, 3, kept,
                            [&](const Outputs& out, int* begIdx, int* count) {
                                return TA_BBANDS(0, n - 1, in, period, deviation, deviation, TA_MAType_SMA, begIdx,
                                                 count, out[BandUpper], out[BandMiddle], out[BandLower]);
                            }),
                    scale);
}

QVector<double> movingAverage(kuTaInput series, int period, TA_MAType type)
{
    period = floorPeriod(period);
    const int n = inputSize({series});
    return runKept(n, 1, 0, [&](const Outputs& out, int* begIdx, int* count) {
        // One wrapper serves both the EMA and the SMA entry points, chosen by type.
        return TA_MA(0, n - 1, series->constData(), period, type, begIdx, count, out[0]);
    });
}

enum MacdOutput
{
    MacdLine,
    MacdSignal,
    MacdHist
};

auto macdCall(kuTaInput series, int n, int period)
{
    // Captures by value because the call object is returned and run after macdCall has returned.
    // TA_MACDFIX keeps the fast and slow averages at 12 and 26, and period is the signal period.
    return [=](const Outputs& out, int* begIdx, int* count) {
        return TA_MACDFIX(0, n - 1, series->constData(), period, begIdx, count, out[MacdLine], out[MacdSignal],
                          out[MacdHist]);
    };
}

QVector<double> macdKept(kuTaInput series, int period, MacdOutput kept)
{
    period = floorPeriod(period);
    const int n = inputSize({series});
    return runKept(n, 3, kept, macdCall(series, n, period));
}

// Bounds for runFiltered: a MACD line or stochastic value past them is shown as 0.
constexpr double kMacdBound = 100000.0;
constexpr double kStochBound = 10000.0;

enum StochOutput
{
    StochK,
    StochD
};

QVector<double> stochSlow(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow, StochOutput kept)
{
    period = floorPeriod(period);
    // slow serves as both the slow-K and the slow-D period below, each with simple averages, so
    // TA's default sentinel is refused.
    if (isDefault(slow))
        return {};
    const int n = inputSize({high, low, close});
    return runFiltered(n, 2, kept, -kStochBound, kStochBound, [&](const Outputs& out, int* begIdx, int* count) {
        return TA_STOCH(0, n - 1, high->constData(), low->constData(), close->constData(), period, slow, TA_MAType_SMA,
                        slow, TA_MAType_SMA, begIdx, count, out[StochK], out[StochD]);
    });
}

QVector<double> stochFast(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow, StochOutput kept)
{
    period = floorPeriod(period);
    if (isDefault(slow))
        return {};
    const int n = inputSize({high, low, close});
    return runFiltered(n, 2, kept, -kStochBound, kStochBound, [&](const Outputs& out, int* begIdx, int* count) {
        // Here slow is the fast-D period; TA_STOCHF has no slow-K smoothing.
        return TA_STOCHF(0, n - 1, high->constData(), low->constData(), close->constData(), period, slow, TA_MAType_SMA,
                         begIdx, count, out[StochK], out[StochD]);
    });
}

} // namespace

QVector<double> taAdx(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_ADX, high, low, close, period);
}

QVector<double> taAroonUp(kuTaInput high, kuTaInput low, int period)
{
    return aroon(high, low, period, AroonUp);
}

QVector<double> taAroonDown(kuTaInput high, kuTaInput low, int period)
{
    return aroon(high, low, period, AroonDown);
}

QVector<double> taAtr(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_ATR, high, low, close, period);
}

QVector<double> taBbandsUpper(kuTaInput series, int period, double deviation)
{
    return bbands(series, period, deviation, BandUpper);
}

QVector<double> taBbandsMiddle(kuTaInput series, int period, double deviation)
{
    return bbands(series, period, deviation, BandMiddle);
}

QVector<double> taBbandsLower(kuTaInput series, int period, double deviation)
{
    return bbands(series, period, deviation, BandLower);
}

QVector<double> taCci(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_CCI, high, low, close, period);
}

QVector<double> taDema(kuTaInput series, int period)
{
    return realKept(TA_DEMA, series, period);
}

QVector<double> taDx(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_DX, high, low, close, period);
}

QVector<double> taEma(kuTaInput series, int period)
{
    return movingAverage(series, period, TA_MAType_EMA);
}

QVector<double> taKama(kuTaInput series, int period)
{
    return realKept(TA_KAMA, series, period);
}

QVector<double> taMacdSignal(kuTaInput series, int period)
{
    return macdKept(series, period, MacdSignal);
}

QVector<double> taMacdHist(kuTaInput series, int period)
{
    return macdKept(series, period, MacdHist);
}

QVector<double> taMfi(kuTaInput high, kuTaInput low, kuTaInput close, kuTaInput volume, int period)
{
    period = floorPeriod(period);
    const int n = inputSize({high, low, close, volume});
    return runKept(n, 1, 0, [&](const Outputs& out, int* begIdx, int* count) {
        return TA_MFI(0, n - 1, high->constData(), low->constData(), close->constData(), volume->constData(), period,
                      begIdx, count, out[0]);
    });
}

QVector<double> taMinusDi(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_MINUS_DI, high, low, close, period);
}

QVector<double> taMom(kuTaInput series, int period)
{
    return realKept(TA_MOM, series, period);
}

QVector<double> taPlusDi(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    return hlcKept(TA_PLUS_DI, high, low, close, period);
}

QVector<double> taSar(kuTaInput high, kuTaInput low, double step, double maximum)
{
    // SAR takes a step and a maximum in place of a period, and neither may be TA's default
    // sentinel.
    if (isDefault(step) || isDefault(maximum))
        return {};
    const int n = inputSize({high, low});
    return runKept(n, 1, 0, [&](const Outputs& out, int* begIdx, int* count) {
        return TA_SAR(0, n - 1, high->constData(), low->constData(), step, maximum, begIdx, count, out[0]);
    });
}

QVector<double> taRoc(kuTaInput series, int period)
{
    return realKept(TA_ROC, series, period);
}

QVector<double> taRsi(kuTaInput series, int period)
{
    return realKept(TA_RSI, series, period);
}

QVector<double> taStddev(kuTaInput series, int period)
{
    return taStddev(series, period, static_cast<double>(floorPeriod(period)));
}

QVector<double> taStddev(kuTaInput series, int period, double deviations)
{
    period = floorPeriod(period);
    const int n = inputSize({series});
    if (n <= 0)
        return {};
    const double scale = zeroJudgementScale(series, n);
    const double* in = scaledSeries(series, n, scale);
    return unscaled(runKept(n, 1, 0,
                            [&](const Outputs& out, int* begIdx, int* count) {
                                return TA_STDDEV(0, n - 1, in, period, deviations, begIdx, count, out[0]);
                            }),
                    scale);
}

QVector<double> taSma(kuTaInput series, int period)
{
    return movingAverage(series, period, TA_MAType_SMA);
}

QVector<double> taMacd(kuTaInput series, int period)
{
    period = floorPeriod(period);
    const int n = inputSize({series});
    // Only the MACD line goes through runFiltered with its bound; the signal and histogram come
    // from runKept unfiltered.
    return runFiltered(n, 3, MacdLine, -kMacdBound, kMacdBound, macdCall(series, n, period));
}

QVector<double> taStochSlowK(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow)
{
    return stochSlow(high, low, close, period, slow, StochK);
}

QVector<double> taStochSlowD(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow)
{
    return stochSlow(high, low, close, period, slow, StochD);
}

QVector<double> taStochFastK(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow)
{
    return stochFast(high, low, close, period, slow, StochK);
}

QVector<double> taStochFastD(kuTaInput high, kuTaInput low, kuTaInput close, int period, int slow)
{
    return stochFast(high, low, close, period, slow, StochD);
}

QVector<double> taWillr(kuTaInput high, kuTaInput low, kuTaInput close, int period)
{
    period = floorPeriod(period);
    const int n = inputSize({high, low, close});
    // One output, filtered to Williams %R's own range of -100 to 0.
    return runFiltered(n, 1, 0, -100.0, 0.0, [&](const Outputs& out, int* begIdx, int* count) {
        return TA_WILLR(0, n - 1, high->constData(), low->constData(), close->constData(), period, begIdx, count,
                        out[0]);
    });
}
