#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QLabel;
class QVBoxLayout;

// The registration page of the start window: name, work company, department,
// mobile, SMS code and password. It checks the entries in a fixed order,
// reports the first failure only, asks the account service for the code and
// the registration, and tells the start window when the new account is
// signed in.
class SubRegisterWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 60;

    explicit SubRegisterWidget(QWidget *parent = nullptr);

    // Sets every text of the form again (after a language switch).
    void retranslate();
    bool isCountingDown() const { return m_timer.isActive(); }

signals:
    void sigRegisteCode(QString mobile);
    void sigRegiste(QString name, QString mobile, QString company, QString office, QString code,
                    QString pass);
    void sigShowLogin();
    void sigLoginSuccess();

public slots:
    void getVerificationCode();
    void regist();
    void showPassword(bool show);
    void onVerificationCodeRet(uint32_t code);
    void onRegistRet(uint32_t code);
    void onNetWorkErr(uint32_t code, const QString &errors);
    void onTimer();
    void resizeBtn(QPushButton *button);

private:
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *horizontalWidget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QWidget *registForm = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout_3 = nullptr;
        QPushButton *btnBack = nullptr;
        QPushButton *labelBack = nullptr;
        QLineEdit *inputName = nullptr;
        QLineEdit *inputWorkCompany = nullptr;
        QLineEdit *inputDepartment = nullptr;
        QLineEdit *inputPhoneNumber = nullptr;
        QWidget *widget_get_code = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLineEdit *inputVerificationCode = nullptr;
        QLabel *labelVerticalBar = nullptr;
        QPushButton *btnGetCode = nullptr;
        QWidget *widget_password = nullptr;
        QHBoxLayout *horizontalLayout_4 = nullptr;
        QLineEdit *inputPassword = nullptr;
        QCheckBox *checkBoxShowPassword = nullptr;
        QPushButton *btnRegist = nullptr;
    };

    void setupForm();
    // The first failing check of the registration's entries; empty when all pass.
    QString firstFailure() const;
    void notice(const QString &text);

    Form m_form;
    QTimer m_timer;
    int m_counter = kCountdownSeconds;
    bool m_codePending = false;
    bool m_registPending = false;
};
