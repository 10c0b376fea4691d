#pragma once

#include <QString>

#include <exception>

// Reading the user's "log4qt.properties" and the checks that keep whatever it
// holds from crashing or stalling the program.
namespace logproperties {

// Reads the properties file and applies it, or refuses it whole: a file that
// log4cxx throws at, or that would stall the program, is undone to the last
// logger, so the program goes on with its built-in log alone, never with
// half a file. Returns why it was refused (already said on standard error),
// or nothing. Nothing here may log through Qt.
QString configureFromProperties(const QString &path);

// The readable form of what log4cxx threw: its class and its text.
QString describe(const std::exception &error);

} // namespace logproperties
