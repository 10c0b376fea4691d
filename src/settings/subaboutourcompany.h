#pragma once

#include "settings/subsettingpanelbase.h"

class BaseLabel;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The last settings page: the maker's contact details, the client's version,
// and the button (or a double click on the version) that uploads the log
// files of the client and the share helper.
class SubAboutOurCompany : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kRowSpacing = 25;
    static constexpr int kLogButtonWidth = 90;
    static constexpr int kLogButtonHeight = 30;

    explicit SubAboutOurCompany(QWidget *parent = nullptr);

    QString panelName() const override;
    QString panelTitle() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QLabel *labelCompanyName = nullptr;
        QLabel *labelEmail = nullptr;
        QLabel *labelEmailAddress = nullptr;
        QLabel *labelPhone = nullptr;
        QLabel *labelPhoneNum = nullptr;
        QLabel *labelVersion = nullptr;
        BaseLabel *labelVersionValue = nullptr;
        QWidget *widget = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *btnLogReports = nullptr;
    };

    void setupForm();
    void retranslateForm();
    void doDpiSize();

    Form m_form;
};
