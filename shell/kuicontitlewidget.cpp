/*
 * Shows a small icon and a title side by side in a frame, hiding either part when it is empty. The
 * title label caps its text width at titleWidth pixels and cuts off its end with an ellipsis when
 * the layout gives it less room. Its minimum size lets a narrow strip squeeze it down to the first
 * word, or to the first keptCharacters characters. Whenever a title is shown, its full text sits
 * in the tool tip.
 */
#include "kuicontitlewidget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>

namespace {
// Icon side in pixels, also the pixmap size asked of the icon.
constexpr int iconSize = 16;
// Widest a title's text may grow, in pixels, however much room it is given.
constexpr int titleWidth = 128;
// Characters a squeezed title keeps at least when its first word is shorter.
constexpr int keptCharacters = 4;

// A title cut at its end to the width it is given: its start (the ticker) tells the
// windows apart, so a narrow tab strip squeezes it to its first word before it scrolls.
class ElidedTitle : public QLabel
{
public:
    using QLabel::QLabel;

    void setTitle(const QString& title)
    {
        m_title = title;
        updateGeometry();
        elide();
    }
    QSize sizeHint() const override { return QSize(widthFor(m_title), QLabel::sizeHint().height()); }
    QSize minimumSizeHint() const override
    {
        // Example: "SBER Bank" has its blank at 4 and keeps "SBER…"; "AB CD" has its blank at 2
        // and keeps four characters, "AB C…"; with no blank, indexOf gives -1 and four characters
        // are kept.
        const int blank = m_title.indexOf(QLatin1Char(' '));
        const QString start = m_title.left(qMax(blank, keptCharacters));
        const QString kept = start.size() < m_title.size() ? start + QChar(0x2026) : start;
        // Never wider than sizeHint, so a short title's minimum is its full width.
        return QSize(qMin(widthFor(kept), sizeHint().width()), QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    int widthFor(const QString& text) const
    {
        // The text width is capped at titleWidth before margins and frame are added, the same cap
        // elide uses.
        return qMin(fontMetrics().horizontalAdvance(text), titleWidth) + 2 * margin() + 2 * frameWidth();
    }
    void elide()
    {
        const int room = qMin(contentsRect().width() - 2 * margin(), titleWidth);
        // Until the label has been resized, its width is not one a layout gave it, so the title is
        // cut at titleWidth instead.
        setText(fontMetrics().elidedText(m_title, Qt::ElideRight, testAttribute(Qt::WA_Resized) ? room : titleWidth));
    }

    QString m_title;
};

} // namespace

kuIconTitleWidget::kuIconTitleWidget(const QIcon& icon, const QString& title, QWidget* parent)
    : QFrame(parent), m_iconLabel(new QLabel(this)), m_titleLabel(new ElidedTitle(this))
{
    setObjectName(QStringLiteral("kuIconTitleWidget"));
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 2);
    layout->addWidget(m_iconLabel, 0);
    // Left: a squeezed title shows its start.
    layout->addWidget(m_titleLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);

    setIcon(icon);
    setTitle(title);
}

void kuIconTitleWidget::setIcon(const QIcon& icon)
{
    if (icon.isNull()) {
        m_iconLabel->clear();
        m_iconLabel->hide();
        return;
    }
    m_iconLabel->setPixmap(icon.pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off));
    m_iconLabel->show();
}

void kuIconTitleWidget::setTitle(const QString& title)
{
    if (title.isEmpty()) {
        m_titleLabel->clear();
        m_titleLabel->setToolTip(QString());
        m_titleLabel->hide();
        return;
    }
    // The cast holds because the constructor always makes m_titleLabel an ElidedTitle.
    static_cast<ElidedTitle*>(m_titleLabel)->setTitle(title);
    m_titleLabel->setToolTip(title);
    m_titleLabel->show();
}

// Unpolishes and polishes the icon, the title and the frame so the style is applied to each again,
// as a changed property or style sheet needs.
void kuIconTitleWidget::polishUpdate()
{
    for (QWidget* widget :
         {static_cast<QWidget*>(m_iconLabel), static_cast<QWidget*>(m_titleLabel), static_cast<QWidget*>(this)}) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}
