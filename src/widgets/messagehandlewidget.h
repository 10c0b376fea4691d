#pragma once

#include "baseshadowdialog.h"

#include <QRect>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The common question and notice dialog. Type 0 is a small blue notice that
// accepts itself after a few seconds, type 1 has a confirm button only, type
// 2 a close, a confirm and a cancel button. It deletes itself when closed.
class MessageHandleWidget : public BaseShadowDialog
{
    Q_OBJECT

public:
    enum Type { Notice = 0, SingleButton = 1, TwoButtons = 2 };

    static constexpr int kNoticeAutoCloseMs = 3000;

    explicit MessageHandleWidget(int type, QWidget *parent = nullptr);

    void setText(const QString &title, const QString &content);
    void hideCancelButton();

    int type() const { return m_type; }
    QString title() const;
    QString content() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The form, named so that style sheets can address its parts.
    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *titleWidget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *closeButton = nullptr;
        QLabel *titleLabel = nullptr;
        QWidget *widget_2 = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *contentLabel = nullptr;
        QWidget *btnWidget = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QPushButton *confirmButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    void setupForm();
    void retranslateForm();

    Form m_form;
    QTimer *m_closeTimer = nullptr;
    QRect m_placement;
    int m_type = TwoButtons;
};
