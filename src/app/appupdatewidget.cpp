/*
 * Runs the update dialog: a first page offers the new version, and accepting it swaps in a
 * download page fed by the version service's progress, error and finish signals. The pages only
 * hold widgets and emit signals; the dialog wires them to the service and to its own stage, which
 * picks the background picture. A failed download can be retried from the same button that later
 * confirms the installation. That confirmation announces the end of the current process and then
 * starts the installer detached.
 */
#include "appupdatewidget.h"

#include "kernel/ikernel.h"
#include "services/iversionservice.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTitleHeight = 25;
constexpr int kCloseSize = 16;
constexpr int kContentHeight = 120;
constexpr int kStartButtonWidth = 106;
constexpr int kStartButtonHeight = 32;
constexpr int kProgressHeight = 3;
constexpr int kStatusHeight = 50;
constexpr int kNextButtonWidth = 129;
constexpr int kNextButtonHeight = 39;
// Progress is counted in KiB because QProgressBar takes int: that covers totals up to about 2 TiB,
// where bytes would overflow at 2 GiB.
constexpr int kBytesPerKiB = 1024;

// Null means no picture for this stage, and paintEvent then draws nothing.
const char *stagePicture(int stage)
{
    switch (stage) {
    case AppUpdateWidget::Detection:
        return ":/Resources/InstallAndUpdate/DetectionUpgrade.jpg";
    case AppUpdateWidget::Installing:
        return ":/Resources/InstallAndUpdate/install.png";
    case AppUpdateWidget::Finished:
        return ":/Resources/InstallAndUpdate/SuccessfulInstallation.png";
    default:
        return nullptr;
    }
}

} // namespace

// --- UpdateStart ---

UpdateStart::UpdateStart(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("UpdateStart"));
    setWindowTitle(tr("UpdateStart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_content = new QLabel(this);
    m_content->setObjectName(QStringLiteral("update_content"));
    m_content->setFixedHeight(kContentHeight);
    // Set explicitly because setVersionText builds markup; whatever is put in this label is parsed
    // as HTML, so outside text must be escaped first.
    m_content->setTextFormat(Qt::RichText);
    m_content->setWordWrap(true);
    layout->addWidget(m_content);

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Plain);
    layout->addWidget(m_line);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget"));
    auto *row = new QHBoxLayout(buttons);
    m_giveUp = new QPushButton(tr("Give up"), buttons);
    m_giveUp->setObjectName(QStringLiteral("btn_giveUp"));
    m_giveUp->setFixedSize(kStartButtonWidth, kStartButtonHeight);
    m_update = new QPushButton(tr("Update now"), buttons);
    m_update->setObjectName(QStringLiteral("btn_update"));
    m_update->setFixedSize(kStartButtonWidth, kStartButtonHeight);
    row->addStretch();
    row->addWidget(m_giveUp);
    row->addWidget(m_update);
    row->addStretch();
    layout->addWidget(buttons);

    // Signals are forwarded to signals: the page decides nothing itself, and the dialog chooses
    // what each button leads to.
    connect(m_giveUp, &QPushButton::clicked, this, &UpdateStart::sigGiveUp);
    connect(m_update, &QPushButton::clicked, this, &UpdateStart::sigUpdate);
}

// Replaces the whole text on each call. The version and the introduction are escaped separately
// and then placed in the markup, so a version "2<3" arrives as "2&lt;3" and displays as "2<3". The
// two-argument arg() fills both places in one pass, so a "%2" inside the first text would not be
// substituted.
void UpdateStart::setVersionText(const QString &version, const QString &intro)
{
    // The introduction comes from the server: shown as text, not markup.
    m_text = QStringLiteral("<font size=\"3\" color=\"#3E84F3\">%1%2</font><br>")
                 .arg(tr("New version detected"), version.toHtmlEscaped())
             + QStringLiteral("<font size=\"3\" color=\"#3E84F3\">%1</font><br>")
                   .arg(intro.toHtmlEscaped());
    m_content->setText(m_text);
}

// --- Updating ---

