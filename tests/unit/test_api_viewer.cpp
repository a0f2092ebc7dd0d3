#include "config/ConfigModel.h"
#include "screens/api/ApiDocuments.h"
#include "screens/api/ApiImageStore.h"
#include "screens/api/ApiViewerModel.h"
#include "screens/detail/DetailView.h"
#include "screens/sidenav/ContainerMenu.h"
#include "state/ContainerProvider.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using ApiDocuments::ordered_json;

// Reduces rendered HTML to its visible text, so the tests do not depend on the exact markup. An
// image that is drawn leaves a placeholder character in that text.
QString plain(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

// The keys are neither sorted nor grouped, and "10" stays last although it looks like a number.
// shown() also follows the document's order, not the selection's, and drops names the document
// lacks. A document that is not an object has no names.
TEST(ApiViewerDocuments, NamesKeepTheDocumentOrder)
{
    const ordered_json docs = ordered_json::parse(R"({"Zeta": "z", "all": "a", "Alpha": "b", "10": "n"})");
    EXPECT_EQ(ApiDocuments::names(docs), QStringList({"Zeta", "all", "Alpha", "10"}));
    EXPECT_EQ(ApiDocuments::shown(docs, {"Alpha", "Zeta", "missing"}), QStringList({"Zeta", "Alpha"}));
    EXPECT_TRUE(ApiDocuments::names(ordered_json::parse(R"(["REST"])")).isEmpty());
    EXPECT_TRUE(ApiDocuments::names(ordered_json::parse(R"("REST")")).isEmpty());
    EXPECT_TRUE(ApiDocuments::names(ordered_json::object()).isEmpty());
}

// Position 0 selects every name and position i selects names[i - 1], so position 2 gives the API
// called "all". With three names the last valid position is 3; 4 and -1 select nothing.
TEST(ApiViewerDocuments, ChoicesAreToldApartByPosition)
{
    // An API named "all" is a choice of its own after the first "all", which stands for every API.
    const QStringList names{"REST", "all", "MQTT"};
    EXPECT_EQ(ApiDocuments::choices(names), QStringList({"all", "REST", "all", "MQTT"}));
    EXPECT_EQ(ApiDocuments::selectionFor(names, 0), names);
    EXPECT_EQ(ApiDocuments::selectionFor(names, 1), QStringList({"REST"}));
    EXPECT_EQ(ApiDocuments::selectionFor(names, 2), QStringList({"all"}));
    EXPECT_EQ(ApiDocuments::selectionFor(names, 3), QStringList({"MQTT"}));
    EXPECT_TRUE(ApiDocuments::selectionFor(names, 4).isEmpty());
    EXPECT_TRUE(ApiDocuments::selectionFor(names, -1).isEmpty());
    EXPECT_EQ(ApiDocuments::choices({}), QStringList({"all"}));
}

// Text passes through unchanged as Markdown, while other values are put in a json code fence with
// two-space indentation. Keys keep their order, so "b" stays before "a", and an empty array stays
// on one line.
TEST(ApiViewerDocuments, ValuesThatAreNotTextShowAsFormattedJson)
{
    EXPECT_EQ(ApiDocuments::markdownOf("# Title"), QStringLiteral("# Title"));
    const struct {
        const char *json;
        const char *markdown;
    } cases[] = {
        {R"({"b": 1, "a": [true, null]})", "```json\n{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}\n```\n"},
        {"42", "```json\n42\n```\n"},
        {"null", "```json\nnull\n```\n"},
        {"[]", "```json\n[]\n```\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApiDocuments::markdownOf(ordered_json::parse(c.json)), QString::fromUtf8(c.markdown)) << c.json;
}

// The provider has no device link, so device() plays incoming messages by calling it directly.
// Each test gets a fresh provider and an empty list of opened URLs.
class ApiViewerModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is global, so it is saved here and put back after each test to keep
        // changes from leaking into the next one.
        m_saved = appConfig;
        // Returning true tells the provider that the URL was opened.
        provider.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }
    void TearDown() override { appConfig = m_saved; }
    void device(const QString &topic, const QString &payload) { provider.onMessage(topic, payload); }
    std::unique_ptr<ApiViewerModel> open(const QString &name, const QStringList &selection)
    {
        auto model = std::make_unique<ApiViewerModel>();
        model->setProvider(&provider);
        model->setName(name);
        model->setSelection(selection);
        return model;
    }
    QString html(const ApiViewerModel &m, int row) const
    {
        return m.data(m.index(row, 0), ApiViewerModel::HtmlRole).toString();
    }
    QList<bool> openRows(const ApiViewerModel &m) const
    {
        QList<bool> out;
        for (int row = 0; row < m.rowCount(); ++row)
            out << m.data(m.index(row, 0), ApiViewerModel::OpenRole).toBool();
        return out;
    }

    ContainerProvider provider{nullptr};
    QList<QUrl> opened;
    Configmodel m_saved;
};

TEST_F(ApiViewerModelTest, PanelsInDocumentOrderWithExactlyOneOpen)
{
    device("/orvale/_apidocs/bridge", R"({"REST": "# REST\n\nGET /status", "MQTT": "topics", "gRPC": {"port": 9000}})");
    auto model = open("bridge", {"gRPC", "REST", "MQTT"});
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->apiNames(), QStringList({"REST", "MQTT", "gRPC"}));
    EXPECT_EQ(openRows(*model), QList<bool>({true, false, false}));
    EXPECT_TRUE(plain(html(*model, 0)).startsWith(QStringLiteral("REST")));
    // A document that is not a text reads as its JSON.
    EXPECT_TRUE(plain(html(*model, 2)).contains(QStringLiteral("\"port\": 9000"))) << html(*model, 2).toStdString();

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->openPanel(1);
    EXPECT_EQ(model->openIndex(), 1);
    EXPECT_EQ(openRows(*model), QList<bool>({false, true, false}));
    EXPECT_EQ(changed.count(), 2); // the closed one and the opened one
    model->openPanel(1);           // tapping the open one keeps it open
    model->openPanel(7);
    EXPECT_EQ(openRows(*model), QList<bool>({false, true, false}));
    EXPECT_EQ(changed.count(), 2);

    auto one = open("bridge", {"MQTT"});
    EXPECT_EQ(one->apiNames(), QStringList({"MQTT"}));
    EXPECT_EQ(openRows(*one), QList<bool>({true}));
}

TEST_F(ApiViewerModelTest, FollowsTheDeviceWhileOpen)
{
    device("/orvale/_apidocs/bridge", R"({"REST": "old text", "MQTT": "topics"})");
    auto model = open("bridge", {"REST", "MQTT"});
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    model->openPanel(1);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);

    device("/orvale/_apidocs/bridge", R"({"REST": "new text", "MQTT": "topics"})");
    EXPECT_EQ(plain(html(*model, 0)), QStringLiteral("new text"));
    EXPECT_EQ(reset.count(), 0); // same panels: only the text changed
    EXPECT_EQ(model->openIndex(), 1);

    device("/orvale/_apidocs/other", R"({"X": "y"})");
    EXPECT_EQ(model->apiNames(), QStringList({"REST", "MQTT"}));

    device("/orvale/_apidocs/bridge", R"({"REST": "only one"})");
    EXPECT_EQ(model->apiNames(), QStringList({"REST"}));
    EXPECT_EQ(openRows(*model), QList<bool>({true}));

    device("/orvale/_apidocs/bridge", "");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->count(), 0);
}

