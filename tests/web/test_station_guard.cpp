// The station page under hostile clients: raw HTTP on a free port of the
// loopback address, from several of its source addresses.
#include "app/StationWeb.h"
#include "common/Log.h"
#include "support/MainWindowHarness.h"
#include "web/StationWebServer.h"
#include "web/WebPassword.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace auravox;
using namespace auravox::test;

namespace {

const QDateTime kSundayMorning(QDate(2026, 3, 1), QTime(10, 5, 30));
const QString kPassword = QStringLiteral("hilltop-repeater");

// Runs the event loop until `done` (a guard of a minute ends a hung test).
bool runUntil(const std::function<bool()> &done)
{
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(60000);
    while (!done() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// One client connection from a chosen loopback address, and the answers'
// status codes as they come back.
struct Client
{
    explicit Client(quint16 port, const QString &from = QStringLiteral("127.0.0.1"))
    {
        socket.bind(QHostAddress(from), 0);
        socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        runUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; });
    }

    void send(const QByteArray &bytes) { socket.write(bytes); }

    // The status codes of the whole answers so far, in order.
    QList<int> statuses() const
    {
        QList<int> out;
        for (qsizetype at = 0;;) {
            const qsizetype end = received.indexOf("\r\n\r\n", at);
            if (end < 0)
                return out;
            const QByteArray head = received.mid(at, end - at);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (received.size() < end + 4 + length)
                return out;
            out << head.mid(9, 3).toInt();
            at = end + 4 + length;
        }
    }
    QList<int> waitFor(int answers)
    {
        runUntil([&] { return statuses().size() >= answers || closed; });
        return statuses();
    }
    bool waitClosed()
    {
        return runUntil([&] { return closed; });
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

quint16 g_port = 0; // the page's, for the Host header

QByteArray login(const QString &password, const QByteArray &extra = QByteArray())
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), password}}).toJson();
    return "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(g_port)
           + "\r\nContent-Type: application/json\r\n" + extra + "Content-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

class StationGuard : public ::testing::Test
{
protected:
    StationGuard()
        : h(kSundayMorning, true, nullptr, QString(), false, [](AppDeps &deps) {
              deps.webServer = true;
              deps.webPort = 0;
              deps.webOptions.sweepMs = 10;
          })
    {
        QString error;
        EXPECT_TRUE(
            WebPassword::store(h.folder() + QLatin1Char('/') + WebPassword::kFileName, kPassword, &error, 1000));
        g_port = port();
        host = "Host: 127.0.0.1:" + QByteArray::number(g_port) + "\r\n";
    }

    StationWebServer &server() { return *h.windows().stationWeb().server(); }
    quint16 port() { return server().port(); }
    QByteArray get(const QByteArray &path)
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n\r\n";
    }

    MainWindowHarness h;
    QByteArray host;
};

QString from(int i)
{
    return QStringLiteral("127.0.%1.%2").arg(i / 200).arg(2 + i % 200);
}

} // namespace

