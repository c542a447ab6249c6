/*
 * Draws one account's margin state as a graphics scene: a bar filled to the portfolio's share of
 * the initial and minimum margins added together, a marker at each margin's share, and the amounts
 * beside and under it. kuPortfolioMarginChart owns the scene and its items. setValues stores the
 * figures, derives the ratios through progressRatio, hands fill, colour and markers to the bar,
 * then calls relayout. relayout sizes the bar from the scene rectangle and places the texts by the
 * same ratios. The bar item only paints what it was last given and repaints itself on each change.
 */
#include "kuportfoliomargin.h"

#include "kufunctions.h"
#include "kulabeltext.h"

#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QtMath>

kuGraphicsProgressRectItem::kuGraphicsProgressRectItem(QGraphicsItem* parent) : QGraphicsRectItem(parent)
{
    init();
}

kuGraphicsProgressRectItem::kuGraphicsProgressRectItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
{
    init();
}

kuGraphicsProgressRectItem::kuGraphicsProgressRectItem(qreal x, qreal y, qreal width, qreal height,
                                                       QGraphicsItem* parent)
    : QGraphicsRectItem(x, y, width, height, parent)
{
    init();
}

void kuGraphicsProgressRectItem::init()
{
    m_progress = 1.0;
    // No fill style: nothing is filled until the panel sets a brush.
    m_progressBrush.setColor(Qt::magenta);
}

void kuGraphicsProgressRectItem::setProgress(double progress)
{
    // NaN would slip through qBound's comparisons, so it becomes 0 first; 1.4 becomes 1 and -0.2
    // becomes 0. An unchanged clamped value skips the repaint.
    const double bounded = qIsNaN(progress) ? 0.0 : qBound(0.0, progress, 1.0);
    if (bounded == m_progress)
        return;
    m_progress = bounded;
    update();
}

void kuGraphicsProgressRectItem::setProgressBrush(const QBrush& brush)
{
    if (brush == m_progressBrush)
        return;
    m_progressBrush = brush;
    update();
}

void kuGraphicsProgressRectItem::setMarkers(double ratioInitial, double ratioMinimum)
{
    if (ratioInitial == m_ratioInitial && ratioMinimum == m_ratioMinimum)
        return;
    m_ratioInitial = ratioInitial;
    m_ratioMinimum = ratioMinimum;
    update();
}

QRectF kuGraphicsProgressRectItem::boundingRect() const
{
    // A changed fill or marker repaints no more than the item: the arrows must lie inside it.
    const QRectF area = rect();
    // The arrows reach 6 px past each end and 8 px above and below. The left edge is extended down
    // to x 0 because fill and markers are measured from there, so a bar starting right of 0 still
    // covers a marker drawn near 0.
    const QRectF arrows(QPointF(qMin(area.left(), 0.0) - 6, area.top() - 8),
                        QPointF(area.right() + 6, area.bottom() + 8));
    return QGraphicsRectItem::boundingRect() | arrows;
}

void kuGraphicsProgressRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
    // The whole bar, not the exposed part: a partial repaint must not move the marks.
    const QRectF area = rect();
    const double left = area.left();
    const double top = area.top();
    const double bottom = area.bottom();
    // r is the bar's last pixel column in scene x; the fill end and the markers are fractions of
    // it counted from 0, not from left.
    const double r = area.right() - 1;

    // This equals progress times r: with r 307 and progress 0.5, fillEnd is 153.
    const int fillEnd = int(r - (1 - m_progress) * r);
    // The end is measured from the scene's edge: one short of the bar's start fills nothing,
    // rather than a block beside the bar.
    if (fillEnd > left) {
        painter->save();
        painter->setBrush(m_progressBrush);
        painter->drawRect(QRectF(QPointF(left, top), QPointF(fillEnd, bottom - 1)));
        painter->restore();
    }

    // Ratios 0.286 and 0.714 with r 307 put the markers near 87.8 and 219.2. The dashed lines use
    // the whole-pixel x, the arrows the exact one.
    const double minimumX = r * m_ratioMinimum;
    const double initialX = r * m_ratioInitial;
    painter->save();
    painter->setPen(QPen(QBrush(Qt::darkGray), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    for (double x : {minimumX, initialX})
        painter->drawLine(QLineF(int(x), top, int(x), bottom - 1));

    painter->setPen(QPen(QBrush(Qt::darkGray), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(Qt::darkGray));
    for (double x : {minimumX, initialX}) {
        QPainterPath up;
        up.moveTo(x, bottom + 1);
        up.lineTo(x - 5, bottom + 6);
        up.lineTo(x + 5, bottom + 6);
        up.closeSubpath();
        painter->drawPath(up);
    }
    QPainterPath down;
    // The downward triangle marks the fill's end above the bar and is drawn even when no fill was
    // painted, e.g. at x 0 for progress 0.
    down.moveTo(fillEnd, top - 2);
    down.lineTo(fillEnd - 5, top - 7);
    down.lineTo(fillEnd + 5, top - 7);
    down.closeSubpath();
    painter->drawPath(down);
    painter->restore();
}

// The five items are created without a parent and are added to the scene in setupScene.
kuPortfolioMarginChart::kuPortfolioMarginChart(QObject* parent)
    : QObject(parent), m_scene(new QGraphicsScene(this)), m_portfolioText(new QGraphicsTextItem),
      m_initialText(new QGraphicsTextItem), m_minimumText(new QGraphicsTextItem), m_accountText(new QGraphicsTextItem),
      m_bar(new kuGraphicsProgressRectItem)
{
    setupScene();
}

kuPortfolioMarginChart::~kuPortfolioMarginChart()
{
    delete m_portfolioText;
    delete m_initialText;
    delete m_minimumText;
    delete m_accountText;
    delete m_bar;
    delete m_scene;
}

void kuPortfolioMarginChart::setupScene()
{
    m_bar->setPen(QPen(Qt::darkGray));
    // Each amount starts as "0.0" in a bold face (weight 75) of the given pixel size, with its own
    // colour and tooltip.
    auto style = [](QGraphicsTextItem* item, int pixelSize, const QColor& color, const QString& tip) {
        item->setPlainText(QStringLiteral("0.0"));
        QFont font = item->font();
        font.setWeight(75);
        font.setStyle(QFont::StyleNormal);
        font.setPixelSize(pixelSize);
        item->setFont(font);
        item->setDefaultTextColor(color);
        item->setToolTip(tip);
    };
    style(m_portfolioText, 16, QColor(QStringLiteral("#4d4d4d")), tr("Маржинальный портфель"));
    style(m_minimumText, 14, QColor(Qt::red), tr("Минимальная маржа"));
    style(m_initialText, 14, QColor(QStringLiteral("#b36258")), tr("Начальная маржа"));
    QFont accountFont = m_accountText->font();
    accountFont.setPixelSize(12);
    m_accountText->setFont(accountFont);
    m_accountText->setDefaultTextColor(QColor(QStringLiteral("#4d4d4d")));
    m_accountText->setToolTip(tr("Счет, маржа которого показана"));
    // The scene holds only five items, all repositioned on each layout, so no lookup index is kept
    // for them.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(QBrush(Qt::white));
    m_scene->addItem(m_bar);
    m_scene->addItem(m_portfolioText);
    m_scene->addItem(m_minimumText);
    m_scene->addItem(m_initialText);
    m_scene->addItem(m_accountText);
}

void kuPortfolioMarginChart::setAccount(const QString& account)
{
    // A repeated name skips the relayout. A new one matters to the layout because the account
    // text's width helps decide the bar's length.
    if (m_accountText->toPlainText() == account)
        return;
    m_accountText->setPlainText(account);
    relayout();
}

bool kuPortfolioMarginChart::setValues(double portfolio, double initialMargin, double minimumMargin)
{
    // Bad input is rejected before any field changes, so the last good figures stay on screen and
    // the caller gets false.
    if (!qIsFinite(portfolio) || !qIsFinite(initialMargin) || !qIsFinite(minimumMargin))
        return false;
    if (initialMargin < 0)
        return false;
    // The figures shown already (a cleared panel has no fill): every poll brings them,
    // and a redraw would change nothing.
    if (portfolio == m_portfolio && initialMargin == m_initialMargin && minimumMargin == m_minimumMargin &&
        m_bar->progressBrush().style() != Qt::NoBrush)
        return true;
    m_portfolio = portfolio;
    m_initialMargin = initialMargin;
    m_minimumMargin = minimumMargin;

    // Green while the portfolio is above the initial margin. The initial-margin colour applies
    // between the two margins, e.g. 500 with margins 800 and 320. Red applies below the minimum,
    // e.g. 300.
    QColor fill(QStringLiteral("#00702C"));
    if (initialMargin >= portfolio && portfolio > minimumMargin)
        fill = QColor(QStringLiteral("#b36258"));
    else if (minimumMargin > portfolio)
        fill = QColor(Qt::red);

    // progressRatio has to run first: it updates m_ratioInitial and m_ratioMinimum, which
    // setMarkers and relayout then read.
    m_bar->setProgress(progressRatio());
    m_bar->setProgressBrush(QBrush(fill, Qt::SolidPattern));
    m_bar->setMarkers(m_ratioInitial, m_ratioMinimum);
    const QChar blank(' ');
    showText(m_portfolioText, formatNumber(portfolio, 2, blank));
    showText(m_initialText, formatNumber(initialMargin, 2, blank));
    showText(m_minimumText, formatNumber(minimumMargin, 2, blank));
    relayout();
    return true;
}

void kuPortfolioMarginChart::clearValues()
{
    m_portfolio = 0;
    m_initialMargin = 0;
    m_minimumMargin = 0;
    m_bar->setProgress(0);
    // An empty brush has style NoBrush, which also makes the next setValues redraw even if its
    // figures equal the cleared zeros.
    m_bar->setProgressBrush(QBrush());
    for (QGraphicsTextItem* text : {m_portfolioText, m_initialText, m_minimumText})
        text->setPlainText(QString());
    relayout();
}

void kuPortfolioMarginChart::showText(QGraphicsTextItem* item, const QString& text)
{
    // Most updates change one amount.
    kuLabelText::replace(item->document(), text);
}

double kuPortfolioMarginChart::progressRatio()
{
    const double sum = m_initialMargin + m_minimumMargin;
    // Without a positive sum the old ratios stay, so the markers keep their last places and the
    // bar is empty. With margins 800 and 320 the sum is 1120, the markers sit at 0.714 and 0.286,
    // and a portfolio of 560 fills 0.5. A portfolio above 1120 gives more than 1, which the bar
    // clamps.
    if (sum / 2 <= 0)
        return 0;
    m_ratioInitial = m_initialMargin / sum;
    m_ratioMinimum = m_minimumMargin / sum;
    return m_portfolio / sum;
}

void kuPortfolioMarginChart::relayout()
{
    const QRectF area = m_scene->sceneRect();
    const int w = int(area.width());
    const int h = int(area.height());
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0, QColor(150, 150, 150, 125));
    gradient.setColorAt(1, QColor(225, 225, 225, 125));
    // A new brush repaints the whole scene: most updates keep the width and so the gradient.
    const QBrush background(gradient);
    if (m_scene->backgroundBrush() != background)
        m_scene->setBackgroundBrush(background);

    const int top = int(h * 0.2);
    const int left = int(w * 0.05);
    // The amount and the account under it share the room right of the bar.
    const int textRight = int(qMax(m_portfolioText->boundingRect().right(), m_accountText->boundingRect().right()));
    // Width 400 with texts 80 wide gives left 20 and right int(400 - 80 - 32) + 20 = 308. The bar
    // then spans 20 to 308 and the amounts start at 327.
    const int right = int(w - textRight - w * 0.08) + left;
    // A view narrower than the texts gets an empty bar, never a negative one.
    m_bar->setRect(left, top, qMax(0, right - left), 10);
    m_portfolioText->setPos(right + 19, h * 0.1 - 4);
    m_accountText->setPos(right + 19, h * 0.1 - 4 + m_portfolioText->boundingRect().height() - 6);
    // right - 1 is the r that paint uses for this rectangle, so each margin's amount starts at its
    // own marker, 15 px below the bar's top.
    m_minimumText->setPos(int((right - 1) * m_ratioMinimum), top + 15);
    m_initialText->setPos(int((right - 1) * m_ratioInitial), top + 15);
}
