#include "DeviceSimulator.h"

#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace {

// A tiny HTTP/1.1 server on loopback: one canned answer per path.
class HttpServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;
        bool stall = false;
        int dripMs = 0; // the body one byte at a time, this far apart
    };

    // Port 0 lets the system choose a free port, which url() reads back. Test programs running
    // side by side therefore don't compete for a fixed one.
    HttpServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Takes the socket over from m_server. Nothing deletes it on disconnect, so it
                // stays until this object goes, and its address stays a unique key in m_buffers
                // until then.
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            }
        });
    }

    // The path is put straight after the port, so it must begin with a slash and be spelled
    // exactly like its key in routes.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // Looked up when a request arrives, not when a load starts, so a test can put a new answer
    // under a path it has used before.
    std::map<QByteArray, Route> routes;
    QStringList requested;

private:
    void onRead(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        const QByteArray path = buf.split(' ').value(1);
        requested << QString::fromLatin1(path);
        const auto it = routes.find(path);
        const Route route = it == routes.end() ? Route{404, "text/plain", "not found"} : it->second;
        if (route.stall)
            return;
        QPointer<QTcpSocket> socket(s);
        if (route.dripMs > 0) {
            s->write("HTTP/1.1 200 X\r\nContent-Type: " + route.contentType +
                     "\r\nContent-Length: " + QByteArray::number(route.body.size()) + "\r\n\r\n");
            auto *drip = new QTimer(s);
            auto sent = std::make_shared<qsizetype>(0);
            connect(drip, &QTimer::timeout, s, [s, drip, sent, body = route.body] {
                if (*sent == body.size())
                    return drip->stop();
                s->write(body.mid((*sent)++, 1));
            });
            drip->start(route.dripMs);
            return;
        }
        QTimer::singleShot(route.delayMs, this, [socket, route] {
            if (!socket)
                return;
            socket->write("HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: " + route.contentType +
                          "\r\nContent-Length: " + QByteArray::number(route.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + route.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

// A loopback port with nobody listening.
quint16 closedPort()
{
    // The system hands out a free port, and closing the listener gives it back. A connect to it is
    // then refused at once instead of running into a timeout.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// An entry with the keys the reader asks for, plus a summary, which it can do without. The summary
// goes in byte for byte without JSON escaping, so tests can pass broken encodings, but a quote or
// backslash in it would change the document.
QByteArray entryJson(const char *summary = "s")
{
    return QByteArray(R"({"description": "d", "arch": ["arm64"], "dependencies.mandatory": [],
        "dependencies.recommended": [], "categories": [], "conflicts": [], "capabilities": [], "summary": ")") +
           summary + "\"}";
}

// Builds an object with one entry per name in the order given. A name listed twice gives a
// duplicate key, and names are not escaped either.
QByteArray catalog(const QList<QByteArray> &names)
{
    QByteArray out = "{";
    // Only the opening brace is there before the first name, so a size above 1 means that a comma
    // is due.
    for (const auto &n : names)
        out += (out.size() > 1 ? "," : "") + ("\"" + n + "\": ") + entryJson();
    return out + "}";
}

// Gives each test its own HOME, server and client. The registry list and the two fallback
// documents are plain files in that HOME, so a test controls what the client finds by writing or
// removing them.
class RegistryClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion that fails here ends SetUp before HOME is touched. The client member
        // already exists at this point and was built while HOME still had its old value.
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        // The fallback names occur in no served document, so a result shows by its names alone
        // whether an entry came from the network or from here.
        writeFile("data.json", catalog({"fallback-a", "fallback-b"}));
        writeFile("bundle.json", R"([{"name": "fallback bundle"}])");
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    // WriteOnly empties an existing file first, so a second call replaces the content. The file is
    // closed when f goes out of scope, so the whole content is on disk before a load starts.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(m_home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Registry list from (name, url) pairs; an empty url leaves the key out.
    void writeRegistries(const QList<std::pair<QString, QString>> &regs, const char *key = "public_data_url")
    {
        ordered_json items = ordered_json::array();
        for (const auto &[name, url] : regs) {
            ordered_json item = {{"name", name.toStdString()}};
            if (!url.isEmpty())
                item[key] = url.toStdString();
            items.push_back(item);
        }
        // The double braces matter: a list of one pair whose first part is a string becomes an
        // object with the key "items", not an array.
        writeFile("orvale-registry.conf", QByteArray::fromStdString(ordered_json{{"items", items}}.dump()));
    }

    // Turns the asynchronous call into a blocking one. No value means that the load failed as a
    // whole, while an empty list means that it ran and found nothing, and the tests rely on that
    // difference.
    std::optional<ContainerList> getAll(QString *out = nullptr)
    {
        bool finished = false;
        std::optional<ContainerList> result;
        // Google Test allows one capture of stdout at a time, so each CaptureStdout needs its
        // GetCapturedStdout before the next load.
        testing::internal::CaptureStdout();
        m_client.getAll([&](std::optional<ContainerList> r) {
            result = std::move(r);
            finished = true;
        });
        // Turns the event loop that serves both the client and the server. The ten seconds are
        // only an upper limit; the wait ends soon after the callback has run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        // Fetched even when the caller does not ask for the text, because this call is also what
        // ends the capture.
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        if (out)
            *out = printed;
        return result;
    }

    // The same wait as in getAll, for bundles. Here out is written without a check, so it must not
    // be null.
    std::optional<std::vector<ordered_json>> getAllBundle(QString *out)
    {
        bool finished = false;
        std::optional<std::vector<ordered_json>> result;
        testing::internal::CaptureStdout();
        m_client.getAllBundle([&](std::optional<std::vector<ordered_json>> r) {
            result = std::move(r);
            finished = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        *out = QString::fromStdString(testing::internal::GetCapturedStdout());
        return result;
    }

    // Keeps order and duplicates, so comparing the result also checks the sequence of the entries.
    static QStringList names(const ContainerList &list)
    {
        QStringList out;
        for (const auto &e : list)
            out << e->nameOrEmpty();
        return out;
    }

    // Members are destroyed from the last to the first: the client goes while its server still
    // exists, and the temporary directory is removed after both.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    HttpServer m_server;
    RegistryClient m_client;
};

} // namespace

// An entry is named by its key: "a" carries "name": "other" and still comes out as "a". Both
// registries have an "a" and both stay, unlike duplicates within one catalog, where the later one
// replaces the first.
TEST_F(RegistryClientTest, RegistriesConcatenateInListOrder)
{
    // The first registry answers last: order must still follow the list.
    m_server.routes["/one.json"] = {
        200, "application/json", R"({"b": )" + entryJson() + R"(, "a": {"name": "other", "description": "d", "arch": [],
                                    "dependencies.mandatory": [], "dependencies.recommended": [], "categories": [],
                                    "conflicts": [], "capabilities": []}})",
        300};
    m_server.routes["/two.json"] = {200, "application/json", catalog({"a", "c"})};
    // A registry without a URL adds no entries, prints no line and does not stop the ones after
    // it.
    writeRegistries({{"One", m_server.url("/one.json")}, {"No data", {}}, {"Two", m_server.url("/two.json")}});
    QString printed;
    const auto result = getAll(&printed);
    ASSERT_TRUE(result);
    EXPECT_EQ(names(*result), (QStringList{"b", "a", "a", "c"}));
    EXPECT_EQ(printed, QStringLiteral("Got data for One\nGot data for Two\n"));
}

TEST_F(RegistryClientTest, HttpErrorsAndUnsupportedSchemesAreSkippedSilently)
{
    // The body is a good catalog on purpose: if the client read bodies of failed answers, "never"
    // would show up in the result.
    m_server.routes["/500.json"] = {500, "application/json", catalog({"never"})};
    m_server.routes["/ok.json"] = {200, "application/json", catalog({"ok"})};
    // Four registries fail in different ways ahead of the good one. "/404.json" has no route and
    // gets the server's default answer, and the file URL must be turned down for its scheme, not
    // opened.
    writeRegistries({{"Missing", m_server.url("/404.json")},
                     {"Broken", m_server.url("/500.json")},
                     {"Ftp", "ftp://127.0.0.1/data.json"},
                     {"File", "file:///etc/hostname"},
                     {"Ok", m_server.url("/ok.json")}});
    QString printed;
    const auto result = getAll(&printed);
    ASSERT_TRUE(result);
    EXPECT_EQ(names(*result), QStringList{"ok"}); // no fallback for HTTP statuses
    EXPECT_EQ(printed, QStringLiteral("Got data for Ok\n"));
}

TEST_F(RegistryClientTest, UnreachableRegistriesFallBackToTheLocalCatalog)
{
    const QString refused = QStringLiteral("http://127.0.0.1:%1/data.json").arg(closedPort());
    // The request is taken but not answered. The body "{}" is not sent; it only fills the place
    // before the delay and the stall flag.
    m_server.routes["/stall.json"] = {200, "application/json", "{}", 0, true};
    // Must stay well below the ten seconds of getAll, or the stalled request would outlast the
    // wait.
    m_client.setTimeoutMs(300);
    writeRegistries({{"A", refused}, {"B", m_server.url("/stall.json")}});
    QString printed;
    const auto result = getAll(&printed);
    ASSERT_TRUE(result);
    // Each unreachable registry is replaced by the whole local catalog, so two of them give its
    // two entries twice. The refused connect and the timeout are treated alike.
    EXPECT_EQ(names(*result), (QStringList{"fallback-a", "fallback-b", "fallback-a", "fallback-b"}));
    // The line for success is printed for a registry that was served from the fallback too.
    EXPECT_EQ(printed, QStringLiteral("Got data for A\nGot data for B\n"));

    // With the fallback gone as well, the load still succeeds with an empty list, because the
    // registry list itself was readable. Each of the two registries reports the missing file.
    QFile::remove(m_home.filePath("data.json"));
    const auto without = getAll(&printed);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->empty());
    EXPECT_EQ(printed, QStringLiteral("Error getting all containers data.json does not exist anywhere\n").repeated(2));
}

TEST_F(RegistryClientTest, BadDocumentsLogAndBadEntriesAreSkipped)
{
    m_server.routes["/text.json"] = {200, "text/plain", "not json"};
    m_server.routes["/array.json"] = {200, "application/json", "[]"};
    // One entry has a description of the wrong type and one is no object at all, with good ones on
    // both sides, so stopping at the first bad entry would lose "last".
    m_server.routes["/bad-entry.json"] = {
        200, "application/json",
        R"({"first": )" + entryJson() + R"(, "bad": {"description": 1}, "scalar": 7, "last": )" + entryJson() + "}"};
    m_server.routes["/ok.json"] = {200, "application/json", catalog({"ok"})};
    // Seven lines are due: one each for Text, Array, Url and Ok, and three for BadEntry, which
    // reports its data and then two skipped entries. The port in Url is above 65535, which makes
    // the address itself invalid, and that does not bring in the fallback catalog.
    writeRegistries({{"Text", m_server.url("/text.json")},
                     {"Array", m_server.url("/array.json")},
                     {"BadEntry", m_server.url("/bad-entry.json")},
                     {"Url", "http://127.0.0.1:99999999/x"},
                     {"Ok", m_server.url("/ok.json")}});
    QString printed;
    const auto result = getAll(&printed);
    ASSERT_TRUE(result);
    // Every good entry stays, also those after a bad one.
    EXPECT_EQ(names(*result), (QStringList{"first", "last", "ok"}));
    const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    // Has to end the test on failure, since the lines are read by index from here on.
    ASSERT_EQ(lines.size(), 7) << printed.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Error getting all containers ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Error getting all containers ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Got data for BadEntry"));
    // Each skipped entry named, with its registry and the reason.
    EXPECT_TRUE(lines[3].startsWith("Skipped catalog entry bad of BadEntry: ")) << lines[3].toStdString();
    // The reason must not be empty, but its wording is left open here.
    EXPECT_GT(lines[3].size(), QStringLiteral("Skipped catalog entry bad of BadEntry: ").size());
    EXPECT_EQ(lines[4], QStringLiteral("Skipped catalog entry scalar of BadEntry: entry is not an object"));
    EXPECT_TRUE(lines[5].startsWith("Error getting all containers ")) << lines[5].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("Got data for Ok"));
}

TEST_F(RegistryClientTest, DeeplyNestedDocumentsAreDroppedWhole)
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // 60 000 levels would take the stack of anything that walks them recursively.
    m_server.routes["/deep.json"] = {200, "application/json",
                                     "{\"deep\": " + entryJson() + ", \"x\": " + nested(60000) + "}"};
    m_server.routes["/at-limit.json"] = {200, "application/json",
                                         R"({"fine": )" + entryJson() + R"(, "odd": )" + nested(63) + "}"};
    m_server.routes["/bundle-deep.json"] = {200, "application/json", "[" + nested(60000) + "]"};
    m_server.routes["/version-deep.json"] = {200, "application/json",
                                             R"({"build_number": "7", "x": )" + nested(100) + "}"};
    // Nesting past the bound inside one entry loses that entry only.
    QByteArray deepEntry = entryJson();
    deepEntry.insert(1, "\"unknown\": " + nested(100) + ", ");
    m_server.routes["/deep-entry.json"] = {200, "application/json",
                                           R"({"kept": )" + entryJson() + R"(, "deeper": )" + deepEntry + "}"};
    writeRegistries({{"Deep", m_server.url("/deep.json")},
                     {"AtLimit", m_server.url("/at-limit.json")},
                     {"DeepEntry", m_server.url("/deep-entry.json")}});
    QString printed;
    const auto result = getAll(&printed);
    ASSERT_TRUE(result);
    EXPECT_EQ(names(*result), (QStringList{"fine", "kept"}));
    EXPECT_TRUE(printed.contains("Error getting all containers JSON nested deeper than 1024 levels"))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains("Skipped catalog entry deeper of DeepEntry: JSON nested deeper than 64 levels"))
        << printed.toStdString();

    writeRegistries({{"Deep", m_server.url("/bundle-deep.json")}}, "public_bundle_url");
    const auto bundles = getAllBundle(&printed);
    ASSERT_TRUE(bundles);
    EXPECT_TRUE(bundles->empty());
    EXPECT_TRUE(printed.startsWith("Error getting all bundles JSON nested deeper")) << printed.toStdString();

    const QString saved = appConfig.versionUrl;
    appConfig.versionUrl = m_server.url("/version-deep.json");
    std::optional<QString> build;
    testing::internal::CaptureStdout();
    m_client.getBuildnumber([&](QString v) { build = v; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return build.has_value(); }, 10000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(build, QStringLiteral("-1"));
    appConfig.versionUrl = saved;
}

