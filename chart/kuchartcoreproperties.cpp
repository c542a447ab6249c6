// Properties of the chart core: the chart settings the user edits and the view's
// own state (price decimals, redraw suspension, view size).

#include "kuchartcore.h"

#include "kugraphicsscene.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QPen>

#include <cmath>

// Styles outside the range JapaneseCandles to Line are ignored, as is the current style, so there
// is no signal and no rebuild. Otherwise the signal goes out before the scene is rebuilt.
void kuChartCore::setChartStyle(int style)
{
    if (style == m_chartStyle || style < JapaneseCandles || style > Line)
        return;
    m_chartStyle = style;
    emit signal_onChangeChartStyle(style);
    rebuild();
}

// An unknown time frame changes nothing.
void kuChartCore::setTimeFrame(int timeFrame)
{
    if (timeFrame == m_timeFrame)
        return;
    const int index = indexOfTimeFrame(timeFrame);
    if (index < 0)
        return;
    // The caption becomes the title, " - " and the series name. The change is flagged before the
    // rebuild runs.
    kuChartSeries* s = m_series.at(size_t(index)).get();
    pointAt(s);
    setCaption(m_title + QStringLiteral(" - ") + s->name, m_subtitle);
    m_timeFrame = timeFrame;
    m_seriesChanged = true;
    emit signal_onChangeTimeFrame(timeFrame);
    rebuild();
}

void kuChartCore::setShowGrid(bool show)
{
    m_showGrid = show;
}

// True only for a valid color that differs from the stored one. Callers use the result to skip
// their side effects when nothing changed.
bool kuChartCore::storeColor(QColor& member, const QColor& color)
{
    if (!color.isValid() || color == member)
        return false;
    member = color;
    return true;
}

void kuChartCore::setBackColor(const QColor& color)
{
    if (storeColor(m_backColor, color))
        m_scene->setBackgroundBrush(QBrush(m_backColor));
}

// The grid and the text follow the foreground color. The caption items and the three border lines
// are recoloured at once.
void kuChartCore::setForeColor(const QColor& color)
{
    if (!storeColor(m_foreColor, color))
        return;
    m_gridColor = color;
    m_textColor = m_gridColor;
    m_titleItem->setDefaultTextColor(m_textColor);
    m_subtitleItem->setDefaultTextColor(m_textColor);
    for (QGraphicsLineItem* line : {m_separatorLine, m_leftBorderLine, m_priceAxisLine})
        line->setPen(QPen(m_gridColor));
}

// Only the stored color changes here; nothing is repainted.
void kuChartCore::setGridColor(const QColor& color)
{
    storeColor(m_gridColor, color);
}

void kuChartCore::setBarColor(const QColor& color)
{
    storeColor(m_barColor, color);
}

void kuChartCore::setLineColor(const QColor& color)
{
    storeColor(m_lineColor, color);
}

void kuChartCore::setCandleUpColor(const QColor& color)
{
    storeColor(m_candleUpColor, color);
}

void kuChartCore::setCandleDownColor(const QColor& color)
{
    storeColor(m_candleDownColor, color);
}

void kuChartCore::setShadowUpColor(const QColor& color)
{
    storeColor(m_shadowUpColor, color);
}

void kuChartCore::setShadowDownColor(const QColor& color)
{
    storeColor(m_shadowDownColor, color);
}

// A negative thickness falls back to 2 and anything above 5 is capped. For example, -1 becomes 2
// and 7 becomes 5.
void kuChartCore::setLineThickness(int thickness)
{
    if (thickness < 0)
        thickness = 2;
    else if (thickness > 5)
        thickness = 5;
    m_lineThickness = thickness;
}

void kuChartCore::setPriceDecimals(int decimals)
{
    m_priceDecimals = decimals;
}

// An unusable step is stored as 0. That makes roundToPriceStep use one unit of the last price
// decimal instead.
void kuChartCore::setPriceStep(double step)
{
    m_priceStep = std::isfinite(step) && step > 0 ? step : 0.0;
}

// With 2 decimals and no step, the step is 0.01 and the scale is 100. For example, 12.3456 gives
// 1234.56 steps, which rounds to 1235 and returns 12.35.
double kuChartCore::roundToPriceStep(double price) const
{
    const double scale = std::pow(10.0, m_priceDecimals);
    const double step = m_priceStep > 0 ? m_priceStep : 1.0 / scale;
    // A non-finite price or scale, or a step that is not positive, leaves the price unrounded.
    if (!std::isfinite(price) || !std::isfinite(scale) || !(step > 0))
        return price;
    // A typed half step (31.605 on 0.01) lies a rounding below or above the half: the count of
    // steps is rounded as written, half away from zero.
    const double steps = std::round(std::round(price / step * 1e6) / 1e6);
    // A step that is no binary fraction leaves a tail on its multiples: the decimals cut it off.
    return std::round(steps * step * scale) / scale;
}

// Only the flag is stored; nothing redraws here.
void kuChartCore::setRedrawSuspended(bool suspended)
{
    m_redrawSuspended = suspended;
}

// Only the plot's right edge is derived here; the pane heights wait for the next layout.
void kuChartCore::setViewSize(int width, int height)
{
    m_viewWidth = width;
    m_viewHeight = height;
    m_plotRight = qint64(m_viewWidth - m_marginRight);
}
