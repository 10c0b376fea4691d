/*
 * Runs a window without a system frame that does its own moving, edge resizing and title-bar
 * double clicks. Moves with no button held set m_region from the pointer's distance to the edges;
 * a later left press reads that region to choose between resizing and dragging, and m_pressed
 * keeps the action going until a release. A press does not look at the edges itself, so resizing
 * depends on hover moves reaching the window first. An event filter on the window itself adapts
 * the margin when the window state changes.
 */
#include "framelessmainwindow.h"

#include "platform/system/compositing.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QVBoxLayout>

FramelessMainWindow::FramelessMainWindow(bool translucent, QWidget *parent)
    : Widget(parent)
{
    installEventFilter(this);
    setObjectName(QStringLiteral("FramelessMainWindow"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // m_normalMargin has to be settled before the layout below reads it.
    if (translucent && translucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else if (translucent) {
        // Without a compositor the shadow's margin would paint black.
        m_normalMargin = 0;
    }
    setAutoFillBackground(true);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(m_normalMargin, m_normalMargin, m_normalMargin,
                                     m_normalMargin);
    m_centralWidget = new QWidget(this);
    m_mainLayout->addWidget(m_centralWidget);
    setLayout(m_mainLayout);
}

void FramelessMainWindow::setTitleBarWidgets(QList<QWidget *> widgets)
{
    // Replaces the earlier list. The widgets are not owned, and their pointers are only compared,
    // never followed.
    m_titleBarWidgets = widgets;
}

void FramelessMainWindow::setResizable(bool resizable)
{
    m_resizable = resizable;
}

bool FramelessMainWindow::isResizable() const
{
    return m_resizable;
}

void FramelessMainWindow::updateResizeRegion(const QPoint &p)
{
    if (!m_resizable) {
        emit sigMouseOperationEvent();
        return;
    }
    // The pointer position is global, so the window's corners are mapped to global coordinates
    // too. With a left edge at 100 and a border of 5, x from 100 to 105 counts as near the left.
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    const int b = m_borderWidth;
    const bool nearLeft = p.x() >= tl.x() && p.x() <= tl.x() + b;
    const bool nearRight = p.x() >= br.x() - b && p.x() <= br.x();
    const bool nearTop = p.y() >= tl.y() && p.y() <= tl.y() + b;
    const bool nearBottom = p.y() >= br.y() - b && p.y() <= br.y();

    // Corners first: a point close to two edges is a corner. The edge tests
    // look at one coordinate only.
    struct Rule
    {
        bool match;
        ResizeRegion region;
        Qt::CursorShape cursor;
    };
    const Rule rules[] = {
        {nearLeft && nearTop, ResizeRegion::TopLeft, Qt::SizeFDiagCursor},
        {nearRight && nearBottom, ResizeRegion::BottomRight, Qt::SizeFDiagCursor},
        {nearLeft && nearBottom, ResizeRegion::BottomLeft, Qt::SizeBDiagCursor},
        {nearRight && nearTop, ResizeRegion::TopRight, Qt::SizeBDiagCursor},
        {nearLeft, ResizeRegion::Left, Qt::SizeHorCursor},
        {nearRight, ResizeRegion::Right, Qt::SizeHorCursor},
        {nearTop, ResizeRegion::Top, Qt::SizeVerCursor},
        {nearBottom, ResizeRegion::Bottom, Qt::SizeVerCursor},
    };
    // The first match wins, which is why the order of the table matters.
    for (const Rule &rule : rules) {
        if (rule.match) {
            m_region = rule.region;
            setCursor(rule.cursor);
            return;
        }
    }
    m_region = ResizeRegion::None;
    setCursor(Qt::ArrowCursor);
    emit sigMouseOperationEvent();
}

// A null widget or a file that cannot be opened leaves the present style sheet in place, without a
// report.
void FramelessMainWindow::loadStyleSheet(const QString &path, QWidget *widget)
{
    if (!widget) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    // Each byte is read as one Latin-1 character, so a sheet saved as UTF-8 comes through
    // unchanged only where it is plain ASCII.
    widget->setStyleSheet(QString::fromLatin1(bytes.constData()));
    file.close();
}

void FramelessMainWindow::setMouseTrackingRecursively(QWidget *widget)
{
    if (!widget) {
        return;
    }
    widget->setMouseTracking(true);
    // Only plain containers: other classes decide about tracking themselves.
    const QList<QWidget *> children
        = widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // The class name comes from the meta object, so a subclass declared without Q_OBJECT also
        // counts as a plain QWidget.
        if (qstrcmp(child->metaObject()->className(), "QWidget") == 0) {
            setMouseTrackingRecursively(child);
        }
    }
}

bool FramelessMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::Paint) {
            setMouseTrackingRecursively(qobject_cast<QWidget *>(parent()));
        } else if (event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates state = windowState();
            const bool maximized = state.testFlag(Qt::WindowMaximized);
            const bool fullScreen = state.testFlag(Qt::WindowFullScreen);
            // Maximized or full screen, the content reaches the window's edges; m_normalMargin
            // itself is left alone, so the margin can come back afterwards.
            const int margin = (maximized || fullScreen) ? 0 : m_normalMargin;
            m_mainLayout->setContentsMargins(margin, margin, margin, margin);
            setResizable(!maximized);
        }
    }
    // The base filter returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
}

