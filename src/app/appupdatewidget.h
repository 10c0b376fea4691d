#pragma once

#include "widgets/baseshadowdialog.h"
#include "widgets/widget.h"

#include <QPointer>
#include <QString>

class IVersionService;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The first page of the update dialog: the new version and its introduction.
class UpdateStart : public Widget
{
    Q_OBJECT

public:
    explicit UpdateStart(QWidget *parent = nullptr);

    void setVersionText(const QString &version, const QString &intro);
    QString text() const { return m_text; }

    QLabel *contentLabel() const { return m_content; }
    QPushButton *giveUpButton() const { return m_giveUp; }
    QPushButton *updateButton() const { return m_update; }

signals:
    void sigGiveUp();
    void sigUpdate();

private:
    QLabel *m_content = nullptr;
    QFrame *m_line = nullptr;
    QPushButton *m_giveUp = nullptr;
    QPushButton *m_update = nullptr;
    QString m_text;
};

// The second page: download progress, the retry after a failure and, when the
// package is there, the button that starts its installer.
class Updating : public Widget
{
    Q_OBJECT

public:
    explicit Updating(QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    QWidget *completedWidget() const { return m_completed; }
    QPushButton *nextStepButton() const { return m_nextStep; }
    QString installerPath() const { return m_installerPath; }
    bool isFinished() const { return m_finished; }

    // Starts the installer detached in its own folder; false when there is
    // none or it did not start.
    bool startInstaller();

signals:
    void sigDownloadAndInstallComplete();
    // The download is wanted again (one per click on "Retry").
    void sigRetry();
    // The package is downloaded; the user has not confirmed yet.
    void sigDownloaded();

public slots:
    void updateDataReadProgress(qlonglong received, qlonglong total);
    void downloadFail();
    void downloadFinished(const QString &path);
    void downloadAndInstallComplete();

private:
    void onNextStep();

    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_completed = nullptr;
    QPushButton *m_nextStep = nullptr;
    QString m_installerPath;
    bool m_failed = false;
    bool m_finished = false;
};

// The modal update offer: start page, then the progress page; closing it
// cancels a running download.
class AppUpdateWidget : public BaseShadowDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 335;

    enum Stage { Detection = 0, Installing = 1, Finished = 2 };

    // service: the version service to use; null takes the kernel's.
    AppUpdateWidget(const QString &version, const QString &intro, QWidget *parent = nullptr,
                    IVersionService *service = nullptr);

    int stage() const { return m_stage; }
    UpdateStart *startPage() const { return m_start; }
    Updating *updatingPage() const { return m_updating; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void sigEndCurrentProcess();

public slots:
    void jumpToUpdating();
    void jumpToUpdateCompleted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<IVersionService> m_service;
    QWidget *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QWidget *m_inner = nullptr;
    UpdateStart *m_start = nullptr;
    Updating *m_updating = nullptr;
    QVBoxLayout *m_innerLayout = nullptr;
    int m_stage = Detection;
    QString m_version;
    QString m_intro;
};
