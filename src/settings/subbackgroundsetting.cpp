/*
 * Shows a room's background pictures in preview rows and lets the user enlarge or replace them. An
 * upload passes through stages that each start the next: a file is chosen and checked, a pool task
 * sends it, its result yields an address, the admin service submits that address, and only an
 * accepted answer changes the local copy, the preview and the room. Two maps carry the state
 * between the stages, first by task uuid and then by address, so results this page did not start
 * are ignored. Addresses, pictures and preview labels are arrays indexed by kind, which is why
 * kinds are range-checked before use.
 */
#include "subbackgroundsetting.h"

#include "base/appversion.h"
#include "base/jsonutil.h"
#include "base/paths.h"
#include "base/textutils.h"
#include "config/quserconfig.h"
#include "kernel/ikernel.h"
#include "services/iadminservice.h"
#include "services/iroomservice.h"
#include "services/iversionservice.h"
#include "services/peerinfo.h"
#include "tasks/ctaskputimage.h"
#include "tasks/cthreadpool.h"
#include "widgets/appcontext.h"
#include "widgets/stoast.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Per kind: the type text the server knows, and the local copy's name.
struct KindNames
{
    const char *type;
    // Base name without suffix. localCopyPath() builds the file name from it, and sigDownloadRet()
    // compares finished downloads with it, so both sides depend on the same text.
    const char *local;
};

// The index is the kind, so the order must match the enum values as well as the m_urls and
// m_previews lists filled in the constructor. Kind 3, for example, is "mobile_vbg" for the server
// and "kv_mobile" on disk.
constexpr KindNames kKinds[SubBackgroundSetting::kKindCount] = {
    {"default_bg", "kv_default"},
    {"lessons_bg", "kv_lessons"},
    {"start_up_bg", "kv_start"},
    {"mobile_vbg", "kv_mobile"},
};

// Guards each lookup by a kind that comes from outside, since the arrays have no bounds check of
// their own. Valid kinds run from 0 to kKindCount - 1.
bool isKind(int kind)
{
    return kind >= 0 && kind < SubBackgroundSetting::kKindCount;
}

// One chooser shared by all instances, created on first use. While it is empty, chooseFile() opens
// the real dialog.
SubBackgroundSetting::FileChooser &fileChooser()
{
    static SubBackgroundSetting::FileChooser chooser;
    return chooser;
}

IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

IAdminService *adminService()
{
    return getKernel()->getInterface<IAdminService>();
}

// Rounds to the nearest pixel instead of cutting off: a design size of 30 at a scale of 1.25 is
// 37.5 and becomes 38, where a plain conversion would give 37.
int rounded(int designSize)
{
    return int(std::lround(designSize * dpiScale()));
}

// Stretches the picture to exactly the given size, so a preview fills its label even if the
// proportions differ. Callers that want to keep the proportions must work them out first, as
// openImg() does through largePreviewSize().
QPixmap fitted(const QPixmap &image, const QSize &size)
{
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Returns the first candidate that is not empty, so callers list them by preference with a fixed
// fallback at the end. If all are empty the result is empty too.
QString firstText(std::initializer_list<QString> candidates)
{
    for (const QString &text : candidates) {
        if (!text.isEmpty()) {
            return text;
        }
    }
    return QString();
}

} // namespace

void SubBackgroundSetting::setFileChooser(const FileChooser &chooser)
{
    fileChooser() = chooser;
}

QString SubBackgroundSetting::typeText(int kind)
{
    return isKind(kind) ? QString::fromLatin1(kKinds[kind].type) : QString();
}

QString SubBackgroundSetting::localName(int kind)
{
    return isKind(kind) ? QString::fromLatin1(kKinds[kind].local) : QString();
}

QString SubBackgroundSetting::backgroundFolder()
{
    // The trailing slash is part of the result; localCopyPath() appends the file name directly to
    // it.
    return writableDataPath() + QDir::separator() + QStringLiteral("Background/");
}

