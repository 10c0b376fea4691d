#pragma once

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QString>

#include <exception>
#include <new>

// Runs a callback that handles what the server sent (a reply, an answer, a
// time-out result). Whatever it throws is logged as a warning naming `what`
// and goes no further: no server message may end the program, and nothing may
// be thrown through the event loop.
template<typename Fn>
void runGuarded(const QString &what, Fn &&fn) noexcept
{
    try {
        fn();
    } catch (const nlohmann::json::exception &e) {
        qWarning().noquote() << what << "failed: json error" << e.id << e.what();
    } catch (const std::bad_alloc &) {
        qWarning().noquote() << what << "failed: out of memory";
    } catch (const std::exception &e) {
        qWarning().noquote() << what << "failed:" << e.what();
    } catch (const QString &text) {
        qWarning().noquote() << what << "failed:" << text;
    } catch (const char *text) {
        qWarning().noquote() << what << "failed:" << text;
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}
