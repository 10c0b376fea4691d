#pragma once

#include "widget.h"

#include <QList>
#include <QPoint>

class QVBoxLayout;

// Base of the large top-level windows that draw their own title bar. Gives
// back what the system frame provided: dragging by the title-bar widgets,
// double-click maximising, and resizing from the edges and corners.
class FramelessMainWindow : public Widget
{
    Q_OBJECT

public:
    // Where the cursor is in relation to the window's resize border.
    enum class ResizeRegion : int {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
        TopLeft = 4,
        BottomLeft = 5,
        BottomRight = 6,
        TopRight = 7,
        None = 8,
    };

    static constexpr int kBorderWidth = 8;  // resize border, not scaled
    static constexpr int kLayoutMargin = 8; // outer margin while not maximised

    explicit FramelessMainWindow(bool translucent = false, QWidget *parent = nullptr);

    QWidget *centralWidget() const { return m_centralWidget; }

    virtual void setTitleBarWidgets(QList<QWidget *> widgets);
    virtual void setResizable(bool resizable);
    virtual bool isResizable() const;
    virtual void updateResizeRegion(const QPoint &globalPos);

    ResizeRegion resizeRegion() const { return m_region; }
    QVBoxLayout *mainLayout() const { return m_mainLayout; }

    static void loadStyleSheet(const QString &path, QWidget *widget);
    static void setMouseTrackingRecursively(QWidget *widget);

signals:
    void sigMouseOperationEvent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isTitleBarWidget(const QWidget *widget) const;
    void resizeTo(const QPoint &globalPos);

    bool m_pressed = false;
    bool m_resizable = false;
    ResizeRegion m_region = ResizeRegion::None;
    int m_borderWidth = kBorderWidth;
    int m_normalMargin = kLayoutMargin;
    QPoint m_dragOffset;
    QList<QWidget *> m_titleBarWidgets;
    QVBoxLayout *m_mainLayout = nullptr;
    QWidget *m_centralWidget = nullptr;
};
