/*
 * Draws each plug-in row of the manager's tree as a card, and group rows as a title with a summary
 * on the right. A plug-in card shows an icon, title, version, price, an elided description and,
 * while downloading, a progress bar, with push-button images at its bottom right. When an action
 * is pending or has failed, a striped coloured band with a message line sits above the card. The
 * buttons come from the row's item flags and its installed, enabled and reserved roles. Painting
 * and hit-testing both go through buttonKinds and buttonRects, so the drawn and the clickable
 * buttons line up. editorEvent sinks a button on press and emits its signal on release.
 */
#include "kupluginmanagerdelegate.h"

#include "kuiconmanager.h"

#include <QDebug>

#include <QImageReader>

#include "kupluginmanageritem.h"
#include "kupluginmanagermodel.h"
#include <QBuffer>

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

#include <cmath>

namespace {
// Pending states that earn a row the message strip on top of the card; hasMessage adds prFailed to
// these.
constexpr uint messageFlags = prInstallPending | prRemovePending | prUpdatePending | prDisablePending | prEnablePending;
// Height of the card itself; a row with a message is cardHeight plus messageHeight, 92 pixels.
constexpr int cardHeight = 64;
constexpr int messageHeight = 28;
const QColor textPen(77, 77, 77);
} // namespace

kuPluginManagerDelegate::kuPluginManagerDelegate(QObject* parent) : QItemDelegate(parent)
{
    const QFontMetrics metrics(QApplication::font());
    // Every button shares one rectangle: the widest label among install to disable, padded 20
    // pixels left and right and 5 above and below. On a tie, the later kind wins because of >=.
    // Cancel and restart are not measured.
    for (int kind = bkInstall; kind <= bkDisable; ++kind) {
        const QRect r = metrics.boundingRect(buttonText(kind)).adjusted(-20, -5, 20, 5);
        if (r.width() >= m_buttonRect.width())
            m_buttonRect = r;
    }
    // Kept at the origin; buttonRects translates it into each row.
    m_buttonRect.moveTopLeft(QPoint(0, 0));
    m_defaultIcon = kuIconManager::pixmap(QStringLiteral("plug.png")).toImage();
}

QString kuPluginManagerDelegate::buttonText(int kind)
{
    switch (kind) {
    case bkInstall:
        return tr("Установить");
    case bkRemove:
        return tr("Удалить");
    case bkUpdate:
        return tr("Обновить");
    case bkEnable:
        return tr("Включить");
    case bkDisable:
        return tr("Выключить");
    case bkCancel:
        return tr("Отмена");
    case bkRestart:
        return tr("Перезапустить");
    default:
        return QStringLiteral("Unknown");
    }
}

QString kuPluginManagerDelegate::versionText(int version)
{
    // Versions pack major, two minor digits and two patch digits over thousands. For example,
    // 23412000 gives 2, then 3412000/100000 = 34, then 12000/1000 = 12, so "ver. 2.34.12". The
    // last three digits are dropped.
    if (version <= 10000000)
        return QString();
    return QStringLiteral("ver. %1.%2.%3")
            .arg(version / 10000000)
            .arg((version % 10000000) / 100000, 2, 10, QLatin1Char('0'))
            .arg((version % 100000) / 1000, 2, 10, QLatin1Char('0'));
}

bool kuPluginManagerDelegate::hasMessage(uint flags)
{
    // A failed download is shown as well, so that the user sees it and can cancel it.
    return flags & (messageFlags | prFailed);
}

QString kuPluginManagerDelegate::messageText(uint flags, const QString& title, const QString& failure)
{
    // Later checks overwrite earlier ones, so with several pending flags the last matching text
    // (enable, then disable, update, remove, install) is the one shown. prFailed beats them all.
    QString text;
    if (flags & prInstallPending)
        text = tr("Модуль '%1' будет установлен после перезапуска приложения");
    if (flags & prRemovePending)
        text = tr("Модуль '%1' будет удален после перезапуска приложения");
    if (flags & prUpdatePending)
        text = tr("Модуль '%1' будет обновлен после перезапуска приложения");
    if (flags & prDisablePending)
        text = tr("Модуль '%1' будет отключен после перезапуска приложения");
    if (flags & prEnablePending)
        text = tr("Модуль '%1' станет доступен после перезапуска приложения");
    if ((flags & prFailed) && !failure.isEmpty())
        return tr("Не удалось установить модуль '%1': %2").arg(title, failure);
    if (flags & prFailed)
        text = tr("Не удалось установить модуль '%1'");
    // With no matching flag the text stays empty and arg is not applied.
    return text.isEmpty() ? text : text.arg(title);
}

