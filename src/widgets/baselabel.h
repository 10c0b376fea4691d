#pragma once

#include <QLabel>

// A label that reports double clicks and still handles them itself.
class BaseLabel : public QLabel
{
    Q_OBJECT

public:
    explicit BaseLabel(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigMouseDoubleClicked();
};
