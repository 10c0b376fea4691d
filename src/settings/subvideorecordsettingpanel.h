#pragma once

#include "settings/subsettingpanelbase.h"

#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QUrl;

// The recording folder page: shows the folder that local recordings go to,
// opens it in the file browser and lets the user choose another. A path that
// is no usable folder (a file, or a folder that cannot be created) is never
// taken: the page says so and keeps the folder it had.
class SubVideoRecordSettingPanel : public SubSettingPanelBase
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 30;
    static constexpr int kOpenButtonWidth = 70;
    static constexpr int kChangeButtonWidth = 110;
    static constexpr int kToastMs = 2500;

    // Seams for tests: the directory chooser (parent, title, start folder;
    // an empty answer means cancelled) and the desktop's URL opener.
    using DirectoryChooser
        = std::function<QString(QWidget *parent, const QString &title, const QString &start)>;
    using UrlOpener = std::function<bool(const QUrl &url)>;
    // An empty function restores the system's.
    static void setDirectoryChooser(const DirectoryChooser &chooser);
    static void setUrlOpener(const UrlOpener &opener);

    explicit SubVideoRecordSettingPanel(QWidget *parent = nullptr);

    QString panelName() const override;
    QString panelTitle() const override;

    QString currentPath() const { return m_path; }
    // The all-users documents folder of the application with "VideoRecord".
    static QString defaultFolder();

public slots:
    void openFile();
    void changeFilePath();
    void pathLabelChange();
    void doDpiSize();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QLabel *title = nullptr;
        QLabel *filePathLabel = nullptr;
        QPushButton *openBtn = nullptr;
        QPushButton *changeSaveBtn = nullptr;
    };

    void setupForm();
    void retranslateForm();
    // Makes the folder (with its parents) when nothing is there; empty when
    // path is a folder now, else why it is not, for the user.
    QString usableProblem(const QString &path);
    void report(const QString &text);
    // The path, shortened in the middle when the label is too narrow.
    void elidePath();

    Form m_form;
    QString m_path;
};
