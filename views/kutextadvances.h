#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// The width a line of plain text takes in a font, as an item view's style measures it (the
// natural width of the laid out line), summed from kept widths of its characters: laying out
// a new text (a price, a volume, a time) is most of what measuring it costs. Only digits,
// signs and separators are summed, and only those that in this font take their own width and
// height beside any other of them: one that kerns, joins or comes from another font leaves
// its texts to the layout. Any other text has no figure here.
class kuTextAdvances
{
public:
    static std::optional<qreal> naturalWidth(const QFont& font, const QString& text);
    // The narrowest and the widest text summed in a font (none summed: empty texts).
    static std::pair<QString, QString> extremes(const QFont& font);
    // The characters summed, for the tests.
    static QString alphabet();

private:
    struct Table;
    static const Table& tableOf(const QFont& font);
};