TEST_F(ApiViewerModelTest, LinksFollowTheirRulesAndDoNothingInLocalMode)
{
    device("/orvale/_apidocs/bridge", R"j({"REST": "[docs](https://docs.example/api) [mail](mailto:a@b.example)"})j");
    const struct {
        bool local;
        const char *link;
        bool detail;
        bool browser;
    } cases[] = {
        {false, "https://docs.example/api", false, true},
        {false, "mailto:a@b.example", false, true},
        {false, "javascript:alert(1)", false, false},
        {false, "file:///etc/passwd", false, false},
        {false, "launcher://orvale-dashboard", true, false},
        {true, "https://docs.example/api", false, false},
        {true, "launcher://orvale-dashboard", true, false},
        {false, "mailto:a@b.example?attach=/etc/passwd", false, false},
        {false, "smb://127.0.0.1/share", false, false},
    };
    for (const auto &c : cases) {
        opened.clear();
        provider.setSelectedContainer(QStringLiteral("bridge"));
        auto model = open("bridge", {"REST"});
        model->setIsLocal(c.local);
        EXPECT_EQ(model->followLink(QString::fromUtf8(c.link)), c.detail) << c.link;
        EXPECT_EQ(!opened.isEmpty(), c.browser) << c.link << " local " << c.local;
        EXPECT_EQ(provider.selectedContainer(),
                  c.detail ? QStringLiteral("orvale-dashboard") : QStringLiteral("bridge"));
        EXPECT_EQ(html(*model, 0).contains(QStringLiteral("text-decoration:underline")), !c.local);
    }
}

// An empty object, an empty payload and an array all count as no documents. The cases share one
// provider, so the later ones also check that the names from the first message are cleared.
TEST_F(ApiViewerModelTest, DetailScreenShowsTheControlOnlyForPublishedDocuments)
{
    const struct {
        const char *payload;
        QStringList names;
    } cases[] = {
        {R"({"REST": "a", "MQTT": "b"})", {"REST", "MQTT"}},
        {"{}", {}},
        {"", {}},
        {R"(["REST"])", {}},
    };
    for (const auto &c : cases) {
        device("/orvale/_apidocs/bridge", QString::fromUtf8(c.payload));
        DetailView view;
        view.setProvider(&provider);
        view.setName(QStringLiteral("bridge"));
        EXPECT_EQ(view.apiNames(), c.names) << c.payload;
        EXPECT_EQ(view.showApi(), !c.names.isEmpty()) << c.payload;
        // The device panel's menu has "View API" under the same condition.
        const auto items = ContainerMenu::items("bridge", {}, {}, {}, false, view.showApi());
        // Both the action and the label are compared, so an entry that has the right text but
        // triggers something else does not count.
        const bool listed = std::any_of(items.begin(), items.end(), [](const ContainerMenu::Item &i) {
            return i.action == ContainerMenu::ViewApi && i.text == QLatin1String("View API");
        });
        EXPECT_EQ(listed, !c.names.isEmpty()) << c.payload;
    }
}

// Pins the whole menu order for a container with two screens: the automatic choice comes before
// the individual screens, which keep the order they were given in.
TEST(ApiViewerContainerMenu, ViewApiComesAfterConfigureAndBeforeTheScreens)
{
    QStringList texts;
    for (const auto &item : ContainerMenu::items("c", {"c"}, {}, {"A", "B"}, true, true))
        texts << item.text;
    EXPECT_EQ(texts, QStringList({"Stop", "Remove", "Configure", "View API", "Auto select screen", "Select screen A",
                                  "Select screen B"}));
}

// Builds a picture address in memory, so the picture tests need no files or network. The buffer
// writes straight into `bytes`, which therefore holds the complete PNG once save() returns.
QString pngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Requests two good pictures and three that must fail: undecodable data, a local file address and
// a picture one pixel over the side limit. Failures are reported through the same signal as
// successes, so five signals mean that all requests are settled.
TEST(ApiViewerImages, DataPicturesLoadOffTheGuiThreadAndBrokenOnesFail)
{
    ApiImageStore *store = ApiImageStore::instance();
    const QString good = pngDataUrl(QSize(30, 12));
    const QString wide = pngDataUrl(QSize(1440, 100));
    const QString broken = QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl");
    const QString local = QStringLiteral("file:///etc/passwd");
    const QString huge = pngDataUrl(QSize(ApiImageStore::kMaxSide + 1, 1));
    QSignalSpy finished(store, &ApiImageStore::finished);
    for (const QString &address : {good, wide, broken, local, huge})
        store->request(address);
    // Holds even if a worker has already decoded the picture, provided results are delivered
    // through the event loop, which has not run since the request.
    EXPECT_FALSE(store->lookup(QUrl(good)).has_value()); // not yet: decoding is asynchronous
    // The store is shared by the whole process, so signals for other requests may be counted too;
    // hence at least five instead of exactly five.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 5; }, 5000)) << finished.count();

    const auto picture = store->lookup(QUrl(good));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size, QSize(30, 12));
    EXPECT_TRUE(picture->source.startsWith(QStringLiteral("image://apidoc/")));
    // The last part of the source address is the key under which the store hands out the image.
    EXPECT_EQ(store->image(picture->source.section(QLatin1Char('/'), -1)).size(), QSize(30, 12));
    // Wide pictures are scaled down in proportion: halving the height from 100 to 50 goes with
    // halving the width from 1440 to 720.
    EXPECT_EQ(store->lookup(QUrl(wide))->size, QSize(ApiImageStore::kMaxDrawnWidth, 50));
    for (const QString &address : {broken, local, huge}) {
        EXPECT_FALSE(store->lookup(QUrl(address)).has_value());
        EXPECT_TRUE(store->failed(address));
    }
}

// The test never calls the store itself, so the model has to request its pictures and refresh its
// HTML when they arrive.
TEST_F(ApiViewerModelTest, PicturesAppearOnceLoadedAndBrokenOnesShowTheirAltText)
{
    const QString good = pngDataUrl(QSize(8, 8));
    device(
        "/orvale/_apidocs/cam",
        QStringLiteral(
            R"({"Pictures": "Before <img src=\"%1\" alt=\"ok\"> mid <img src=\"data:image/png;base64,AAAA\" alt=\"broken\"> after"})")
            .arg(good));
    auto model = open("cam", {"Pictures"});
    // Right after opening nothing is decoded yet, so even the good picture shows its alt text.
    EXPECT_EQ(plain(html(*model, 0)), QStringLiteral("Before ok mid broken after"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return html(*model, 0).contains(QStringLiteral("image://apidoc/")); }, 5000));
    // Only the two ends are compared, because the loaded picture now stands between them as a
    // placeholder instead of "ok".
    EXPECT_TRUE(plain(html(*model, 0)).startsWith(QStringLiteral("Before ")));
    EXPECT_TRUE(plain(html(*model, 0)).endsWith(QStringLiteral(" mid broken after")));
}

