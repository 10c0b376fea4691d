#pragma once

#include "settings/subsettingpanelbase.h"
#include "tasks/ctask.h"

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The room background page (hosts only): a preview of the default, lesson and
// mobile backgrounds, a larger preview on demand, and the upload of a new
// picture. An upload goes to the object storage, then its address to the
// server; once the server took it, the page keeps a local copy under the
// kind's fixed name, shows it and has the room announce the new backgrounds.
class SubBackgroundSetting : public SubSettingPanelBase
{
    Q_OBJECT

public:
    // The background kinds; the start-up kind has no row on the page.
    enum BACKGROUNG_TYPE : int {
        DefaultBackground = 0,
        LessonBackground = 1,
        StartUpBackground = 2,
        MobileBackground = 3,
    };
    static constexpr int kKindCount = 4;

    // Only readable pictures up to this size are uploaded.
    static constexpr qint64 kMaxUploadBytes = 10 * 1024 * 1024;
    static constexpr int kTaskPriority = 10;
    static constexpr int kToastMs = 3000;

    // The larger preview takes this share of the desktop's width (wide
    // pictures) or height (the others).
    static constexpr double kLargeWidthShare = 0.7;
    static constexpr double kLargeHeightShare = 0.8;

    // Design sizes, multiplied by the DPI scale factor.
    static constexpr int kWidePreviewWidth = 178;
    static constexpr int kWidePreviewHeight = 88;
    static constexpr int kMobilePreviewWidth = 74;
    static constexpr int kMobilePreviewHeight = 144;
    static constexpr int kTipButtonSize = 20;
    static constexpr int kTipIconSize = 16;
    static constexpr int kButtonWidth = 95;
    static constexpr int kButtonHeight = 30;
    static constexpr int kTitleMaxHeight = 30;
    // The size hint box, in pixels.
    static constexpr int kTipWidth = 300;
    static constexpr int kTipHeight = 40;

    // Seam for tests: the open-file dialog (parent, title, start folder,
    // filter; an empty answer means cancelled). An empty function restores
    // the system's.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title,
                                              const QString &start, const QString &filter)>;
    static void setFileChooser(const FileChooser &chooser);

    explicit SubBackgroundSetting(QWidget *parent = nullptr);
    ~SubBackgroundSetting() override;

    QString panelName() const override;
    QString panelTitle() const override;

    // "default_bg", "lessons_bg", "start_up_bg", "mobile_vbg"; empty for
    // another kind.
    static QString typeText(int kind);
    // "kv_default", "kv_lessons", "kv_start", "kv_mobile"; empty for another kind.
    static QString localName(int kind);
    // The folder of the local copies: the writable data folder with
    // "Background/", in native separators.
    static QString backgroundFolder();
    // The local copy of a kind for the picture at url: the kind's local name
    // with the address's suffix reduced to letters and digits. Empty when the
    // kind is unknown or the address has no usable suffix.
    static QString localCopyPath(int kind, const QString &url);
    // The address of the first file of an upload result ("fileArr": the text
    // of a JSON array of {"name", "url"} objects); empty for anything else.
    static QString uploadedUrl(const QString &fileArr);
    // The size of the larger preview of a picture on a desktop of that size.
    static QSize largePreviewSize(const QSize &image, const QSize &desktop);

    // The loaded picture of a kind (empty until loaded).
    QPixmap image(int kind) const;

public slots:
    void uploadBackgroundByType(SubBackgroundSetting::BACKGROUNG_TYPE type);
    void openImg(SubBackgroundSetting::BACKGROUNG_TYPE type);
    void uploadFilesRet(cTaskInfo info, cTask::RESULT ret, cTask::TaskError error);
    void SetRoomBackgroundRet(uint32_t code, QString url, QString path);
    void sigDownloadRet(QString path);

signals:
    void sigSetRoomBackground(QString type, QString url, QString path);
    void sigUpdateRoomBackground();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row
    {
        QLabel *title = nullptr;
        QWidget *outer = nullptr;
        QHBoxLayout *outerLayout = nullptr;
        QLabel *preview = nullptr;
        QWidget *buttons = nullptr;
        QGridLayout *buttonLayout = nullptr;
        QPushButton *tip = nullptr;
        QPushButton *look = nullptr;
        QPushButton *upload = nullptr;
    };

    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        Row defaultRow;
        Row lessonRow;
        Row mobileRow;
    };

    // An upload between the file choice and its task's result.
    struct PendingUpload
    {
        QString file;
        int kind = 0;
    };

    void setupForm();
    void buildRow(Row &row, int gridRow, const char *suffix, int uploadColumn, int columnSpan);
    void retranslateForm();
    void doDpiSize();
    void showImage(int kind);
    QString chooseFile();
    bool isUploadable(const QString &file) const;
    void reportFailure(const QString &text);

    Form m_form;
    QLabel *m_tip = nullptr;
    QString m_folder;
    std::array<QString, kKindCount> m_urls;
    std::array<QPixmap, kKindCount> m_images;
    std::array<QLabel *, kKindCount> m_previews{};
    QHash<QString, PendingUpload> m_pendingUploads; // by task uuid
    QHash<QString, int> m_pendingServer;            // kind by uploaded address
};