Updating::Updating(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("Updating"));
    setWindowTitle(tr("Updating"));
    auto *layout = new QVBoxLayout(this);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar_update"));
    m_progress->setFixedHeight(kProgressHeight);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    m_status = new QLabel(tr("Downloading, please wait..."), this);
    m_status->setObjectName(QStringLiteral("label_currentStatus"));
    m_status->setFixedHeight(kStatusHeight);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);

    // The button sits in its own container so that the row can be hidden as a whole. It starts out
    // unhidden; the dialog hides it through completedWidget() until there is something to confirm
    // or retry.
    m_completed = new QWidget(this);
    m_completed->setObjectName(QStringLiteral("widget_completed"));
    auto *row = new QHBoxLayout(m_completed);
    m_nextStep = new QPushButton(tr("Try it now"), m_completed);
    m_nextStep->setObjectName(QStringLiteral("btn_nextStep"));
    m_nextStep->setFixedSize(kNextButtonWidth, kNextButtonHeight);
    row->addStretch();
    row->addWidget(m_nextStep);
    row->addStretch();
    layout->addWidget(m_completed);
    layout->addStretch();

    connect(m_nextStep, &QPushButton::clicked, this, &Updating::onNextStep);
}

// Sizes are in bytes. With total 10485760 and received 2621440 the range is 0 to 10240 and the
// value 2560, a quarter. A total below 1024, also -1 for an unknown size, divides to 0, and a
// range of 0 to 0 makes QProgressBar show a busy indicator.
void Updating::updateDataReadProgress(qlonglong received, qlonglong total)
{
    if (m_finished) {
        return;
    }
    m_progress->setRange(0, int(total / kBytesPerKiB));
    m_progress->setValue(int(received / kBytesPerKiB));
}

void Updating::downloadFail()
{
    // The service's error signal stays connected after the download finishes, so this check keeps
    // a late error from turning the install button back into a retry.
    if (m_finished) {
        return;
    }
    m_failed = true;
    m_status->setText(tr("Download failed, please try again"));
    m_nextStep->setText(tr("Retry"));
    m_completed->show();
}

void Updating::downloadFinished(const QString &path)
{
    // Nothing resets this flag: from here on progress and errors are ignored. m_failed has to be
    // cleared with it, since onNextStep tests that first and would otherwise retry instead of
    // installing.
    m_finished = true;
    m_failed = false;
    m_installerPath = path;
    // The installer runs only when the user confirms with "Try it now".
    m_nextStep->setText(tr("Try it now"));
    m_completed->show();
    emit sigDownloaded();
}

// One button serves two purposes, chosen by the flags: retry after a failure, install after a
// finished download. With neither set, a click does nothing.
void Updating::onNextStep()
{
    if (m_failed) {
        // One click, one new download; the flag stops double clicks from
        // starting more.
        m_failed = false;
        m_completed->hide();
        // Emitted last: should the new download fail during this call, downloadFail sets the flag
        // and shows the button again, and nothing afterwards undoes that.
        emit sigRetry();
        return;
    }
    if (m_finished) {
        downloadAndInstallComplete();
    }
}

void Updating::downloadAndInstallComplete()
{
    // Directly connected receivers, among them the dialog's sigEndCurrentProcess, run before the
    // installer is started, so this page must still exist when they return.
    emit sigDownloadAndInstallComplete();
    startInstaller();
}

bool Updating::startInstaller()
{
    if (m_installerPath.isEmpty()) {
        return false;
    }
    const QFileInfo info(m_installerPath);
    // Adds the owner's execute right to the rights the file already has; on Unix a file without it
    // cannot be started.
    QFile::setPermissions(m_installerPath, QFile::permissions(m_installerPath) | QFile::ExeOwner);
    // The installer's working directory is the part before the last slash: "/tmp/up/setup.run"
    // gives "/tmp/up".
    const QString folder = m_installerPath.left(m_installerPath.lastIndexOf(QLatin1Char('/')));
    // Detached, so the installer goes on running after this process ends.
    return QProcess::startDetached(info.absoluteFilePath(), {}, folder);
}

// --- AppUpdateWidget ---

