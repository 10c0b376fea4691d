/*
 * Paints the participant count near the toolbar button's top right corner, reading it from the
 * room service at paint time instead of storing it. The constructor ties joins and leaves to a
 * repaint, which it can do only if the room service exists by then.
 */
#include "participantbutton.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kFontPixels = 12;
constexpr int kBoxHeight = 12;
constexpr int kBoxPadding = 8;
constexpr int kRightMargin = 8;
} // namespace

ParticipantButton::ParticipantButton(QWidget *parent)
    : QToolButton(parent)
{
    // The count is read at each paint; a join or leave must bring one.
    IKernel *kernel = getKernel();
    if (IRoomService *room = kernel ? kernel->getInterface<IRoomService>() : nullptr) {
        connect(room, &IRoomService::sigPeerJoin, this, [this] { update(); });
        connect(room, &IRoomService::sigPeerLeave, this, [this] { update(); });
    }
}

int ParticipantButton::participantCount()
{
    IKernel *kernel = getKernel();
    IRoomService *room = kernel ? kernel->getInterface<IRoomService>() : nullptr;
    // A locked copy of the peer map, the own user included.
    return room ? room->getPeers().size() : 0;
}

void ParticipantButton::enterEvent(QEvent *event)
{
    // The base handler is not called, so QToolButton's own reaction to the pointer entering is
    // left out.
    event->accept();
}

void ParticipantButton::leaveEvent(QEvent *event)
{
    event->accept();
}

void ParticipantButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    const int count = participantCount();
    if (count == 0) {
        return;
    }
    QFont font;
    font.setPixelSize(scaled(kFontPixels));
    const QString text = QString::number(count);
    // At scale 1, a text 14 pixels wide gives a box of 14 + 8 = 22. With rect().right() at 59, the
    // box starts at 59 - 22 - 8 = 29.
    const int width = QFontMetrics(font).horizontalAdvance(text) + scaled(kBoxPadding);
    const QRect box(rect().right() - width - scaled(kRightMargin), rect().top(), width,
                    scaled(kBoxHeight));
    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("#B3B3B3")));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}
