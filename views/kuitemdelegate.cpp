#include "kuitemdelegate.h"

#include "kutextadvances.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {
// Kept sizes and texts beyond this are dropped together: the texts of a busy market keep changing.
constexpr int maxKeptSizes = 4096;
constexpr int maxKeptTexts = 4096;
// Sums of a new look checked against the style's measure.
constexpr int checkedSums = 4;
constexpr int maxKeptFonts = 64;
// Texts of a look of an icon cell drawn both ways before the look is trusted.
constexpr int checkedLooks = 4;
// How far from the places the style tells its drawing is looked for.
constexpr int maxShift = 12;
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

// A number reads left to right in a cell laid out right to left too, aligned as the layout has
// it: unmarked, "5 400" would read "400 5" and "1.24 %" "% 1.24". Left-to-right marks at both
// ends hold the signs and blanks of either end to the figures.
QString inReadingOrder(const QString& text, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft || !kuItemDelegate::isNumberText(text))
        return text;
    const QChar mark(0x200E);
    return mark + text + mark;
}

// The text without the marks inReadingOrder put round it. Cells are measured without them, as
// the standard delegate measures: a font without the mark takes it from another font, whose
// taller line would make the row higher right to left.
QString unmarked(const QString& text)
{
    const QChar mark(0x200E);
    if (text.size() >= 2 && text.front() == mark && text.back() == mark)
        return text.mid(1, text.size() - 2);
    return text;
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
    if (isNumberText(option->text)) {
        option->textElideMode = Qt::ElideNone;
        option->text = inReadingOrder(option->text, option->direction);
    }
}

bool kuItemDelegate::readTextCell(const QStyleOptionViewItem& option, const QModelIndex& index, TextCell* cell) const
{
    // What initStyleOption reads for a cell of text, alone or beside an icon, but without its
    // colours, which take no room: every role asked costs a trip through the proxy to the item,
    // and a refit asks for many cells. A cell with a check box or a picture of another kind is
    // left to initStyleOption.
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid() && !check.isNull())
        return false;
    cell->features = option.features;
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid() && !decoration.isNull()) {
        if (decoration.userType() != QMetaType::QIcon)
            return false;
        cell->icon = qvariant_cast<QIcon>(decoration);
        if (cell->icon.isNull())
            return false;
        // As large as the icon has it in the cell's state, within the view's size.
        const QIcon::Mode mode = !(option.state & QStyle::State_Enabled)   ? QIcon::Disabled
                                 : (option.state & QStyle::State_Selected) ? QIcon::Selected
                                                                           : QIcon::Normal;
        const QIcon::State state = option.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
        cell->decorationSize =
                option.decorationSize.boundedTo(cell->icon.actualSize(option.decorationSize, mode, state));
        cell->features |= QStyleOptionViewItem::HasDecoration;
    } else {
        cell->decorationSize = option.decorationSize;
    }
    QVariant value = index.data(Qt::FontRole);
    cell->ownFont = value.isValid() && !value.isNull();
    // The same fonts resolve to the same font object, which a kept size is found by at once.
    cell->font = cell->ownFont ? resolvedFont(qvariant_cast<QFont>(value), option.font) : option.font;
    value = index.data(Qt::TextAlignmentRole);
    cell->alignment = value.isValid() && !value.isNull() ? Qt::Alignment(value.toInt()) : option.displayAlignment;
    value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        cell->features |= QStyleOptionViewItem::HasDisplay;
        cell->text = displayText(value, option.locale);
    } else {
        cell->text = option.text;
    }
    cell->elide = isNumberText(cell->text) ? Qt::ElideNone : option.textElideMode;
    return true;
}

bool kuItemDelegate::Key::operator==(const Key& other) const
{
    return widget == other.widget && style == other.style && size == other.size && numbers == other.numbers &&
           text == other.text && font == other.font;
}

uint qHash(const kuItemDelegate::Key& key, uint seed)
{
    // Not by the font: hashing one costs more than the rest, and a view's cells mostly share one.
    uint hash = qHash(key.text, seed) ^ qHash(quintptr(key.widget), seed) ^
                qHash(key.size.width() * 4099 + key.size.height(), seed);
    for (const qint64 number : key.numbers)
        hash = hash * 31 + qHash(number, seed);
    return hash;
}

