#include "kuitemdelegate.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {
// The pixels of a view's kept cells, of one cell (a wide column's is drawn anew each time:
// its copy would crowd out many), and the kinds of a text's cell (colours, sizes) kept.
constexpr qint64 maxCellBytes = 1024 * 1024;
constexpr qint64 maxBytesOfCell = 32 * 1024;
constexpr int maxCellsOfText = 4;

// The smallest box of the device's rect holding every pixel other than the opaque background
// (an empty one for none); none for a device whose pixels are not read here.
std::optional<QRect> inkBox(const QImage& device, const QRect& rect, const QColor& background)
{
    const QImage::Format format = device.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    // An opaque colour is the same word in each of these formats.
    const QRgb plain = background.rgba() | 0xff000000u;
    int left = rect.right() + 1;
    int right = rect.left() - 1;
    int top = rect.bottom() + 1;
    int bottom = rect.top() - 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(device.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (line[x] == plain)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    if (left > right)
        return QRect(rect.topLeft(), QSize(0, 0));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// True when all of the device's rect was painted just now: in the device and in what the
// painter may paint of it.
bool paintedWhole(QPainter* painter, const QImage& device, const QRect& rect)
{
    if (painter->hasClipping() || !device.rect().contains(rect))
        return false;
    const QRegion clip = painter->paintEngine()->systemClip();
    if (clip.isEmpty())
        return true;
    for (const QRect& part : clip) {
        if (part.contains(rect))
            return true;
    }
    return false;
}
} // namespace

QImage* kuItemDelegate::plainDevice(QPainter* painter, QPoint* offset)
{
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter->deviceTransform();
    if (image->devicePixelRatio() != 1.0 || transform.type() > QTransform::TxTranslate ||
        transform.dx() != qRound(transform.dx()) || transform.dy() != qRound(transform.dy()))
        return nullptr;
    *offset = QPoint(qRound(transform.dx()), qRound(transform.dy()));
    return image;
}

bool kuItemDelegate::CellKey::operator==(const CellKey& other) const
{
    return size == other.size && text == other.text && colour == other.colour && background == other.background &&
           format == other.format && hints == other.hints;
}

void kuItemDelegate::layUnder(QPainter* painter, const QStyleOptionViewItem& option, const Underlay& under,
                              QStyle* style) const
{
    // The table drew the row's part of the cell (an alternate row's colour, a selection)
    // before the delegate was asked: again, on the background now under it.
    const Panel panel = panelOf(option, style);
    if (panel.kind == Panel::Solid) {
        painter->fillRect(option.rect, panel.colour);
        return;
    }
    painter->fillRect(option.rect, under.base);
    if (panel.kind == Panel::Other)
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, painter, option.widget);
}

kuItemDelegate::Panel kuItemDelegate::panelOf(const QStyleOptionViewItem& option, QStyle* style) const
{
    const QWidget* widget = option.widget;
    if (!widget || option.rect.isEmpty())
        return Panel();
    const Key key{widget,
                  style,
                  QString(),
                  std::nullopt,
                  option.rect.size(),
                  {int(option.state), int(option.features), int(option.viewItemPosition), int(option.direction),
                   qint64(option.palette.cacheKey()), int(option.showDecorationSelected), int(option.checkState)}};
    const auto kept = m_panels.constFind(key);
    if (kept != m_panels.constEnd())
        return *kept;
    watch(widget);
    QStyleOptionViewItem at = option;
    at.rect.moveTopLeft(QPoint(0, 0));
    QImage drawn(at.rect.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &at, &painter, widget);
    }
    const QRgb first = drawn.pixel(0, 0);
    bool same = true;
    for (int y = 0; y < drawn.height() && same; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        same = std::all_of(line, line + drawn.width(), [first](QRgb pixel) { return pixel == first; });
    }
    Panel panel;
    if (same && qAlpha(first) == 0)
        panel.kind = Panel::Nothing;
    else if (same && qAlpha(first) == 255)
        panel = Panel{Panel::Solid, QColor::fromRgb(first)};
    if (m_panels.size() >= maxKeptSizes)
        m_panels.clear();
    m_panels.insert(key, panel);
    return panel;
}

bool kuItemDelegate::drawKeptCell(QPainter* painter, const KeptText& text, const CellKey& key, const QRect& rect,
                                  const QBrush& background) const
{
    for (const KeptCell& cell : text.cells) {
        if (cell.key == key) {
            painter->fillRect(rect, background);
            if (!cell.image.isNull())
                painter->drawImage(rect.topLeft() + cell.at, cell.image);
            return true;
        }
    }
    return false;
}

void kuItemDelegate::keepCell(QPainter* painter, const QImage& device, QPoint offset, const CellKey& key,
                              const QRect& rect, const QColor& background, KeptText* text) const
{
    if (text->cells.size() >= maxCellsOfText)
        return;
    const QRect onDevice = rect.translated(offset);
    if (!paintedWhole(painter, device, onDevice))
        return;
    const std::optional<QRect> ink = inkBox(device, onDevice, background);
    if (!ink)
        return;
    const qint64 bytes = qint64(ink->width()) * ink->height() * 4;
    if (bytes > maxBytesOfCell)
        return;
    // The cells kept beyond the budget are dropped together: those of the market now come again.
    if (m_cellBytes + bytes > maxCellBytes) {
        for (KeptText& other : m_texts)
            other.cells.clear();
        m_cellBytes = 0;
    }
    text->cells.append(
            KeptCell{key, ink->topLeft() - onDevice.topLeft(), ink->isEmpty() ? QImage() : device.copy(*ink)});
    m_cellBytes += bytes;
}
