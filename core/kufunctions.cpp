/*
 * Builds the application's styled message boxes and its number helpers. runBox makes each box:
 * boxOwner picks its window, setRussianButtons sets its button texts and setTahomaFontTree sets
 * its font, and the box is deleted once it is answered. formatNumber, fixedNumber and formatWhole
 * all use one shared English QLocale, and withoutNegativeZero strips the sign off a zero result.
 * readTypedNumber checks typed text by hand and turns it into C-locale form before converting it.
 * errorText maps a local code to its translated text, and findSubstring is a Knuth-Morris-Pratt
 * search.
 */
#include "kufunctions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QSysInfo>
#include <QVector>

#include <cmath>

#include "kubuttontexts.h"
#include "kuiconmanager.h"

namespace {

// The "kuFunctions" context matches the QT_TRANSLATE_NOOP entries in errorText, so tr finds their
// translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("kuFunctions", text);
}

// Widens the information boxes, which would otherwise hug short texts.
const QString padding(11, QLatin1Char(' '));

// Returns the standard button the user clicked, or NoButton when the box was destroyed while it
// ran. The title is translated here.
QMessageBox::StandardButton runBox(QWidget* parent, const char* title, QMessageBox::Icon icon, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QWidget* owner = boxOwner(parent);
    // On the heap: a window closed while the box runs deletes the box with it.
    const QPointer<QMessageBox> box = new QMessageBox(owner);
    // A wait cursor left by the caller must not stay over the box.
    QGuiApplication::restoreOverrideCursor();
    QFont font = box->font();
    // A font sized in pixels reports a pointSize of -1. setTahomaFont below therefore leaves this
    // 14-pixel font on the box as it is.
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("Tahoma"));
    font.setWeight(QFont::DemiBold);
    box->setWindowTitle(tr(title));
    box->setWindowIcon(kuIconManager::icon(QStringLiteral("ku_logo_small.png")));
    // Modal to its window (and the windows that window belongs to), or to everything without one:
    // nothing under the box may send or save until it is answered.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->setFont(font);
    box->setIcon(icon);
    box->setText(text);
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    // This must come after setStandardButtons, because only then do the buttons exist to be
    // renamed.
    setRussianButtons(box);
    setTahomaFontTree(box.data());
    box->exec();
    // The QPointer turns null when the box was deleted with its owner during exec, and box must
    // not be touched after that.
    if (!box)
        return QMessageBox::NoButton;
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    // The box is deleted at once. Otherwise it would live as long as its owner, and with no owner
    // it would never be freed.
    delete box.data();
    return answer;
}

} // namespace