TEST_F(RegistryClientTest, BodyDecodedByResponseCharset)
{
    // Each case pairs a header with the raw bytes of a summary. The byte E9 alone is not valid
    // UTF-8, so without a charset it is read as one character, é. A4 is the euro sign in
    // ISO-8859-15 but a different sign in ISO-8859-1, so that case shows that the stated charset
    // is really used.
    const struct {
        const char *label;
        QByteArray contentType;
        QByteArray summary;
        QString expected;
    } cases[] = {
        {"utf-8", "application/json; charset=utf-8", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"quoted upper case", "application/json;Charset=\"UTF-8\"", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        // JSON is UTF-8 by its own standard; one byte per character only when it is not valid UTF-8.
        {"no charset", "application/json", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"no charset, not UTF-8", "application/json", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"no charset, four-byte UTF-8", "application/json", "\xf0\x9f\x98\x80", QString::fromUcs4(U"\U0001F600")},
        {"unknown charset", "application/json; charset=klingon", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"iso-8859-15", "application/json; charset=iso-8859-15", "\xa4", QStringLiteral("\u20ac")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The same path is filled anew in each round, which works because the server looks up the
        // route per request.
        m_server.routes["/c.json"] = {200, c.contentType, "{\"x\": " + entryJson(c.summary.constData()) + "}"};
        writeRegistries({{"C", m_server.url("/c.json")}});
        const auto result = getAll();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ(result->front()->summary, c.expected);
    }

    // With UTF-8 stated in the header there is no second try with one byte per character: FF
    // cannot occur in UTF-8, so the document is dropped with an error. The registry list still
    // points at this path from the last round.
    m_server.routes["/c.json"] = {200, "application/json; charset=utf-8", "{\"x\": " + entryJson("\xff") + "}"};
    QString printed;
    const auto invalid = getAll(&printed);
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->empty());
    EXPECT_TRUE(printed.startsWith("Error getting all containers ")) << printed.toStdString();
}

// The device simulator's registry serving its catalog as "application/json" without a charset.
TEST_F(RegistryClientTest, SimulatorCatalogWithoutCharsetReadsAsUtf8)
{
    DeviceSimulator sim;
    QFile catalogFile(sim.filePath(QStringLiteral("catalog.json")));
    ASSERT_TRUE(catalogFile.open(QIODevice::WriteOnly));
    // The key has a character outside ASCII too, so names and values are both checked. The three
    // bytes E2 82 AC, for example, must come out as the single character €.
    catalogFile.write("{\"caf\xc3\xa9-app\": " + entryJson("Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac \xe4\xb8\xad") + "}");
    // Writes out what is still buffered, so the simulator finds a complete file when it starts.
    catalogFile.close();
    ASSERT_TRUE(sim.start(0, {QStringLiteral("--no-mqtt"), QStringLiteral("--registry-port"), QStringLiteral("0"),
                              QStringLiteral("--catalog"), catalogFile.fileName(),
                              QStringLiteral("--catalog-content-type"), QStringLiteral("application/json")}))
        << sim.output().toStdString();
    // The registry was started with port 0, so its address has to be asked for after the start.
    writeRegistries({{"Sim", sim.registryUrl() + QStringLiteral("/data.json")}});
    const auto result = getAll();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front()->nameOrEmpty(), QStringLiteral("caf\u00e9-app"));
    EXPECT_EQ(result->front()->summary, QStringLiteral("Caf\u00e9 cr\u00e8me \u20ac \u4e2d"));
}

