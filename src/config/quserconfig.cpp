/*
 * Keeps the local user's preferences in memory and moves them to and from one ini file. LoadConfig
 * fills the plain members and creates the settings model, and SaveConfig writes both back in a
 * single edit of the file. Setters change memory only, so a change lasts beyond the run only after
 * SaveConfig. LoadConfig has to come first: until it has made the model, SaveConfig cannot store a
 * full profile and the model-based calls do nothing. A new model setting needs a key, a read and a
 * setter call in LoadConfigInternal, a write in SaveConfig and, if it should be copied, a line in
 * copySettingsFrom.
 */
#include "quserconfig.h"

#include "base/paths.h"
#include "config/settingsfile.h"
#include "config/tmsettingsmodel.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QLocale>
#include <QMutexLocker>
#include <QSettings>
#include <QSize>

namespace {
const QString kConfigFileName = QStringLiteral("ZadeUserConfig.ini");

// These strings are the file's format. Several differ from the names of their constants, such as
// kDoulScreenShower, HistoryRoomID and the V2 endings, and must stay as spelled: under a changed
// key the stored value is no longer found and the default comes back.
const QString kUserId = QStringLiteral("/sUserRecords/kUserId");
const QString kUserName = QStringLiteral("/sUserRecords/kUserName");
const QString kUserNameAccount = QStringLiteral("/sUserRecords/kUserNameAccount");
// A group name rather than a key: each entry below it maps an accountKey() to that account's last
// join name.
const QString kAccountNames = QStringLiteral("sAccountNames");
const QString kIsHighQuality = QStringLiteral("/sUserRecords/kIsHighQuality");
const QString kIsTestEnv = QStringLiteral("/sUserRecords/kIsTestEnv");
const QString kAudioRecordId = QStringLiteral("/sUserRecords/kAudioRecordId");
const QString kAudioPlayoutId = QStringLiteral("/sUserRecords/kAudioPlayoutId");
const QString kVideoDeviceId = QStringLiteral("/sUserRecords/kVideoDeviceId");
const QString kVideoRecordPath = QStringLiteral("/sUserRecords/kVideoRecordPath");
const QString kScreenShareStyle = QStringLiteral("/sUserRecords/kScreenShareStyle");
const QString kPreviewMirror = QStringLiteral("/sUserRecords/kPreviewMirror");
const QString kStreamControl = QStringLiteral("/sUserRecords/kStreamControl");
const QString kShareWithOthersShow = QStringLiteral("/sUserRecords/kShareWithOthersShowV2");
const QString kEnableGpuRender = QStringLiteral("/sUserRecords/kEnableGpuRender");
const QString kIsDirector = QStringLiteral("/sUserRecords/kIsDirector");
const QString kIsCatheterRoom = QStringLiteral("/sUserRecords/IsCatheterRoom");
const QString kCloseCameraDefault = QStringLiteral("/sUserRecords/kCloseCameraDefault");
const QString kCloseMicrophoneDefault = QStringLiteral("/sUserRecords/kCloseMicrophoneDefault");
const QString kHistoryRoomId = QStringLiteral("/sUserRecords/HistoryRoomID");
const QString kHistoryRoomName = QStringLiteral("/sUserRecords/HistoryRoomName");
const QString kLastRoomId = QStringLiteral("/sUserRecords/LastRoomID");
const QString kLastJoggerName = QStringLiteral("/sUserRecords/LastJoggerName");
const QString kIsPromptNewMsg = QStringLiteral("/sUserRecords/isPromptNewMsg");
const QString kLimitResolution = QStringLiteral("/sUserRecords/kLimitResolution");
const QString kEntryType = QStringLiteral("/sSystemSet/EntryType");
const QString kCpuPerformance = QStringLiteral("/sUserRecords/CpuPerformance");
const QString kNetPerformance = QStringLiteral("/sUserRecords/NetPerformance");
const QString kHideNoVideoPeers = QStringLiteral("/sUserRecords/kHideNoVideoPeersControl");
const QString kDoubleScreenMode = QStringLiteral("/sUserRecords/kDoubleScreenMode");
const QString kDualScreenShower = QStringLiteral("/sUserRecords/kDoulScreenShower");
const QString kEnableBeautyEffect = QStringLiteral("/sUserRecords/kEnableBeautyEffectV2");
const QString kBeautyContrast = QStringLiteral("/sUserRecords/kBeautyContrast");
const QString kBeautyLightening = QStringLiteral("/sUserRecords/kBeautyLightening");
const QString kBeautySmoothness = QStringLiteral("/sUserRecords/kBeautySmoothness");
const QString kBeautyRedness = QStringLiteral("/sUserRecords/kBeautyRedness");
const QString kIsOpenPromptSound = QStringLiteral("/sUserRecords/kIsOpenPromptSound");
const QString kOpenVirtualBackground = QStringLiteral("/sUserRecords/kOpenVirtualBackground");
const QString kVirtualBackground = QStringLiteral("/sUserRecords/kVirtualBackground");
const QString kAppLanguage = QStringLiteral("/sUserRecords/kAppLanguage");
const QString kLastTimeUpdateVersion = QStringLiteral("/sUserRecords/kLastTimeUpdateVersion");
} // namespace