QVector<int> kuPluginManagerDelegate::buttonKinds(uint flags, bool installed, bool enabled, bool noRemove)
{
    // A row with a message or a running download offers only Cancel, whatever else it could do.
    if (hasMessage(flags) || (flags & prDownloading))
        return {bkCancel};
    if (!installed)
        return {bkInstall};
    // An installed row can end up with no buttons at all: no update, not switchable and reserved
    // from removal.
    QVector<int> kinds;
    if (flags & prUpdateAvailable)
        kinds << bkUpdate;
    if (flags & prSwitchable)
        kinds << (enabled ? bkDisable : bkEnable);
    if (!noRemove)
        kinds << bkRemove;
    return kinds;
}

QVector<int> kuPluginManagerDelegate::buttonKinds(const QModelIndex& index)
{
    // The model's item flags carry the plug-in state bits, read here as uint; ReservedRole stands
    // for noRemove.
    return buttonKinds(uint(index.flags()), index.data(kuPluginManagerModel::InstalledRole).toBool(),
                       index.data(kuPluginManagerModel::EnabledRole).toBool(),
                       index.data(kuPluginManagerModel::ReservedRole).toBool());
}

int kuPluginManagerDelegate::areaWidth(int count, bool downloading) const
{
    // A download shows only Cancel, so the area is one button plus a 4-pixel margin.
    if (downloading)
        return m_buttonRect.width() + 4;
    // Buttons are 5 pixels apart with 4 pixels to spare: three buttons 100 wide take 3*100 + 5*2 +
    // 4 = 314; no buttons still takes 4.
    return count > 0 ? count * m_buttonRect.width() + 5 * (count - 1) + 4 : 4;
}

QVector<QRect> kuPluginManagerDelegate::buttonRects(const QRect& row, int count, bool downloading) const
{
    QVector<QRect> rects;
    // The first button starts areaWidth from the row's right edge and 5 pixels above its bottom.
    // With a 100-wide button, a row whose right is 799 and two buttons, it sits at x 590 and the
    // next at 695.
    QRect r = m_buttonRect.translated(row.right() - areaWidth(count, downloading),
                                      row.bottom() - m_buttonRect.height() - 5);
    for (int i = 0; i < count; ++i) {
        rects << r;
        r.translate(m_buttonRect.width() + 5, 0);
    }
    return rects;
}

QSize kuPluginManagerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    if (!index.model() || !index.parent().isValid())
        return QSize(-1, 28);
    return QSize(-1, hasMessage(uint(index.flags())) ? cardHeight + messageHeight : cardHeight);
}

QColor kuPluginManagerDelegate::bandColour(uint flags)
{
    // Later checks overwrite earlier ones, so a failure paints red over any pending colour. With
    // no matching flag the colour stays invalid.
    QColor colour;
    if (flags & (prInstallPending | prUpdatePending))
        colour = QColor(76, 187, 23);
    if (flags & (prEnablePending | prDisablePending | prRemovePending))
        colour = QColor(186, 164, 22);
    if (flags & prFailed)
        colour = QColor(243, 20, 20);
    return colour;
}

void kuPluginManagerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    painter->save();
    // Only child rows are plug-in cards; top-level rows are groups.
    if (index.parent().isValid()) {
        const uint flags = uint(index.flags());
        if (hasMessage(flags)) {
            paintBand(painter, option, flags);
            paintMessage(painter, option, index, flags);
        }
        paintCard(painter, option, index, flags);
        // paintCard translates and clips the painter without restoring it. This restore brings
        // back view coordinates, because paintButtons places its buttons from option.rect.
        painter->restore();
        painter->save();
        paintButtons(painter, option, index, flags);
    } else {
        paintGroup(painter, option, index);
    }
    painter->restore();
    painter->save();
    painter->setPen(QColor(215, 215, 215));
    // A light separator under every row, card or group.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

void kuPluginManagerDelegate::paintBand(QPainter* painter, const QStyleOptionViewItem& option, uint flags) const
{
    const int w = option.rect.width();
    const int h = option.rect.height();
    painter->save();
    painter->setClipRect(option.rect);
    painter->setOpacity(0.2);
    QColor colour = bandColour(flags);
    colour.setAlpha(200);
    painter->setBrush(colour);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(option.rect.topLeft());
    painter->save();
    painter->translate(0, -50);
    // Diagonal stripes 40 wide, every 100 pixels, rotated 30 degrees and starting 50 pixels above
    // the row. Two extra stripes cover the ends the slant leaves bare.
    for (int i = 0; i < w / 100 + 2; ++i) {
        painter->rotate(30);
        painter->drawRect(0, 0, 40, int(1.5 * h));
        painter->rotate(-30);
        painter->translate(100, 0);
    }
    painter->restore();
    painter->setOpacity(1.0);
    // Integer fifths of the row height: for a 92-pixel row the white fade runs from y 18 (alpha
    // 60) to y 54 (opaque). Padding makes the top translucent and the card area below solid white.
    QLinearGradient gradient(0, h / 5, 0, 3 * (h / 5));
    gradient.setColorAt(0, QColor(255, 255, 255, 60));
    gradient.setColorAt(1, QColor(255, 255, 255));
    gradient.setSpread(QGradient::PadSpread);
    painter->fillRect(QRect(0, 0, w, h), gradient);
    painter->restore();
}

