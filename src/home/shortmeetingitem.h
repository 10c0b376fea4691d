#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// One row of a day's meetings: the time range, the theme and a join button
// that does nothing (a meeting is not joined from the list).
class ShortMeetingItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 62;

    explicit ShortMeetingItem(QWidget *parent = nullptr);

    void setTheme(const QString &theme);
    // "hh:mm-hh:mm" from two "yyyy/MM/dd hh:mm" texts; only the start time
    // when the end has no time.
    void setTimeRange(const QString &start, const QString &end);
    static QString timeRange(const QString &start, const QString &end);

    QString theme() const;
    QString timeRangeText() const;

private:
    QLabel *m_dateTime = nullptr;
    QLabel *m_theme = nullptr;
    QPushButton *m_join = nullptr;
};