// The file name is appended without a separator, so allUserDataPath() has to end with one. The
// language starts as the system's, which LoadConfigInternal uses as its fallback.
QUserConfig::QUserConfig()
    : m_filePath(allUserDataPath() + kConfigFileName)
    , m_language(systemLanguage())
{
}

// Does not save; changes made since the last SaveConfig are dropped.
QUserConfig::~QUserConfig() = default;

// Only the language is compared, so a Chinese locale of any region or script gives 0 and a German
// one gives 1.
int QUserConfig::systemLanguage()
{
    return QLocale::system().language() == QLocale::Chinese ? kLanguageChinese : kLanguageEnglish;
}

// Static, with its own QSettings, so that the language can be had before a QUserConfig exists. It
// must use the same path and key as the constructor and SaveConfig do.
int QUserConfig::storedAppLanguage()
{
    const QSettings file(allUserDataPath() + kConfigFileName, QSettings::IniFormat);
    return int(file.value(kAppLanguage, uint(systemLanguage())).toUInt());
}

bool QUserConfig::LoadConfig()
{
    qDebug().noquote() << QStringLiteral("[%1]: load config enter.").arg("QUserConfig::LoadConfig");
    LoadConfigInternal();
    return true;
}

// Replaces the members with the file's values, then pushes the model's share into it through its
// setters. It can run again: the account names are cleared first and the existing model is
// refilled, but unsaved changes to stored values are lost.
void QUserConfig::LoadConfigInternal()
{
    QSettings file(m_filePath, QSettings::IniFormat);

    m_userId = file.value(kUserId, QString()).toString();
    m_userName = file.value(kUserName, QString()).toString();
    // Three states must stay apart: no key means the name's owner is not known, an empty value
    // means a quick join, and other text is an account key. Reading with an empty default would
    // merge the first two, hence contains().
    m_userNameAccount.reset();
    if (file.contains(kUserNameAccount)) {
        m_userNameAccount = file.value(kUserNameAccount).toString();
    }
    m_accountNames.clear();
    // Inside the group, keys are relative to it. Without the endGroup() below, the reads that
    // follow would look under sAccountNames and find only defaults.
    file.beginGroup(kAccountNames);
    for (const QString &key : file.childKeys()) {
        const QString name = file.value(key).toString();
        // An empty name is skipped; joinNameFor gives an empty string for an unlisted account
        // anyway.
        if (!name.isEmpty()) {
            m_accountNames.insert(key, name);
        }
    }
    file.endGroup();
    m_testEnv = file.value(kIsTestEnv, false).toBool();
    // Director mode and GPU rendering never carry over into a new run; their
    // stored values are left in the file and ignored.
    m_director = false;
    const bool enableGpuRender = false;

    // The model may not exist yet on a first load, so its values are collected in locals and set
    // together further down.
    const bool highQuality = file.value(kIsHighQuality, false).toBool();
    const QString audioRecordId = file.value(kAudioRecordId, QString()).toString();
    const QString audioPlayoutId = file.value(kAudioPlayoutId, QString()).toString();
    const QString videoDeviceId = file.value(kVideoDeviceId, QString()).toString();
    const QString videoRecordPath = file.value(kVideoRecordPath, QString()).toString();
    const uint screenShareStyle = file.value(kScreenShareStyle, 0u).toUInt();
    const bool previewMirror = file.value(kPreviewMirror, false).toBool();
    const bool streamControl = file.value(kStreamControl, true).toBool();
    const bool shareWithOthersShow = file.value(kShareWithOthersShow, true).toBool();
    const bool catheterRoom = file.value(kIsCatheterRoom, false).toBool();
    const QSize limitResolution = file.value(kLimitResolution, QSize(0, 0)).toSize();
    const int cpuPerformance = file.value(kCpuPerformance, 1).toInt();
    const int netPerformance = file.value(kNetPerformance, 1).toInt();
    const bool hideNoVideoPeers = file.value(kHideNoVideoPeers, false).toBool();
    const bool doubleScreenMode = file.value(kDoubleScreenMode, false).toBool();
    const int dualScreenShower = file.value(kDualScreenShower, 0).toInt();
    const bool openPromptSound = file.value(kIsOpenPromptSound, false).toBool();
    const bool openVirtualBackground = file.value(kOpenVirtualBackground, false).toBool();
    const QString virtualBackground = file.value(kVirtualBackground, QString()).toString();

    m_closeCameraDefault = file.value(kCloseCameraDefault, true).toBool();
    m_closeMicrophoneDefault = file.value(kCloseMicrophoneDefault, true).toBool();
    // toStringList also handles a history of one room, which an ini file gives back as a plain
    // string.
    m_historyRoomIds = file.value(kHistoryRoomId, QStringList()).toStringList();
    m_historyRoomNames = file.value(kHistoryRoomName, QStringList()).toStringList();
    m_promptNewMsg = file.value(kIsPromptNewMsg, QString()).toString();
    m_entryType = file.value(kEntryType, 1).toInt();
    m_lastTimeUpdateVersion = file.value(kLastTimeUpdateVersion, QString()).toString();

    {
        // Only these three fields are read from other threads, so the lock covers them and nothing
        // else.
        QMutexLocker locker(&m_sharedMutex);
        m_lastRoomId = file.value(kLastRoomId, QString()).toString();
        m_lastJoggerName = file.value(kLastJoggerName, QString()).toString();
        // The fallback is the current value: the system language on a first load, and on a later
        // one whatever was set since. A file without the key therefore never resets a language
        // already chosen.
        m_language = int(file.value(kAppLanguage, uint(m_language)).toUInt());
    }

    // Created once and kept over later loads, so that holders of the pointer from settingsModel()
    // go on seeing the live settings.
    if (!m_settingsModel) {
        m_settingsModel = QSharedPointer<TmSettingsModel>::create();
    }

    // The switch is held both here and in the model, while the levels are held only here.
    // SaveConfig takes the switch from the model, so a change made through setBeautyOptions alone
    // does not reach the file.
    m_beautyOptions.enabled = file.value(kEnableBeautyEffect, true).toBool();
    m_beautyOptions.contrastLevel = file.value(kBeautyContrast, 0).toInt();
    m_beautyOptions.lighteningLevel = file.value(kBeautyLightening, 0.0f).toFloat();
    m_beautyOptions.smoothnessLevel = file.value(kBeautySmoothness, 0.0f).toFloat();
    m_beautyOptions.rednessLevel = file.value(kBeautyRedness, 0.0f).toFloat();

    TmSettingsModel *model = m_settingsModel.data();
    model->setHighQuality(highQuality);
    model->setAudioRecordId(audioRecordId);
    model->setAudioPlayoutId(audioPlayoutId);
    model->setVideoDeviceId(videoDeviceId);
    model->setPreviewMirror(previewMirror);
    model->setVideoRecordPath(videoRecordPath);
    model->setScreenShareStyle(int(screenShareStyle));
    model->setStreamControl(streamControl);
    model->setEnableGpuRender(enableGpuRender);
    model->setHideNoVideoPeers(hideNoVideoPeers);
    model->setEnableBeautyEffect(m_beautyOptions.enabled);
    model->setOpenVirtualBackground(openVirtualBackground);
    model->setVirtualBackground(virtualBackground);
    model->setCpuPerformance(cpuPerformance);
    model->setNetPerformance(netPerformance);
    model->setShareWithOthersShow(shareWithOthersShow);
    model->setLimitResolution(limitResolution.width(), limitResolution.height());
    model->setDoubleScreenMode(doubleScreenMode);
    model->setDualScreenShower(dualScreenShower);
    model->setCatheterRoom(catheterRoom);
    model->setOpenPromptSound(openPromptSound);

    qDebug().noquote() << QStringLiteral("[%1]: load user success. user id: %2, user name: %3")
                              .arg(QStringLiteral("QUserConfig::LoadConfigInternal"), m_userId,
                                   m_userName);
}

