#include "kuitemdelegate.h"

#include "kutextadvances.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace {
// Kept sizes and texts beyond this are dropped together: the texts of a busy market keep changing.
constexpr int maxKeptSizes = 4096;
constexpr int maxKeptTexts = 4096;
// Sums of a new look checked against the style's measure.
constexpr int checkedSums = 4;
constexpr int maxKeptFonts = 64;
// The pixels of a view's kept cells, of one cell (a wide column's is drawn anew each time:
// its copy would crowd out many), and the kinds of a text's cell (colours, sizes) kept.
constexpr qint64 maxCellBytes = 1024 * 1024;
constexpr qint64 maxBytesOfCell = 32 * 1024;
constexpr int maxCellsOfText = 4;

// The raster image a painter draws on where it draws a pixel as a pixel, moved by whole
// pixels, opaque colours covering what they fill: there a cell's pixels do not depend on
// its place. Null elsewhere.
QImage* plainDevice(QPainter* painter, QPoint* offset)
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

kuItemDelegate::kuItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

bool kuItemDelegate::isNumberText(const QString& text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (c.isLetter())
            return false;
    }
    return digit;
}

void kuItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isNumberText(option->text))
        option->textElideMode = Qt::ElideNone;
}

bool kuItemDelegate::initSizeOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // As initStyleOption for a cell of text alone, but without its colours, which take no room:
    // every role asked costs a trip through the proxy to the item, and a refit asks for many cells.
    // A cell with an icon or a check box is left to initStyleOption.
    const QVariant check = index.data(Qt::CheckStateRole);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if ((check.isValid() && !check.isNull()) || (decoration.isValid() && !decoration.isNull()))
        return false;
    QVariant value = index.data(Qt::FontRole);
    if (value.isValid() && !value.isNull()) {
        option->font = qvariant_cast<QFont>(value).resolve(option->font);
        option->fontMetrics = QFontMetrics(option->font);
    }
    value = index.data(Qt::TextAlignmentRole);
    if (value.isValid() && !value.isNull())
        option->displayAlignment = Qt::Alignment(value.toInt());
    option->index = index;
    value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->text = displayText(value, option->locale);
    }
    option->styleObject = nullptr;
    if (isNumberText(option->text))
        option->textElideMode = Qt::ElideNone;
    return true;
}

bool kuItemDelegate::Key::operator==(const Key& other) const
{
    return widget == other.widget && style == other.style && size == other.size && numbers == other.numbers &&
           text == other.text && font == other.font;
}

uint qHash(const kuItemDelegate::Key& key, uint seed)
{
    uint hash = qHash(key.text, seed) ^ qHash(quintptr(key.widget), seed) ^
                qHash(key.size.width() * 4099 + key.size.height(), seed);
    if (key.font)
        hash ^= qHash(*key.font, seed);
    for (const qint64 number : key.numbers)
        hash = hash * 31 + qHash(number, seed);
    return hash;
}

QSize kuItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant fixed = index.data(Qt::SizeHintRole);
    if (fixed.isValid())
        return qvariant_cast<QSize>(fixed);
    QStyleOptionViewItem opt = option;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (!widget) {
        initStyleOption(&opt, index);
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    }
    // A cell with an icon or a check box takes the whole option; its size is kept by the
    // icon's size and place too.
    if (!initSizeOption(&opt, index)) {
        opt = option;
        initStyleOption(&opt, index);
    }
    // Wrapped text takes the cell's width when it has one; none, the text is not wrapped.
    const bool wrap = opt.features & QStyleOptionViewItem::WrapText;
    const Key key{widget,
                  style,
                  opt.text,
                  opt.font,
                  opt.features & QStyleOptionViewItem::HasDecoration ? opt.decorationSize : QSize(),
                  {int(opt.features), int(opt.state), int(opt.viewItemPosition), int(opt.displayAlignment),
                   int(opt.textElideMode), wrap && opt.rect.isValid() ? opt.rect.width() : -1,
                   int(opt.decorationPosition)}};
    const auto kept = m_sizes.constFind(key);
    if (kept != m_sizes.constEnd())
        return *kept;
    if (!m_watched.contains(widget)) {
        // A new style sheet for the application keeps the style object: the view's events tell.
        const_cast<QWidget*>(widget)->installEventFilter(const_cast<kuItemDelegate*>(this));
        m_watched.insert(widget);
        connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
            m_watched.remove(gone);
            m_sizes.clear();
            m_looks.clear();
            m_rests.clear();
        });
    }
    if (m_sizes.size() >= maxKeptSizes)
        m_sizes.clear();
    const std::optional<QSize> summed = summedSize(opt, key, style);
    const QSize size = summed ? *summed : style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    m_sizes.insert(key, size);
    return size;
}

