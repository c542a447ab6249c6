#include "kubaropacity.h"

#include <QEvent>
#include <QImage>
#include <QScrollBar>

kuBarOpacity::kuBarOpacity(QScrollBar* bar) : QObject(bar), m_bar(bar)
{
    bar->installEventFilter(this);
    check();
}

void kuBarOpacity::watch(QScrollBar* bar)
{
    if (bar && !bar->findChild<kuBarOpacity*>(QString(), Qt::FindDirectChildrenOnly))
        new kuBarOpacity(bar);
}

bool kuBarOpacity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar)
        return false;
    switch (event->type()) {
    // A style is polished into the bar before its change is told, and a bar is polished
    // before it shows: each comes here after what it does to the bar.
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
        check();
        break;
    default:
        break;
    }
    return false;
}

void kuBarOpacity::check()
{
    QScrollBar* bar = m_bar;
    if (!bar || m_checking)
        return;
    // Until its drawing is seen, the bar is drawn over what lies beneath it, as Qt would.
    bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!bar->isVisible() || bar->size().isEmpty())
        return;
    m_checking = true;
    // Drawn as an opaque bar is drawn, with no background of its own, onto nothing.
    bar->setAttribute(Qt::WA_OpaquePaintEvent, true);
    QImage drawn(bar->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    bar->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    bool opaque = true;
    for (int y = 0; y < drawn.height() && opaque; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
        }
    }
    bar->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_checking = false;
}
