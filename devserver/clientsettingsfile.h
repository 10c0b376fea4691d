#pragma once

#include <QString>

class DevServer;

// Points a client settings file at this server: "/server/host", "/server/api",
// "/server/ws", "/server/caFile", "/server/webHost" and "/server/webScheme" (the
// server's own address and port stand for the web site of join links),
// "/app/key", "/app/secret" and the "/storage/…" keys of its object store.
// Every other key stays as it was, the client's own ones above all (the saved
// sign-in "/auth/…", the installation "/app/identify"). The file is its
// owner's alone afterwards (one found open to others is replaced by one that
// is not), as the client keeps it: its sign-in token is in it. On a full disk
// it stays as it was, whole. Call it once the server listens.
bool writeDevClientSettings(DevServer &server, const QString &path, const QString &caFile,
                            QString *error = nullptr);

// The development profile in a client's per-user configuration
// ("ZadeUserConfig.ini"): "/sSystemSet/EntryType" 0, so that the start window
// offers the account login beside the quick join (the seeded account is there
// to sign in with). Every other key stays as it was; the file is its owner's
// alone, as the client keeps it.
bool writeDevUserConfig(const QString &path, QString *error = nullptr);