TEST_F(StationGuard, EveryLoopbackAddressSharesOneLoginLimitAndTheOperatorStillGetsIn)
{
    // Fifteen wrong guesses (all the connections one source may hold but
    // one), each from an address of its own: five are checked, the others
    // wait for the one turn every twelve seconds.
    std::vector<std::unique_ptr<Client>> guesses;
    for (int i = 0; i < 15; ++i) {
        guesses.push_back(std::make_unique<Client>(port(), from(i)));
        ASSERT_FALSE(guesses.back()->closed) << from(i).toStdString();
        guesses.back()->send(login(QStringLiteral("guess-number-%1").arg(i)));
    }
    auto answered = [&] {
        int n = 0;
        for (const auto &g : guesses)
            n += static_cast<int>(g->statuses().size());
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return answered() + server().waitingLogins() == 15 && answered() == 5; }));
    for (const auto &g : guesses)
        for (const int status : g->statuses())
            EXPECT_EQ(status, 401);
    h.clock().advanceSeconds(12);
    ASSERT_TRUE(runUntil([&] { return answered() == 6; }));
    EXPECT_EQ(server().waitingLogins(), 9);

    // The guessers give up; their attempts are dropped unchecked, and the
    // operator's right password is checked at the next turn.
    guesses.clear();
    ASSERT_TRUE(runUntil([&] { return server().waitingLogins() == 0; }));
    Client op(port(), QStringLiteral("127.0.0.1"));
    op.send(login(kPassword));
    ASSERT_TRUE(runUntil([&] { return server().waitingLogins() == 1; }));
    h.clock().advanceSeconds(12);
    EXPECT_EQ(op.waitFor(1), QList<int>{200});

    // One wrong guess every turn from somebody else does not shut the
    // operator out: the attempts are checked in the order they came.
    Client other(port(), QStringLiteral("127.0.0.77"));
    other.send(login(QStringLiteral("guess-again-1")));
    ASSERT_TRUE(runUntil([&] { return server().waitingLogins() == 1; }));
    Client op2(port(), QStringLiteral("127.0.0.1"));
    op2.send(login(kPassword));
    ASSERT_TRUE(runUntil([&] { return server().waitingLogins() == 2; }));
    h.clock().advanceSeconds(12);
    EXPECT_EQ(other.waitFor(1), QList<int>{401});
    other.send(login(QStringLiteral("guess-again-2")));
    ASSERT_TRUE(runUntil([&] { return server().waitingLogins() == 2; }));
    h.clock().advanceSeconds(12);
    EXPECT_EQ(op2.waitFor(1), QList<int>{200});
    EXPECT_EQ(other.statuses().size(), 1);
}

TEST_F(StationGuard, PipelinedRequestsAreAnsweredInTheirOrder)
{
    Client c(port());
    c.send(get("/api/status") + login(QStringLiteral("not-the-password")) + get("/api/announcements") + get("/nope"));
    EXPECT_EQ(c.waitFor(4), (QList<int>{200, 401, 200, 404}));
    EXPECT_FALSE(c.closed);
    // The login's answer carries no cookie meant for a later request.
    EXPECT_FALSE(c.received.contains("Set-Cookie"));
}

TEST_F(StationGuard, AmbiguousFramingIsRefusedAndTheConnectionClosed)
{
    const QByteArray smuggled = "GET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray start = "POST /api/login HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n";
    const QList<QByteArray> cases = {
        start + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}" + smuggled,
        start + "Content-Length: 2, 40\r\n\r\n{}" + smuggled,
        start + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + smuggled,
        start + "Content-Length: +2\r\n\r\n{}" + smuggled,
        start + "X-Folded: a\r\n Content-Length: 2\r\n\r\n{}" + smuggled,
        start + "Content-Length: 2\n\r\n{}" + smuggled,
        start + "Transfer-Encoding: chunked\r\n\r\n10000000000000002\r\n{}\r\n0\r\n\r\n" + smuggled,
        start + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n\r\n" + smuggled,
        QByteArray::fromHex("160301020001000100") + smuggled, // a TLS greeting
        "\x01\x02 garbage\r\n\r\n" + smuggled,
    };
    for (const QByteArray &request : cases) {
        Client c(port());
        c.send(request);
        EXPECT_TRUE(c.waitClosed()) << request.toStdString();
        EXPECT_EQ(c.statuses(), QList<int>{400}) << request.toStdString();
        EXPECT_TRUE(c.received.contains("\"error\"")) << request.toStdString();
    }
    // Well framed chunks are read, and the connection goes on.
    Client chunked(port());
    chunked.send(start
                 + "Transfer-Encoding: chunked\r\n\r\n8\r\n{\"passwo\r\n12;x=y\r\nrd\":\"not-the-one\"}\r\n0\r\n\r\n"
                 + get("/api/status"));
    EXPECT_EQ(chunked.waitFor(2), (QList<int>{401, 200}));
    EXPECT_FALSE(chunked.closed);
}

