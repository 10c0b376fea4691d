/*
 * Walks the argument list from left to right and pairs each registered option name with the
 * argument after it. addOption() fills lists that share one index, parse() moves a position along
 * the arguments, and tryOption() either consumes a name with its value or leaves the position
 * alone. Options have to be registered before parse(), since an unknown name counts as an unused
 * value.
 */
#include "optionparser.h"

#include <QCoreApplication>

OptionParser::OptionParser(const QStringList &arguments)
    : m_arguments(arguments)
{
}

void OptionParser::addOption(const QString &name, int kind, const QStringList &values)
{
    if (m_optionNames.contains(name)) {
        return;
    }
    m_optionNames.append(name);
    m_optionKinds.append(kind);
    m_optionValues.append(values);
}

bool OptionParser::parse()
{
    m_errorText.clear();
    m_results.clear();
    m_unusedValues.clear();
    const int end = m_arguments.size();
    // Argument 0 is the program's own name.
    int position = 1;
    while (position < end) {
        for (int i = 0; i < m_optionNames.size() && position < end; ++i) {
            QVariant value;
            switch (tryOption(i, &position, &value)) {
            case Try::Failed:
                return false;
            case Try::Value:
                m_results.insert(m_optionNames.at(i), value);
                break;
            case Try::NotThere:
                break;
            }
        }
        // A registered name can stand here when its turn in the pass is over: with -s registered
        // before -r, "-r room -s key" takes -r first and leaves -s for the next round.
        if (position < end && !m_optionNames.contains(m_arguments.at(position))) {
            m_unusedValues.append(m_arguments.at(position));
            ++position;
        }
    }
    return true;
}

OptionParser::Try OptionParser::tryOption(int index, int *position, QVariant *value)
{
    const QString &name = m_optionNames.at(index);
    if (m_arguments.at(*position) != name) {
        return Try::NotThere;
    }
    ++*position;
    if (*position >= m_arguments.size()) {
        m_errorText
            = QCoreApplication::translate("OptionParser", "\"%1\" must have a parameter").arg(name);
        return Try::Failed;
    }
    // Taken whatever it looks like: in "-s -r" the value of -s is "-r".
    const QString &argument = m_arguments.at(*position);
    ++*position;
    if (m_optionKinds.at(index) == kInteger) {
        bool ok = false;
        const qlonglong number = argument.toLongLong(&ok, 10);
        if (!ok) {
            m_errorText = QCoreApplication::translate("OptionParser", "\"%1\" must be an integer")
                              .arg(name);
            return Try::Failed;
        }
        *value = number;
    } else {
        *value = argument;
    }
    return Try::Value;
}
