#pragma once

#include <QWidget>

// Base of the client's custom widgets: lets the style sheet draw background,
// border and radius, which a plain QWidget subclass would skip.
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr);

    // Side panels switch between their docked and their free-standing look.
    virtual void setFloatMode(bool floating);

protected:
    void paintEvent(QPaintEvent *event) override;
};
