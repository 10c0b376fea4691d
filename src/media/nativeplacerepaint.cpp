#include "nativeplacerepaint.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

namespace {

// Native windows are not painted with their parent: each widget under the
// region is updated on its own.
void updateUnder(QWidget *widget, const QRegion &region)
{
    const QRegion part = region & widget->rect();
    if (part.isEmpty() || !widget->isVisible()) {
        return;
    }
    widget->update(part);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow()) {
            updateUnder(child, part.translated(-child->pos()));
        }
    }
}

} // namespace

void NativePlaceRepaint::watch(QWidget *widget)
{
    if (widget) {
        widget->installEventFilter(new NativePlaceRepaint(widget));
    }
}

NativePlaceRepaint::NativePlaceRepaint(QWidget *widget)
    : QObject(widget)
    , m_place(widget->geometry())
{
}

bool NativePlaceRepaint::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::ParentChange) {
        return QObject::eventFilter(watched, event);
    }
    auto *widget = static_cast<QWidget *>(watched);
    const QRect place = widget->geometry();
    QWidget *parent = widget->parentWidget();
    // Qt's own moves and resizes repaint what they must; the window system's
    // reports do not.
    if (type != QEvent::ParentChange && event->spontaneous() && place != m_place && parent
        && !widget->isWindow()) {
        // Asks nothing of the window system, as the place is Qt's already,
        // but has the parent paint around the place from now on.
        widget->setGeometry(place);
        updateUnder(parent, QRegion(m_place) + place);
    }
    m_place = place;
    return QObject::eventFilter(watched, event);
}