AppUpdateWidget::AppUpdateWidget(const QString &version, const QString &intro, QWidget *parent,
                                 IVersionService *service)
    : BaseShadowDialog(parent)
    , m_service(service ? service : getKernel()->getInterface<IVersionService>())
    , m_version(version)
    , m_intro(intro)
{
    setObjectName(QStringLiteral("AppUpdateWidget"));
    setWindowTitle(tr("AppUpdateWidget"));
    // Rejecting or closing the dialog deletes it, so it must be created with new, and whoever
    // keeps a pointer needs one that notices the deletion, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setFixedSize(kWidth, kHeight);

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("AppUpdateInner"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    m_title = new QWidget(form);
    m_title->setObjectName(QStringLiteral("widget_title"));
    m_title->setFixedHeight(kTitleHeight);
    auto *titleLayout = new QHBoxLayout(m_title);
    titleLayout->setSpacing(6);
    titleLayout->setContentsMargins(11, 11, 11, 11);
    titleLayout->addStretch();
    m_close = new QPushButton(m_title);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setFixedSize(kCloseSize, kCloseSize);
    m_close->setIcon(QIcon(QStringLiteral(":/Resources/InstallAndUpdate/cancel.png")));
    titleLayout->addWidget(m_close);
    formLayout->addWidget(m_title);

    m_inner = new QWidget(form);
    m_inner->setObjectName(QStringLiteral("widget_inner"));
    formLayout->addWidget(m_inner, 1);
    layout()->addWidget(form);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_innerLayout = new QVBoxLayout(m_inner);
    m_innerLayout->setContentsMargins(10, 0, 10, 0);
    m_start = new UpdateStart(this);
    m_start->setVersionText(m_version, m_intro);
    m_innerLayout->addWidget(m_start);
    connect(m_start, &UpdateStart::sigUpdate, this, &AppUpdateWidget::jumpToUpdating);
    connect(m_start, &UpdateStart::sigGiveUp, this, &QDialog::reject);
    // Qt calls slots in the order they were connected. jumpToUpdating comes first, so the download
    // page is already listening when downloadLatest starts and an immediate error still reaches
    // it. Without a service the page changes but nothing is downloaded.
    if (m_service) {
        connect(m_start, &UpdateStart::sigUpdate, m_service.data(), &IVersionService::downloadLatest);
    }
}

void AppUpdateWidget::jumpToUpdating()
{
    // A second call would build another page and connect the service's signals twice.
    if (m_updating) {
        return;
    }
    m_updating = new Updating(this);
    m_start->hide();
    m_innerLayout->removeWidget(m_start);
    m_innerLayout->addWidget(m_updating);
    m_updating->show();
    m_updating->completedWidget()->hide();
    m_stage = Installing;
    update();

    // These connections are made only now, so giving up on the first page does not call cancel.
    if (m_service) {
        IVersionService *service = m_service.data();
        // Closing the dialog in any way (button, Escape) stops the download.
        connect(this, &QDialog::rejected, service, &IVersionService::cancel);
        // The handles are kept so that the finish handler can cut exactly these two connections:
        // no more progress, and no new download once the file is there.
        const QMetaObject::Connection progress = connect(
            service, &IVersionService::sigProgress, m_updating, &Updating::updateDataReadProgress);
        const QMetaObject::Connection retry =
            connect(m_updating, &Updating::sigRetry, service, &IVersionService::downloadLatest);
        connect(service, &IVersionService::sigDownloadError, m_updating, &Updating::downloadFail);
        Updating *page = m_updating;
        // The page is the context object, so the connection goes away with it and the lambda
        // cannot run on a deleted page.
        connect(service, &IVersionService::sigDownloadFinish, page,
                [page, progress, retry](const QString &path) {
                    QObject::disconnect(progress);
                    QObject::disconnect(retry);
                    page->downloadFinished(path);
                });
    }
    connect(m_updating, &Updating::sigDownloaded, this, &AppUpdateWidget::jumpToUpdateCompleted);
    connect(m_updating, &Updating::sigDownloadAndInstallComplete, this,
            &AppUpdateWidget::jumpToUpdateCompleted);
    connect(m_updating, &Updating::sigDownloadAndInstallComplete, this,
            &AppUpdateWidget::sigEndCurrentProcess);
}

// Reached when the download is done, before the installer has run, and again when the user
// confirms; the second call only repaints the same stage.
void AppUpdateWidget::jumpToUpdateCompleted()
{
    m_stage = Finished;
    update();
}

void AppUpdateWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const char *picture = stagePicture(m_stage);
    if (!picture) {
        return;
    }
    QPainter painter(this);
    // The picture is stretched to the whole dialog regardless of its proportions, and the child
    // widgets paint over it. The base class's paintEvent is not called.
    painter.drawPixmap(rect(), QPixmap(QString::fromLatin1(picture)));
}
