#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <string>

// Reading the user's "log4qt.properties" and the checks that keep whatever it
// holds from crashing or stalling the program.
namespace logproperties {

// What one reading of the file came to. Each text is said on standard error
// as the reading finds it; the log should hold them too (logger "logging").
struct Outcome
{
    // Why the file was refused, empty when it was applied.
    QString refusal;
    // What else the reading has to tell: a line read as ISO-8859-1, an
    // appender that could not be made and is left out.
    QStringList notices;
};

// Reads the properties file and applies it, or refuses it whole: a file that
// log4cxx throws at, or that would crash or stall the program, is undone to
// the last logger, so the program goes on with its built-in log alone, never
// with half a file. Nothing here may log through Qt, and no line may reach
// the loggers while it runs.
Outcome configureFromProperties(const QString &path);

// The readable form of what log4cxx threw: its class and its text.
QString describe(const std::exception &error);

// The keys and values of a properties text, as log4cxx's own reading
// (Properties::load) gives them: its separators, escapes, continuation lines
// and comments, the last of equal keys winning. Byte for byte: log4cxx reads
// each byte as one ISO-8859-1 character, and each of its characters is that
// byte here. Takes time linear in the text's size, where log4cxx's own takes
// time that grows with its square.
std::map<std::string, std::string> parse(const QByteArray &text);

} // namespace logproperties