QWidget* boxOwner(QWidget* parent)
{
    // A hidden window (a dialog that sent its order and closed) cannot hold a box up.
    if (QWidget* window = parent ? parent->window() : nullptr; window && window->isVisible())
        return window;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

void showMessage(const QString& text, QWidget* parent)
{
    // Only the three information boxes get the padding; the question boxes show their text as
    // given.
    runBox(parent, "Сообщение", QMessageBox::Information, text + padding, QMessageBox::Close, QMessageBox::Close);
}

void showError(const QString& text, QWidget* parent)
{
    runBox(parent, "Ошибка", QMessageBox::Critical, text + padding, QMessageBox::Close, QMessageBox::Close);
}

void showWarning(const QString& text, QWidget* parent)
{
    runBox(parent, "Предупреждение", QMessageBox::Warning, text + padding, QMessageBox::Close, QMessageBox::Close);
}

bool askQuestion(const QString& text, QWidget* parent, bool okByDefault)
{
    // Anything but Ok is false, including NoButton from a box that was destroyed.
    return runBox(parent, "Вопрос", QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel,
                  okByDefault ? QMessageBox::Ok : QMessageBox::Cancel) == QMessageBox::Ok;
}

bool askYesNo(const QString& text, QWidget* parent, bool yesByDefault)
{
    return runBox(parent, "Вопрос", QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                  yesByDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

void setRussianButtons(QMessageBox* box)
{
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        // An empty text from kuButtonTexts leaves Qt's own text on that button.
        const QString text = kuButtonTexts::text(box->standardButton(button));
        if (!text.isEmpty())
            button->setText(text);
    }
}

void setTahomaFont(QWidget* widget)
{
    if (!widget)
        return;
    QFont font = widget->font();
    // A font of 9 points becomes 12 pixels. A font already sized in pixels has pointSize -1 and is
    // left alone.
    if (font.pointSize() == -1)
        return;
    font.setPixelSize(font.pointSize() + 3);
    font.setFamily(QStringLiteral("Tahoma"));
    widget->setFont(font);
}

namespace {

// A value that rounds to zero at the shown decimals reads as zero, not "-0.00".
QString withoutNegativeZero(QString text)
{
    // Only a sign with nothing after it but zeros and non-digits is dropped. "-0.00" becomes
    // "0.00", while "-0.01" and a lone "-" are kept.
    if (!text.startsWith(QLatin1Char('-')))
        return text;
    bool digits = false;
    for (int i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isLetter() || (c.isDigit() && c != QLatin1Char('0')))
            return text;
        digits = digits || c.isDigit();
    }
    if (digits)
        text.remove(0, 1);
    return text;
}

} // namespace

namespace {
// Made once: the lists format every shown number through here, many times a second.
const QLocale& englishLocale()
{
    // A function-local static is made once, on the first call.
    static const QLocale english(QLocale::English, QLocale::AnyCountry);
    return english;
}
} // namespace

QString formatNumber(double value, int precision, QChar separator)
{
    if (!std::isfinite(value))
        return QString();
    // English grouping uses ',' and a '.' decimal point, so only the group marks are replaced. For
    // example, 1234567.891 with precision 2 and ' ' gives "1 234 567.89".
    QString text = englishLocale().toString(value, 'f', precision);
    text.replace(QLatin1Char(','), separator);
    return withoutNegativeZero(text);
}

QString fixedNumber(double value, int precision)
{
    if (!std::isfinite(value))
        return QString();
    return withoutNegativeZero(QString::number(value, 'f', precision));
}

QString formatWhole(const std::optional<qint64>& value, QChar separator)
{
    if (!value)
        return QString();
    // The qint64 is formatted directly and never passes through a double.
    return englishLocale().toString(qlonglong(*value)).replace(QLatin1Char(','), separator);
}

bool readTypedNumber(const QString& text, int decimals, double* value)
{
    const QString trimmed = text.trimmed();
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F); };
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    QString number; // in the C locale's form
    int i = 0;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QChar(0x2212))) {
        number.append(QLatin1Char('-'));
        ++i;
    } else if (i < trimmed.size() && trimmed.at(i) == QLatin1Char('+')) {
        ++i;
    }
    // Integer part. A blank splits groups of thousands only: "99 5" is a mistyped 99,5, not 995.
    int digits = 0;
    int group = 0; // digits since the last blank, or since the start
    bool grouped = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (isDigit(c)) {
            number.append(c);
            ++digits;
            ++group;
        } else if (isBlank(c)) {
            // The first blank needs 1 to 3 digits before it, and every later blank exactly 3.
            // "1234 567" fails at its blank because the group before it has 4 digits, and "- 5"
            // fails because the group is empty.
            if (grouped ? group != 3 : (group == 0 || group > 3))
                return false;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    // The last group must also hold 3 digits, so "12 34" is rejected.
    if (grouped && group != 3)
        return false;
    // Fraction: "," or "." and at least one digit; no blanks, no second mark.
    int fraction = 0;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char(',') || trimmed.at(i) == QLatin1Char('.'))) {
        // A bare fraction gets a leading zero in the built string: ",5" becomes "0.5" and "-,5"
        // becomes "-0.5".
        if (digits == 0)
            number.append(QLatin1Char('0'));
        number.append(QLatin1Char('.'));
        for (++i; i < trimmed.size() && isDigit(trimmed.at(i)); ++i) {
            number.append(trimmed.at(i));
            ++fraction;
        }
        if (fraction == 0 || decimals == 0)
            return false;
    }
    // Text must be used up to its end. A lone sign has no digits, and with decimals 2 "1,234"
    // fails on its 3 fraction digits. A negative decimals sets no limit.
    if (i != trimmed.size() || digits + fraction == 0 || (decimals > 0 && fraction > decimals))
        return false;
    bool ok = false;
    // The string built above always uses '.', so the C locale reads it whatever the user's locale
    // is. Too many digits give a value that is not finite, which is rejected.
    const double read = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(read))
        return false;
    if (value)
        *value = read == 0 ? 0.0 : read; // no negative zero from "-0"
    return true;
}

