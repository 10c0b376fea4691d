#pragma once

// Shared pieces of the sign-in window tests: a fresh per-user configuration
// and fake services per test, the boxes and toasts the windows show (recorded
// instead of run modally), the application style sheet and screenshots.

#include "config/quserconfig.h"
#include "entrance/entranceenvironment.h"
#include "fakeappcontext.h"
#include "fakeservices.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class EntranceFixture
{
public:
    struct Message
    {
        QString title;
        QString text;
    };

    // Writes the per-user file with these keys ("/sUserRecords/…") before the
    // fakes (and their configuration) are made.
    explicit EntranceFixture(const QVariantMap &stored = QVariantMap())
    {
        QFile::remove(configPath());
        if (!stored.isEmpty()) {
            QSettings file(configPath(), QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                file.setValue(it.key(), it.value());
            }
        }
        fakes = std::make_unique<FakeServices>();
        EntranceEnvironment &env = EntranceEnvironment::instance();
        env.showError = [this](uint32_t code) { errors.append(code); };
        env.showMessage = [this](const QString &title, const QString &text) {
            messages.append({title, text});
        };
        env.showToast = [this](QWidget *, const QString &text, int) { toasts.append(text); };
        env.countdownTickMs = 2;
    }

    ~EntranceFixture()
    {
        EntranceEnvironment::reset();
        fakes.reset();
    }

    static QString configPath()
    {
        static const QString path = QUserConfig().filePath();
        return path;
    }

    // The per-user file as written.
    static QVariant stored(const QString &key)
    {
        QSettings file(configPath(), QSettings::IniFormat);
        return file.value(key);
    }

    FakeAppContext *context() const { return fakes->context(); }
    QUserConfig &config() const { return fakes->context()->userConfig(); }

    std::unique_ptr<FakeServices> fakes;
    QList<uint32_t> errors;
    QList<Message> messages;
    QStringList toasts;
};

template<typename T = QWidget>
T *child(const QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// The program's style sheet, so that screenshots look as in the program.
void applyAppStyleSheet();
// Lays the widget out, shows it and saves "<name>.png" when screenshots are on.
void shoot(QWidget *widget, const QString &name);