TEST_F(StationGuard, ExpectContinueIsAnsweredWithinTheBodyLimit)
{
    Client c(port());
    const QByteArray body = R"({"password":"not-the-one"})";
    c.send("POST /api/login HTTP/1.1\r\n" + host
           + "Content-Type: application/json\r\nExpect: 100-continue\r\n"
             "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return c.received.contains("\r\n\r\n"); }));
    EXPECT_EQ(c.received, "HTTP/1.1 100 Continue\r\n\r\n");
    c.received.clear();
    c.send(body);
    EXPECT_EQ(c.waitFor(1), QList<int>{401});

    Client big(port());
    big.send(
        "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 100000\r\n\r\n");
    EXPECT_TRUE(big.waitClosed());
    EXPECT_EQ(big.statuses(), QList<int>{417});
    EXPECT_TRUE(big.received.contains("8192 bytes at most"));
}

TEST_F(StationGuard, HeldSocketsDoNotLockThePageOutAndAreClosedPastTheirBounds)
{
    // Forty connections that never finish a request, from all over the loopback.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<Client>(port(), from(i)));
        held.back()->send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1");
    }
    ASSERT_TRUE(runUntil([&] { return server().connections() <= 16; }));
    // A new client gets in at once, in place of the longest-waiting one; the
    // station's announcements go on meanwhile.
    Client page(port(), QStringLiteral("127.0.0.1"));
    page.send(get("/api/status"));
    EXPECT_EQ(page.waitFor(1), QList<int>{200});
    EXPECT_FALSE(h.announce().isEmpty());

    // Within the request bound the held ones stay; past it they are closed,
    // while the page's connection, idle after its answer, stays until the idle bound.
    h.clock().advanceSeconds(4);
    page.send(get("/api/announcements"));
    EXPECT_EQ(page.waitFor(2), (QList<int>{200, 200}));
    h.clock().advanceSeconds(2);
    ASSERT_TRUE(runUntil([&] { return server().connections() == 1; }));
    for (const auto &c : held)
        EXPECT_TRUE(c->waitClosed());
    h.clock().advanceSeconds(12);
    page.send(get("/api/status"));
    EXPECT_EQ(page.waitFor(3), (QList<int>{200, 200, 200}));
    h.clock().advanceSeconds(16);
    EXPECT_TRUE(page.waitClosed());
    EXPECT_EQ(server().connections(), 0);

    // A request that started but was never finished is closed past the bound too.
    Client slow(port());
    slow.send(get("/api/status") + "GET /api/status HTTP/1.1\r\nHost: 1");
    EXPECT_EQ(slow.waitFor(1), QList<int>{200});
    h.clock().advanceSeconds(5);
    EXPECT_TRUE(slow.waitClosed());
}

TEST_F(StationGuard, TheLogTailShowsAddressesWithoutTheirSecrets)
{
    qCWarning(lcWeb).noquote() << "fetching https://ham:s3cret@api.example.net/v2/obs?station=K1ABC&apiKey=0123abcd#now"
                                  " and ftp://files.example.org/pub/wx.txt";
    Client c(port());
    c.send(get("/api/log"));
    ASSERT_EQ(c.waitFor(1), QList<int>{200});
    const QByteArray body = c.received.mid(c.received.indexOf("\r\n\r\n") + 4);
    const QJsonArray journal = QJsonDocument::fromJson(body).object().value(QStringLiteral("journal")).toArray();
    QString line;
    for (const QJsonValue &v : journal)
        if (v.toString().contains(QStringLiteral("fetching")))
            line = v.toString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("fetching https://api.example.net/v2/obs?… and "
                                             "ftp://files.example.org/pub/wx.txt")))
        << line.toStdString();
    EXPECT_FALSE(body.contains("s3cret"));
    EXPECT_FALSE(body.contains("0123abcd"));
}