// Joins the kind's fixed name with the suffix of the address: kind 0 and an address ending in
// "pic.jpg" give "kv_default.jpg" in the background folder. An unknown kind, an address without a
// dot or a suffix with no usable character gives an empty path, which callers must take as "no
// copy possible".
QString SubBackgroundSetting::localCopyPath(int kind, const QString &url)
{
    const int dot = url.lastIndexOf(QLatin1Char('.'));
    if (!isKind(kind) || dot < 0) {
        return QString();
    }
    // The suffix comes from the server: only letters and digits may reach a
    // file name, so the copy stays in its folder.
    QString suffix;
    for (const QChar c : url.mid(dot + 1)) {
        // isLetterOrNumber() also accepts letters of other scripts, hence the separate ASCII
        // limit. A suffix such as "j-p/g" is reduced to "jpg".
        if (c.unicode() < 128 && c.isLetterOrNumber()) {
            suffix.append(c);
        }
    }
    if (suffix.isEmpty()) {
        return QString();
    }
    return backgroundFolder() + localName(kind) + QLatin1Char('.') + suffix;
}

// Expects a JSON array of objects and reads the address from the first one, which is enough
// because a task here carries a single file. Text that does not parse, an empty array or a first
// element that is no object gives an empty string, and uploadFilesRet() treats that as a failed
// upload.
QString SubBackgroundSetting::uploadedUrl(const QString &fileArr)
{
    json files;
    if (parseServerJson(fileArr.toUtf8(), files) != JsonRefusal::None || !files.is_array()
        || files.empty() || !files.front().is_object()) {
        return QString();
    }
    return JsonRead::text(files.front(), "url");
}

QSize SubBackgroundSetting::largePreviewSize(const QSize &image, const QSize &desktop)
{
    // Also keeps the divisions below from dividing by a zero width or height.
    if (image.isEmpty()) {
        return QSize();
    }
    // The longer side decides which share of the desktop applies, and the other side follows by
    // the same ratio. With a target width of 960, a 1920x1080 picture has the ratio 0.5 and
    // becomes 960x540. Square pictures take the height branch. An empty desktop size gives an
    // empty result, which openImg() checks.
    if (image.width() > image.height()) {
        const double width = kLargeWidthShare * desktop.width();
        const float ratio = float(width / image.width());
        return QSize(int(width), int(image.height() * ratio));
    }
    const double height = kLargeHeightShare * desktop.height();
    const float ratio = float(height / image.height());
    return QSize(int(image.width() * ratio), int(height));
}

