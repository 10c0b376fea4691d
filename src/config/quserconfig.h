#pragma once

#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TmSettingsModel;

// The local user's preferences that survive a restart, kept in
// allUserDataPath()/ZadeUserConfig.ini, plus the live settings model that the
// store creates at load and persists at save.
//
// Used on the GUI thread. Kernel-thread services read the language, the last
// room id and the last display name; those three are guarded by a lock.
class QUserConfig
{
public:
    static constexpr int kLanguageChinese = 0;
    static constexpr int kLanguageEnglish = 1;

    struct BeautyOptions
    {
        bool enabled = true;
        int32_t contrastLevel = 0;
        float lighteningLevel = 0.0f;
        float smoothnessLevel = 0.0f;
        float rednessLevel = 0.0f;
    };

    QUserConfig();
    ~QUserConfig();

    QUserConfig(const QUserConfig &) = delete;
    QUserConfig &operator=(const QUserConfig &) = delete;

    QString filePath() const { return m_filePath; }

    // Reads the file; a missing file or key gives the defaults. Always true.
    bool LoadConfig();
    // Writes the file. While the user id or name is empty (or there is no model)
    // only the last room id and display name are written. Returns true only when
    // the whole profile reached the file.
    bool SaveConfig();

    QSharedPointer<TmSettingsModel> settingsModel() const { return m_settingsModel; }
    void copySettingsFrom(const QSharedPointer<TmSettingsModel> &other);

    int videoPresetIndex() const;
    void setVideoPresetIndex(int index);

    QString userId() const { return m_userId; }
    void setUserId(const QString &id);
    QString userName() const { return m_userName; }
    void setUserName(const QString &name);
    // A successful join's name, as userName, and whose join it was: an
    // account (by its mobile number), none (empty: a quick join before
    // signing in), or not known (nullopt). Each account's last name is also
    // kept apart, so that a name one account joined under never goes with
    // another account's join. An empty name changes nothing.
    void setJoinName(const QString &name, const std::optional<QString> &account);
    // The name a join of `account` goes under: this account's own last join
    // name; else empty (the caller uses the account's own name). A quick
    // join's name never goes with an account.
    QString joinNameFor(const QString &account) const;
    // How the file names an account: not by its number.
    static QString accountKey(const QString &account);

    bool isTestEnv() const { return m_testEnv; }
    void setTestEnv(bool on) { m_testEnv = on; }

    bool closeCameraDefault() const { return m_closeCameraDefault; }
    void setCloseCameraDefault(bool on) { m_closeCameraDefault = on; }
    bool closeMicrophoneDefault() const { return m_closeMicrophoneDefault; }
    void setCloseMicrophoneDefault(bool on) { m_closeMicrophoneDefault = on; }

    int entryType() const { return m_entryType; }
    void setEntryType(int type) { m_entryType = type; }

    QStringList historyRoomIds() const { return m_historyRoomIds; }
    void setHistoryRoomIds(const QStringList &ids) { m_historyRoomIds = ids; }
    QStringList historyRoomNames() const { return m_historyRoomNames; }
    void setHistoryRoomNames(const QStringList &names) { m_historyRoomNames = names; }

    QString lastJoggerName() const;
    void setLastJoggerName(const QString &name);
    QString lastRoomId() const;
    void setLastRoomId(const QString &id);

    QString promptNewMsg() const { return m_promptNewMsg; }
    void setPromptNewMsg(const QString &value) { m_promptNewMsg = value; }

    bool isDirector() const { return m_director; }
    void setDirector(bool on) { m_director = on; }

    int appLanguage() const;
    void setAppLanguage(int language);

    BeautyOptions beautyOptions() const { return m_beautyOptions; }
    void setBeautyOptions(const BeautyOptions &options) { m_beautyOptions = options; }

    QString lastTimeUpdateVersion() const { return m_lastTimeUpdateVersion; }
    void setLastTimeUpdateVersion(const QString &version) { m_lastTimeUpdateVersion = version; }

    // 0 (Chinese) when the system locale's language is Chinese, else 1.
    static int systemLanguage();
    // The language stored in the per-user file, without loading the rest;
    // systemLanguage() when none is stored.
    static int storedAppLanguage();

private:
    void LoadConfigInternal();

    QString m_filePath;
    QString m_userId;
    QString m_userName;
    // Whose join m_userName came from: an account key, or empty for none;
    // unset when not known (a file written before this was kept).
    std::optional<QString> m_userNameAccount;
    QMap<QString, QString> m_accountNames; // by account key
    QSharedPointer<TmSettingsModel> m_settingsModel;
    bool m_testEnv = false;
    bool m_closeCameraDefault = true;
    bool m_closeMicrophoneDefault = true;
    int32_t m_entryType = 1;
    QStringList m_historyRoomNames;
    QStringList m_historyRoomIds;
    QString m_lastJoggerName; // guarded by m_sharedMutex
    QString m_lastRoomId;     // guarded by m_sharedMutex
    QString m_promptNewMsg = QStringLiteral("0");
    bool m_director = false;
    int m_language = kLanguageEnglish; // guarded by m_sharedMutex
    BeautyOptions m_beautyOptions;
    QString m_lastTimeUpdateVersion;

    mutable QMutex m_sharedMutex;
};