TEST_F(ApiViewerModelTest, PicturesFollowTheWidthTheViewLaysTheDocumentOutIn)
{
    device("/orvale/_apidocs/cam",
           QStringLiteral(R"({"Wide": "<img src=\"%1\">", "Plain": "text"})").arg(pngDataUrl(QSize(600, 60))));
    auto model = open("cam", {"Wide", "Plain"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return html(*model, 0).contains(QStringLiteral("image://apidoc/")); }, 5000));
    EXPECT_TRUE(html(*model, 0).contains(QStringLiteral("width=\"600\" height=\"60\"")));
    html(*model, 1);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->setPictureWidth(300);
    // Only the document with a picture is rendered again.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_TRUE(html(*model, 0).contains(QStringLiteral("width=\"300\" height=\"30\"")))
        << html(*model, 0).toStdString();
    model->setPictureWidth(1000);
    EXPECT_TRUE(html(*model, 0).contains(QStringLiteral("width=\"600\" height=\"60\"")));
}

} // namespace

namespace {

TEST(ApiViewerImages, SvgIsNeverDecodedWhateverTheAddressSays)
{
    ApiImageStore *store = ApiImageStore::instance();
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='10' height='10'><image xlink:href='/tmp/secret.png' width='10' height='10'/></svg>";
    const QString asPng = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(svg.toBase64());
    const QString asSvg = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
    const QString encoded = QStringLiteral("data:image/svg+xml,") + QString::fromLatin1(svg.toPercentEncoding());
    QSignalSpy finished(store, &ApiImageStore::finished);
    for (const QString &address : {asPng, asSvg, encoded})
        store->request(address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= 3; }, 5000));
    for (const QString &address : {asPng, asSvg, encoded})
        EXPECT_TRUE(store->failed(address));
}

