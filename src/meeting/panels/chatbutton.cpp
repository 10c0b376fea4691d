#include "chatbutton.h"

#include "base/paths.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kFontPixels = 10;
constexpr int kBadgeHeight = 12;
constexpr int kBadgePadding = 8;
constexpr int kRightMargin = 8;
} // namespace

ChatButton::ChatButton(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("chat_btn_inner"));
}

QString ChatButton::badgeText(uint32_t count)
{
    if (count == 0) {
        return QString();
    }
    return count < kBadgeCap ? QString::number(count) : QStringLiteral("99+");
}

void ChatButton::addUnreadMessage()
{
    qDebug("unread message add");
    ++m_unread;
    update();
}

void ChatButton::resetUnreadMessages()
{
    qDebug("unread message count reset");
    m_unread = 0;
    update();
}

void ChatButton::enterEvent(QEvent *event)
{
    event->accept();
}

void ChatButton::leaveEvent(QEvent *event)
{
    event->accept();
}

void ChatButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (m_unread == 0) {
        return;
    }
    QFont font;
    font.setPixelSize(scaled(kFontPixels));
    const QString text = badgeText(m_unread);
    const int width = QFontMetrics(font).horizontalAdvance(text) + scaled(kBadgePadding);
    const QRect badge(rect().right() - width - scaled(kRightMargin), rect().top(), width,
                      scaled(kBadgeHeight));
    QPainter painter(this);
    const QColor red(QStringLiteral("#DE4F3D"));
    painter.setPen(red);
    painter.setBrush(red);
    painter.drawRoundedRect(badge, 1, 1);
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter, text);
}
