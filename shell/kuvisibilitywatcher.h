#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Follows whether a widget is where its user can see it. A widget of a shown window is
// out of sight while it is hidden with a tab page or a docked section that is not the
// current one, or while its window is minimised (the window then hides its children
// without clearing their visible flags). Work that only changes the picture (column
// widths, a chart's scene) can wait meanwhile and be done once when the widget comes back,
// before it paints. A widget whose window is not shown at all counts as in sight, so that
// what is built before the first show is as before.
class kuVisibilityWatcher : public QObject
{
    Q_OBJECT
public:
    // Becomes a child of the widget and watches its show and hide events.
    explicit kuVisibilityWatcher(QWidget* widget);

    bool inSight() const;

signals:
    // The widget is shown again, before its next paint: work kept back is due now.
    void cameBack();
    // The widget was hidden, with its window or alone: inSight() tells whether nobody sees it now.
    void wentAway();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    // Hidden by its minimised window: still flagged visible.
    bool m_hiddenWithWindow = false;
};