std::optional<QSize> kuItemDelegate::summedSize(const QStyleOptionViewItem& option, Key look, QStyle* style) const
{
    // An icon or a check box takes room by the text.
    // Wrapped text takes lines in a cell of a width, but a table asks its cells' sizes in none.
    const auto other = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    const bool wrap = option.features & QStyleOptionViewItem::WrapText;
    if (!(option.features & QStyleOptionViewItem::HasDisplay) || (option.features & other) ||
        (wrap && option.rect.isValid()))
        return std::nullopt;
    const std::optional<qreal> width = kuTextAdvances::naturalWidth(option.font, option.text);
    if (!width)
        return std::nullopt;
    const auto measured = [&](const QString& text) {
        QStyleOptionViewItem probe = option;
        probe.text = text;
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &probe, QSize(), option.widget);
    };
    look.text.clear();
    auto found = m_looks.find(look);
    if (found == m_looks.end()) {
        // The narrowest and the widest text summed must get as much added: a style that
        // bounds a cell's width bounds one of them.
        Look added;
        const auto probes = kuTextAdvances::extremes(option.font);
        const QSize narrowest = measured(probes.first);
        const QSize widest = measured(probes.second);
        added.extra = narrowest.width() - qCeil(*kuTextAdvances::naturalWidth(option.font, probes.first));
        added.height = narrowest.height();
        added.summed = widest.height() == added.height &&
                       widest.width() - qCeil(*kuTextAdvances::naturalWidth(option.font, probes.second)) == added.extra;
        if (m_looks.size() >= maxKeptSizes)
            m_looks.clear();
        found = m_looks.insert(look, added);
    }
    if (!found->summed)
        return std::nullopt;
    const QSize size(qCeil(*width) + found->extra, found->height);
    if (found->checked < checkedSums) {
        ++found->checked;
        const QSize styled = measured(option.text);
        if (styled != size) {
            found->summed = false;
            return styled;
        }
    }
    return size;
}

bool kuItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // A watched view is no editor: its keys and focus are none of the delegate's business.
    if (!m_watched.contains(watched))
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_sizes.clear();
        m_looks.clear();
        m_rests.clear();
    }
    return false;
}

template <typename Rest_>
kuItemDelegate::Rest kuItemDelegate::restOf(const QStyleOptionViewItem& cell, const QBrush& background, QStyle* style,
                                            const Rest_& rest) const
{
    const Qt::BrushStyle brush = background.style();
    if ((cell.state & QStyle::State_Selected) || (brush != Qt::NoBrush && brush != Qt::SolidPattern) ||
        cell.rect.isEmpty())
        return Rest::Style;
    // The background's colour, 0 for none.
    const quint64 colour = brush == Qt::NoBrush ? 0 : quint64(background.color().rgba()) | (quint64(1) << 32);
    const int features = int(cell.features & ~QStyleOptionViewItem::HasDisplay);
    const Key key{
            cell.widget, style, QString(), std::nullopt, cell.rect.size(), {int(cell.state), features, qint64(colour)}};
    const auto kept = m_rests.constFind(key);
    if (kept != m_rests.constEnd())
        return *kept;
    // What the style paints for a cell of this look, and what the delegate would: nothing,
    // or its background filled. The same pixels make the delegate's way this look's.
    QStyleOptionViewItem at = rest();
    at.rect.moveTopLeft(QPoint(0, 0));
    QImage styled(at.rect.size(), QImage::Format_ARGB32_Premultiplied);
    styled.fill(Qt::transparent);
    QImage own = styled;
    {
        QPainter painter(&styled);
        style->drawControl(QStyle::CE_ItemViewItem, &at, &painter, cell.widget);
    }
    if (brush != Qt::NoBrush) {
        QPainter painter(&own);
        painter.fillRect(at.rect, background);
    }
    const Rest way = styled != own ? Rest::Style : brush == Qt::NoBrush ? Rest::Nothing : Rest::Fill;
    if (m_rests.size() >= maxKeptSizes)
        m_rests.clear();
    m_rests.insert(key, way);
    return way;
}

void kuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (paintKeptText(painter, option, index, style))
        return;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

bool kuItemDelegate::CellKey::operator==(const CellKey& other) const
{
    return size == other.size && text == other.text && colour == other.colour && background == other.background &&
           format == other.format && hints == other.hints;
}

bool kuItemDelegate::TextKey::operator==(const TextKey& other) const
{
    return font == other.font && width == other.width && alignment == other.alignment && direction == other.direction &&
           wrap == other.wrap && text == other.text;
}

uint qHash(const kuItemDelegate::TextKey& key, uint seed)
{
    return qHash(key.text, seed) ^ qHash((key.font * 4099 + key.width) * 31 + key.alignment, seed) ^
           uint(key.direction * 2 + int(key.wrap));
}

const QFont& kuItemDelegate::resolvedFont(const QFont& cell, const QFont& view) const
{
    // The same fonts share their data: comparing them is comparing two pointers.
    if (!m_resolved || !(m_resolved->cell == cell) || !(m_resolved->view == view) ||
        m_resolved->cellMask != cell.resolve() || m_resolved->viewMask != view.resolve())
        m_resolved = Resolved{cell, view, cell.resolve(), view.resolve(), cell.resolve(view)};
    return m_resolved->font;
}

int kuItemDelegate::fontNumber(const QFont& font) const
{
    for (int i = m_fonts.size() - 1; i >= 0; --i) {
        if (m_fonts.at(i) == font)
            return i;
    }
    m_fonts.append(font);
    return m_fonts.size() - 1;
}