SubBackgroundSetting::SubBackgroundSetting(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    // The form has to exist first: the preview list, the event filters and the connections below
    // all use its widgets.
    setupForm();

    const Room room = roomService() ? roomService()->getRoom() : Room();
    // Both lists are in the order of the kinds. The start-up picture has no row on this page, so
    // its preview is null and each use of a preview must allow for that.
    m_urls = {room.defaultbg, room.lessonsbg, room.startupbg, room.mobilevbg};
    m_previews
        = {m_form.defaultRow.preview, m_form.lessonRow.preview, nullptr, m_form.mobileRow.preview};

    m_folder = backgroundFolder();
    qDebug() << "SubBackgroundSetting: background folder" << m_folder;
    // Creates the folder if needed, so that copies can be written to it later.
    QDir().mkpath(m_folder);

    for (int kind = 0; kind < kKindCount; ++kind) {
        const QString copy = localCopyPath(kind, m_urls[kind]);
        // Only kinds with a preview are loaded here. If the copy is not on disk yet, the picture
        // stays null until sigDownloadRet() reports a matching file.
        if (m_previews[kind] && !copy.isEmpty() && QFileInfo::exists(copy)) {
            m_images[kind].load(copy);
        }
    }

    // A single floating label serves all rows; eventFilter() moves it and sets its text whenever
    // the pointer enters a tip button.
    m_tip = new QLabel(this);
    m_tip->setObjectName(QStringLiteral("backgroundTipLabel"));
    m_tip->setStyleSheet(QStringLiteral("color:black;font:16px \"Microsoft YaHei\";border-radius:"
                                        "5px;background-color:rgba(240, 240, 240, %1);")
                             .arg(200));
    m_tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tip->setMargin(10);
    m_tip->setWordWrap(true);
    m_tip->hide();

    for (const Row *row : {&m_form.defaultRow, &m_form.lessonRow, &m_form.mobileRow}) {
        row->tip->installEventFilter(this);
    }
    connect(m_form.defaultRow.look, &QPushButton::clicked, this,
            [this] { openImg(DefaultBackground); });
    connect(m_form.lessonRow.look, &QPushButton::clicked, this,
            [this] { openImg(LessonBackground); });
    connect(m_form.mobileRow.look, &QPushButton::clicked, this,
            [this] { openImg(MobileBackground); });
    connect(m_form.defaultRow.upload, &QPushButton::clicked, this,
            [this] { uploadBackgroundByType(DefaultBackground); });
    connect(m_form.lessonRow.upload, &QPushButton::clicked, this,
            [this] { uploadBackgroundByType(LessonBackground); });
    connect(m_form.mobileRow.upload, &QPushButton::clicked, this,
            [this] { uploadBackgroundByType(MobileBackground); });

    // The services live on the kernel thread: these run queued.
    if (IAdminService *admin = adminService()) {
        connect(this, &SubBackgroundSetting::sigSetRoomBackground, admin,
                &IAdminService::setRoomBackground);
        connect(admin, &IAdminService::sigSetRoomBackgroundRet, this,
                &SubBackgroundSetting::SetRoomBackgroundRet);
    }
    if (IRoomService *rooms = roomService()) {
        connect(this, &SubBackgroundSetting::sigUpdateRoomBackground, rooms,
                &IRoomService::updateBackground);
        connect(rooms, &IRoomService::sigDownload, this, &SubBackgroundSetting::sigDownloadRet);
    }

    // Sizes come before pictures, because showImage() scales each picture to the current size of
    // its label.
    doDpiSize();
    for (int kind = 0; kind < kKindCount; ++kind) {
        showImage(kind);
    }
}

SubBackgroundSetting::~SubBackgroundSetting() = default;

QString SubBackgroundSetting::panelName() const
{
    return QStringLiteral("backgroudSetting");
}

QString SubBackgroundSetting::panelTitle() const
{
    return tr("courseBackgroudSetting");
}

QPixmap SubBackgroundSetting::image(int kind) const
{
    return isKind(kind) ? m_images[kind] : QPixmap();
}

void SubBackgroundSetting::setupForm()
{
    setObjectName(QStringLiteral("SubBackgroundSetting"));
    m_form.gridLayout = new QGridLayout(this);
    m_form.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_form.gridLayout->setSpacing(6);
    m_form.gridLayout->setContentsMargins(11, 11, 11, 11);

    // Each row takes two grid rows, the title and the content below it, so the starting rows go up
    // by two: 0, 2 and 4.
    buildRow(m_form.defaultRow, 0, "de", 2, 1);
    buildRow(m_form.lessonRow, 2, "le", 1, 1);
    buildRow(m_form.mobileRow, 4, "mo", 2, 2);
    m_form.defaultRow.outer->setObjectName(QStringLiteral("widget_6"));
    m_form.defaultRow.outerLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_form.defaultRow.buttons->setObjectName(QStringLiteral("widget"));
    m_form.defaultRow.buttonLayout->setObjectName(QStringLiteral("gridLayout_2"));
    m_form.lessonRow.outer->setObjectName(QStringLiteral("widget_5"));
    m_form.lessonRow.outerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_form.lessonRow.buttons->setObjectName(QStringLiteral("widget_2"));
    m_form.lessonRow.buttonLayout->setObjectName(QStringLiteral("gridLayout_3"));
    m_form.mobileRow.outer->setObjectName(QStringLiteral("widget_4"));
    m_form.mobileRow.outerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_form.mobileRow.buttons->setObjectName(QStringLiteral("widget_3"));
    m_form.mobileRow.buttonLayout->setObjectName(QStringLiteral("gridLayout_4"));

    // Needs the finished rows, since it sets texts on their titles and buttons.
    retranslateForm();
}

