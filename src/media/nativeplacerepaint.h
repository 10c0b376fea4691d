#pragma once

#include <QObject>
#include <QRect>

class QWidget;

// A native child window takes its place from the window system as well as
// from Qt. When the report of an earlier move or resize arrives after Qt has
// placed the window again (a busy display server), Qt moves the widget to the
// reported place until the next report, and for neither change does it
// repaint or let the parent know: the parent goes on painting around wherever
// it last saw the widget. A paint in between leaves the widget's picture where
// it no longer is, for good, and where it is the native windows keep what was
// drawn there before. Watched by this, each place the window system reports
// is set again through Qt, which asks nothing of the window system but has
// the parent take the place, and everything under the place left and the
// place taken is repainted: the screen ends as the last report says.
class NativePlaceRepaint : public QObject
{
    Q_OBJECT

public:
    // For as long as the widget lives.
    static void watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit NativePlaceRepaint(QWidget *widget);

    // Where the widget was last seen, in its parent.
    QRect m_place;
};