QDateTime dateTimeFromUnix(qint64 seconds)
{
    // 10800 seconds is the fixed +3 hour offset.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::OffsetFromUTC, 10800);
}

QString osDescription()
{
    // The text stays ">7 " off Windows and on Windows older than 7. The checks run from the newest
    // version down, so the first match wins.
    QString version = QStringLiteral(">7 ");
#ifdef Q_OS_WIN
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    if (os >= QOperatingSystemVersion::Windows10)
        version = QStringLiteral("10 ");
    else if (os >= QOperatingSystemVersion::Windows8_1)
        version = QStringLiteral("8.1 ");
    else if (os >= QOperatingSystemVersion::Windows8)
        version = QStringLiteral("8 ");
    else if (os >= QOperatingSystemVersion::Windows7)
        version = QStringLiteral("7 ");
#endif
    return QStringLiteral("Microsoft Windows ") + version + QStringLiteral("( ") + QSysInfo::currentCpuArchitecture() +
           QStringLiteral(" )");
}

QString errorText(int code)
{
    static const char* const texts[] = {
            QT_TRANSLATE_NOOP("kuFunctions", "Ошибка с неизвестным кодом"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается открыть файл"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается создать временную таблицу"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается создать таблицу"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается добавить записи в таблицу"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается удалить записи из таблицы"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается получить доступ к БД"),
            QT_TRANSLATE_NOOP("kuFunctions", "Ошибка в сетевом соединении"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается создать временный файл"),
            QT_TRANSLATE_NOOP("kuFunctions", "Не удается записать файл"),
            QT_TRANSLATE_NOOP("kuFunctions", "Ошибка транзакции"),
            QT_TRANSLATE_NOOP("kuFunctions", "Недостаточно памяти"),
            QT_TRANSLATE_NOOP("kuFunctions", "Тикер не найден"),
            QT_TRANSLATE_NOOP("kuFunctions", "Нет доступа к данным"),
            QT_TRANSLATE_NOOP("kuFunctions", "Сеть недоступна"),
            QT_TRANSLATE_NOOP("kuFunctions", "Ошибка в данных"),
    };
    // The count is derived from the table itself, 16 entries now, so adding a text widens the
    // accepted range.
    constexpr int count = int(sizeof(texts) / sizeof(texts[0]));
    // An unknown code gets the catch-all text rather than whatever follows the table.
    if (code < 0 || code >= count)
        code = 0;
    // The table holds only marked source strings; the translation is looked up at this call.
    return tr(texts[code]);
}

int findSubstring(const QString& text, int from, const QString& pattern)
{
    if (from < 0)
        from = 0;
    const int n = text.size();
    const int m = pattern.size();
    // This test comes before the empty-pattern case, so an empty pattern at or past the end gives
    // -1, not from.
    if (from >= n)
        return -1;
    if (m == 0)
        return from;

    // Knuth-Morris-Pratt: prefix[i] is the length of the longest proper
    // prefix of pattern[0..i] that is also its suffix.
    QVector<int> prefix(m, 0);
    // For "abab" the table is 0, 0, 1, 2.
    for (int i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern.at(k) != pattern.at(i))
            k = prefix[k - 1];
        if (pattern.at(k) == pattern.at(i))
            ++k;
        prefix[i] = k;
    }

    for (int i = from, q = 0; i < n; ++i) {
        // On a mismatch the match length falls back through prefix, so the text index never moves
        // back and the search is linear in n + m.
        while (q > 0 && pattern.at(q) != text.at(i))
            q = prefix[q - 1];
        if (pattern.at(q) == text.at(i))
            ++q;
        // The match ends at i, so it starts m - 1 before it: "abab" in "xabab" gives 1.
        if (q == m)
            return i - m + 1;
    }
    return -1;
}
