#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// One row of the long-running meetings: the theme and a join button that does
// nothing (a meeting is not joined from the list).
class LongMeetingItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 62;

    explicit LongMeetingItem(QWidget *parent = nullptr);

    void setTheme(const QString &theme);
    QString theme() const;

private:
    QLabel *m_theme = nullptr;
    QPushButton *m_join = nullptr;
};
