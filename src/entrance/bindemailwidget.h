#pragma once

#include "widgets/baseshadowwidget.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The e-mail binding of the account dialog. It only announces the address the
// user confirmed; the personal settings dialog sends it and shows the answer.
// One shared, application-modal dialog that is hidden, not deleted, when
// closed, and keeps the address for the next opening of the same account; a
// log-out takes it away.
class BindEmailWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    static constexpr int kWindowWidth = 458;
    static constexpr int kWindowHeight = 334;

    explicit BindEmailWidget(QWidget *parent = nullptr);

    // The shared dialog, made with parent on the first call.
    static BindEmailWidget *instance(QWidget *parent = nullptr);
    // Takes the shared dialog away (a log-out): the next call makes a new one.
    static void retireShared();

signals:
    void signal_BindEmail(QString email);

public slots:
    // Confirms the address.
    void Slot_changePassWord();

protected:
    void changeEvent(QEvent *event) override;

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
        QGridLayout *gridLayout_5 = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *label_inputEmail = nullptr;
        QLineEdit *lineEdit_inputEmail = nullptr;
        QWidget *widget_3 = nullptr;
        QGridLayout *gridLayout_3 = nullptr;
        QPushButton *btn_sure = nullptr;
    };

    void setupForm();
    void retranslate();

    Form m_form;
};
