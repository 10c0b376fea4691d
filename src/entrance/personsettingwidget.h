#pragma once

#include "services/tmuser.h"
#include "widgets/baseshadowwidget.h"

#include <QList>
#include <QPointer>

#include <cstdint>

class BindEmailWidget;
class ChangePassWordWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// The signed-in account's profile on two tabs, personal information and
// account security. Work company, department and name are changed in place;
// the e-mail and the password through their own small dialogs. Every change
// goes to the account service; a refused one shows the server's error and
// puts the value from before it back. One shared dialog, destroyed by its
// close button or a log-out and made afresh on the next use.
class PersonSettingWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kWindowWidth = 531;
    static constexpr int kWindowHeight = 451;

    explicit PersonSettingWidget(QWidget *parent = nullptr);

    // The shared dialog, made with parent when there is none.
    static PersonSettingWidget *instance(QWidget *parent = nullptr);
    // The account is signed out: the shared dialog and the password and
    // e-mail dialogs go, so that the next account starts from fresh ones.
    static void retireShared();

    void setUserInfo(TmUser user);
    // Asks the account service for the profile; its answer fills the dialog.
    void requestUserInfo();
    // The profile as this dialog keeps it, with the changes confirmed here.
    TmUser userInfo() const { return m_user; }

signals:
    void signal_changeWorkHispitol(QString company);
    void signal_changeDepartment(QString department);
    void sigModifyRealname(QString realname);
    void signal_BindEmail(QString email);
    void signal_changePassWord(QString mobile, QString code, QString password,
                               QString password_confirmation);
    void signalGetCode(QString mobile);
    // Asks the account service to hand out its profile (again after a change
    // here, so that the windows that hold a copy follow it).
    void sigGetUserInfo();

public slots:
    void DeletePersonSet();
    void ChangeWorkWidgetUI();
    void slot_ChangePassWordWidget();
    void Slot_BindEmailWidget();
    void ChangedepartmentUI();
    void Slot_changePassWord(QString mobile, QString code, QString password,
                             QString password_confirmation);
    void Slot_BindEmail(QString myEmailaddress);
    void completeModify(uint32_t code);
    void completeGetCode(uint32_t code);
    // The account service's profile: a delivered one fills the dialog.
    void onUserRet(uint32_t code, TmUser user);

protected:
    void changeEvent(QEvent *event) override;

private:
    // One profile field changed here and not yet answered.
    struct Pending
    {
        QString before;
        QString after;
    };
    enum class Field { Realname, WorkCompany, Department, Email };

    struct Form
    {
        QWidget *inner = nullptr;
        QGridLayout *gridLayout_4 = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *softIcon_label = nullptr;
        QPushButton *Mini_btn = nullptr;
        QPushButton *Close_btn = nullptr;
        QWidget *widget = nullptr;
        QGridLayout *gridLayout_2 = nullptr;
        QTabWidget *PersonalSetTabWidget = nullptr;
        QWidget *tab_PersonalInfo = nullptr;
        QGridLayout *gridLayout = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QLabel *label_UserIcon = nullptr;
        QLabel *label_HeadPortrait = nullptr;
        QPushButton *Btn_cancle = nullptr;
        QPushButton *Btn_Sure = nullptr;
        QLineEdit *lineEdit_UserName = nullptr;
        QLabel *label_UserName = nullptr;
        QPushButton *Btn_changeWorkCompany = nullptr;
        QLineEdit *lineEdit_WorkCompany = nullptr;
        QLabel *label_CompaneTitle = nullptr;
        QPushButton *Btn_changeDepartment = nullptr;
        QLineEdit *lineEdit_department = nullptr;
        QLabel *label_departTitle = nullptr;
        QWidget *tab_AccountSecurity = nullptr;
        QGridLayout *gridLayout_3 = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QLineEdit *lineEdit_cellPhone = nullptr;
        QLabel *label_CellPhoneTitle = nullptr;
        QPushButton *Btn_BoundEmai = nullptr;
        QLabel *label_UnBounded = nullptr;
        QLabel *label_EmailTitle = nullptr;
        QPushButton *Btn_changePassWord = nullptr;
        QLabel *label_PassWordTitle = nullptr;
    };

    void setupForm();
    void retranslate();
    void connectService();
    // The shared behaviour of the work-company and department rows.
    void toggleRow(QLineEdit *edit, QPushButton *button, Field field, const QString &question);
    void confirmName();
    void cancelName();
    QString &kept(Field field);
    void showField(Field field, const QString &value);
    void showEmail(const QString &email);
    // Moves a small dialog's centre onto this dialog's and brings it up.
    void presentCentred(QWidget *dialog);
    // A change of field was answered with code.
    void changeAnswered(Field field, uint32_t code);

    Form m_form;
    QPointer<ChangePassWordWidget> m_changePassWordWidget;
    QPointer<BindEmailWidget> m_bindEmailWidget;
    TmUser m_user;
    // The address shown; empty while none is bound.
    QString m_shownEmail;
    QList<Pending> m_pending[4];
};