// Builds one title and content block and hangs it into the page's grid, which must already exist.
// The suffix goes into the object names: "le" gives "label_leTitle", "label_leImg" and
// "btn_leLook". Fixed sizes and texts are left to doDpiSize() and retranslateForm().
void SubBackgroundSetting::buildRow(Row &row, int gridRow, const char *suffix, int uploadColumn,
                                    int columnSpan)
{
    const QString tag = QString::fromLatin1(suffix);
    const QString titleName = tag == QLatin1String("de") ? QStringLiteral("label_deTitile")
                                                         : QStringLiteral("label_%1Title").arg(tag);
    row.title = new QLabel(this);
    row.title->setObjectName(titleName);
    QFont font(QStringLiteral("Agency FB"), 14);
    font.setBold(true);
    font.setWeight(75);
    row.title->setFont(font);
    m_form.gridLayout->addWidget(row.title, gridRow, 0);

    row.outer = new QWidget(this);
    row.outerLayout = new QHBoxLayout(row.outer);
    row.preview = new QLabel(row.outer);
    row.preview->setObjectName(QStringLiteral("label_%1Img").arg(tag));
    row.preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row.outerLayout->addWidget(row.preview);

    row.buttons = new QWidget(row.outer);
    row.buttonLayout = new QGridLayout(row.buttons);
    // Clears only the left and bottom margins; top and right keep the values the layout already
    // has.
    row.buttonLayout->setContentsMargins(0, row.buttonLayout->contentsMargins().top(),
                                         row.buttonLayout->contentsMargins().right(), 0);
    row.tip = new QPushButton(row.buttons);
    row.tip->setObjectName(QStringLiteral("btn_%1Tip").arg(tag));
    row.tip->setIcon(QIcon(QStringLiteral(":/Resources/coursebackground.png")));
    row.tip->setFlat(true);
    row.tip->setEnabled(false);
    row.buttonLayout->addWidget(row.tip, 0, 0);
    row.buttonLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                              1, 0);
    row.look = new QPushButton(row.buttons);
    row.look->setObjectName(QStringLiteral("btn_%1Look").arg(tag));
    row.look->setCursor(Qt::PointingHandCursor);
    row.buttonLayout->addWidget(row.look, 2, 0);
    row.upload = new QPushButton(row.buttons);
    row.upload->setObjectName(QStringLiteral("btn_%1Upload").arg(tag));
    row.upload->setCursor(Qt::PointingHandCursor);
    row.buttonLayout->addWidget(row.upload, 2, uploadColumn);
    row.outerLayout->addWidget(row.buttons);
    row.outerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_form.gridLayout->addWidget(row.outer, gridRow + 1, 0, 1, columnSpan);
}

// Runs at construction and again on each language change. The floating tip is not included because
// its text is translated anew each time it is shown.
void SubBackgroundSetting::retranslateForm()
{
    setWindowTitle(tr("SubBackgroundSetting"));
    m_form.defaultRow.title->setText(tr("Default Background"));
    m_form.lessonRow.title->setText(tr("Lesson Background"));
    m_form.mobileRow.title->setText(tr("Mobile Background"));
    for (Row *row : {&m_form.defaultRow, &m_form.lessonRow, &m_form.mobileRow}) {
        row->look->setText(tr("lookover"));
        row->upload->setText(tr("upload"));
    }
}

void SubBackgroundSetting::doDpiSize()
{
    m_form.defaultRow.preview->setFixedSize(rounded(kWidePreviewWidth),
                                            rounded(kWidePreviewHeight));
    m_form.lessonRow.preview->setFixedSize(rounded(kWidePreviewWidth), rounded(kWidePreviewHeight));
    m_form.mobileRow.preview->setFixedSize(rounded(kMobilePreviewWidth),
                                           rounded(kMobilePreviewHeight));
    for (Row *row : {&m_form.defaultRow, &m_form.lessonRow, &m_form.mobileRow}) {
        row->tip->setFixedSize(rounded(kTipButtonSize), rounded(kTipButtonSize));
        row->tip->setIconSize(QSize(rounded(kTipIconSize), rounded(kTipIconSize)));
        row->look->setFixedSize(rounded(kButtonWidth), rounded(kButtonHeight));
        row->upload->setFixedSize(rounded(kButtonWidth), rounded(kButtonHeight));
        row->title->setMaximumHeight(scaled(kTitleMaxHeight));
    }
}

