#pragma once

#include "services/period.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The content of one agenda period: the chairs, hosts and remarks lines (each
// only when it has a value) above one row per speaker.
class AgendaViewItem : public QWidget
{
    Q_OBJECT

public:
    explicit AgendaViewItem(QWidget *parent = nullptr);

    // Fills the item once, right after its creation.
    void setPeriod(const Period &period);

private:
    struct InfoRow
    {
        QWidget *widget = nullptr;
        QHBoxLayout *layout = nullptr;
        QLabel *caption = nullptr;
        QLabel *divider = nullptr;
        QLabel *value = nullptr;
    };

    void setupForm();
    InfoRow makeInfoRow(const char *widget, const char *layout, const char *caption,
                        const char *divider, const char *value);
    void fillInfoRow(InfoRow &row, const QString &caption, const QString &value);

    struct Form
    {
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *widgetHeader = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        InfoRow chairs;
        InfoRow hosts;
        InfoRow remarks;
        QWidget *widgetBody = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
    };
    Form m_form;
};
