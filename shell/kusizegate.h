#pragma once

#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QWidget>

#include <optional>

class kuVisibilityWatcher;

// Holds one widget and fills itself with it, passing on its sizes. A widget whose size
// follows its contents (a list of a live market) asks for a new layout at every change of
// its rows, and a layout asked anew lays out every layout above it, up to the main window
// and all its docks; the gate passes the request on only when the held widget's sizes did
// change.
class kuSizeGate : public QWidget
{
    Q_OBJECT
public:
    explicit kuSizeGate(QWidget* parent = nullptr);

    // The widget held, made the gate's child; one at a time.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return m_widget; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the held widget's sizes; true when they changed.
    bool takeSizes();

    struct Inputs
    {
        QSize hint;
        QSize minimumHint;
        QSize minimum;
        QSize maximum;
        QSizePolicy policy;
        bool hidden = false;
        bool operator==(const Inputs& other) const
        {
            return hint == other.hint && minimumHint == other.minimumHint && minimum == other.minimum &&
                   maximum == other.maximum && policy == other.policy && hidden == other.hidden;
        }
    };

    QPointer<QWidget> m_widget;
    // The held widget's own sizes when its figures were last taken; none yet.
    std::optional<Inputs> m_inputs;
    QSize m_hint;
    QSize m_minimum;
    QSize m_maximum = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Out of sight the held widget's requests wait: its sizes are taken when the gate is shown again.
    kuVisibilityWatcher* m_sight;
};