TEST(ApiViewerImages, DecodedPicturesShareOneBudgetAndTheOldestAreDropped)
{
    ApiImageStore *store = ApiImageStore::instance();
    QStringList addresses;
    for (int i = 0; i < 12; ++i) {
        QImage image(QSize(ApiImageStore::kMaxKeptSide, ApiImageStore::kMaxKeptSide), QImage::Format_RGB32);
        image.fill(QColor(i * 20, 0, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        addresses << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    }
    QSignalSpy finished(store, &ApiImageStore::finished);
    for (const QString &address : addresses)
        store->request(address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() >= addresses.size(); }, 20000));
    EXPECT_LE(store->heldBytes(), ApiImageStore::kBudgetBytes);
    EXPECT_FALSE(store->held(addresses.first())); // the least recently used went
    EXPECT_TRUE(store->held(addresses.last()));
    // Asked for again without a new showing, a dropped picture stays out; shown anew, it returns.
    store->request(addresses.first(), false);
    EXPECT_FALSE(store->held(addresses.first()));
    store->request(addresses.first(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->held(addresses.first()); }, 5000));
    EXPECT_LE(store->heldBytes(), ApiImageStore::kBudgetBytes);
}

} // namespace

namespace {

// A loopback HTTP server that answers every GET with one PNG and records the paths asked for.
class PictureServer : public QTcpServer {
public:
    PictureServer()
    {
        QImage image(QSize(20, 10), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    paths << QString::fromLatin1(request.split(' ').value(1));
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
    QStringList paths;

private:
    QByteArray m_png;
};

TEST_F(ApiViewerModelTest, PicturesWithEncodedAddressesAreFoundOnceFetched)
{
    PictureServer server;
    ASSERT_TRUE(server.isListening());
    // Addresses as documents write them: encoded, and with a blank.
    const QString doc = QStringLiteral("A <img src=\"%1a%20b.png\" alt=\"one\"> B <img src=\"%1c d.png\" alt=\"two\">")
                            .arg(server.base());
    device("/orvale/_apidocs/cam", QString::fromStdString(ordered_json{{"Pictures", doc.toStdString()}}.dump()));
    auto model = open("cam", {"Pictures"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return html(*model, 0).count(QStringLiteral("image://apidoc/")) == 2; }, 5000))
        << html(*model, 0).toStdString();
    EXPECT_TRUE(server.paths.contains(QStringLiteral("/a%20b.png"))) << server.paths.join(' ').toStdString();
    EXPECT_TRUE(server.paths.contains(QStringLiteral("/c%20d.png"))) << server.paths.join(' ').toStdString();
}

} // namespace