// Does nothing for a kind without a label or a picture, so whatever the label showed before stays.
// Clearing a preview is done in SetRoomBackgroundRet().
void SubBackgroundSetting::showImage(int kind)
{
    QLabel *preview = m_previews[kind];
    if (preview && !m_images[kind].isNull()) {
        preview->setPixmap(fitted(m_images[kind], preview->size()));
    }
}

// Handles pointer enter and leave on the tip buttons only; other objects and other events go to
// the base class. Returning true ends the event here, so the button itself does not see it.
bool SubBackgroundSetting::eventFilter(QObject *watched, QEvent *event)
{
    const Row *rows[] = {&m_form.defaultRow, &m_form.lessonRow, &m_form.mobileRow};
    const Row *row = nullptr;
    for (const Row *candidate : rows) {
        if (watched == candidate->tip) {
            row = candidate;
        }
    }
    if (!row) {
        return SubSettingPanelBase::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Enter) {
        QPushButton *button = row->tip;
        QWidget *holder = button->parentWidget();
        QWidget *outer = holder ? holder->parentWidget() : nullptr;
        // Places the tip to the right of the button and a little below its top. With a 20 pixel
        // button, a holder at x 300 and an outer widget at y 50, the tip lands at 336, 66.
        const int x = (holder ? holder->x() : 0) + int(1.8 * button->width());
        const int y = (outer ? outer->y() : 0) + int(0.8 * button->height());
        m_tip->setWordWrap(true);
        m_tip->setGeometry(x, y, kTipWidth, kTipHeight);
        m_tip->setText(row == &m_form.mobileRow ? tr("mobile size") : tr("default size"));
        m_tip->show();
        // The tip is a sibling of the row widgets, so it has to be raised to be drawn above them.
        m_tip->raise();
        return true;
    }
    if (event->type() == QEvent::Leave) {
        m_tip->hide();
        return true;
    }
    return SubSettingPanelBase::eventFilter(watched, event);
}

void SubBackgroundSetting::openImg(SubBackgroundSetting::BACKGROUNG_TYPE type)
{
    // Without a loaded picture there is nothing to enlarge, and the click has no effect.
    if (!isKind(type) || m_images[type].isNull()) {
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize();
    const QSize target = largePreviewSize(m_images[type].size(), desktop);
    if (target.isEmpty()) {
        return;
    }
    // Scales the stored picture and not the preview's pixmap, which has already been shrunk and
    // stretched to its label.
    const QPixmap large = fitted(m_images[type], target);
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("backgroundLargePreview"));
    dialog->setFixedSize(large.size());
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(dialog);
    picture->setPixmap(large);
    layout->addWidget(picture);
    dialog->show();
}

// Returns the chosen path, or an empty string when the user cancels or the page is destroyed while
// the dialog is open. An installed chooser replaces the dialog completely.
QString SubBackgroundSetting::chooseFile()
{
    const QString title = tr("Upload background");
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString filter = tr("video(*.bmp *.jpg *.jpeg *.png)");
    if (fileChooser()) {
        return fileChooser()(this, title, start, filter);
    }
    // Not the static dialog, which lives on this stack: the page may go while
    // the dialog's loop runs, and takes its children along.
    QPointer<QFileDialog> dialog = new QFileDialog(this, title, start, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    // The dialog is a child of the page, so a null pointer here means it was deleted during
    // exec(), possibly together with the page. No member may be touched on this path.
    if (!dialog) {
        return QString();
    }
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    return chosen && !files.isEmpty() ? files.first() : QString();
}

// Accepts a regular, readable, non-empty file of at most kMaxUploadBytes that really decodes as a
// picture. The size is tested first, so an oversized file is never decoded.
bool SubBackgroundSetting::isUploadable(const QString &file) const
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable() || info.size() <= 0 || info.size() > kMaxUploadBytes) {
        return false;
    }
    QImageReader reader(file);
    // Goes by the file's content and not its suffix, so a PNG named ".jpg" still passes.
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}