// Works in two steps: it copies the shared fields, then writes either the full profile or, when
// that is incomplete, just the last room id and display name.
bool QUserConfig::SaveConfig()
{
    const QString method = QStringLiteral("QUserConfig::SaveConfig");
    qDebug().noquote() << QStringLiteral("[%1]: save config enter.").arg(method);

    QString lastRoomId;
    QString lastJoggerName;
    int language = kLanguageEnglish;
    {
        // Copied out so that the lock is not held during the write. editSettingsFile can wait up
        // to 5000 ms for another writer, and threads asking for the language or last room would
        // wait with it.
        QMutexLocker locker(&m_sharedMutex);
        lastRoomId = m_lastRoomId;
        lastJoggerName = m_lastJoggerName;
        language = m_language;
    }

    // Includes the model, so the code after this branch can use it without a null check.
    const bool complete = !m_userId.isEmpty() && !m_userName.isEmpty() && m_settingsModel;
    if (!complete) {
        qDebug().noquote()
            << QStringLiteral(
                   "[%1]: save config error. user config or video quality prams incorrect")
                   .arg(method);
        // With neither value set there is nothing to keep, and the file is not touched.
        if (lastJoggerName.isEmpty() && lastRoomId.isEmpty()) {
            return false;
        }
        QString error;
        if (!editSettingsFile(
                m_filePath,
                [&](QSettings &file) {
                    // Both keys are written even if one value is empty: a room id of 42 with no
                    // name stores 42 and blanks the stored name. Other keys keep their values,
                    // since the edit starts from the file's present content.
                    file.setValue(kLastRoomId, lastRoomId);
                    file.setValue(kLastJoggerName, lastJoggerName);
                },
                &error)) {
            qWarning().noquote()
                << QStringLiteral("[%1]: save config failed: %2").arg(method, error);
        }
        // False even when the two values were written, because the profile as a whole was not.
        return false;
    }

    const TmSettingsModel *model = m_settingsModel.data();
    const QSize limitResolution = model->limitResolution();

    QString error;
    // The lambda edits a copy that replaces the file only once it is complete, so a failure part
    // way leaves the earlier file in place. It runs before the call returns, which is why it may
    // capture the locals by reference.
    const bool saved = editSettingsFile(
        m_filePath,
        [&](QSettings &file) {
            file.setValue(kUserId, m_userId);
            file.setValue(kUserName, m_userName);
            if (m_userNameAccount) {
                file.setValue(kUserNameAccount, *m_userNameAccount);
            } else {
                // Removed rather than written empty, since an empty value would be read back as a
                // quick join.
                file.remove(kUserNameAccount);
            }
            // Clears the whole group first, or entries that are no longer in the map would survive
            // in the file. It has to come before beginGroup, inside which the same name would mean
            // a nested group.
            file.remove(kAccountNames);
            file.beginGroup(kAccountNames);
            for (auto it = m_accountNames.cbegin(); it != m_accountNames.cend(); ++it) {
                file.setValue(it.key(), it.value());
            }
            file.endGroup();
            file.setValue(kIsHighQuality, model->isHighQuality());
            file.setValue(kIsTestEnv, m_testEnv);
            file.setValue(kAudioRecordId, model->audioRecordId());
            file.setValue(kAudioPlayoutId, model->audioPlayoutId());
            file.setValue(kVideoDeviceId, model->videoDeviceId());
            file.setValue(kVideoRecordPath, model->videoRecordPath());
            file.setValue(kScreenShareStyle, int(model->screenShareStyle()));
            file.setValue(kPreviewMirror, model->previewMirror());
            file.setValue(kStreamControl, model->streamControl());
            file.setValue(kShareWithOthersShow, model->shareWithOthersShow());
            // This value and the director flag below are written, but LoadConfigInternal does not
            // read them back.
            file.setValue(kEnableGpuRender, model->enableGpuRender());
            file.setValue(kIsDirector, m_director);
            file.setValue(kIsCatheterRoom, model->isCatheterRoom());
            file.setValue(kCloseCameraDefault, m_closeCameraDefault);
            file.setValue(kCloseMicrophoneDefault, m_closeMicrophoneDefault);
            file.setValue(kHistoryRoomId, m_historyRoomIds);
            file.setValue(kHistoryRoomName, m_historyRoomNames);
            file.setValue(kLastRoomId, lastRoomId);
            file.setValue(kLastJoggerName, lastJoggerName);
            file.setValue(kIsPromptNewMsg, m_promptNewMsg);
            file.setValue(kLimitResolution, limitResolution);
            file.setValue(kEntryType, int(m_entryType));
            file.setValue(kCpuPerformance, model->cpuPerformance());
            file.setValue(kNetPerformance, model->netPerformance());
            file.setValue(kHideNoVideoPeers, model->hideNoVideoPeers());
            file.setValue(kDoubleScreenMode, model->doubleScreenMode());
            file.setValue(kDualScreenShower, model->dualScreenShower());
            file.setValue(kEnableBeautyEffect, model->enableBeautyEffect());
            file.setValue(kBeautyContrast, int(m_beautyOptions.contrastLevel));
            // Stored as float variants; the check after writing compares these with == and not as
            // text, unlike int or bool.
            file.setValue(kBeautyLightening, QVariant::fromValue(m_beautyOptions.lighteningLevel));
            file.setValue(kBeautySmoothness, QVariant::fromValue(m_beautyOptions.smoothnessLevel));
            file.setValue(kBeautyRedness, QVariant::fromValue(m_beautyOptions.rednessLevel));
            file.setValue(kIsOpenPromptSound, model->openPromptSound());
            file.setValue(kOpenVirtualBackground, model->openVirtualBackground());
            file.setValue(kVirtualBackground, model->virtualBackground());
            // Written as unsigned to match the toUInt() in LoadConfigInternal and
            // storedAppLanguage.
            file.setValue(kAppLanguage, uint(language));
            file.setValue(kLastTimeUpdateVersion, m_lastTimeUpdateVersion);
        },
        &error);
    // The members are unchanged by a failed write, so a later SaveConfig can try again with the
    // same values.
    if (!saved) {
        qWarning().noquote()
            << QStringLiteral("[%1]: save user config failed: %2").arg(method, error);
        return false;
    }
    qDebug().noquote() << QStringLiteral("[%1]: save user config success.").arg(method);
    return true;
}

