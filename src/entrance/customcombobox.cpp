/*
 * Combines a line edit, which holds the room number, with a popup created on the first press of
 * the button. Each opening reloads the history from the user configuration when an application
 * context exists, refills the popup and places it under the field. The popup answers through
 * signals: a chosen number goes into the line edit, and a clear request empties both the lists
 * held here and the stored ones.
 */
#include "customcombobox.h"

#include "config/quserconfig.h"
#include "entrance/comboboxlist.h"
#include "entrance/entranceenvironment.h"
#include "entrance/placeholdertint.h"
#include "widgets/appcontext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kDropDownSize = 22;
} // namespace

CustomComboBox::CustomComboBox(QWidget *parent)
    : Widget(parent)
{
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("ComboboxLineEdit"));
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->addWidget(m_lineEdit);

    // This layout sits on the line edit itself; the stretch pushes the button to its right end.
    auto *inside = new QHBoxLayout(m_lineEdit);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addStretch();
    m_dropDownBtn = new QPushButton(m_lineEdit);
    m_dropDownBtn->setObjectName(QStringLiteral("ComboBoxDrowDownBtn"));
    // Without its own cursor the button would inherit the text cursor of the line edit.
    m_dropDownBtn->setCursor(Qt::ArrowCursor);
    const int side = EntranceEnvironment::instance().scaled(kDropDownSize);
    m_dropDownBtn->setFixedSize(side, side);
    inside->addWidget(m_dropDownBtn);
    // Typed text must not run under the button.
    m_lineEdit->setTextMargins(0, 0, side, 0);
    retranslate();

    connect(m_lineEdit, &QLineEdit::textChanged, this, &CustomComboBox::textChanged);
    connect(m_dropDownBtn, &QPushButton::clicked, this, &CustomComboBox::OpenListWidget);
    PlaceholderTint::apply(this);
}

CustomComboBox::~CustomComboBox()
{
    // The popup has no parent; it goes with the box.
    delete m_listWidget.data();
}

ComboboxList *CustomComboBox::popup() const
{
    return m_listWidget.data();
}

void CustomComboBox::retranslate()
{
    m_lineEdit->setPlaceholderText(tr("please input meeting Num"));
}

void CustomComboBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    Widget::changeEvent(event);
}

void CustomComboBox::setHistory(const QStringList &names, const QStringList &ids)
{
    m_roomNames.append(names);
    m_roomIds.append(ids);
}

void CustomComboBox::setText(const QString &text)
{
    m_lineEdit->setText(text);
}

QString CustomComboBox::text() const
{
    return m_lineEdit->text();
}

void CustomComboBox::OpenListWidget()
{
    // With a context the stored lists replace whatever setHistory() appended; without one, the
    // lists held are shown as they are.
    if (AppContext *app = AppContext::instance()) {
        m_roomNames = app->userConfig().historyRoomNames();
        m_roomIds = app->userConfig().historyRoomIds();
    }
    // The pointer is null on the first opening and again after the popup was closed and deleted,
    // so each new popup needs its own connections.
    if (!m_listWidget) {
        m_listWidget = new ComboboxList;
        connect(m_listWidget.data(), &ComboboxList::sigClearHistoryRecords, this,
                &CustomComboBox::ClearHistoryRecords);
        connect(m_listWidget.data(), &ComboboxList::sigChooseAccount, this,
                &CustomComboBox::onChooseAccount);
    }
    m_listWidget->fill(m_roomNames, m_roomIds);
    m_listWidget->setVisible(true);
    // The popup's shadow margin sits outside the box: its body starts at the
    // box's left edge, right below it, as wide as the box.
    // Without a compositor the popup has no shadow margin.
    const int margin = m_listWidget->layout()->contentsMargins().left();
    // With a margin of 10 on every side and a box 300 by 40 at (100, 200), the popup becomes 320
    // wide and moves to (90, 230), so its body starts at (100, 240).
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    m_listWidget->resize(width() + 2 * margin, m_listWidget->height());
    m_listWidget->move(origin.x() - margin, origin.y() + height() - margin);
    // The popup hides on losing activation, so it has to become active first.
    m_listWidget->activateWindow();
}

void CustomComboBox::ClearHistoryRecords()
{
    m_roomNames.clear();
    m_roomIds.clear();
    // Both lists are emptied before the single save, so names and ids stay in step in the
    // configuration.
    if (AppContext *app = AppContext::instance()) {
        QUserConfig &config = app->userConfig();
        config.setHistoryRoomIds(QStringList());
        config.setHistoryRoomNames(QStringList());
        config.SaveConfig();
    }
    if (m_listWidget) {
        m_listWidget->hide();
    }
}

void CustomComboBox::onChooseAccount(QString strID)
{
    // Goes through the line edit, so textChanged is emitted if the number differs from the present
    // text.
    m_lineEdit->setText(strID);
    if (m_listWidget) {
        m_listWidget->hide();
    }
}