QSize kuItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant fixed = index.data(Qt::SizeHintRole);
    if (fixed.isValid())
        return qvariant_cast<QSize>(fixed);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (!widget) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text = unmarked(opt.text);
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    }
    // A cell of text alone is found by what it was read from; the option it is measured in is
    // made only when it is not kept. A cell with an icon or a check box takes the whole option,
    // and its size is kept by the icon's size and place too.
    TextCell cell;
    std::optional<QStyleOptionViewItem> full;
    if (!readTextCell(option, index, &cell)) {
        full.emplace(option);
        initStyleOption(&*full, index);
        full->text = unmarked(full->text);
        cell.text = full->text;
        cell.font = full->font;
        cell.ownFont = false;
        cell.alignment = full->displayAlignment;
        cell.features = full->features;
        cell.elide = full->textElideMode;
        cell.decorationSize = full->decorationSize;
    }
    const QStyleOptionViewItem& look = full ? *full : option;
    // Wrapped text takes the cell's width when it has one; none, the text is not wrapped.
    const bool wrap = cell.features & QStyleOptionViewItem::WrapText;
    const Key key{widget,
                  style,
                  cell.text,
                  cell.font,
                  cell.features & QStyleOptionViewItem::HasDecoration ? cell.decorationSize : QSize(),
                  {int(cell.features), int(look.state), int(look.viewItemPosition), int(cell.alignment),
                   int(cell.elide), wrap && look.rect.isValid() ? look.rect.width() : -1,
                   int(look.decorationPosition)}};
    const auto kept = m_sizes.constFind(key);
    if (kept != m_sizes.constEnd())
        return *kept;
    watch(widget);
    if (m_sizes.size() >= maxKeptSizes)
        m_sizes.clear();
    QStyleOptionViewItem opt = look;
    if (!full) {
        opt.font = cell.font;
        if (cell.ownFont)
            opt.fontMetrics = QFontMetrics(cell.font);
        opt.displayAlignment = cell.alignment;
        opt.index = index;
        opt.features = cell.features;
        opt.text = cell.text;
        opt.styleObject = nullptr;
        opt.textElideMode = cell.elide;
        if (cell.features & QStyleOptionViewItem::HasDecoration) {
            opt.icon = cell.icon;
            opt.decorationSize = cell.decorationSize;
        }
    }
    const std::optional<QSize> summed = summedSize(opt, key, style);
    const QSize size = summed ? *summed : style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    m_sizes.insert(key, size);
    return size;
}

void kuItemDelegate::watch(const QWidget* widget) const
{
    if (m_watched.contains(widget))
        return;
    // A new style sheet for the application keeps the style object: the view's events tell.
    const_cast<QWidget*>(widget)->installEventFilter(const_cast<kuItemDelegate*>(this));
    m_watched.insert(widget);
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
        m_watched.remove(gone);
        m_margins.remove(gone);
        m_panels.clear();
        m_sizes.clear();
        m_looks.clear();
        m_rests.clear();
        m_iconLooks.clear();
    });
}

