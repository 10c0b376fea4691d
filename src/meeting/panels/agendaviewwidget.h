#pragma once

#include "services/period.h"
#include "widgets/baseshadowwidget.h"

#include <QMap>

#include <cstdint>

class AgendaViewItem;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScheduleComboBox;
class QScrollArea;
class QVBoxLayout;

// The agenda of the room during a meeting: one period at a time, chosen in a
// combo box that opens on the period in progress. Application-modal, deleted
// when closed; every opening is a new popup that asks the agenda service for
// the periods again.
class AgendaViewWidget : public BaseShadowWidget
{
    Q_OBJECT

public:
    explicit AgendaViewWidget(QWidget *parent = nullptr);

signals:
    void sigRequestPeriods();

public slots:
    // A repeated answer replaces the periods shown so far.
    void onRequestPeriodsRet(uint32_t errcode, QMap<uint32_t, Period> periods);
    // Shows the period at that position of the combo box.
    void switchPeriod(uint32_t index);
    void clearPeriod();
    void doDpiSize();

private:
    void setupForm();

    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QWidget *widget_title = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *labelTitle = nullptr;
        QPushButton *btnClose = nullptr;
        QWidget *contentWidget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QScheduleComboBox *cbBoxPeriods = nullptr;
        QScrollArea *scrollArea = nullptr;
        QWidget *gridAgendas = nullptr;
        QGridLayout *gridLayoutAgenda = nullptr;
        QWidget *verticalWidget = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
    };
    Form m_form;
    // By combo box position.
    QMap<uint32_t, Period> m_periods;
    AgendaViewItem *m_shownItem = nullptr;
};
