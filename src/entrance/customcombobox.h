#pragma once

#include "widgets/widget.h"

#include <QPointer>
#include <QStringList>

class ComboboxList;
class QLineEdit;
class QPushButton;

// The room-number field with the recent meetings: an editable line with a
// drop-down button at its right end that opens the history popup. Choosing a
// row puts the room's number into the field; the popup's button clears the
// history in the per-user configuration.
class CustomComboBox : public Widget
{
    Q_OBJECT

public:
    explicit CustomComboBox(QWidget *parent = nullptr);
    ~CustomComboBox() override;

    // Appends to the lists held (the next opening reloads them anyway).
    void setHistory(const QStringList &names, const QStringList &ids);
    void setText(const QString &text);
    QString text() const;

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QPushButton *dropDownButton() const { return m_dropDownBtn; }
    // The popup, null before the first opening or once its window was closed.
    ComboboxList *popup() const;
    QStringList roomNames() const { return m_roomNames; }
    QStringList roomIds() const { return m_roomIds; }

signals:
    void textChanged(QString text);

public slots:
    void OpenListWidget();
    void ClearHistoryRecords();
    void onChooseAccount(QString strID);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    // The popup has no parent and deletes itself when its window is closed.
    QPointer<ComboboxList> m_listWidget;
    QStringList m_roomNames;
    QStringList m_roomIds;
    QLineEdit *m_lineEdit = nullptr;
    QPushButton *m_dropDownBtn = nullptr;
};