// Copies value by value instead of taking over the pointer, so this store keeps its own model
// object and later changes to the other one do not show here. The beauty effect switch is not
// among the copied values. Nothing is written to the file until SaveConfig.
void QUserConfig::copySettingsFrom(const QSharedPointer<TmSettingsModel> &other)
{
    // Without a model, before the first load, there is nothing to copy into; copying a model onto
    // itself is skipped.
    if (!other || !m_settingsModel || other == m_settingsModel) {
        return;
    }
    TmSettingsModel *model = m_settingsModel.data();
    model->setHighQuality(other->isHighQuality());
    model->setAudioRecordId(other->audioRecordId());
    model->setAudioPlayoutId(other->audioPlayoutId());
    model->setVideoDeviceId(other->videoDeviceId());
    model->setPreviewMirror(other->previewMirror());
    model->setVideoRecordPath(other->videoRecordPath());
    model->setScreenShareStyle(other->screenShareStyle());
    model->setStreamControl(other->streamControl());
    model->setEnableGpuRender(other->enableGpuRender());
    model->setHideNoVideoPeers(other->hideNoVideoPeers());
    model->setCpuPerformance(other->cpuPerformance());
    model->setNetPerformance(other->netPerformance());
    const QSize limit = other->limitResolution();
    model->setLimitResolution(limit.width(), limit.height());
    model->setShareWithOthersShow(other->shareWithOthersShow());
    model->setDoubleScreenMode(other->doubleScreenMode());
    model->setDualScreenShower(other->dualScreenShower());
    model->setCatheterRoom(other->isCatheterRoom());
    model->setOpenPromptSound(other->openPromptSound());
    model->setOpenVirtualBackground(other->openVirtualBackground());
    model->setVirtualBackground(other->virtualBackground());
}

