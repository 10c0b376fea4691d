#pragma once

#include <QLabel>

// The grey strip on the left of a speaker card, with the speech time written
// from top to bottom.
class QTimeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit QTimeLabel(const QString &text, QWidget *parent = nullptr);

    QString timeText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
