#include "kuitemdelegate.h"

#include "kutextadvances.h"

#include <QApplication>
#include <QStyle>
#include <QtMath>

namespace {
// Sums of a new look checked against the style's measure.
constexpr int checkedSums = 4;
} // namespace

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
