#pragma once

#include "widgets/baseshadowwidget.h"

#include <QStringList>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

// The popup of the recent-meetings box: a title, the rooms joined before and a
// button that clears the history. It hides when it loses activation or on
// Escape; it is shown again, not rebuilt, on the next opening.
class ComboboxList : public BaseShadowWidget
{
    Q_OBJECT

public:
    explicit ComboboxList(QWidget *parent = nullptr);

    // One row per room number; a row reads the name at its own index (empty
    // when the name list is shorter).
    void fill(const QStringList &names, const QStringList &ids);
    QListWidget *listWidget() const { return m_form.listWidget; }

signals:
    void sigClearHistoryRecords();
    void sigChooseAccount(QString strID);

public slots:
    void ClearHistoryRecords();
    void itemClicked(QListWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QWidget *inner = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widget_title = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLabel *label_recent_meetings = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout_3 = nullptr;
        QListWidget *listWidget = nullptr;
        QWidget *widget_list_bottom = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *btn_clear_history_record = nullptr;
    };

    void setupForm();
    void retranslateForm();

    Form m_form;
};