bool FramelessMainWindow::isTitleBarWidget(const QWidget *widget) const
{
    // The lookup under the pointer gives null where no widget of this application lies, and that
    // counts as no title bar. The cast only matches the list's element type; nothing is modified.
    return widget && m_titleBarWidgets.contains(const_cast<QWidget *>(widget));
}

void FramelessMainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_region == ResizeRegion::None) {
            // Only the listed widgets themselves: a child placed inside a
            // title bar (a button, a label) keeps its own clicks.
            if (isTitleBarWidget(QApplication::widgetAt(event->globalPos()))) {
                m_pressed = true;
                // Keeps the grabbed point under the pointer: a press at (150,120) on a window at
                // (100,100) stores (50,20), and a move to (200,130) then puts the window at
                // (150,110).
                m_dragOffset = event->globalPos() - frameGeometry().topLeft();
            }
        } else {
            m_pressed = true;
            // Sends mouse events here even when the pointer leaves the window, until
            // mouseReleaseEvent lets go; the grab and that release belong together.
            grabMouse();
        }
    }
    QWidget::mousePressEvent(event);
}

void FramelessMainWindow::resizeTo(const QPoint &p)
{
    const QPoint tl = mapToGlobal(rect().topLeft());
    const QPoint br = mapToGlobal(rect().bottomRight());
    QRect r(tl, br);
    // The left edge follows the pointer only while the width stays above the minimum. With the
    // right edge at 500 and a minimum of 200, x = 250 is taken, while x = 350 would leave 150 and
    // the edge stays put. Without the test, setGeometry would enforce the minimum from the new
    // left edge and push the right edge outwards.
    const auto moveLeft = [&] { r.setLeft(br.x() - p.x() > minimumWidth() ? p.x() : tl.x()); };
    const auto moveTop = [&] { r.setTop(br.y() - p.y() > minimumHeight() ? p.y() : tl.y()); };
    switch (m_region) {
    case ResizeRegion::Top:
        moveTop();
        break;
    case ResizeRegion::Bottom:
        // Needs no such test: the top stays fixed, and setGeometry raises too small a height to
        // the minimum.
        r.setHeight(p.y() - tl.y());
        break;
    case ResizeRegion::Left:
        moveLeft();
        break;
    case ResizeRegion::Right:
        r.setWidth(p.x() - tl.x());
        break;
    case ResizeRegion::TopLeft:
        moveLeft();
        moveTop();
        break;
    case ResizeRegion::BottomLeft:
        r.setLeft(p.x());
        r.setHeight(p.y() - tl.y());
        break;
    case ResizeRegion::BottomRight:
        r.setWidth(p.x() - tl.x());
        r.setHeight(p.y() - tl.y());
        break;
    case ResizeRegion::TopRight:
        r.setWidth(p.x() - tl.x());
        r.setTop(p.y());
        break;
    case ResizeRegion::None:
        return;
    }
    setGeometry(r);
}

void FramelessMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->globalPos();
    if (!m_pressed) {
        updateResizeRegion(p);
    } else if (m_region == ResizeRegion::None) {
        // A maximized window stays where it is, although the press on the title bar has started a
        // drag.
        if (!isMaximized()) {
            move(p - m_dragOffset);
        }
        event->accept();
    } else {
        resizeTo(p);
    }
    QWidget::mouseMoveEvent(event);
}

void FramelessMainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (m_region != ResizeRegion::None) {
        // The region is used up by one resize; the next hover move has to find it again before
        // another can start.
        m_region = ResizeRegion::None;
        releaseMouse();
        setCursor(Qt::ArrowCursor);
    }
    QWidget::mouseReleaseEvent(event);
}

void FramelessMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The same test as for a drag, so a double click on a button inside the title bar does not
    // change the window's size.
    if (event->button() != Qt::LeftButton || isFullScreen()
        || !isTitleBarWidget(QApplication::widgetAt(event->globalPos()))) {
        return;
    }
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
    QWidget::mouseDoubleClickEvent(event);
}

void FramelessMainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