// The index is held by the model and has no key of its own in the file. Before the first load the
// answer is kNoVideoPreset, and the setter below ignores its argument.
int QUserConfig::videoPresetIndex() const
{
    return m_settingsModel ? m_settingsModel->videoPresetIndex() : TmSettingsModel::kNoVideoPreset;
}

void QUserConfig::setVideoPresetIndex(int index)
{
    if (m_settingsModel) {
        m_settingsModel->setVideoPresetIndex(index);
    }
}

// An empty id is ignored, so a known id cannot be cleared this way and SaveConfig does not fall
// back to its partial write because of it.
void QUserConfig::setUserId(const QString &id)
{
    if (!id.isEmpty()) {
        m_userId = id;
    }
}

// Leaves m_userNameAccount as it is, so the new name counts as belonging to the same owner as the
// old one. Where the owner may differ, setJoinName is the call to use.
void QUserConfig::setUserName(const QString &name)
{
    if (!name.isEmpty()) {
        m_userName = name;
    }
}

// Example: a join as Ann with account A, one as Bo with account B, then a quick join as Cy. The
// user name is now Cy with an empty owner, while joinNameFor still gives Ann for A and Bo for B.
void QUserConfig::setJoinName(const QString &name, const std::optional<QString> &account)
{
    if (name.isEmpty()) {
        return;
    }
    m_userName = name;
    if (!account) {
        m_userNameAccount.reset();
        return;
    }
    if (account->isEmpty()) {
        // An empty string held in the optional, not an unset optional: this records that the name
        // is known to be nobody's.
        m_userNameAccount = QString();
        return;
    }
    const QString key = accountKey(*account);
    m_userNameAccount = key;
    // Replaces the account's earlier name, so one entry is kept per account.
    m_accountNames.insert(key, name);
}