TEST_F(RegistryClientTest, MissingOrMalformedRegistryListFailsAsAWhole)
{
    // An empty array stands for removing the file. The others are text that is no JSON, "items" as
    // an object instead of an array, and an array at the top.
    for (const QByteArray &conf :
         {QByteArray(), QByteArray("not json"), QByteArray(R"({"items": {}})"), QByteArray("[]")}) {
        SCOPED_TRACE(conf.toStdString());
        if (conf.isEmpty())
            QFile::remove(m_home.filePath("orvale-registry.conf"));
        else
            writeFile("orvale-registry.conf", conf);
        QString printed;
        // No value at all rather than an empty list. The fallback files are in place but do not
        // help, because they stand in for a registry and here no registry is known.
        EXPECT_FALSE(getAll(&printed).has_value());
        QString bundlePrinted;
        EXPECT_FALSE(getAllBundle(&bundlePrinted).has_value());
    }
}

TEST_F(RegistryClientTest, BundlesAllOrNonePerRegistry)
{
    m_server.routes["/b1.json"] = {200, "application/json", R"([{"name": "one"}, {"name": "two"}])"};
    // One element that is not an object costs the registry all its bundles, so "three" must not
    // appear. Catalogs differ here: they lose only the bad entry.
    m_server.routes["/mixed.json"] = {200, "application/json", R"([{"name": "three"}, 4])"};
    m_server.routes["/object.json"] = {200, "application/json", R"({"name": "x"})"};
    writeRegistries({{"B1", m_server.url("/b1.json")},
                     {"Mixed", m_server.url("/mixed.json")},
                     {"Object", m_server.url("/object.json")},
                     {"Gone", m_server.url("/gone.json")},
                     {"Down", QStringLiteral("http://127.0.0.1:%1/b.json").arg(closedPort())}},
                    "public_bundle_url");
    QString printed;
    const auto result = getAllBundle(&printed);
    ASSERT_TRUE(result);
    // Two bundles come from B1 and one from the fallback file, which stands in for Down. Gone
    // answers with 404, which brings no fallback, as with catalogs.
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0]["name"], "one");
    EXPECT_EQ((*result)[1]["name"], "two");
    EXPECT_EQ((*result)[2]["name"], "fallback bundle");
    const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    // Mixed and Object print one line each. Success, the 404 and the fallback are silent here,
    // while the catalog load prints a line for each registry that gave data.
    ASSERT_EQ(lines.size(), 2) << printed.toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.startsWith("Error getting all bundles ")) << line.toStdString();
}