bool kuItemDelegate::paintKeptText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   QStyle* style) const
{
    const QWidget* widget = option.widget;
    // An icon or a check box shares the cell with the text, the focus frame and an editor's
    // frame are laid round the text, and so is the selection when it does not fill the cell.
    const auto other = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    if (!widget || (option.features & other) || !option.showDecorationSelected ||
        (option.state & (QStyle::State_HasFocus | QStyle::State_Editing)))
        return false;
    const QVariant check = index.data(Qt::CheckStateRole);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if ((check.isValid() && !check.isNull()) || (decoration.isValid() && !decoration.isNull()))
        return false;
    QVariant value = index.data(Qt::FontRole);
    const QFont& font =
            value.isValid() && !value.isNull() ? resolvedFont(qvariant_cast<QFont>(value), option.font) : option.font;
    Qt::Alignment displayAlignment = option.displayAlignment;
    value = index.data(Qt::TextAlignmentRole);
    if (value.isValid() && !value.isNull())
        displayAlignment = Qt::Alignment(value.toInt());
    // The text's own colour stands for the palette's text colour; a brush of another kind
    // than one colour is the style's to paint with.
    std::optional<QColor> foreground;
    value = index.data(Qt::ForegroundRole);
    if (value.userType() == QMetaType::QColor) {
        foreground = qvariant_cast<QColor>(value);
    } else if (value.canConvert<QBrush>()) {
        const QBrush brush = qvariant_cast<QBrush>(value);
        if (brush.style() != Qt::SolidPattern)
            return false;
        foreground = brush.color();
    }
    QStyleOptionViewItem::ViewItemFeatures features = option.features;
    QString text;
    value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        features |= QStyleOptionViewItem::HasDisplay;
        text = displayText(value, option.locale);
    }
    QBrush background;
    value = index.data(Qt::BackgroundRole);
    if (value.userType() == QMetaType::QColor) {
        const QColor colour = qvariant_cast<QColor>(value);
        if (colour != m_backgroundColour || m_background.style() != Qt::SolidPattern) {
            m_backgroundColour = colour;
            m_background = QBrush(colour);
        }
        background = m_background;
    } else {
        background = qvariant_cast<QBrush>(value);
    }

    // As the style draws a text: in the whole cell (a style sheet's padding is left to the
    // cell's size) less the focus frame's margins, laid out in a line that wide, aligned,
    // and placed by the rounded size of the laid out text.
    QRect rect = option.rect;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    rect.adjust(margin, 0, -margin, 0);
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, displayAlignment);
    const bool wrap = features & QStyleOptionViewItem::WrapText;
    auto kept = m_texts.end();
    if (!text.isEmpty()) {
        if (m_texts.size() >= maxKeptTexts || m_fonts.size() >= maxKeptFonts) {
            m_texts.clear();
            m_fonts.clear();
            m_cellBytes = 0;
        }
        const TextKey key{text, fontNumber(font), rect.width(), int(alignment), int(option.direction), wrap};
        kept = m_texts.find(key);
        if (kept == m_texts.end()) {
            KeptText laid;
            laid.layout = std::make_shared<QTextLayout>(text, font);
            // Else the layout drops its shaped glyphs at endLayout and shapes the text again at each draw.
            laid.layout->setCacheEnabled(true);
            QTextOption textOption;
            textOption.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
            textOption.setTextDirection(option.direction);
            textOption.setAlignment(alignment);
            laid.layout->setTextOption(textOption);
            qreal height = 0;
            laid.layout->beginLayout();
            for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
                line.setLineWidth(rect.width());
                line.setPosition(QPointF(0, height));
                height += line.height();
                laid.naturalWidth = qMax(laid.naturalWidth, line.naturalTextWidth());
                ++laid.lines;
            }
            laid.layout->endLayout();
            laid.size = laid.layout->boundingRect().size().toSize();
            kept = m_texts.insert(key, laid);
        }
        // A text on more lines or wider than its place is wrapped, elided or cut: the style's way.
        if (kept->lines != 1 || kept->naturalWidth > rect.width())
            return false;
    }

    // The rest of the cell is painted as the style paints a cell without a text.
    const QStyleOptionViewItem::ViewItemFeatures restFeatures = features & ~QStyleOptionViewItem::HasDisplay;
    const auto rest = [&] {
        QStyleOptionViewItem cell = option;
        cell.font = font;
        cell.fontMetrics = QFontMetrics(font);
        cell.displayAlignment = displayAlignment;
        cell.index = index;
        cell.features = restFeatures;
        cell.backgroundBrush = background;
        cell.styleObject = nullptr;
        return cell;
    };
    const Rest way = restOf(option, background, style, rest);
    QColor colour;
    int top = 0;
    if (!text.isEmpty()) {
        QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        // A selected text has the selection's colour.
        if (option.state & QStyle::State_Selected)
            colour = option.palette.color(group, QPalette::HighlightedText);
        else
            colour = foreground ? *foreground : option.palette.color(group, QPalette::Text);
        top = QStyle::alignedRect(Qt::LayoutDirectionAuto, displayAlignment, kept->size, rect).top();
    }
    // A cell its opaque background covers looks the same wherever it is drawn: drawn once on
    // the device, its pixels are copied there after.
    QPoint offset;
    QImage* device =
            way == Rest::Fill && !text.isEmpty() && background.isOpaque() ? plainDevice(painter, &offset) : nullptr;
    CellKey cellKey;
    if (device) {
        cellKey = CellKey{option.rect.size(),    QPoint(rect.x(), top) - option.rect.topLeft(),
                          colour.rgba(),         background.color().rgba(),
                          int(device->format()), int(painter->renderHints())};
        for (const KeptCell& cell : qAsConst(kept->cells)) {
            if (cell.key == cellKey) {
                painter->fillRect(option.rect, background);
                if (!cell.image.isNull())
                    painter->drawImage(option.rect.topLeft() + cell.at, cell.image);
                return true;
            }
        }
    }
    switch (way) {
    case Rest::Nothing:
        break;
    case Rest::Fill:
        painter->fillRect(option.rect, background);
        break;
    case Rest::Style: {
        const QStyleOptionViewItem cell = rest();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        break;
    }
    }
    if (text.isEmpty())
        return true;

    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(colour);
    kept->layout->draw(painter, QPointF(rect.x(), top));
    painter->restore();
    if (!device || kept->cells.size() >= maxCellsOfText)
        return true;
    const QRect onDevice = option.rect.translated(offset);
    if (!paintedWhole(painter, *device, onDevice))
        return true;
    const std::optional<QRect> ink = inkBox(*device, onDevice, background.color());
    if (!ink)
        return true;
    const qint64 bytes = qint64(ink->width()) * ink->height() * 4;
    if (bytes > maxBytesOfCell)
        return true;
    // The cells kept beyond the budget are dropped together: those of the market now come again.
    if (m_cellBytes + bytes > maxCellBytes) {
        for (KeptText& other : m_texts)
            other.cells.clear();
        m_cellBytes = 0;
    }
    kept->cells.append(
            KeptCell{cellKey, ink->topLeft() - onDevice.topLeft(), ink->isEmpty() ? QImage() : device->copy(*ink)});
    m_cellBytes += bytes;
    return true;
}