QString QUserConfig::joinNameFor(const QString &account) const
{
    if (account.isEmpty()) {
        return QString();
    }
    // A name typed for a quick join (nobody's) is the guest's, and one of a
    // file that does not say whose it was may be too: neither goes with an
    // account.
    const QString key = accountKey(account);
    // The current name wins over the map when its owner matches, which also brings in a name
    // changed by setUserName since the join.
    if (m_userNameAccount && *m_userNameAccount == key) {
        return m_userName;
    }
    // An account without an entry gives an empty string.
    return m_accountNames.value(key);
}

// Takes the first 32 of the 64 hex digits of the SHA-256 hash, which are plain letters and digits
// and need no escaping as an ini key. The text is hashed exactly as given, so the same number
// written with a space gets another key. Changing the hash or the length would orphan the names
// already stored.
QString QUserConfig::accountKey(const QString &account)
{
    constexpr int kKeyChars = 32;
    return QString::fromLatin1(
        QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(kKeyChars));
}

// Returns a copy made under the lock, so the caller can use it after the lock is released.
QString QUserConfig::lastJoggerName() const
{
    QMutexLocker locker(&m_sharedMutex);
    return m_lastJoggerName;
}

// Takes an empty name too, unlike setUserName.
void QUserConfig::setLastJoggerName(const QString &name)
{
    QMutexLocker locker(&m_sharedMutex);
    m_lastJoggerName = name;
}

// Locked separately from the display name, so a reader calling both getters may see a new room id
// with the earlier name.
QString QUserConfig::lastRoomId() const
{
    QMutexLocker locker(&m_sharedMutex);
    return m_lastRoomId;
}

void QUserConfig::setLastRoomId(const QString &id)
{
    QMutexLocker locker(&m_sharedMutex);
    m_lastRoomId = id;
}

// Before LoadConfig this is the system language, unless one has been set.
int QUserConfig::appLanguage() const
{
    QMutexLocker locker(&m_sharedMutex);
    return m_language;
}

// Changes the value for readers on other threads at once; the file gets it with the next full
// save, as the partial one leaves the language out.
void QUserConfig::setAppLanguage(int language)
{
    QMutexLocker locker(&m_sharedMutex);
    m_language = language;
}
