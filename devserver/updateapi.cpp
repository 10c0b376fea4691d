/*
 * Serves the update side of the dev server: a version check, an upload endpoint that keeps what it
 * is sent, and package downloads. The handlers meet in the server's one UpdateState, which
 * supplies the answers and packages and collects the queries and reports. packageAddress builds
 * addresses that fall under the download route's prefix.
 */
#include "devserver/updateapi.h"

#include "devserver/devserver.h"

#include <QUrl>

namespace {
const QString kDownloads = QStringLiteral("/downloads/");
} // namespace

QString packageAddress(DevServer &server, const QString &name)
{
    QString base = server.apiBase();
    // The prefix brings its own slash, so a base ending in "//" loses both first.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // A slash in the name is encoded too: "a b/c" becomes "a%20b%2Fc".
    return base + kDownloads + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

void installUpdateApi(DevServer &server)
{
    server.http().route("GET", QStringLiteral("/api/rtc/version/update"),
                        // The client asks at start-up, before it holds an
                        // access token.
                        [&server](const HttpRequest &request) {
                            // Looked up on each request, so a version or errcode set after
                            // installation shows in the next answer.
                            UpdateState &state = server.state<UpdateState>();
                            state.checks << request.query;
                            json answer{{"errcode", state.errcode}};
                            if (!state.version.is_null()) {
                                answer["version"] = state.version;
                            }
                            return HttpResponse::json(answer);
                        });

    server.http().route("POST", QStringLiteral("/api/rtc/uploadfiles"),
                        [&server](const HttpRequest &request) {
                            // A nonzero code refuses the upload before its body is parsed or kept.
                            if (const int refused = server.accessTokenError(request)) {
                                return DevServer::accessTokenRefusal(refused);
                            }
                            const json body = DevServer::jsonBody(request);
                            if (!body.is_object()) {
                                return DevServer::errorReply(kDevErrBadRequest,
                                                             QStringLiteral("JSON object expected"));
                            }
                            server.state<UpdateState>().uploadReports << body;
                            return HttpResponse::json(json{{"errcode", 0}});
                        });

    server.http().routePrefix("GET", kDownloads, [&server](const HttpRequest &request) {
        const UpdateState &state = server.state<UpdateState>();
        // "/downloads/a.bin" gives the key "a.bin"; the match is exact, including case.
        const QString name = request.path.mid(kDownloads.size());
        const auto it = state.packages.constFind(name);
        if (it == state.packages.constEnd()) {
            return HttpResponse::error(404, "no such package");
        }
        return HttpResponse::text(*it, 200, "application/octet-stream");
    });
}
