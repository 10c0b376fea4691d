#pragma once

#include <log4cxx/logstring.h>

#include <string>

// The log holds chat, names and rooms: every file the logging writes, and
// every folder it makes for one, is the owner's alone, whatever appender or
// rolling policy a properties file names.
namespace logfiles {

// Files and folders made while one of these is alive are the owner's alone.
class OwnerOnlyScope
{
public:
    OwnerOnlyScope();
    ~OwnerOnlyScope();
    OwnerOnlyScope(const OwnerOnlyScope &) = delete;
    OwnerOnlyScope &operator=(const OwnerOnlyScope &) = delete;
};

// The name in the bytes log4cxx opens it by (the C library's character set),
// which are not always the bytes Qt would give it.
std::string nativeName(const log4cxx::LogString &name);

// Makes the folder and the missing ones on the way to it, each the owner's
// alone. Folders that exist are left as they are.
void makeOwnerOnlyFolders(const std::string &folder);

// Every appender that writes a file, wherever it hangs: its file made the
// owner's alone if an earlier run left it laxer, and its roll-overs made to
// write owner-only files. Runs after every configuration.
void ownAllAppenders();

} // namespace logfiles
