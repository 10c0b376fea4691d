#include "qschedulecombobox.h"

#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QScroller>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

QScheduleComboBox::QScheduleComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("QScheduleComboBox"));
    setEditable(true);
    QLineEdit *edit = lineEdit();
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setReadOnly(true);
    // The text is a label, not something to select: any selection collapses
    // to a cursor near the end.
    connect(edit, &QLineEdit::selectionChanged, this,
            [edit] { edit->setSelection(qMax(0, edit->text().length() - 1), 0); });
    edit->installEventFilter(this);
    // A title longer than the box shows its beginning, not its end.
    // Queued: the line edit puts its cursor at the end after announcing the text.
    connect(
        edit, &QLineEdit::textChanged, edit, [edit] { edit->setCursorPosition(0); },
        Qt::QueuedConnection);

    auto *list = new QListView(this);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFlow(QListView::TopToBottom);
    QScroller::grabGesture(list->viewport(), QScroller::LeftMouseButtonGesture);
    setView(list);
    // A plain delegate, so that the style sheet's rules for the entries apply.
    setItemDelegate(new QStyledItemDelegate(this));
}

void QScheduleComboBox::addItem(const QString &text, const QVariant &userData)
{
    QComboBox::addItem(text, userData);
    model()->setData(model()->index(count() - 1, 0), int(Qt::AlignLeft | Qt::AlignVCenter),
                     Qt::TextAlignmentRole);
    ++m_itemCounter;
    setEnabled(m_itemCounter != 1);
}

void QScheduleComboBox::clear()
{
    QComboBox::clear();
    m_itemCounter = 0;
    setEnabled(true);
}

bool QScheduleComboBox::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QComboBox::eventFilter(watched, event);
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        if (view()->isVisible() || m_itemCounter == 1) {
            hidePopup();
        } else {
            showPopup();
        }
    }
    return handled;
}

uint32_t QScheduleComboBox::setPeriods(const QMap<uint32_t, Period> &periods,
                                       QMap<uint32_t, Period> &byPosition)
{
    const QSignalBlocker blocker(this);
    byPosition.clear();
    clear();
    uint32_t selected = 0;
    uint32_t position = 0;
    for (const Period &period : periods) {
        byPosition.insert(position, period);
        addItem(period.title, QVariant::fromValue(period));
        if (period.inprogress) {
            selected = position;
        }
        ++position;
    }
    if (!byPosition.isEmpty()) {
        setCurrentIndex(static_cast<int>(selected));
    }
    return selected;
}
