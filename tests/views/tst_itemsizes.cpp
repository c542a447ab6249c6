/*
 * Compares kuItemDelegate's cell size hints with those QStyledItemDelegate gives, for many texts,
 * in two styles, under many fonts and style sheets and in several option looks. Each data row sets
 * up a three-column table: plain text, text with an icon and text with a check box. Some rows
 * carry their own bold font or their own colours. Every hint is asked twice, so both the first,
 * summed answer and the kept one must equal the standard delegate's. Mismatches are gathered in a
 * list instead of failing at the first one, so one run shows several at once.
 */
#include "kuitemdelegate.h"
#include "kutextadvances.h"

#include <QApplication>
#include <QLocale>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <random>

namespace {
// Texts of every kind a list shows: numbers, signs, grouped digits, dates and times, words,
// and what a sum must refuse (spaces at an end or together, line breaks, long texts).
QStringList texts()
{
    // The Russian locale gives decimal commas and digit grouping, which are not the same as the C
    // forms added alongside them.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // A new look's first sums are checked against the style: short ones go first, so that
    // the rest show what the check cannot.
    QStringList list{QStringLiteral("1"),
                     QStringLiteral("."),
                     QStringLiteral("7"),
                     QStringLiteral("-5"),
                     QStringLiteral("0,5"),
                     QStringLiteral("42"),
                     QStringLiteral("-0,12%"),
                     QStringLiteral("+1.25 %"),
                     QChar(0x2212) + QStringLiteral("5"),
                     QStringLiteral("09:30:00"),
                     QStringLiteral("12.12.2026 09:30:00"),
                     QStringLiteral("(1/2);3"),
                     QStringLiteral("1  2"),
                     QStringLiteral(" 12"),
                     QStringLiteral("12 "),
                     QChar(0x00A0) + QStringLiteral("12"),
                     QStringLiteral("1") + QChar(0x2028) + QStringLiteral("2"),
                     QStringLiteral("Сбербанк"),
                     QStringLiteral("SBER"),
                     QStringLiteral("1 234 руб."),
                     QStringLiteral("11/77"),
                     QString(64, QLatin1Char('8')),
                     QString(65, QLatin1Char('8'))};
    // Each value is added three times: Russian with two decimals, C with two decimals and the
    // Russian whole part, where the qint64 cast cuts -3.75 to -3.
    for (const double value : {0.5, 7.25, 41.1, 123.45, 9876.5, 1234567.89, -3.75})
        list << russian.toString(value, 'f', 2) << QString::number(value, 'f', 2) << russian.toString(qint64(value));
    // Runs of the summed characters in every order.
    const QString alphabet = kuTextAdvances::alphabet();
    // A fixed seed gives the same 80 strings on every run, so a mismatch can be found again.
    std::mt19937 random(11);
    for (int i = 0; i < 80; ++i) {
        QString text;
        // random() % 12 gives 0 to 11, so the lengths run from 1 to 12.
        const int length = 1 + int(random() % 12);
        for (int at = 0; at < length; ++at)
            text += alphabet.at(int(random() % alphabet.size()));
        list << text;
    }
    return list;
}

// Builds a font of a given family and pixel size, then applies an optional change such as bold,
// spacing or hinting.
QFont font(const QString& family, int pixels, const std::function<void(QFont&)>& more = {})
{
    QFont font(family);
    font.setPixelSize(pixels);
    if (more)
        more(font);
    return font;
}
} // namespace

// The delegate's cell sizes, kept or summed from the widths of characters, against the
// standard delegate's, which the style measures every time.
class tst_ItemSizes : public QObject
{
    Q_OBJECT

private slots:
    void sizesAsTheStyle_data();
    void sizesAsTheStyle();
};

void tst_ItemSizes::sizesAsTheStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QFont>("font");
    // Entries 0 (the application font) and 5 (Nimbus Roman) also get paired with every style
    // sheet.
    const QList<QPair<const char*, QFont>> fonts{
            {"application", QApplication::font()},
            {"sans bold", font(QStringLiteral("DejaVu Sans"), 13, [](QFont& f) { f.setBold(true); })},
            {"serif italic", font(QStringLiteral("DejaVu Serif"), 20, [](QFont& f) { f.setItalic(true); })},
            {"mono", font(QStringLiteral("DejaVu Sans Mono"), 11)},
            {"nimbus sans", font(QStringLiteral("Nimbus Sans"), 12)},
            {"nimbus roman", font(QStringLiteral("Nimbus Roman"), 15)},
            {"script", font(QStringLiteral("Z003"), 18)},
            {"letter spacing",
             font(QStringLiteral("URW Gothic"), 14, [](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5); })},
            {"word spacing, no kerning", font(QStringLiteral("DejaVu Sans"), 12,
                                              [](QFont& f) {
                                                  f.setWordSpacing(3);
                                                  f.setKerning(false);
                                              })},
            {"stretched", font(QStringLiteral("C059"), 16, [](QFont& f) { f.setStretch(80); })},
            {"unhinted",
             font(QStringLiteral("P052"), 17, [](QFont& f) { f.setHintingPreference(QFont::PreferNoHinting); })}};
    // The program's own theme comes from the resources; the test fails at once if that resource
    // cannot be opened.
    QFile program(QStringLiteral(":/default/share/themes/default/default.qss"));
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QList<QPair<const char*, QString>> sheets{
            {"the program's", QString::fromUtf8(program.readAll())},
            {"padding", QStringLiteral("QTableView::item { padding: 0px 3px; }")},
            {"border, least width",
             QStringLiteral("QTableView::item { padding: 1px 7px; border: 2px solid red; min-width: 40px; }")},
            {"most width", QStringLiteral("QTableView::item { max-width: 60px; }")},
            {"selected bold", QStringLiteral("QTableView::item:selected { font-weight: bold; padding-left: 9px; }")},
            {"view font", QStringLiteral("QTableView { font: 13px \"Nimbus Roman\"; }")}};
    // For each style, each of the 11 fonts runs without a sheet, then each of the 6 sheets runs
    // with two fonts, giving 23 rows per style and 46 in all.
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        for (const auto& font : fonts)
            QTest::addRow("%s, %s", qPrintable(style), font.first) << style << QString() << font.second;
        for (const auto& sheet : sheets) {
            for (const auto& font : {fonts.at(0), fonts.at(5)})
                QTest::addRow("%s, %s, %s", qPrintable(style), sheet.first, font.first)
                        << style << sheet.second << font.second;
        }
    }
}

