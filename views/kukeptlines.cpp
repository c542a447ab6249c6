#include "kukeptlines.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QTextLayout>

namespace {
// The texts of a few windows' account lines; a busy market makes new ones, which start again.
constexpr int maxKeptLines = 256;
// The width the painter lays out a line in when it does not wrap.
constexpr qreal unboundedWidth = 0x01000000;
} // namespace

kuKeptLines::kuKeptLines() = default;

kuKeptLines::~kuKeptLines() = default;

bool kuKeptLines::Key::operator==(const Key& other) const
{
    return dpiX == other.dpiX && dpiY == other.dpiY && direction == other.direction && text == other.text &&
           font == other.font;
}

uint qHash(const kuKeptLines::Key& key, uint seed)
{
    return qHash(key.text, seed) ^ qHash(key.font, seed) ^ qHash(key.dpiX * 4099 + key.dpiY, seed);
}

bool kuKeptLines::keepable(const QPainter* painter, int flags, const QString& text)
{
    const int horizontal = flags & Qt::AlignHorizontal_Mask;
    if ((flags & ~(Qt::AlignLeft | Qt::AlignRight)) != Qt::AlignVCenter ||
        (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight))
        return false;
    // A right-to-left painter turns the alignment round.
    if (text.isEmpty() || !painter->device() || painter->layoutDirection() == Qt::RightToLeft ||
        painter->pen().style() == Qt::NoPen)
        return false;
    const QFont& font = painter->font();
    // Decorations are drawn apart from the line by the painter.
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    // Control characters, line breaks and blanks at either end are the painter's to handle.
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

void kuKeptLines::draw(QPainter* painter, const QRect& rect, int flags, const QString& text) const
{
    if (!keepable(painter, flags, text)) {
        painter->drawText(rect, flags, text);
        return;
    }
    const QPaintDevice* device = painter->device();
    const Key key{text, painter->font(), device->logicalDpiX(), device->logicalDpiY(), painter->layoutDirection()};
    auto kept = m_kept.constFind(key);
    if (kept == m_kept.constEnd()) {
        if (m_kept.size() >= maxKeptLines)
            m_kept.clear();
        Kept laid;
        // The painter's font is the one it lays the text out in, made for its device.
        laid.layout = std::make_shared<QTextLayout>(text, key.font);
        laid.layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(painter->layoutDirection());
        option.setAlignment(Qt::AlignLeft);
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        QTextLine line = laid.layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(unboundedWidth);
            line.setPosition(QPointF(0, 0));
            laid.width = line.naturalTextWidth();
            laid.advance = line.horizontalAdvance();
            // Not rounded up, as the line's own height is.
            laid.height = line.ascent() + line.descent();
        }
        const bool more = laid.layout->createLine().isValid();
        laid.layout->endLayout();
        if (!line.isValid() || more || laid.layout->lineCount() != 1) {
            painter->drawText(rect, flags, text);
            return;
        }
        kept = m_kept.insert(key, laid);
    }
    const QRectF area(rect);
    const bool right = flags & Qt::AlignRight;
    const qreal top = (area.height() - kept->height) / 2;
    const QRectF bounds(area.x() + (right ? area.width() - kept->width : 0), area.y() + top, kept->width, kept->height);
    // A line wider or higher than its place is cut at the place's edges.
    const bool clip = !area.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
    }
    const QTextLine line = kept->layout->lineAt(0);
    line.draw(painter, QPointF(area.x() + (right ? area.width() - kept->advance : 0), area.y() + top));
    if (clip)
        painter->restore();
}
