#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace auravox::test {

// One client connection. Kept until the server goes away, even after the
// client left, because a handler or a requestReceived slot may pump the event
// loop (a nested download) while the code below still holds it.
struct LocalHttpServer::Connection
{
    QPointer<QTcpSocket> socket;
    int id = 0;
    QByteArray input;
    bool busy = false;       // a request is being answered or held
    QByteArray heldPath;     // set while a neverAnswer route holds the request
    HttpResponse streaming;  // the response whose body is being streamed
    qint64 streamed = 0;
    std::unique_ptr<QTimer> chunkTimer;
};

namespace {

// A self-signed certificate for 127.0.0.1 and localhost, valid 2000-2099, and
// its key. Only for this test server.
const char kTlsCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBmDCCAT6gAwIBAgICEAAwCgYIKoZIzj0EAwIwLDESMBAGA1UEAwwJMTI3LjAu
MC4xMRYwFAYDVQQKDA1BdXJhdm94IHRlc3RzMCAXDTAwMDEwMTAwMDAwMFoYDzIw
OTkxMjMxMjM1OTU5WjAsMRIwEAYDVQQDDAkxMjcuMC4wLjExFjAUBgNVBAoMDUF1
cmF2b3ggdGVzdHMwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARDUL6NFkmbTIIA
F+ug2Ci2lKC16ls/fgpuNT3qofaPEKgEwxzFO22gJI3qyR2n/dYcNbgKsGN+kcXP
jMSM2RyOo04wTDAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwDwYDVR0TAQH/
BAUwAwEB/zAdBgNVHQ4EFgQUpo5bi1TaZ9VuZ8ykpkr2YUYSqNkwCgYIKoZIzj0E
AwIDSAAwRQIhAIu9q4z+NMvOhxSq24UxE8NRXF3kCSEhG/n9cf/qw+uIAiA2hP/O
3dUgTLl80DNn+3/1NutY4iKQF65J4rDOFQlpYg==
-----END CERTIFICATE-----
)";
const char kTlsKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgrEjWs/C8vj2urx+/
Fc1Lw9LE1vYqxby1lUi+OhKpQKahRANCAARDUL6NFkmbTIIAF+ug2Ci2lKC16ls/
fgpuNT3qofaPEKgEwxzFO22gJI3qyR2n/dYcNbgKsGN+kcXPjMSM2RyO
-----END PRIVATE KEY-----
)";

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QByteArray HttpRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpResponse HttpResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append({"Content-Type", contentType});
    return response;
}

HttpResponse HttpResponse::redirect(const QByteArray &location, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    return response;
}

HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

char HttpResponse::streamByte(qint64 index)
{
    return static_cast<char>('a' + index % 26);
}

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    if (m_server)
        m_server->close();
    for (Connection *connection : m_connections) {
        connection->chunkTimer.reset();
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket;
        }
        delete connection;
    }
}

bool LocalHttpServer::listen(std::unique_ptr<QTcpServer> server)
{
    if (m_server || !server->listen(QHostAddress::LocalHost, 0))
        return false;
    m_server = std::move(server);
    // A TLS connection becomes pending only once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::onNewConnection);
    return true;
}

bool LocalHttpServer::start()
{
    return listen(std::make_unique<QTcpServer>());
}

bool LocalHttpServer::startTls()
{
    if (!QSslSocket::supportsSsl())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tlsCertificate());
    configuration.setPrivateKey(QSslKey(QByteArray(kTlsKey), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_tls = listen(std::move(server));
    return m_tls;
}

QSslCertificate LocalHttpServer::tlsCertificate()
{
    return QSslCertificate(QByteArray(kTlsCertificate));
}

quint16 LocalHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(port()).arg(path);
}

void LocalHttpServer::route(const QByteArray &path, const HttpResponse &response)
{
    m_routes.insert(path, [response](const HttpRequest &) { return response; });
}

void LocalHttpServer::route(const QByteArray &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

bool LocalHttpServer::answerHeld(const QByteArray &path, const HttpResponse &response)
{
    for (Connection *connection : m_connections) {
        if (connection->socket && connection->heldPath == path) {
            connection->heldPath.clear();
            send(connection, response);
            return true;
        }
    }
    return false;
}

int LocalHttpServer::hits(const QByteArray &path) const
{
    int count = 0;
    for (const HttpRequest &request : m_requests)
        count += request.path() == path ? 1 : 0;
    return count;
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        connection->id = static_cast<int>(m_connections.size()) + 1;
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { processInput(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [connection] {
            connection->chunkTimer.reset();
            connection->heldPath.clear();
            if (connection->socket)
                connection->socket->deleteLater();
        });
    }
}

void LocalHttpServer::processInput(Connection *connection)
{
    while (connection->socket && !connection->busy) {
        connection->input += connection->socket->readAll();
        const qsizetype headEnd = connection->input.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;

        HttpRequest request;
        request.connection = connection->id;
        const QList<QByteArray> lines = connection->input.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qsizetype bodyLength = request.header("Content-Length").toLongLong();
        const qsizetype bodyStart = headEnd + 4;
        if (connection->input.size() < bodyStart + bodyLength)
            return;
        request.body = connection->input.mid(bodyStart, bodyLength);
        connection->input.remove(0, bodyStart + bodyLength);

        connection->busy = true;
        m_requests.append(request);
        emit requestReceived(request);
        if (!connection->socket)
            return;

        const auto route = m_routes.constFind(request.path());
        const HttpResponse response = route != m_routes.constEnd()
            ? (*route)(request)
            : HttpResponse::text("no route for " + request.path() + "\n", 404);
        if (!connection->socket)
            return;
        if (response.neverAnswer) {
            connection->heldPath = request.path();
            return;
        }
        send(connection, response);
    }
}

void LocalHttpServer::send(Connection *connection, const HttpResponse &response)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    const bool streamed = response.streamBytes > 0;
    const bool closing = response.close || !response.declareLength;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.declareLength)
        head += "Content-Length: "
            + QByteArray::number(streamed ? response.streamBytes : response.body.size()) + "\r\n";
    if (closing)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    if (!streamed) {
        socket->write(response.body);
        finishResponse(connection, closing);
        return;
    }
    connection->streaming = response;
    connection->streamed = 0;
    connection->chunkTimer = std::make_unique<QTimer>();
    connect(connection->chunkTimer.get(), &QTimer::timeout, this, [this, connection] { sendNextChunk(connection); });
    connection->chunkTimer->start(qMax(0, response.chunkIntervalMs));
}

void LocalHttpServer::sendNextChunk(Connection *connection)
{
    const HttpResponse &response = connection->streaming;
    if (!connection->socket)
        return;
    const qint64 size = qMin<qint64>(qMax(1, response.chunkBytes), response.streamBytes - connection->streamed);
    QByteArray chunk(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        chunk[i] = HttpResponse::streamByte(connection->streamed + i);
    connection->socket->write(chunk);
    connection->streamed += size;
    if (connection->streamed >= response.streamBytes) {
        // Stopped from its own timeout: the timer goes at the next loop turn.
        connection->chunkTimer->stop();
        connection->chunkTimer.release()->deleteLater();
        finishResponse(connection, response.close || !response.declareLength);
    }
}

void LocalHttpServer::finishResponse(Connection *connection, bool closing)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    if (closing) {
        // Flushes what is still queued first.
        socket->disconnectFromHost();
        return;
    }
    connection->busy = false;
    // The next request on this connection may already be waiting.
    QTimer::singleShot(0, this, [this, connection] { processInput(connection); });
}

} // namespace auravox::test
