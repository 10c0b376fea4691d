#pragma once

#include <log4cxx/logstring.h>

#include <string>

// The log holds chat, names and rooms: every file the logging writes, and
// every folder it makes for one, is the owner's alone, whatever appender or
// rolling policy a properties file names.
namespace logfiles {

// Gives the calling thread a umask of its own (unshare(CLONE_FS)), tightened
// to the owner's alone for the thread's whole life, so that every file and
// folder it makes, and every program it starts (gzip, zip), is the owner's
// while the rest of the program keeps the user's umask. The thread's current
// folder is then its own too, fixed at this moment. False where the system
// refuses it: OwnerOnlyScope then tightens the process umask around each
// action instead.
bool keepOwnerOnlyUmask();

// Files and folders made while one of these is alive are the owner's alone.
// Nothing to do on a thread that keeps its own owner-only umask.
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

// Every appender that writes a file, wherever it hangs: its file, and every
// backup its rolling policy names that is there already, made the owner's
// alone if an earlier run left them laxer, and its roll-overs made to write
// owner-only files. Runs after every configuration.
void ownAllAppenders();

// The files a rolling policy's FileNamePattern names ("%i" an index, "%d" a
// date, a ".gz" or ".zip" backup also before it is compressed) that exist:
// regular files of the user's, made the owner's alone. Links on the way
// below the pattern's first folder are not followed.
void ownBackups(const log4cxx::LogString &fileNamePattern);

} // namespace logfiles
