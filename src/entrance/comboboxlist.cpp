/*
 * Builds a frameless tool window around a list of rooms and reports what the user does there
 * through two signals. fill() replaces the rows; a click on a row hides the window and emits the
 * room number, and the clear button empties the rows and then emits its own signal so that the
 * owner can drop the stored history. This class touches no configuration itself. Hiding keeps the
 * object for the next opening, while closing it destroys it.
 */
#include "comboboxlist.h"

#include "entrance/comboboxitem.h"
#include "entrance/entranceenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFormWidth = 400;
constexpr int kFormHeight = 300;
constexpr int kTitleHeight = 30;
constexpr int kBottomHeight = 40;
constexpr int kClearButtonHeight = 38;
constexpr int kMinimumHeight = 240;
constexpr int kBottomLeftMargin = 10;
} // namespace

ComboboxList::ComboboxList(QWidget *parent)
    : BaseShadowWidget(parent)
{
    // setupForm() must run first: it creates the inner widget handed to the base class's layout
    // here, and the button and list that the connections below need.
    setupForm();
    layout()->addWidget(m_form.inner);
    adjustSize();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    // Only close() deletes the popup. The handlers in this class call hide() instead, so the
    // object and its connections survive until the next opening.
    setAttribute(Qt::WA_DeleteOnClose);

    // Slots run in the order they were connected: the rows vanish first, then the signal goes out,
    // so a receiver already finds the list empty.
    connect(m_form.btn_clear_history_record, &QPushButton::clicked, this,
            &ComboboxList::ClearHistoryRecords);
    connect(m_form.btn_clear_history_record, &QPushButton::clicked, this,
            &ComboboxList::sigClearHistoryRecords);
    connect(m_form.listWidget, &QListWidget::itemClicked, this, &ComboboxList::itemClicked);
    installEventFilter(this);

    const EntranceEnvironment &env = EntranceEnvironment::instance();
    // A fixed height sets both minimum and maximum, so these replace the unscaled minimum from
    // setupForm(). At a scale of 1.5 the title gets 45, the bottom bar 60 and the button 57, which
    // still fits inside its bar.
    m_form.widget_title->setFixedHeight(env.scaled(kTitleHeight));
    m_form.widget_list_bottom->setFixedHeight(env.scaled(kBottomHeight));
    m_form.btn_clear_history_record->setFixedHeight(env.scaled(kClearButtonHeight));
    setMinimumHeight(env.scaled(kMinimumHeight));
}

void ComboboxList::setupForm()
{
    Form &f = m_form;
    f.inner = new QWidget(this);
    f.inner->setObjectName(QStringLiteral("LoadDesignUi_ComboboxList"));
    f.inner->resize(kFormWidth, kFormHeight);
    f.verticalLayout = new QVBoxLayout(f.inner);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);

    f.widget_title = new QWidget(f.inner);
    f.widget_title->setObjectName(QStringLiteral("widget_title"));
    f.widget_title->setMinimumHeight(kTitleHeight);
    f.horizontalLayout_2 = new QHBoxLayout(f.widget_title);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(0);
    // Read before they are overwritten: the left margin stays at the style's default while the
    // other three become 0.
    const QMargins defaults = f.horizontalLayout_2->contentsMargins();
    f.horizontalLayout_2->setContentsMargins(defaults.left(), 0, 0, 0);
    f.label_recent_meetings = new QLabel(f.widget_title);
    f.label_recent_meetings->setObjectName(QStringLiteral("label_recent_meetings"));
    f.horizontalLayout_2->addWidget(f.label_recent_meetings);
    f.verticalLayout->addWidget(f.widget_title);

    f.widget = new QWidget(f.inner);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.horizontalLayout_3 = new QHBoxLayout(f.widget);
    f.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    f.horizontalLayout_3->setSpacing(6);
    const QMargins listDefaults = f.horizontalLayout_3->contentsMargins();
    f.horizontalLayout_3->setContentsMargins(listDefaults.left(), 0, listDefaults.right(), 0);
    f.listWidget = new QListWidget(f.widget);
    f.listWidget->setObjectName(QStringLiteral("listWidget"));
    f.horizontalLayout_3->addWidget(f.listWidget);
    f.verticalLayout->addWidget(f.widget);

    f.widget_list_bottom = new QWidget(f.inner);
    f.widget_list_bottom->setObjectName(QStringLiteral("widget_list_bottom"));
    f.horizontalLayout = new QHBoxLayout(f.widget_list_bottom);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(0);
    f.horizontalLayout->setContentsMargins(kBottomLeftMargin, 0, 0, 0);
    f.btn_clear_history_record = new QPushButton(f.widget_list_bottom);
    f.btn_clear_history_record->setObjectName(QStringLiteral("btn_clear_history_record"));
    f.btn_clear_history_record->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    f.horizontalLayout->addWidget(f.btn_clear_history_record);
    f.verticalLayout->addWidget(f.widget_list_bottom);

    retranslateForm();
}

void ComboboxList::retranslateForm()
{
    setWindowTitle(tr("ComboboxList"));
    m_form.label_recent_meetings->setText(tr("Recent meetings"));
    m_form.btn_clear_history_record->setText(tr("Clear history record"));
}

void ComboboxList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    BaseShadowWidget::changeEvent(event);
}

void ComboboxList::fill(const QStringList &names, const QStringList &ids)
{
    // Starting from an empty list makes row i match ids[i], which the indexing below relies on:
    // without it, a second call would count the old rows too and ids.at(i) would run past the end.
    ClearHistoryRecords();
    for (const QString &id : ids) {
        m_form.listWidget->addItem(id);
    }
    for (int i = 0; i < m_form.listWidget->count(); ++i) {
        QListWidgetItem *row = m_form.listWidget->item(i);
        // value() yields an empty string past the end, so ids {101, 102} with names {A} give the
        // rows "A 101" and " 102".
        const QString name = names.value(i);
        row->setData(Qt::UserRole, name);
        auto *item = new ComboboxItem(this);
        item->setTexts(name, ids.at(i));
        // The row's own text stays beneath the item widget; keep it unseen.
        row->setForeground(Qt::transparent);
        m_form.listWidget->setItemWidget(row, item);
    }
}

// Removes the rows only. clear() also deletes the QListWidgetItem objects, so no pointer to a row
// may be kept across this call or across fill().
void ComboboxList::ClearHistoryRecords()
{
    m_form.listWidget->clear();
}

void ComboboxList::itemClicked(QListWidgetItem *item)
{
    // The popup hides even when no item is given; only the signal is skipped then.
    hide();
    if (!item) {
        return;
    }
    // The row's own text is the room number set by fill(), hidden beneath the item widget.
    // Changing that text would change what the receiver gets.
    emit sigChooseAccount(item->text());
}

bool ComboboxList::eventFilter(QObject *watched, QEvent *event)
{
    // The constructor installs this object as its own filter, so its events arrive here before
    // event() sees them. Returning true ends the handling of the deactivation; everything else
    // goes on to the base.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        return true;
    }
    return BaseShadowWidget::eventFilter(watched, event);
}

void ComboboxList::keyPressEvent(QKeyEvent *event)
{
    // Returning without calling the base keeps Escape from being handled a second time there.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    BaseShadowWidget::keyPressEvent(event);
}
