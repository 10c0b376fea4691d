/*
 * Keeps the recording folder in m_path and mirrors it in the label, its tooltip and the settings
 * model. A candidate folder, stored or chosen, goes through usableProblem() first; only an empty
 * answer lets it replace m_path, otherwise the text is shown as a toast. pathLabelChange() then
 * publishes m_path, so it has to follow each assignment. The folder dialog and the URL opener sit
 * behind two replaceable functions shared by all instances of the page.
 */
#include "subvideorecordsettingpanel.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "widgets/stoast.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>

namespace {

// Read at the moment of each call, so a replacement also affects pages that are already open. An
// empty std::function tests false and selects the system's version.
SubVideoRecordSettingPanel::DirectoryChooser g_chooser;
SubVideoRecordSettingPanel::UrlOpener g_opener;

// An empty result covers three cases: the dialog was cancelled, it selected nothing, or it was
// destroyed together with its parent while running.
QString chooseDirectory(QWidget *parent, const QString &title, const QString &start)
{
    if (g_chooser) {
        return g_chooser(parent, title, start);
    }
    // Not the static dialog, which lives on this stack: the page may go while
    // the dialog's loop runs, and takes its children along.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    if (!dialog) {
        return QString();
    }
    // Read before the delete, since the selection belongs to the dialog. Without the delete each
    // use would leave one more hidden dialog among the page's children.
    const QStringList folders = dialog->selectedFiles();
    delete dialog.data();
    return chosen && !folders.isEmpty() ? folders.first() : QString();
}

bool openUrl(const QUrl &url)
{
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
}

} // namespace

void SubVideoRecordSettingPanel::setDirectoryChooser(const DirectoryChooser &chooser)
{
    g_chooser = chooser;
}

void SubVideoRecordSettingPanel::setUrlOpener(const UrlOpener &opener)
{
    g_opener = opener;
}

SubVideoRecordSettingPanel::SubVideoRecordSettingPanel(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    setupForm();
    doDpiSize();
    connect(m_form.openBtn, &QPushButton::clicked, this, &SubVideoRecordSettingPanel::openFile);
    connect(m_form.changeSaveBtn, &QPushButton::clicked, this,
            &SubVideoRecordSettingPanel::changeFilePath);

    const QString stored = settingsModel()->videoRecordPath();
    // An empty stored path skips the check: mkpath() fails on an empty name, and a new user would
    // be greeted with an error. For a path that is set, the check also creates the folder if it is
    // missing.
    const QString problem = stored.isEmpty() ? QString() : usableProblem(stored);
    if (!stored.isEmpty() && problem.isEmpty()) {
        m_path = stored;
    } else {
        // A new user, or a stored folder out of reach: the default folder
        // (shown even when it cannot be made; the report says why).
        m_path = defaultFolder();
        // Called for its side effect as well: it creates the default folder on first use.
        const QString defaultProblem = usableProblem(m_path);
        if (!problem.isEmpty()) {
            // Recordings would otherwise land somewhere the user never chose.
            report(problem + QLatin1Char('\n')
                   + tr("Recordings are saved in %1 now.").arg(QDir::toNativeSeparators(m_path)));
        } else if (!defaultProblem.isEmpty()) {
            report(defaultProblem);
        }
    }
    // Also writes the path to the settings, so after a fallback the default folder replaces the
    // unusable stored one.
    pathLabelChange();
}

QString SubVideoRecordSettingPanel::panelName() const
{
    return QStringLiteral("videoRecordSettingPanel");
}

QString SubVideoRecordSettingPanel::panelTitle() const
{
    return tr("Record Setting");
}

QString SubVideoRecordSettingPanel::defaultFolder()
{
    // The name is appended without a separator, so the documents path has to end with one.
    return allUserDocumentsPath() + QStringLiteral("VideoRecord");
}

