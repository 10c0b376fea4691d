#pragma once

#include "widgets/baseshadowwidget.h"

#include <QPointer>

#include <cstdint>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The small window that asks for a room's password after the server answered a
// join with 1004. It joins its own room again with the typed password, shows
// "password error" when the server refuses it and closes itself when the join
// succeeds; the page that opened it opens the meeting. At most one exists.
//
// The prompt acts only on the answer to its own join (by its ticket): join
// results of other joins neither close it nor mark an error.
// Asked for by another join (another room or name), the open prompt is stale:
// it closes and a new one asks for the new room.
class RoomPasswordProp : public BaseShadowWidget
{
    Q_OBJECT

public:
    RoomPasswordProp(const QString &roomNumber, const QString &displayName,
                     QWidget *parent = nullptr);
    ~RoomPasswordProp() override;

    // Opens the shared prompt for that room and name, or shows and raises the
    // one open for them; one open for another room or name is closed first.
    static RoomPasswordProp *showPrompt(const QString &roomNumber, const QString &displayName);
    // The open prompt, or null.
    static RoomPasswordProp *current();

    QString roomNumber() const { return m_roomNumber; }
    QString displayName() const { return m_displayName; }
    bool isJoinPending() const { return m_ticket != 0; }

signals:
    // `ticket` is this join's own (PendingJoins::newTicket).
    void sigJoin(QString roomNumber, QString displayName, QString password, quint64 ticket);
    // The same join, for the page that opened the prompt: it counts the join
    // among its own.
    void sigJoinSent(quint64 ticket);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *widgetHeader = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *label_2 = nullptr;
        QPushButton *btnClose = nullptr;
        QWidget *widgetBody = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widgetField = nullptr;
        QHBoxLayout *horizontalLayout_3 = nullptr;
        QLabel *label = nullptr;
        QLineEdit *inputPassword = nullptr;
        QWidget *widgetOption = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLabel *labelError = nullptr;
        QPushButton *btnJoin = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void doDpiSize();
    void join();
    void onJoinRet(uint32_t code, quint64 ticket);

    Form m_form;
    QString m_displayName;
    QString m_roomNumber;
    QString m_password;
    quint64 m_ticket = 0; // of the join on its way, 0 while none is
    bool m_showsError = false;

    static QPointer<RoomPasswordProp> s_prompt;
};
