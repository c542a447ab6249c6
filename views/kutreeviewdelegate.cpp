/*
 * Paints and sizes the cells of the account tree. Account rows have a fixed height of 24 and show
 * a title and a summary on one line; item rows keep the base delegate's look, with grid edges
 * added. While the view has heights-only on, an item cell's height comes from cellHeight.
 * cellHeight caches heights under a key of widget, style, font, flags and the set of characters in
 * the text, so texts of the same characters are measured once, as are numbers whose digits the
 * font itself holds. forgetHeights empties the caches, and the view calls it on style and font
 * changes.
 */
#include "kutreeviewdelegate.h"

#include "kutreeviewmodel.h"

#include <QIcon>
#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include <algorithm>

namespace {
// Enough for the looks and character sets of a few windows; more start again.
constexpr int maxKeptHeights = 4096;
} // namespace

kuTreeViewDelegate::kuTreeViewDelegate(QObject* parent) : kuItemDelegate(parent)
{}

QColor kuTreeViewDelegate::gridColor() const
{
    return m_gridColor;
}

void kuTreeViewDelegate::setGridColor(const QColor& color)
{
    m_gridColor = color;
}

void kuTreeViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base paints first; the grid and the account text go on top, clipped to the cell, and the
    // painter's state is restored afterwards.
    kuItemDelegate::paint(painter, option, index);
    const QRect rect = option.rect;
    painter->save();
    painter->setClipRect(rect);
    if (index.parent().isValid()) {
        // Item cells draw only their left and bottom edges, so the edges of neighbouring cells
        // complete the grid.
        painter->setPen(m_gridColor);
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    } else {
        painter->setPen(QColor(QStringLiteral("#4d4d4d")));
        // Account rows show the title bold at 10 points on the left and the summary in a lighter
        // weight on the right, both drawn through m_lines, then a bottom edge.
        QFont titleFont = option.font;
        titleFont.setPointSize(10);
        titleFont.setWeight(75);
        painter->setFont(titleFont);
        m_lines.draw(painter, rect, Qt::AlignLeft | Qt::AlignVCenter,
                     index.data(kuTreeViewModel::TitleRole).toString());
        QFont summaryFont = option.font;
        summaryFont.setWeight(63);
        painter->setFont(summaryFont);
        m_lines.draw(painter, rect, Qt::AlignRight | Qt::AlignVCenter,
                     index.data(kuTreeViewModel::SummaryRole).toString());
        painter->setPen(m_gridColor);
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    painter->restore();
}

QSize kuTreeViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An account row is always 24 high whatever its text; a width of -1 leaves the width to the
    // view.
    if (!index.model() || !index.parent().isValid())
        return QSize(-1, 24);
    // Heights-only skips measuring a width the view would not use.
    if (m_heightsOnly)
        return QSize(-1, cellHeight(option, index));
    return kuItemDelegate::sizeHint(option, index);
}

void kuTreeViewDelegate::forgetHeights()
{
    m_heights.clear();
    m_digitsInFont.clear();
    m_lastDigits.reset();
}

bool kuTreeViewDelegate::HeightKey::operator==(const HeightKey& other) const
{
    // Equality also compares the font, which the hash leaves out, so keys that differ only in font
    // share a bucket but stay distinct.
    return widget == other.widget && style == other.style && features == other.features && state == other.state &&
           position == other.position && decoration == other.decoration && characters == other.characters &&
           font == other.font;
}

uint qHash(const kuTreeViewDelegate::HeightKey& key, uint seed)
{
    // Not by the font: hashing one costs more than the rest, and a view's cells mostly share one.
    return qHash(key.characters, seed) ^ qHash(quintptr(key.widget), seed) ^ qHash(key.features * 31 + key.state, seed);
}