// Collects the task's details, asks for a file, checks it and hands it to the thread pool. It
// returns before the upload is done; uploadFilesRet() continues from there.
void SubBackgroundSetting::uploadBackgroundByType(SubBackgroundSetting::BACKGROUNG_TYPE type)
{
    const int kind = int(type);
    if (!isKind(kind)) {
        return;
    }
    IRoomService *rooms = roomService();
    AppContext *context = AppContext::instance();
    // Prefers the live room, then the values remembered in the user's configuration, then a fixed
    // text, so neither field is sent empty.
    const QString roomnum = firstText({rooms ? rooms->getRoom().roomnum : QString(),
                                       context ? context->userConfig().lastRoomId() : QString(),
                                       QStringLiteral("unknownRoom")});
    const QString displayname
        = firstText({rooms ? rooms->getCurrentPeer().displayname : QString(),
                     context ? context->userConfig().lastJoggerName() : QString(),
                     QStringLiteral("unknownName")});

    cTaskInfo info(makeUuid());
    info.insert(QStringLiteral("roomnum"), roomnum);
    info.insert(QStringLiteral("displayname"), displayname);
    info.insert(QStringLiteral("type"), 1);
    info.insert(QStringLiteral("sysType"), QString::fromLatin1(kPlatformName));
    info.insert(QStringLiteral("versionNum"), QString::fromLatin1(kAppVersion));
    // The kind travels with the task and is compared with the pending entry when the result
    // arrives.
    info.insert(QStringLiteral("kind"), kind);

    // The file dialog runs a loop of its own, in which the settings dialog may
    // go with its meeting.
    QPointer<SubBackgroundSetting> self(this);
    const QString file = chooseFile();
    // The page must be tested before any member is used, since it may have been destroyed while
    // the dialog was open.
    if (!self || file.isEmpty()) {
        return;
    }
    if (!isUploadable(file)) {
        qWarning() << "SubBackgroundSetting: not uploaded, no readable picture within the limit:"
                   << file;
        SToast::instance()->setMessageVDuration(
            this,
            tr("The file is no readable picture, or it is larger than %1 MB.")
                .arg(kMaxUploadBytes / (1024 * 1024)),
            kToastMs);
        return;
    }

    auto *task = new cTaskPutImage(info, QStringList{file}, kind);
    task->setAutoDelete(true);
    // Queued, so the result is handled on the page's thread even though the task runs on a pool
    // thread. Qt drops the connection if the page is destroyed first.
    connect(task, &cTask::TaskResult, this, &SubBackgroundSetting::uploadFilesRet,
            Qt::QueuedConnection);
    // Must be recorded before the start: the result is matched by uuid, and an auto-deleting task
    // may be gone as soon as it has run, so its pointer is not used after start().
    m_pendingUploads.insert(task->uuid(), PendingUpload{file, kind});
    cThreadPool::instance()->start(task, kTaskPriority);
}

// Second stage of an upload: turns the task's result into an address and passes it on to the admin
// service. A uuid that is not pending is ignored, which also covers a repeated result.
void SubBackgroundSetting::uploadFilesRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error)
{
    qDebug() << "SubBackgroundSetting::uploadFilesRet";
    const auto it = m_pendingUploads.constFind(info.uuid());
    if (it == m_pendingUploads.constEnd()) {
        return;
    }
    // Copied out before the removal, which invalidates the iterator. The entry goes whatever the
    // outcome, so a failed upload leaves nothing pending.
    const PendingUpload pending = it.value();
    m_pendingUploads.remove(info.uuid());
    if (ret != cTask::Success) {
        qWarning() << "SubBackgroundSetting: upload failed" << int(ret) << int(error);
        reportFailure(tr("The picture could not be uploaded."));
        return;
    }

    bool isNumber = false;
    const int kind = info.value(QStringLiteral("kind")).toInt(&isNumber);
    // toInt() gives 0 for a missing or unreadable value, and 0 is a valid kind; without the
    // isNumber flag such a result could pass for the default background.
    if (!isNumber || !isKind(kind) || kind != pending.kind) {
        qWarning() << "SubBackgroundSetting: upload result with an unknown kind"
                   << info.value(QStringLiteral("kind"));
        reportFailure(tr("The picture could not be uploaded."));
        return;
    }
    // If the list is missing, the fallback text is no JSON array, so the address comes out empty
    // and the failure branch below takes over.
    const QString url = uploadedUrl(
        info.value(QStringLiteral("fileArr"), QStringLiteral("unknownName")).toString());
    if (url.isEmpty()) {
        qWarning() << "SubBackgroundSetting: upload result without an address";
        reportFailure(tr("The picture could not be uploaded."));
        return;
    }
    // Recorded before the signal, because the answer is recognised only by this address.
    m_pendingServer.insert(url, kind);
    emit sigSetRoomBackground(typeText(kind), url, pending.file);
}

