#pragma once

// A program started with a user database of the test's own: Debian's
// nss_wrapper, preloaded, answers the user look-ups (getpwuid and its kin)
// from the passwd and group files the test wrote.

#include <QProcessEnvironment>
#include <QString>

inline void useUserDatabase(QProcessEnvironment &environment, const QString &passwd,
                            const QString &group)
{
    environment.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), passwd);
    environment.insert(QStringLiteral("NSS_WRAPPER_GROUP"), group);
    // Its libc is opened with RTLD_DEEPBIND otherwise, which a sanitizer's
    // runtime refuses.
    environment.insert(QStringLiteral("NSS_WRAPPER_DISABLE_DEEPBIND"), QStringLiteral("1"));
    const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       QStringLiteral("libnss_wrapper.so")
                           + (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
    // The wrapper comes before the sanitizer's runtime, if any.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? QString() : QStringLiteral(":"))
                           + QStringLiteral("verify_asan_link_order=0"));
}