void kuPluginManagerDelegate::paintMessage(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index, uint flags) const
{
    const int w = option.rect.width();
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setClipRect(QRect(0, 0, w, messageHeight));
    // Indented 64 pixels, the same x at which paintCard starts its text (16 margin plus 48).
    painter->translate(64, 0);
    QFont font = option.font;
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(bandColour(flags).darker(125));
    const QString text = messageText(flags, index.data(Qt::DisplayRole).toString(),
                                     index.data(kuPluginManagerModel::FailureRole).toString());
    // The wrapped text is measured first, so drawText gets the width the text really needs and
    // aligns it to the strip's bottom.
    const QRect bounds =
            painter->boundingRect(QRect(0, 0, w - 64, messageHeight), Qt::TextWordWrap | Qt::AlignVCenter, text);
    painter->drawText(QRect(0, 0, bounds.width(), messageHeight), Qt::TextWordWrap | Qt::AlignBottom, text);
    painter->restore();
}

void kuPluginManagerDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                        uint flags) const
{
    const int w = option.rect.width();
    painter->setClipRect(option.rect);
    painter->setPen(textPen);
    painter->translate(option.rect.topLeft());
    // Moves down by messageHeight on rows with a message, so the card sits below the strip, then
    // into the 16-pixel margin.
    painter->translate(0, sizeHint(option, index).height() - cardHeight);
    painter->translate(16, 16);
    const QVariant decoration = index.data(Qt::DecorationRole);
    // The decoration may be a QImage or a QPixmap; when neither gives an image, the plug icon
    // loaded in the constructor is drawn.
    QImage image = decoration.canConvert<QImage>() ? decoration.value<QImage>() : decoration.value<QPixmap>().toImage();
    if (image.isNull())
        image = m_defaultIcon;
    // Whatever size it came in, it fills the slot and no more.
    const QSize drawn = image.size().scaled(iconSlot, iconSlot, Qt::KeepAspectRatio);
    // A 64x48 image is drawn at 32x24; a smaller one is enlarged until a side reaches the slot.
    painter->drawImage(QRect(QPoint(0, 0), drawn), image);

    painter->translate(48, 0);
    QFont titleFont = option.font;
    titleFont.setPointSize(10);
    titleFont.setWeight(QFont::Bold);
    painter->setFont(titleFont);
    const QString title = index.data(Qt::DisplayRole).toString();
    // The title is drawn on a baseline 5 pixels above its measured height.
    painter->drawText(QPoint(0, painter->boundingRect(QRect(), 0, title).height() - 5), title);
    painter->setFont(option.font);

    const QString version = versionText(index.data(kuPluginManagerModel::VersionRole).toInt());
    if (!version.isEmpty()) {
        const QRect b = painter->boundingRect(QRect(), Qt::TextSingleLine, version);
        painter->drawText(QRect(w - b.width() - 85, 0, b.width() + 5, b.height()), Qt::TextSingleLine, version);
    }
    const double price = index.data(kuPluginManagerModel::PriceRole).toDouble();
    if (price > 0) {
        const QString text = QObject::tr("%1 руб/мес").arg(price, 0, 'f', 2);
        const QRect b = painter->boundingRect(QRect(), Qt::TextSingleLine, text);
        painter->save();
        painter->setPen(QColor(243, 20, 20));
        // The price sits in red 15 pixels above the text line, over the version.
        painter->drawText(QRect(w - b.width() - 75, -15, b.width(), b.height()), Qt::TextSingleLine, text);
        painter->restore();
    }

    const bool downloading = flags & prDownloading;
    // While downloading, the space taken from the description includes the progress bar as well as
    // the Cancel button.
    const int area = downloading ? m_buttonRect.width() + 109 : areaWidth(buttonKinds(index).size(), false);
    const QString description = painter->fontMetrics().elidedText(
            index.data(kuPluginManagerModel::DescriptionRole).toString(), Qt::ElideRight, w - area - 78);
    painter->translate(0, 16);
    painter->drawText(QPoint(0, painter->boundingRect(QRect(), 0, description).height()), description);

    if (downloading) {
        const int progress = index.data(kuPluginManagerModel::ProgressRole).toInt();
        QStyleOptionProgressBar bar;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal | QStyle::State_Active;
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = progress;
        bar.text = QStringLiteral("%1%").arg(progress);
        bar.textAlignment = Qt::AlignCenter;
        bar.textVisible = true;
        bar.orientation = Qt::Horizontal;
        bar.invertedAppearance = false;
        bar.bottomToTop = true;
        const int bw = m_buttonRect.width();
        // The bar spans 99 pixels, from 174 to 75 pixels left of the right edge minus one button
        // width, 4 to 24 pixels down the text line.
        bar.rect = QRect(QPoint(w - bw - 174, 4), QPoint(w - bw - 75, 24));
        painter->setPen(textPen);
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
    }
}

