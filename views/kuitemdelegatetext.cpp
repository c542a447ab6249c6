#include "kuitemdelegate.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {
// Kept texts beyond this are dropped together: the texts of a busy market keep changing.
constexpr int maxKeptTexts = 4096;
constexpr int maxKeptFonts = 64;
// Texts of a look of an icon cell drawn both ways before the look is trusted.
constexpr int checkedLooks = 4;
// How far from the places the style tells its drawing is looked for.
constexpr int maxShift = 12;
} // namespace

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
        if (drawKeptCell(painter, *kept, cellKey, option.rect, background))
            return true;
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
    if (device)
        keepCell(painter, *device, offset, cellKey, option.rect, background.color(), &*kept);
    return true;
}