TEST_F(RegistryClientTest, BuildNumber)
{
    // Only a text counts as a build number, so 1234 without quotes gives "-1" just like a missing
    // key. The 404 case carries a good document to show that the status decides first.
    const struct {
        const char *label;
        QByteArray path;
        HttpServer::Route route;
        QString expected;
    } cases[] = {
        {"text", "/v1", {200, "application/json", R"({"build_number": "1234"})"}, QStringLiteral("1234")},
        {"number", "/v2", {200, "application/json", R"({"build_number": 1234})"}, QStringLiteral("-1")},
        {"missing", "/v3", {200, "application/json", R"({"version": "1"})"}, QStringLiteral("-1")},
        {"not json", "/v4", {200, "text/html", "<html>"}, QStringLiteral("-1")},
        {"status 404", "/v5", {404, "application/json", R"({"build_number": "1234"})"}, QStringLiteral("-1")},
    };
    const QString saved = appConfig.versionUrl;
    // Sets the URL and runs one request to its end. The captures are by reference, so all cases
    // work on the one shared appConfig.
    auto check = [&](const QString &url, const QString &expected) {
        appConfig.versionUrl = url;
        bool finished = false;
        QString got;
        testing::internal::CaptureStdout();
        m_client.getBuildnumber([&](QString v) {
            got = v;
            finished = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_EQ(got, expected);
        // The expected value also decides the output: "-1" comes with exactly one message, and a
        // found number prints nothing.
        EXPECT_EQ(printed, expected == "-1" ? QStringLiteral("Failed to get version!\n") : QString());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_server.routes[c.path] = c.route;
        check(m_server.url(QString::fromLatin1(c.path)), c.expected);
    }
    SCOPED_TRACE("refused");
    check(QStringLiteral("http://127.0.0.1:%1/version.json").arg(closedPort()), QStringLiteral("-1"));
    appConfig.versionUrl = saved;
}

// The provider reads the catalog on a worker: while it runs the old entries stay and `loading` says so;
// a failed load says why, and the next load starts without the old reason.
TEST_F(RegistryClientTest, ProviderLoadReportsLoadingAndWhyItFailed)
{
    // The names are served in reverse order, so the expected lists below also show that the
    // provider sorts. The delay leaves time in which the old entries must still be shown.
    m_server.routes["/a.json"] = {200, "application/json", catalog({"b-entry", "a-entry"}), 200};
    m_server.routes["/broken.json"] = {200, "application/json", "{\"x\": ", 0};
    // The cases build on each other and must run in this order. An unusable registry list fails
    // the load and keeps the entries of the case before. A list that is readable but yields no
    // catalog counts as a successful load, empties the entries and still sets an error text.
    const struct {
        const char *label;
        std::function<void()> setUp;
        bool ok;
        QStringList names; // in name order
        bool error;
    } cases[] = {
        {"catalog",
         [&] {
             writeRegistries({{"A", m_server.url("/a.json")}});
         },
         true,
         {"a-entry", "b-entry"},
         false},
        {"registry list unusable",
         [&] { writeFile("orvale-registry.conf", "not json"); },
         false,
         {"a-entry", "b-entry"},
         true},
        {"no catalog readable",
         [&] {
             writeRegistries({{"Broken", m_server.url("/broken.json")}});
         },
         true,
         {},
         true},
        {"catalog again",
         [&] {
             writeRegistries({{"A", m_server.url("/a.json")}});
         },
         true,
         {"a-entry", "b-entry"},
         false},
        {"no registry has a catalog",
         [&] {
             writeRegistries({{"None", QString()}});
         },
         true,
         {},
         true},
    };
    // Declared before the provider that gets a pointer to it, so it is destroyed after it.
    ContainerService service;
    ContainerProvider provider(&service);
    CatalogState *state = provider.catalogState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.setUp();
        const QStringList before = names(provider.shownContainers());
        // A new spy in each round, so its count covers this load alone.
        QSignalSpy loaded(&provider, &ContainerProvider::containersLoaded);
        // What `loading` and `loadError` are at each change of `loading`.
        QList<std::pair<bool, QString>> changes;
        // Both values are read inside the slot, because later only the final state could be seen.
        const auto connection = QObject::connect(state, &CatalogState::loadingChanged, [&] {
            changes.append({state->loading(), state->loadError()});
        });
        testing::internal::CaptureStdout();
        provider.getContainers();
        // No event loop has run since the call, so the new entries cannot have been taken over
        // yet.
        EXPECT_EQ(names(provider.shownContainers()), before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
        testing::internal::GetCapturedStdout();
        // The slot writes to changes, which ends with this round, so the connection must go before
        // the next load and before the assertions that may leave the test.
        QObject::disconnect(connection);
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded.first().first().toBool(), c.ok);
        // Once to true and once to false. Any further change would mean that the state flickered
        // during a single load.
        ASSERT_EQ(changes.size(), 2);
        EXPECT_EQ(changes[0], std::make_pair(true, QString())); // a new load starts without the old reason
        EXPECT_FALSE(changes[1].first);
        EXPECT_FALSE(state->loading());
        EXPECT_EQ(!state->loadError().isEmpty(), c.error) << state->loadError().toStdString();
        EXPECT_EQ(names(provider.shownContainers()), c.names);
        EXPECT_EQ(provider.containersModel()->count(), c.names.size());
    }
}

TEST_F(RegistryClientTest, ProviderDropsALoadThatANewerOneOvertook)
{
    // Slow enough for the second load to finish first, so the old result would come last if it
    // were not dropped.
    m_server.routes["/slow.json"] = {200, "application/json", catalog({"old"}), 600};
    m_server.routes["/fast.json"] = {200, "application/json", catalog({"new-b", "new-a"})};
    ContainerService service;
    ContainerProvider provider(&service);
    QSignalSpy loaded(&provider, &ContainerProvider::containersLoaded);
    // Empty until the callback has run, which keeps "not called yet" apart from "called with
    // false". The wait below tests for a value, not for success.
    std::optional<bool> first, second;
    testing::internal::CaptureStdout();
    writeRegistries({{"Slow", m_server.url("/slow.json")}});
    provider.getContainers([&](bool ok) { first = ok; });
    // There is no wait before this, so the first load is still under way when the second one
    // starts.
    writeRegistries({{"Fast", m_server.url("/fast.json")}});
    provider.getContainers([&](bool ok) { second = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return first && second; }, 10000));
    testing::internal::GetCapturedStdout();
    // The overtaken load still calls back, with false, so a caller waiting for it is not left
    // hanging. It emits no containersLoaded, which is why the count below is 1.
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"new-a", "new-b"}));
    EXPECT_FALSE(provider.catalogState()->loading());
}