void kuPluginManagerDelegate::paintButtons(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index, uint flags) const
{
    const QVector<int> kinds = buttonKinds(index);
    const QVector<QRect> rects = buttonRects(option.rect, kinds.size(), flags & prDownloading);
    for (int i = 0; i < kinds.size(); ++i) {
        QStyleOptionButton button;
        button.state = QStyle::State_Enabled | QStyle::State_Active;
        button.rect = rects.at(i);
        button.text = buttonText(kinds.at(i));
        // m_pressPos is in view coordinates like these rects, so only the button under the press
        // is drawn sunken.
        if (button.rect.contains(m_pressPos))
            button.state |= QStyle::State_Sunken;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
    }
}

void kuPluginManagerDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(textPen);
    QFont titleFont = option.font;
    titleFont.setPointSize(12);
    titleFont.setWeight(QFont::Bold);
    painter->setFont(titleFont);
    painter->drawText(option.rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    QFont summaryFont = option.font;
    summaryFont.setWeight(QFont::DemiBold);
    painter->setFont(summaryFont);
    // The group's summary is right-aligned, 16 pixels in from the right edge.
    painter->drawText(option.rect.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(kuPluginManagerModel::SummaryRole).toString());
    painter->restore();
}

bool kuPluginManagerDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    Q_UNUSED(model)
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    if (type == QEvent::MouseButtonRelease)
        m_pressPos = QPoint(0, 0);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Mouse moves report no button and stop here, as do clicks on group rows.
    if (mouse->button() != Qt::LeftButton || !index.parent().isValid())
        return false;

    const QVector<int> kinds = buttonKinds(index);
    const QVector<QRect> rects = buttonRects(option.rect, kinds.size(), uint(index.flags()) & prDownloading);
    // localPos is in the viewport's coordinates, the same space as option.rect and so as
    // buttonRects.
    const QPoint pos(qRound(mouse->localPos().x()), qRound(mouse->localPos().y()));
    int hit = bkNone;
    for (int i = 0; i < kinds.size(); ++i) {
        if (rects.at(i).contains(pos)) {
            hit = kinds.at(i);
            break;
        }
    }
    if (type == QEvent::MouseButtonPress) {
        if (hit != bkNone)
            m_pressPos = pos;
        // Any left press on a card is consumed, even off the buttons; only a press on a button is
        // remembered.
        return true;
    }
    if (type != QEvent::MouseButtonRelease)
        return false;
    // The signal follows the button under the release; the press position only drives the sunken
    // look.
    switch (hit) {
    case bkInstall:
        emit install(index);
        return true;
    case bkRemove:
        emit remove(index);
        return true;
    case bkUpdate:
        emit update(index);
        return true;
    case bkEnable:
        emit enable(index);
        return true;
    case bkDisable:
        emit disable(index);
        return true;
    case bkCancel:
        emit cancel(index);
        return true;
    case bkRestart:
        emit restart(index);
        return true;
    default:
        return false;
    }
}

QImage kuPluginManagerDelegate::catalogueIcon(const QByteArray& imageBytes)
{
    if (imageBytes.isEmpty())
        return QImage();
    // QImageReader::size reads only the header. An unknown format or a header without a size gives
    // an invalid size and the icon is refused.
    QBuffer buffer;
    buffer.setData(imageBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header tells the size: a huge declared image is never decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > maxIconSide || declared.height() > maxIconSide) {
        qWarning() << "Catalogue icon refused: declared size" << declared;
        return QImage();
    }
    const QImage image = reader.read();
    // A failed read gives a null image, which passes this test and is returned as null.
    if (image.width() <= iconSlot && image.height() <= iconSlot)
        return image;
    // Larger images shrink smoothly to fit the slot: 512x256 becomes 32x16.
    return image.scaled(iconSlot, iconSlot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