void tst_ItemSizes::sizesAsTheStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, sheet);
    QFETCH(QFont, font);
    const QStringList all = texts();
    // A column of texts alone, one with an icon, one with a check box.
    QStandardItemModel model(all.size(), 3);
    for (int row = 0; row < all.size(); ++row) {
        for (int column = 0; column < 3; ++column)
            model.setData(model.index(row, column), all.at(row));
        // Column 1 gets a 16 by 16 icon and column 2 a checked box, while column 0 keeps only
        // text.
        model.setData(model.index(row, 1), QIcon(QPixmap(16, 16)), Qt::DecorationRole);
        model.setData(model.index(row, 2), Qt::Checked, Qt::CheckStateRole);
        // A cell's own font takes its room; colours take none.
        if (row % 4 == 1) {
            QFont bold;
            bold.setBold(true);
            bold.setPixelSize(17);
            model.setData(model.index(row, 0), bold, Qt::FontRole);
        }
        if (row % 3 == 0) {
            model.setData(model.index(row, 0), QBrush(Qt::yellow), Qt::BackgroundRole);
            model.setData(model.index(row, 0), QColor(Qt::red), Qt::ForegroundRole);
        }
    }
    // The style is declared before the view, so the view is destroyed first and never keeps a
    // dangling style.
    std::unique_ptr<QStyle> own(QStyleFactory::create(style));
    QVERIFY(own);
    QTableView view;
    view.setStyle(own.get());
    view.setStyleSheet(sheet);
    view.setFont(font);
    // The view is the delegate's parent and deletes it.
    auto* delegate = new kuItemDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    // Applies the style and sheet now, before any size is asked.
    view.ensurePolished();
    const QStyledItemDelegate standard;
    // The base option is filled the way a view fills it: its state, widget, font and metrics.
    QStyleOptionViewItem base;
    base.initFrom(&view);
    base.widget = &view;
    base.font = view.font();
    base.fontMetrics = QFontMetrics(base.font);
    // Looks a view asks its cells' sizes in.
    const QList<QPair<const char*, std::function<void(QStyleOptionViewItem&)>>> looks{
            {"plain", [](QStyleOptionViewItem&) {}},
            {"right", [](QStyleOptionViewItem& o) { o.displayAlignment = Qt::AlignRight | Qt::AlignVCenter; }},
            {"right to left", [](QStyleOptionViewItem& o) { o.direction = Qt::RightToLeft; }},
            {"selected", [](QStyleOptionViewItem& o) { o.state |= QStyle::State_Selected; }},
            {"icon above", [](QStyleOptionViewItem& o) { o.decorationPosition = QStyleOptionViewItem::Top; }},
            // The view's icon size, larger and smaller than the icon: the icon takes what it has within it.
            {"room for a larger icon", [](QStyleOptionViewItem& o) { o.decorationSize = QSize(40, 40); }},
            {"room for a smaller icon", [](QStyleOptionViewItem& o) { o.decorationSize = QSize(10, 10); }},
            {"larger icon above",
             [](QStyleOptionViewItem& o) {
                 o.decorationSize = QSize(40, 40);
                 o.decorationPosition = QStyleOptionViewItem::Top;
             }},
            {"wrapped as a table asks", [](QStyleOptionViewItem& o) { o.features |= QStyleOptionViewItem::WrapText; }},
            {"wrapped", [](QStyleOptionViewItem& o) {
                 o.features |= QStyleOptionViewItem::WrapText;
                 // A 50-pixel rect gives the wrapped text a width to break at, unlike the look
                 // before, which only sets the flag.
                 o.rect = QRect(0, 0, 50, 20);
             }}};
    QStringList differing;
    for (const auto& look : looks) {
        QStyleOptionViewItem option = base;
        look.second(option);
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < all.size(); ++row) {
                const QModelIndex index = model.index(row, column);
                const QSize expected = standard.sizeHint(option, index);
                // Asked twice: the second answer is the kept one.
                const QSize got = delegate->sizeHint(option, index);
                // The first call computes the size and the second must return the kept value;
                // either differing from the standard answer is recorded.
                if (got != expected || delegate->sizeHint(option, index) != expected)
                    differing << QStringLiteral("%1, column %2, \"%3\": %4x%5 for %6x%7")
                                         .arg(QLatin1String(look.first))
                                         .arg(column)
                                         .arg(all.at(row))
                                         .arg(got.width())
                                         .arg(got.height())
                                         .arg(expected.width())
                                         .arg(expected.height());
            }
        }
    }
    // Only the first ten mismatches go into the failure message; an empty list passes.
    QCOMPARE(differing.mid(0, 10), QStringList());
}

// Creates the QApplication that styles, fonts and style sheets need, then runs the slots.
QTEST_MAIN(tst_ItemSizes)
#include "tst_itemsizes.moc"
