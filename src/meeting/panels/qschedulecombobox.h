#pragma once

#include "services/period.h"

#include <QComboBox>
#include <QMap>
#include <QVariant>

#include <cstdint>

// The period chooser of the agenda and the speech schedule. A click on the
// text opens and closes the list; with exactly one entry the box is disabled
// and the list never opens, since there is nothing to choose.
class QScheduleComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QScheduleComboBox(QWidget *parent = nullptr);

    // Every entry goes through here, so that the entry count decides whether
    // the box can be used.
    virtual void addItem(const QString &text, const QVariant &userData = QVariant());
    // Removes every entry and starts counting again (hides QComboBox::clear,
    // which would leave the count behind).
    void clear();
    // Replaces the entries by the periods, without emitting index changes, and
    // selects the one in progress (else the first). byPosition receives the
    // periods by their position in the box. Returns the selected position.
    uint32_t setPeriods(const QMap<uint32_t, Period> &periods,
                        QMap<uint32_t, Period> &byPosition);

    // Entries added since construction or the last clear.
    int itemCounter() const { return m_itemCounter; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_itemCounter = 0;
};
