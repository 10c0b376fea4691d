#pragma once

#include "widgets/widget.h"

class QLabel;

// One row of the recent-meetings list: the room's name at the left, its
// number at the right.
class ComboboxItem : public Widget
{
    Q_OBJECT

public:
    explicit ComboboxItem(QWidget *parent = nullptr);

    // Plain text: room names come from the server.
    void setTexts(const QString &left, const QString &right);
    QString leftText() const;
    QString rightText() const;

private:
    QLabel *m_left = nullptr;
    QLabel *m_right = nullptr;
};
