#pragma once

#include "widgets/baseshadowwidget.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The password change of the account dialog: mobile number, SMS code, new
// password. It only announces what the user confirmed; the personal settings
// dialog sends it and shows the answer. One shared, application-modal dialog
// that is hidden, not deleted, when closed; a log-out takes it away. The
// mobile number stays for the next opening of the same account; the code and
// the password never outlive a sending or a closing.
class ChangePassWordWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kWindowWidth = 458;
    static constexpr int kWindowHeight = 334;

    explicit ChangePassWordWidget(QWidget *parent = nullptr);

    // The shared dialog, made with parent on the first call.
    static ChangePassWordWidget *instance(QWidget *parent = nullptr);
    // Takes the shared dialog away (a log-out): the next call makes a new one,
    // without the mobile number of the account before.
    static void retireShared();

signals:
    void signal_channgePassWord(QString mobile, QString code, QString password,
                                QString password_confirmation);
    void sigGetCode(QString mobile);

public slots:
    void Slot_changePassWord();
    void slot_GetCode();
    void SlotIsShowPassWord();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Form
    {
        QWidget *inner = nullptr;
        QGridLayout *gridLayout_2 = nullptr;
        QWidget *widget = nullptr;
        QGridLayout *gridLayout = nullptr;
        QPushButton *btnBack = nullptr;
        QPushButton *labelBack = nullptr;
        QWidget *widget_2 = nullptr;
        QGridLayout *gridLayout_4 = nullptr;
        QLineEdit *inputPhoneNumber = nullptr;
        QWidget *widget_get_code = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLineEdit *inputVerificationCode_2 = nullptr;
        QLabel *labelVerticalBar = nullptr;
        QPushButton *btnGetCode = nullptr;
        QWidget *widget_password = nullptr;
        QHBoxLayout *horizontalLayout_4 = nullptr;
        QLineEdit *inputPassword = nullptr;
        QCheckBox *checkBoxShowPassword = nullptr;
        QWidget *widget_3 = nullptr;
        QGridLayout *gridLayout_3 = nullptr;
        QPushButton *btn_sure = nullptr;
    };

    void setupForm();
    void retranslate();
    // Empties the code and the password and masks the password again.
    void clearSecrets();

    Form m_form;
};