// Last stage: on code 0 it stores the new address, replaces the local copy and refreshes the
// preview; on any other code it only tells the user. Either way the pending entry is used up, so a
// second answer for the same address is ignored.
void SubBackgroundSetting::SetRoomBackgroundRet(uint32_t code, QString url, QString path)
{
    qDebug() << "SetRoomBackgroundRet::SetRoomBackgroundRet";
    const auto it = m_pendingServer.constFind(url);
    if (it == m_pendingServer.constEnd()) {
        // Not an address this page uploaded.
        return;
    }
    const int kind = it.value();
    m_pendingServer.remove(url);
    if (code != 0) {
        qWarning() << "SubBackgroundSetting: the server refused the background" << code;
        reportFailure(tr("The server did not take the picture (error %1).").arg(code));
        return;
    }

    // The room has the address before it is asked to announce it.
    if (IRoomService *rooms = roomService()) {
        rooms->setRoomBackgroundUrl(kind, url);
    }
    m_urls[kind] = url;

    const QString copy = localCopyPath(kind, url);
    if (!copy.isEmpty()) {
        QDir().mkpath(m_folder);
        // QFile::copy() refuses to overwrite an existing file, so the earlier copy has to be
        // removed first.
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
    // The picture is read back from the copy and not from the source path, so the preview shows
    // what is really on disk. If no copy could be made the picture is null and the preview is
    // cleared below, instead of still showing the replaced background.
    m_images[kind] = copy.isEmpty() ? QPixmap() : QPixmap(copy);
    if (QLabel *preview = m_previews[kind]) {
        if (m_images[kind].isNull()) {
            preview->clear();
        } else {
            preview->setPixmap(fitted(m_images[kind], preview->size()));
        }
    }
    // Comes last, after the room has been given the new address.
    emit sigUpdateRoomBackground();
}

void SubBackgroundSetting::reportFailure(const QString &text)
{
    // The upload runs in the background: without a word the host would wait
    // for a picture that never comes. The room's background stays as it was.
    SToast::instance()->setMessageVDuration(this, text, kToastMs);
}

// Recognises a background by the file's base name alone: a path ending in "kv_mobile.png" gives
// "kv_mobile" and so kind 3. Downloads with other names are ignored.
void SubBackgroundSetting::sigDownloadRet(QString path)
{
    const QString normal = QDir::fromNativeSeparators(path);
    const int slash = normal.lastIndexOf(QLatin1Char('/'));
    const int dot = normal.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash. In "a.b/kv_default" the dot belongs to the folder,
    // so the whole "kv_default" is taken as the name.
    const QString name
        = dot > slash ? normal.mid(slash + 1, dot - slash - 1) : normal.mid(slash + 1);
    int kind = -1;
    for (int k = 0; k < kKindCount; ++k) {
        if (name == localName(k)) {
            kind = k;
        }
    }
    if (kind < 0) {
        return;
    }
    const QPixmap loaded(path);
    // A file that cannot be read as a picture leaves the current picture and preview untouched.
    if (loaded.isNull()) {
        return;
    }
    m_images[kind] = loaded;
    showImage(kind);
}

void SubBackgroundSetting::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed, and the texts set in code do
    // not follow by themselves.
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    SubSettingPanelBase::changeEvent(event);
}