int kuTreeViewDelegate::cellHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    // A model's own size hint wins and is never cached.
    const QVariant fixed = index.data(Qt::SizeHintRole);
    if (fixed.isValid())
        return qvariant_cast<QSize>(fixed).height();
    // measured is the base delegate's full height. It is used, uncached, in every case the key
    // cannot describe.
    const auto measured = [&] { return kuItemDelegate::sizeHint(option, index).height(); };
    // Wrapped text in a known width takes lines.
    if (!widget || ((option.features & QStyleOptionViewItem::WrapText) && option.rect.isValid()))
        return measured();
    // Adds the flags the standard delegate would set for the index's roles, so cells that look
    // different get different keys.
    HeightKey key;
    key.features = int(option.features);
    key.decoration = option.decorationSize;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid() && !check.isNull())
        key.features |= QStyleOptionViewItem::HasCheckIndicator;
    // An icon counts by the size the cell gives it, as the standard delegate finds it.
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid() && !decoration.isNull()) {
        key.features |= QStyleOptionViewItem::HasDecoration;
        if (decoration.userType() == QMetaType::QIcon) {
            const QIcon icon = qvariant_cast<QIcon>(decoration);
            if (icon.isNull())
                return measured();
            const QIcon::Mode mode = !(option.state & QStyle::State_Enabled)   ? QIcon::Disabled
                                     : (option.state & QStyle::State_Selected) ? QIcon::Selected
                                                                               : QIcon::Normal;
            const QIcon::State state = option.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
            // A null icon, or any decoration other than an icon or a colour, is measured each time
            // instead.
            key.decoration = key.decoration.boundedTo(icon.actualSize(option.decorationSize, mode, state));
        } else if (decoration.userType() != QMetaType::QColor) {
            return measured();
        }
    }
    key.font = option.font;
    const QVariant font = index.data(Qt::FontRole);
    // A model font is resolved over the option's font, so only the properties it sets make a
    // difference.
    if (font.isValid() && !font.isNull())
        key.font = resolvedFont(qvariant_cast<QFont>(font), option.font);
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        key.features |= QStyleOptionViewItem::HasDisplay;
        key.characters = displayText(value, option.locale);
    }
    // figures stays true only for printable ASCII that is not a letter: digits, signs, separators
    // and spaces.
    bool figures = true;
    for (const QChar c : qAsConst(key.characters)) {
        // More lines than one: as high as its lines.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return measured();
        figures = figures && c.unicode() >= 0x20 && c.unicode() < 0x7f && !c.isLetter();
    }
    // A number's digits, all in the font itself, give one line one height whichever they are.
    if (figures && digitsInFont(key.font)) {
        for (QChar& c : key.characters) {
            if (c.isDigit())
                c = QLatin1Char('0');
        }
    }
    // Order and repeats do not change a single line's height, so only the set of characters is
    // kept.
    std::sort(key.characters.begin(), key.characters.end());
    key.characters.truncate(int(std::unique(key.characters.begin(), key.characters.end()) - key.characters.begin()));
    key.widget = widget;
    key.style = widget->style();
    key.state = int(option.state);
    key.position = int(option.viewItemPosition);
    const auto kept = m_heights.constFind(key);
    if (kept != m_heights.constEnd())
        return *kept;
    // When full, the whole cache is emptied at once rather than trimmed.
    if (m_heights.size() >= maxKeptHeights)
        m_heights.clear();
    const int height = measured();
    m_heights.insert(key, height);
    return height;
}

bool kuTreeViewDelegate::digitsInFont(const QFont& font) const
{
    // Mostly the font of the cell before, the same object: found without hashing it.
    if (m_lastDigits && m_lastDigits->first == font)
        return m_lastDigits->second;
    // Next comes the hash. On a miss, a raw font is built and asked about each digit from 0 to 9.
    const auto known = m_digitsInFont.constFind(font);
    if (known != m_digitsInFont.constEnd()) {
        m_lastDigits = qMakePair(font, *known);
        return *known;
    }
    // The font's own face for text of no script, as a line of figures takes it; another face
    // filling in for a missing digit could be higher.
    const QRawFont face = QRawFont::fromFont(font, QFontDatabase::Any);
    // An invalid raw font counts as missing digits, so its numbers keep their own digits in the
    // key.
    bool all = face.isValid();
    for (char digit = '0'; all && digit <= '9'; ++digit)
        all = face.supportsCharacter(QLatin1Char(digit));
    // Once 64 fonts are held, the cache is emptied and starts again.
    if (m_digitsInFont.size() >= 64)
        m_digitsInFont.clear();
    m_digitsInFont.insert(font, all);
    m_lastDigits = qMakePair(font, all);
    return all;
}
