#pragma once

#include "widgets/baseshadowwidget.h"

#include <QPointer>

class QLabel;
class QPushButton;

// The small menu under the user's name on the home page. It announces the
// choice; both profile entries also bring up the one shared personal settings
// dialog, which fills itself from the account service. It hides when it loses
// the focus or on Escape and keeps its name for the next showing.
class UserInfoDialog : public BaseShadowWidget
{
    Q_OBJECT

public:
    explicit UserInfoDialog(QWidget *parent = nullptr);

    void setUserName(const QString &name);
    QString userName() const;
    // The window the popup belongs to; the personal settings open over it.
    void setOwnerWindow(QWidget *window);

signals:
    void sigLogout();
    void sigOpenPersonSettingWidget();

public slots:
    void PersonalSettingWidget();

private slots:
    void showPersonSettings();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_userName = nullptr;
    QPushButton *m_userInfoBtn = nullptr;
    QPushButton *m_accountBtn = nullptr;
    QPushButton *m_logoutBtn = nullptr;
    QPointer<QWidget> m_ownerWindow;
};
