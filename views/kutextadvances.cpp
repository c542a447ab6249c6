#include "kutextadvances.h"

#include <QTextLayout>

#include <algorithm>
#include <array>

namespace {
// Digits, signs and separators of prices, volumes, percentages, dates and times; the space
// and the no-break space of grouped digits come last.
const QString& characters()
{
    static const QString text =
            QStringLiteral("0123456789.,:;-+%/()") + QChar(0x2212) + QLatin1Char(' ') + QChar(0x00A0);
    return text;
}

// Kept fonts beyond this are dropped together.
constexpr int maxKeptFonts = 64;
// Longer texts are not worth the sum.
constexpr int maxSummedLength = 64;

struct Line
{
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    int lines = 0;
};

// As the style lays out an item's text to measure it: wrapped at words in a line of no end
// (a million pixels: beyond any text here, within what a layout holds).
Line layOut(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    Line line;
    layout.beginLayout();
    for (QTextLine at = layout.createLine(); at.isValid(); at = layout.createLine()) {
        at.setLineWidth(1e6);
        line.width = qMax(line.width, at.naturalTextWidth());
        line.ascent = qMax(line.ascent, at.ascent());
        line.descent = qMax(line.descent, at.descent());
        ++line.lines;
    }
    layout.endLayout();
    return line;
}
} // namespace

struct kuTextAdvances::Table
{
    // The width each character adds to a text, indexed as in characters(), and whether it is
    // summed at all in this font.
    std::array<qreal, 32> widths{};
    std::array<bool, 32> summed{};
};

QString kuTextAdvances::alphabet()
{
    return characters();
}

const kuTextAdvances::Table& kuTextAdvances::tableOf(const QFont& font)
{
    static QHash<QFont, Table> tables;
    // The font asked before, mostly the same object again: found without hashing it.
    static QFont lastFont;
    static const Table* last = nullptr;
    if (last && lastFont == font)
        return *last;
    const auto kept = tables.constFind(font);
    if (kept != tables.constEnd()) {
        lastFont = font;
        last = &*kept;
        return *kept;
    }
    if (tables.size() >= maxKeptFonts) {
        tables.clear();
        last = nullptr;
    }
    const QString& chars = characters();
    const int count = chars.size();
    Table table;
    // A space at the end of a line takes no width: a space's own is what it adds before a digit.
    const Line zero = layOut(font, QStringLiteral("0"));
    for (int i = 0; i < count && zero.lines == 1; ++i) {
        const QChar c = chars.at(i);
        const Line alone = c.isSpace() ? layOut(font, QString(c) + QLatin1Char('0')) : layOut(font, QString(c));
        table.widths[i] = c.isSpace() ? alone.width - zero.width : alone.width;
        // A character of another height comes from another font: a line of it is higher.
        table.summed[i] = alone.lines == 1 && alone.ascent == zero.ascent && alone.descent == zero.descent;
    }
    // Every pair must take what its two characters take apart (a space followed by a digit,
    // as in a text); the character in most pairs that do not is left out, until none is left.
    std::array<std::array<bool, 32>, 32> apart{};
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (!table.summed[i] || !table.summed[j])
                continue;
            const bool space = chars.at(j).isSpace();
            const Line pair =
                    layOut(font, QString(chars.at(i)) + chars.at(j) + (space ? QStringLiteral("0") : QString()));
            apart[i][j] = pair.lines == 1 && pair.ascent == zero.ascent && pair.descent == zero.descent &&
                          pair.width == table.widths[i] + table.widths[j] + (space ? zero.width : 0);
        }
    }
    for (;;) {
        std::array<int, 32> joined{};
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < count; ++j) {
                if (table.summed[i] && table.summed[j] && !apart[i][j]) {
                    ++joined[i];
                    ++joined[j];
                }
            }
        }
        const auto most = std::max_element(joined.begin(), joined.begin() + count);
        if (*most == 0)
            break;
        table.summed[most - joined.begin()] = false;
    }
    lastFont = font;
    last = &*tables.insert(font, table);
    return *last;
}

std::pair<QString, QString> kuTextAdvances::extremes(const QFont& font)
{
    const Table& table = tableOf(font);
    const QString& chars = characters();
    int narrowest = -1;
    int widest = -1;
    for (int i = 0; i < chars.size(); ++i) {
        if (chars.at(i).isSpace() || !table.summed[i])
            continue;
        if (narrowest < 0 || table.widths[i] < table.widths[narrowest])
            narrowest = i;
        if (widest < 0 || table.widths[i] > table.widths[widest])
            widest = i;
    }
    if (narrowest < 0)
        return {};
    return {QString(chars.at(narrowest)), QString(maxSummedLength, chars.at(widest))};
}

std::optional<qreal> kuTextAdvances::naturalWidth(const QFont& font, const QString& text)
{
    const int length = text.size();
    // No pair shows how a space at either end, or two together, is laid out.
    if (length == 0 || length > maxSummedLength || text.at(0).isSpace() || text.at(length - 1).isSpace())
        return std::nullopt;
    const QString& chars = characters();
    const Table& table = tableOf(font);
    qreal width = 0;
    bool space = false;
    for (const QChar c : text) {
        const int at = chars.indexOf(c);
        if (at < 0 || !table.summed[at] || (space && c.isSpace()))
            return std::nullopt;
        space = c.isSpace();
        width += table.widths[at];
    }
    return width;
}