// The reload after an installation gets new entry objects; the cart and its versions carry over.
TEST_F(RegistryClientTest, ProviderKeepsTheCartAcrossAReload)
{
    m_server.routes["/a.json"] = {200, "application/json", catalog({"one", "two", "three"})};
    writeRegistries({{"A", m_server.url("/a.json")}});
    ContainerService service;
    ContainerProvider provider(&service);
    // Runs one complete load and checks that it succeeded, so what follows works on finished
    // entries.
    const auto load = [&] {
        std::optional<bool> ok;
        testing::internal::CaptureStdout();
        provider.getContainers([&](bool r) { ok = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 10000));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, true);
    };
    load();
    provider.addToCart(QStringLiteral("two"));
    // containers() keeps the order of the catalog, so index 1 is "two". Sorted by name, as
    // shownContainers() is, "three" would stand there.
    const ContainerPtr before = provider.containers().at(1);
    ASSERT_TRUE(before->inCart);
    load();
    ASSERT_EQ(provider.containers().size(), 3u);
    // A different object at the same place proves that the entries were really rebuilt, so the
    // mark found below was carried over and is not just left from before.
    EXPECT_NE(provider.containers().at(1), before);
    QStringList inCart;
    for (const ContainerPtr &e : provider.containers())
        if (e->inCart)
            inCart << e->nameOrEmpty();
    EXPECT_EQ(inCart, QStringList{"two"});
    // The flag on the entry and the cart list are separate views of one fact and must agree after
    // the reload.
    EXPECT_EQ(names(provider.cart()), QStringList{"two"});
}

