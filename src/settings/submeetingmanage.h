#pragma once

#include "base/jsonutil.h"
#include "services/period.h"
#include "services/room.h"
#include "settings/subsettingpanelbase.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The host's page for the running room: the current agenda period, the join
// and administrator passwords and the agenda, speaker-focus and recording
// flags. Every change goes to the server at once through the admin service;
// a refused change keeps the old value and runs none of its follow-ups.
// Passwords are never written to a log.
class SubMeetingManage : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kMaxPasswordLength = 20;
    static constexpr int kToastMs = 2500;

    // Design sizes, multiplied by the DPI scale factor.
    static constexpr int kRowSpacing = 15;
    static constexpr int kContainerWidth = 560;
    static constexpr int kRowHeight = 50;
    static constexpr int kCaptionWidth = 120;
    static constexpr int kCaptionHeight = 30;
    static constexpr int kEditButtonWidth = 50;
    static constexpr int kEditButtonHeight = 20;
    static constexpr int kComboWidth = 350;
    static constexpr int kComboHeight = 20;
    static constexpr int kPswWindowWidth = 440;
    static constexpr int kPswWindowHeight = 270;
    static constexpr int kPswInnerWidth = 435;
    static constexpr int kPswInnerHeight = 265;
    static constexpr int kPswCornerRadius = 8;

    enum class PasswordCheck {
        Ok,
        Empty,     // an empty administrator password
        TooLong,   // more than kMaxPasswordLength characters
        BadFormat, // anything but the digits 0 to 9
    };
    static PasswordCheck checkPassword(const QString &key, const QString &text);

    // A room flag as the server may send it: 1, "1" or true is set; 0, "0",
    // false and other texts are clear. False when the value is no flag at all
    // (null, an object, …).
    static bool readFlag(const json &value, bool *flag);

    explicit SubMeetingManage(QWidget *parent = nullptr);
    ~SubMeetingManage() override;

    QString panelName() const override;
    QString panelTitle() const override;

    // The room value of a key ("adminpass", "roompass", "isshowagenda",
    // "isspeakfocus", "isrecord"); empty until known.
    QString roomValue(const QString &key) const;
    // The open password window of a key, or null.
    QDialog *passwordWindow(const QString &key) const;

signals:
    void sigRequestPeriods();
    void sigRequestCurrentPeriod();
    void SigSwitchDefaultForum(uint32_t periodId);
    void sigRequestRoomInfo();
    void sigSetRoomInfo(QString key, QString value);
    void sigChangedAgenda();
    void sigChangeRecPermission(QString cmd, json body, Room::Scope scope);

public slots:
    void onRequestPeriodsRet(uint32_t code, QMap<uint32_t, Period> periods);
    void onRequestCurrentPeriodRet(uint32_t code, Period period);
    void switchDefaultForum(int position);
    void SlotSetCurrenPeirodRet(uint32_t code);
    void getRoomInfoRet(uint32_t code, json reply);
    void slotSetPswRet(uint32_t code, QString key, QString value);
    void openEditPanel(const QString &key);
    void slotButtonOk(const QString &key);
    void slotChangeShowAgenda();
    void slotChangeSpeakFocus();
    void slotChangeRecPermission();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QWidget *widget = nullptr;
        QGridLayout *rows = nullptr;
        QWidget *rowWidgets[6] = {};
        QLabel *labelDefaultForum = nullptr;
        QComboBox *forumComboBox = nullptr;
        QLabel *labelRoomPsw = nullptr;
        QPushButton *btnRoomPsw = nullptr;
        QLabel *labelAdminPsw = nullptr;
        QPushButton *btnAdminPsw = nullptr;
        QLabel *labelShowAgenda = nullptr;
        QCheckBox *checkShowAgenda = nullptr;
        QLabel *labelSpeakFocus = nullptr;
        QCheckBox *checkSpeakFocus = nullptr;
        QLabel *labelRecPermission = nullptr;
        QCheckBox *checkRecPermission = nullptr;
    };

    // One password window, bound to its key and its own edit.
    struct PasswordWindow
    {
        QPointer<QDialog> window;
        // The same window, only ever compared: in its `destroyed` handler it
        // is a dialog no more, and the guard above would read it as one.
        const QObject *identity = nullptr;
        QPointer<QLineEdit> edit;
        QPointer<QLabel> title;
        QPointer<QPushButton> cancel;
        QPointer<QPushButton> ok;
    };

    void setupForm();
    void retranslateForm();
    void retranslatePasswordWindow(const PasswordWindow &window);
    void doDpiSize();
    void connectServices();
    // Over the window of over (the page itself, or one of its password windows).
    void toast(QWidget *over, const QString &text);
    void changeFlag(const QString &key, QCheckBox *box);
    QCheckBox *flagBox(const QString &key) const;

    Form m_form;
    QMap<QString, QString> m_values;            // the five room values by key
    QMap<uint32_t, Period> m_periods;           // by list position, from 0
    QMap<QString, PasswordWindow> m_pswWindows; // by key
};
