#include "kuitemdelegate.h"

#include "kutextadvances.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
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

bool kuItemDelegate::initTextOption(QStyleOptionViewItem* option, const QModelIndex& index,
                                    std::optional<QBrush>* foreground) const
{
    // As initStyleOption, but the colour of the text is handed back rather than put into the
    // palette, whose copy for every cell cost more than the rest; a cell with an icon or a
    // check box is left to initStyleOption.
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
    value = index.data(Qt::ForegroundRole);
    if (value.canConvert<QBrush>())
        *foreground = qvariant_cast<QBrush>(value);
    option->index = index;
    value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->text = displayText(value, option->locale);
    }
    option->backgroundBrush = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole));
    option->styleObject = nullptr;
    if (isNumberText(option->text))
        option->textElideMode = Qt::ElideNone;
    return true;
}

bool kuItemDelegate::initSizeOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Every role asked costs a trip through the proxy to the item: a refit asks for many cells.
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

kuItemDelegate::Rest kuItemDelegate::restOf(const QStyleOptionViewItem& rest, QStyle* style) const
{
    const Qt::BrushStyle brush = rest.backgroundBrush.style();
    if ((rest.state & QStyle::State_Selected) || (brush != Qt::NoBrush && brush != Qt::SolidPattern) ||
        rest.rect.isEmpty())
        return Rest::Style;
    // The background's colour, 0 for none.
    const quint64 colour = brush == Qt::NoBrush ? 0 : quint64(rest.backgroundBrush.color().rgba()) | (quint64(1) << 32);
    const Key key{rest.widget,      style,
                  QString(),        std::nullopt,
                  rest.rect.size(), {int(rest.state), int(rest.features), qint64(colour)}};
    const auto kept = m_rests.constFind(key);
    if (kept != m_rests.constEnd())
        return *kept;
    // What the style paints for a cell of this look, and what the delegate would: nothing,
    // or its background filled. The same pixels make the delegate's way this look's.
    QStyleOptionViewItem at = rest;
    at.rect.moveTopLeft(QPoint(0, 0));
    QImage styled(at.rect.size(), QImage::Format_ARGB32_Premultiplied);
    styled.fill(Qt::transparent);
    QImage own = styled;
    {
        QPainter painter(&styled);
        style->drawControl(QStyle::CE_ItemViewItem, &at, &painter, rest.widget);
    }
    if (brush != Qt::NoBrush) {
        QPainter painter(&own);
        painter.fillRect(at.rect, rest.backgroundBrush);
    }
    const Rest way = styled != own ? Rest::Style : brush == Qt::NoBrush ? Rest::Nothing : Rest::Fill;
    if (m_rests.size() >= maxKeptSizes)
        m_rests.clear();
    m_rests.insert(key, way);
    return way;
}

void kuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    std::optional<QBrush> foreground;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (initTextOption(&opt, index, &foreground) && paintKeptText(painter, opt, foreground, style))
        return;
    opt = option;
    initStyleOption(&opt, index);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

bool kuItemDelegate::paintKeptText(QPainter* painter, const QStyleOptionViewItem& option,
                                   const std::optional<QBrush>& foreground, QStyle* style) const
{
    const QWidget* widget = option.widget;
    // An icon or a check box shares the cell with the text, the focus frame and an editor's
    // frame are laid round the text, and so is the selection when it does not fill the cell.
    const auto other = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    if (!widget || option.text.isEmpty() || !(option.features & QStyleOptionViewItem::HasDisplay) ||
        (option.features & other) || !option.showDecorationSelected ||
        (option.state & (QStyle::State_HasFocus | QStyle::State_Editing)))
        return false;
    // As the style draws a text: in the whole cell (a style sheet's padding is left to the
    // cell's size) less the focus frame's margins, laid out in a line that wide, aligned,
    // and placed by the rounded size of the laid out text.
    QRect rect = option.rect;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    rect.adjust(margin, 0, -margin, 0);
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, option.displayAlignment);
    const bool wrap = option.features & QStyleOptionViewItem::WrapText;
    const Key key{nullptr,
                  nullptr,
                  option.text,
                  option.font,
                  QSize(rect.width(), 0),
                  {int(alignment), int(option.direction), wrap}};
    auto kept = m_texts.constFind(key);
    if (kept == m_texts.constEnd()) {
        if (m_texts.size() >= maxKeptTexts)
            m_texts.clear();
        KeptText text;
        text.layout = std::make_shared<QTextLayout>(option.text, option.font);
        // Else the layout drops its shaped glyphs at endLayout and shapes the text again at each draw.
        text.layout->setCacheEnabled(true);
        QTextOption textOption;
        textOption.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        textOption.setTextDirection(option.direction);
        textOption.setAlignment(alignment);
        text.layout->setTextOption(textOption);
        qreal height = 0;
        text.layout->beginLayout();
        for (QTextLine line = text.layout->createLine(); line.isValid(); line = text.layout->createLine()) {
            line.setLineWidth(rect.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
            text.naturalWidth = qMax(text.naturalWidth, line.naturalTextWidth());
            ++text.lines;
        }
        text.layout->endLayout();
        text.size = text.layout->boundingRect().size().toSize();
        kept = m_texts.insert(key, text);
    }
    // A text on more lines or wider than its place is wrapped, elided or cut: the style's way.
    if (kept->lines != 1 || kept->naturalWidth > rect.width())
        return false;

    // The rest of the cell is painted as the style paints a cell without a text.
    QStyleOptionViewItem rest = option;
    rest.text.clear();
    rest.features &= ~QStyleOptionViewItem::HasDisplay;
    switch (restOf(rest, style)) {
    case Rest::Nothing:
        break;
    case Rest::Fill:
        painter->fillRect(rest.rect, rest.backgroundBrush);
        break;
    case Rest::Style:
        style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, widget);
        break;
    }

    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    // The text's own colour stands for the palette's text colour; a selected text has the selection's.
    QColor colour;
    if (option.state & QStyle::State_Selected)
        colour = option.palette.color(group, QPalette::HighlightedText);
    else
        colour = foreground ? foreground->color() : option.palette.color(group, QPalette::Text);
    const int top = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment, kept->size, rect).top();
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(colour);
    kept->layout->draw(painter, QPointF(rect.x(), top));
    painter->restore();
    return true;
}