void SubVideoRecordSettingPanel::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubVideoRecordSettingPanel"));
    resize(500, 339);

    f.gridLayout = new QGridLayout(this);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setSpacing(6);
    f.gridLayout->setContentsMargins(11, 11, 11, 11);

    f.title = new QLabel(this);
    f.title->setObjectName(QStringLiteral("video_record_title_label"));
    f.gridLayout->addWidget(f.title, 0, 0);

    f.filePathLabel = new QLabel(this);
    f.filePathLabel->setObjectName(QStringLiteral("filePathLabel"));
    f.filePathLabel->setMargin(2);
    f.filePathLabel->setText(QStringLiteral("TextLabel"));
    // A long path must not widen the page: it is shortened in the middle,
    // and the tooltip holds it whole.
    f.filePathLabel->setMinimumWidth(1);
    // With Ignored the layout disregards the text's own width, so setting a new text in
    // elidePath() cannot resize the label and set off another round.
    f.filePathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label gets its real width only when the layout runs, so the text is shortened again from
    // eventFilter().
    f.filePathLabel->installEventFilter(this);
    f.gridLayout->addWidget(f.filePathLabel, 1, 0);

    f.openBtn = new QPushButton(this);
    f.openBtn->setObjectName(QStringLiteral("openBtn"));
    f.openBtn->setCursor(Qt::PointingHandCursor);
    f.gridLayout->addWidget(f.openBtn, 1, 1);

    f.changeSaveBtn = new QPushButton(this);
    f.changeSaveBtn->setObjectName(QStringLiteral("changeSaveBtn"));
    f.changeSaveBtn->setCursor(Qt::PointingHandCursor);
    f.gridLayout->addWidget(f.changeSaveBtn, 1, 2);

    f.gridLayout->addItem(new QSpacerItem(20, 247, QSizePolicy::Minimum, QSizePolicy::Expanding), 2,
                          0);
    f.gridLayout->setColumnStretch(0, 3);
    f.gridLayout->setColumnStretch(1, 1);
    f.gridLayout->setColumnStretch(2, 1);
    retranslateForm();
}

void SubVideoRecordSettingPanel::retranslateForm()
{
    m_form.title->setText(tr("videoRecordTitle"));
    m_form.openBtn->setText(tr("open"));
    m_form.changeSaveBtn->setText(tr("change_save"));
}

void SubVideoRecordSettingPanel::doDpiSize()
{
    const int row = scaled(kRowHeight);
    m_form.title->setFixedHeight(row);
    m_form.filePathLabel->setFixedHeight(row);
    m_form.openBtn->setFixedSize(scaled(kOpenButtonWidth), row);
    m_form.changeSaveBtn->setFixedSize(scaled(kChangeButtonWidth), row);
}

// Native separators are for display only; the settings receive m_path unchanged.
void SubVideoRecordSettingPanel::pathLabelChange()
{
    m_form.filePathLabel->setToolTip(QDir::toNativeSeparators(m_path));
    elidePath();
    settingsModel()->setVideoRecordPath(m_path);
}

void SubVideoRecordSettingPanel::elidePath()
{
    QLabel *label = m_form.filePathLabel;
    // The label's margin is not part of contentsRect(), so it comes off on both sides: a 300 pixel
    // rect with margin 2 leaves 296 for text. Before the first layout the result may be zero or
    // negative, hence the lower bound of 1.
    const int width = label->contentsRect().width() - 2 * label->margin();
    label->setText(label->fontMetrics().elidedText(QDir::toNativeSeparators(m_path),
                                                   Qt::ElideMiddle, qMax(width, 1)));
}

// Font and style changes alter the text's width without a resize, so they count too. The event is
// not consumed here but handed on to the base class.
bool SubVideoRecordSettingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.filePathLabel
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange)) {
        elidePath();
    }
    return SubSettingPanelBase::eventFilter(watched, event);
}

void SubVideoRecordSettingPanel::changeFilePath()
{
    // The folder dialog runs a loop of its own, in which the settings dialog
    // may go with its meeting.
    QPointer<SubVideoRecordSettingPanel> self(this);
    const QString chosen = chooseDirectory(this, tr("Chose Save Directory"), m_path);
    // Once the page is gone, m_path and the form are gone with it, so nothing below may run.
    if (!self) {
        return;
    }
    if (!chosen.isEmpty()) {
        const QString problem = usableProblem(chosen);
        if (problem.isEmpty()) {
            m_path = chosen;
        } else {
            report(problem);
        }
    }
    // Runs after a cancelled or refused choice too, where it writes the unchanged path again.
    pathLabelChange();
}

// Checks the folder again at each click, as it may have been removed since it was accepted. Unlike
// usableProblem(), this does not create it.
void SubVideoRecordSettingPanel::openFile()
{
    const QFileInfo folder(m_path);
    if (!folder.isDir()) {
        report(tr("%1 is not a folder").arg(QDir::toNativeSeparators(m_path)));
        return;
    }
    openUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
}

QString SubVideoRecordSettingPanel::usableProblem(const QString &path)
{
    const QFileInfo info(path);
    // Tested before mkpath(), which would fail on a plain file as well but lead to the less
    // precise message.
    if (info.exists() && !info.isDir()) {
        return tr("%1 is not a folder").arg(QDir::toNativeSeparators(path));
    }
    if (!info.exists() && !QDir().mkpath(path)) {
        return tr("Cannot create the folder %1").arg(QDir::toNativeSeparators(path));
    }
    return QString();
}

void SubVideoRecordSettingPanel::report(const QString &text)
{
    SToast::instance()->setMessageVDuration(this, text, kToastMs);
}

// The path label needs no update here, because retranslateForm() leaves its text alone.
void SubVideoRecordSettingPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