TEST_F(RegistryClientTest, CatalogTextWithAByteOrderMarkReads)
{
    // The three bytes EF BB BF stand before the opening brace and must be passed over, not taken
    // for a fault of the document.
    m_server.routes["/bom.json"] = {200, "application/json", "\xEF\xBB\xBF" + catalog({"bom"})};
    writeRegistries({{"Bom", m_server.url("/bom.json")}});
    const auto result = getAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(names(*result), QStringList{"bom"});
}

// A registry that trickles its catalog in, a byte at a time, neither hides the others nor holds the
// load for longer than the transfer limit: it then counts as out of reach, as a silent one does.
TEST_F(RegistryClientTest, ASlowDripRegistryHidesNoOtherAndEndsAtTheTransferLimit)
{
    m_server.routes["/drip.json"] = {200, "application/json", catalog({"never"}), 0, false, 20};
    m_server.routes["/fast.json"] = {200, "application/json", catalog({"fast-b", "fast-a"})};
    writeRegistries({{"Drip", m_server.url("/drip.json")}, {"Fast", m_server.url("/fast.json")}});
    m_client.setTimeoutMs(500); // longer than the pause between two bytes
    m_client.setTransferLimitMs(1500);
    QElapsedTimer clock;
    clock.start();
    QString printed;
    const auto result = getAll(&printed);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(result);
    EXPECT_EQ(names(*result), (QStringList{"fallback-a", "fallback-b", "fast-b", "fast-a"}));
    EXPECT_GE(elapsed, 1400);
    EXPECT_LT(elapsed, 5000);

    // The provider shows what the others gave while the slow one is still coming, then all of it.
    ContainerService service;
    service.registry()->setTimeoutMs(500);
    service.registry()->setTransferLimitMs(1500);
    service.registry()->setEarlyMs(100);
    ContainerProvider provider(&service);
    QSignalSpy loaded(&provider, &ContainerProvider::containersLoaded);
    std::optional<bool> ok;
    qint64 shownAt = 0;
    testing::internal::CaptureStdout();
    clock.restart();
    provider.getContainers([&](bool r) {
        ok = r;
        shownAt = clock.elapsed();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 10000));
    EXPECT_EQ(ok, true);
    EXPECT_LT(shownAt, 1000);
    EXPECT_FALSE(provider.catalogState()->loading());
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"fast-a", "fast-b"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider.containers().size() == 4; }, 10000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"fallback-a", "fallback-b", "fast-a", "fast-b"}));
    EXPECT_EQ(loaded.count(), 1);

    // With a cart, the load waits for every registry: the slow one's entry stays in the cart.
    provider.addToCart(QStringLiteral("fallback-a"));
    ASSERT_EQ(names(provider.cart()), QStringList{"fallback-a"});
    ok.reset();
    testing::internal::CaptureStdout();
    clock.restart();
    provider.getContainers([&](bool r) {
        ok = r;
        shownAt = clock.elapsed();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 10000));
    testing::internal::GetCapturedStdout();
    EXPECT_GE(shownAt, 1400);
    EXPECT_EQ(provider.containers().size(), 4u);
    EXPECT_EQ(names(provider.cart()), QStringList{"fallback-a"});
}
