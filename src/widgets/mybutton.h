#pragma once

#include <QPushButton>

// A push button that reports the mouse entering and leaving it.
class MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget *parent = nullptr);

signals:
    void signal_enterEvent();
    void signal_leaveEvent();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