std::optional<QSize> kuItemDelegate::summedSize(const QStyleOptionViewItem& option, Key look, QStyle* style) const
{
    // A check box takes room by the text. An icon's room is part of what the style adds to the
    // text, found with the icon as the rest is: beside the text it adds its width, above or below
    // it bounds the width, which the two probes tell.
    // Wrapped text takes lines in a cell of a width, but a table asks its cells' sizes in none.
    const auto other = QStyleOptionViewItem::HasCheckIndicator;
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
        m_margins.remove(watched);
        m_panels.clear();
        m_sizes.clear();
        m_looks.clear();
        m_rests.clear();
        m_iconLooks.clear();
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
    Underlay* under = m_underlay && widget && widget == m_underlay->view ? m_underlay : nullptr;
    bool laid = false;
    if (under) {
        // Under an open editor the table clips the cell to it: the rest of the cell is not painted.
        if (painter->hasClipping()) {
            for (const QRect& part : painter->clipRegion().intersected(option.rect))
                under->cells.append(part);
        } else {
            under->cells.append(option.rect);
        }
    }
    if (paintKeptText(painter, option, index, style, under, &laid))
        return;
    if (under && !laid)
        layUnder(painter, option, *under, style);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

kuItemDelegate::IconLook* kuItemDelegate::iconLook(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                   const QIcon& icon, const QFont& font, QStyle* style) const
{
    const QWidget* widget = option.widget;
    const Key key{
            widget,
            style,
            QString(),
            font,
            option.rect.size(),
            {int(option.state), int(option.features), icon.cacheKey(),
             (qint64(option.decorationSize.width()) << 32) | quint32(option.decorationSize.height()),
             int(option.decorationPosition) | (int(option.decorationAlignment) << 8),
             int(option.displayAlignment) | (int(option.direction) << 16) | (int(option.showDecorationSelected) << 20),
             int(option.viewItemPosition)}};
    auto found = m_iconLooks.find(key);
    if (found != m_iconLooks.end())
        return &*found;
    watch(widget);
    // The icon's and the text's places as the style lays the cell out; neither depends on the text.
    QStyleOptionViewItem full = option;
    initStyleOption(&full, index);
    IconLook look;
    look.icon =
            style->subElementRect(QStyle::SE_ItemViewItemDecoration, &full, widget).translated(-option.rect.topLeft());
    look.text = style->subElementRect(QStyle::SE_ItemViewItemText, &full, widget).translated(-option.rect.topLeft());
    look.alignment = full.decorationAlignment;
    look.mode = !(full.state & QStyle::State_Enabled)   ? QIcon::Disabled
                : (full.state & QStyle::State_Selected) ? QIcon::Selected
                                                        : QIcon::Normal;
    look.state = full.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    look.kept = full.features & QStyleOptionViewItem::HasDecoration && !full.icon.isNull();
    if (m_iconLooks.size() >= maxKeptSizes)
        m_iconLooks.clear();
    return &*m_iconLooks.insert(key, look);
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

int kuItemDelegate::textMargin(const QWidget* widget, QStyle* style) const
{
    const auto kept = m_margins.constFind(widget);
    if (kept != m_margins.constEnd() && kept->style == style)
        return kept->margin;
    watch(widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    m_margins.insert(widget, Margin{style, margin});
    return margin;
}

bool kuItemDelegate::paintKeptText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   QStyle* style, const Underlay* under, bool* laid) const
{
    const QWidget* widget = option.widget;
    // An icon or a check box shares the cell with the text, the focus frame and an editor's
    // frame are laid round the text, and so is the selection when it does not fill the cell.
    const auto other = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    if (!widget || (option.features & other) || !option.showDecorationSelected ||
        (option.state & (QStyle::State_HasFocus | QStyle::State_Editing)))
        return false;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid() && !check.isNull())
        return false;
    // An icon of a QIcon is drawn where the style puts it; another decoration is the style's to draw.
    QIcon icon;
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid() && !decoration.isNull()) {
        if (decoration.userType() != QMetaType::QIcon)
            return false;
        icon = qvariant_cast<QIcon>(decoration);
        if (icon.isNull())
            return false;
    }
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
        text = inReadingOrder(displayText(value, option.locale), option.direction);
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
    IconLook* look = nullptr;
    if (!icon.isNull()) {
        look = iconLook(option, index, icon, font, style);
        if (!look->kept)
            return false;
        rect = look->text.translated(option.rect.topLeft());
    }
    const int margin = textMargin(widget, style);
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

    // The rest of the cell is painted as the style paints a cell without a text, then the icon.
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
    if (under && !(way == Rest::Fill && background.isOpaque())) {
        layUnder(painter, option, *under, style);
        *laid = true;
    }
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
    QImage* device = !look && way == Rest::Fill && !text.isEmpty() && background.isOpaque()
                             ? plainDevice(painter, &offset)
                             : nullptr;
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
    // The cell drawn at cellRect, the place of the option's rect or another.
    const auto draw = [&](QPainter* onto, const QRect& cellRect, bool withText) {
        const QPoint shift = cellRect.topLeft() - option.rect.topLeft();
        switch (way) {
        case Rest::Nothing:
            break;
        case Rest::Fill:
            onto->fillRect(cellRect, background);
            break;
        case Rest::Style: {
            QStyleOptionViewItem cell = rest();
            cell.rect = cellRect;
            style->drawControl(QStyle::CE_ItemViewItem, &cell, onto, widget);
            break;
        }
        }
        if (text.isEmpty() && !look)
            return;
        onto->save();
        onto->setClipRect(cellRect);
        if (look)
            icon.paint(onto, look->icon.translated(cellRect.topLeft() + QPoint(look->iconShift, 0)), look->alignment,
                       look->mode, look->state);
        if (withText && !text.isEmpty()) {
            onto->setPen(colour);
            const int x = rect.x() + shift.x() + (look ? look->textShift : 0);
            kept->layout->draw(onto, QPointF(x, top + shift.y()));
        }
        onto->restore();
    };
    if (look && look->checked < checkedLooks) {
        // The first texts of a look are drawn both ways: a look the style draws otherwise stays the style's.
        ++look->checked;
        const QRect at(QPoint(0, 0), option.rect.size());
        QImage blank(at.size(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(option.palette.color(QPalette::Base));
        QStyleOptionViewItem full = option;
        initStyleOption(&full, index);
        full.rect = at;
        const auto styled = [&](const QStyleOptionViewItem& cell) {
            QImage image = blank;
            QPainter painter(&image);
            style->drawControl(QStyle::CE_ItemViewItem, &cell, &painter, widget);
            painter.end();
            return image;
        };
        const auto same = [&](const QImage& image, bool withText) {
            QImage own = blank;
            QPainter painter(&own);
            draw(&painter, at, withText);
            painter.end();
            return own == image;
        };
        const QImage whole = styled(full);
        if (!look->shifted) {
            // Where a style sheet pads the cell, the style's own drawing may put the icon and the
            // text elsewhere than it tells: the first text of the look finds how far, the icon
            // alone first.
            look->shifted = true;
            const auto find = [&](int* shift, const QImage& image, bool withText) {
                for (int step = 0; step <= maxShift; ++step) {
                    for (const int sign : {1, -1}) {
                        *shift = sign * step;
                        if (same(image, withText))
                            return true;
                    }
                }
                return false;
            };
            QStyleOptionViewItem bare = full;
            bare.features &= ~QStyleOptionViewItem::HasDisplay;
            bare.text.clear();
            if (!find(&look->iconShift, styled(bare), false) || !find(&look->textShift, whole, true)) {
                look->kept = false;
                return false;
            }
        } else if (!same(whole, true)) {
            look->kept = false;
            return false;
        }
    }
    draw(painter, option.rect, true);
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
