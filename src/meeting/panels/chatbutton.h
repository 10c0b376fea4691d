#pragma once

#include <QToolButton>

#include <cstdint>

// The toolbar's chat button: counts the chat messages that arrived while the
// chat panel was closed and paints the count as a red badge.
class ChatButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr uint32_t kBadgeCap = 100;

    explicit ChatButton(QWidget *parent = nullptr);

    void addUnreadMessage();
    void resetUnreadMessages();
    uint32_t unreadCount() const { return m_unread; }
    // What the badge shows: the count, "99+" from 100 on, empty for none.
    static QString badgeText(uint32_t count);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    uint32_t m_unread = 0;
};
