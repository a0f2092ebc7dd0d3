// The application state over a 10,000-entry catalog: load, filters, status and a device report.
// Pictures are left out of the generated catalog, so the load and the plain parse compare like for like;
// the GUI-thread stall benchmark loads the catalog with pictures through the provider from a loopback
// HTTP server (ORVALE_BENCH_CATALOG=<file> serves a catalog file instead, e.g. one written by
// tools/gen-assets/gen_assets.py --count 10000 --out FILE --picture-ratio 0.25) and prints
// "ratio gui_stall_ms <longest stall> 16".
#include "CatalogDownload.h"
#include "GuiStall.h"
#include "SyntheticPicture.h"
#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// References from one entry to another wrap around at this count, so each of them names an entry
// that exists.
constexpr int kEntries = 10000;

// Creates the application object once, on the first call, and leaves one that already exists
// alone. Timers, sockets and queued calls need it, so each benchmark that builds a provider calls
// this first.
void ensureApp()
{
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they have to
    // be static too.
    static int argc = 1;
    static char name[] = "bench_provider";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// The number makes the name unique and the word makes it searchable: 10 gives mqtt-10 and 13 gives
// Zeta-13. Capitals are mixed in on purpose of sorting and filtering by name. i must not be
// negative.
std::string entryName(int i)
{
    static const char *words[] = {"camera", "Vision", "mqtt", "gpio", "dashboard", "Zeta", "ntp", "db"};
    return std::string(words[i % 8]) + "-" + std::to_string(i);
}

// Two texts, each built once. The one with pictures is either the file from the environment, byte
// for byte, or the plain catalog with pictures added. The returned reference stays valid until the
// program ends.
const std::string &catalogText(bool pictures = false)
{
    static std::string with;
    if (pictures) {
        if (with.empty()) {
            QFile file(QString::fromLocal8Bit(qgetenv("ORVALE_BENCH_CATALOG")));
            if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
                with = file.readAll().toStdString();
            } else {
                // The call without an argument takes the plain branch, so the recursion ends after
                // one step.
                auto doc = nlohmann::ordered_json::parse(catalogText());
                const std::string picture = syntheticPictureText();
                int i = 0;
                // Entries 0, 4, 8 and so on get the picture, 2,500 in all. The counter has to
                // advance for every entry, so it does so inside the test.
                for (auto &entry : doc)
                    if (i++ % 4 == 0)
                        entry["picture"] = picture;
                with = doc.dump();
            }
        }
        return with;
    }
    static const std::string text = [] {
        static const char *archs[] = {"arm64", "x86_64", "armhf"};
        static const char *licenses[] = {"MIT", "GPL-3.0", "Apache-2.0", "Proprietary"};
        static const char *sections[] = {"Vision", "Networking", "Storage", "Demos", "Industrial", "Audio"};
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        for (int i = 0; i < kEntries; ++i) {
            nlohmann::ordered_json e = nlohmann::ordered_json::object();
            e["summary"] = "Summary of " + entryName(i);
            e["description"] = "Connect to <ip> and read the docs.\\\\nSecond line of a longer description text.";
            e["license"] = licenses[i % 4];
            // Two neighbours from the list of three, wrapping around: entry 2 gets armhf and
            // arm64. A device that reports arm64 thus matches two entries in three.
            e["arch"] = nlohmann::ordered_json::array({archs[i % 3], archs[(i + 1) % 3]});
            // Wraps at the end: entry 9995 depends on number 2, which is mqtt-2.
            e["dependencies.mandatory"] = nlohmann::ordered_json::array({entryName((i + 7) % kEntries)});
            e["dependencies.recommended"] = nlohmann::ordered_json::array();
            e["categories"] = nlohmann::ordered_json::array({"tools", "edge"});
            // Each entry conflicts with the next one and the one 13 further on. With the whole
            // catalog in the cart, every entry therefore has two conflicting companions there.
            e["conflicts"] =
                nlohmann::ordered_json::array({entryName((i + 1) % kEntries), entryName((i + 13) % kEntries)});
            e["capabilities"] = nlohmann::ordered_json::array({"gpio"});
            // The six sections and twenty subsections combine to 60 different pairs, because both
            // remainders repeat together after 60 entries.
            e["section"] = nlohmann::ordered_json::array({{{"name", sections[i % 6]},
                                                           {"icon", "camera"},
                                                           {"subsection", "Sub " + std::to_string(i % 20)},
                                                           {"subicon", "search"}}});
            nlohmann::ordered_json specific = nlohmann::ordered_json::object();
            // Covers the same two architectures as "arch" above, so both need the same index rule.
            // Public differs between them: entry 4 is public for x86_64 but not for armhf.
            for (int a = 0; a < 2; ++a) {
                specific[archs[(i + a) % 3]] = {{"public", (i + a) % 5 != 0},
                                                {"size", 10485760 + i},
                                                {"versions", {"1.0." + std::to_string(i % 9), "1.1.0"}},
                                                {"additionalterms", nlohmann::ordered_json::object()}};
            }
            e["arch.specific"] = specific;
            e["created_at"] = "2023-05-01T10:00:00Z";
            // ordered_json keeps the order of insertion, so the text lists the entries by number
            // and not by name.
            doc[entryName(i)] = e;
        }
        return doc.dump();
    }();
    return text;
}

// The catalog as the launcher's own reader makes it on its worker thread.
ContainerList readCatalog()
{
    return RegistryClient::readCatalogs(downloaded(catalogText()), QDateTime::currentDateTimeUtc());
}

// The JSON text of an installed report, for instance ["camera-0","Vision-17",...]. 17 shares no
// factor with 10000, so names don't repeat up to a count of 10000. Offsets 0 and 1 have no name in
// common at a count of 500; the first overlap would need a count of 2354.
QString installedPayload(int count, int offset = 0)
{
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i)
        names.push_back(entryName((i * 17 + offset) % kEntries));
    return QString::fromStdString(names.dump());
}

// A provider holding the catalog, the device on arm64: where the benchmarks below start.
struct LoadedProvider {
    LoadedProvider()
    {
        ensureApp();
        provider.loadCatalog(readCatalog());
        provider.onMessage("/orvale/_arch", "arm64");
    }
    ContainerService service;
    ContainerProvider provider{&service};
};

void BM_PlainParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(catalogText()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// What a catalog download ends in, on the launcher's path: the reader's entries, then the category
// tree, status, name order and filter values, taken into the models.
void BM_LoadCatalog(benchmark::State &state)
{
    ensureApp();
    ContainerService service;
    for (auto _ : state) {
        ContainerProvider provider(&service);
        provider.loadCatalog(readCatalog());
        benchmark::DoNotOptimize(provider.shownContainers().size());
    }
}
BENCHMARK(BM_LoadCatalog)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogAfterParse(benchmark::State &state)
{
    ensureApp();
    ContainerService service;
    for (auto _ : state) {
        state.PauseTiming();
        ContainerList list = readCatalog();
        auto provider = std::make_unique<ContainerProvider>(&service);
        state.ResumeTiming();
        provider->loadCatalog(std::move(list));
        benchmark::DoNotOptimize(provider->shownContainers().size());
        state.PauseTiming();
        provider.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCatalogAfterParse)->Unit(benchmark::kMillisecond);

void BM_ApplyFiltersByName(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    bool flip = false;
    ContainerProxyModel *shown = provider.shownContainersModel();
    const quint64 rendersBefore = provider.containersModel()->renderCount();
    for (auto _ : state) {
        // Alternate so the shown list really changes each time.
        provider.setNameFilter(flip ? QStringLiteral("camera") : QStringLiteral("a-1"));
        flip = !flip;
        // What a list view reads for its first screen of cards.
        for (int row = 0; row < std::min(20, shown->rowCount()); ++row)
            benchmark::DoNotOptimize(shown->index(row, 0).data(ContainerListModel::RenderedDescriptionRole));
    }
    // The first two keystrokes render the cards they show; after that, the cache answers.
    state.counters["renders"] = double(provider.containersModel()->renderCount() - rendersBefore);
}
BENCHMARK(BM_ApplyFiltersByName)->Unit(benchmark::kMillisecond);

// Without a name filter every entry goes through every test, and most of the catalog is sorted.
void BM_ApplyFiltersAvailability(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    bool flip = false;
    for (auto _ : state) {
        provider.setAvailabilityFilter(flip ? std::vector<bool>{true} : std::vector<bool>{true, false});
        flip = !flip;
        benchmark::DoNotOptimize(provider.shownContainers().size());
    }
}
BENCHMARK(BM_ApplyFiltersAvailability)->Unit(benchmark::kMillisecond);

void BM_UpdateContainerStatusFullCart(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    provider.onMessage("/orvale/_installed", installedPayload(500));
    provider.onMessage("/orvale/_processing", R"(["camera-0:1.0","mqtt-2:1.1.0"])");
    provider.onMessage("/orvale/_capabilities", R"(["gpio","camera"])");
    provider.setCart(provider.containers());
    for (auto _ : state)
        provider.updateContainerStatus();
}
BENCHMARK(BM_UpdateContainerStatusFullCart)->Unit(benchmark::kMillisecond);

// The same full cart while the device reports progress: every report changes some entries' problems.
void BM_ProcessingReportFullCart(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    provider.onMessage("/orvale/_installed", installedPayload(500));
    provider.onMessage("/orvale/_capabilities", R"(["gpio","camera"])");
    provider.setCart(provider.containers());
    const QString reports[] = {QStringLiteral(R"(["camera-0:1.0","mqtt-2:1.1.0"])"),
                               QStringLiteral(R"(["gpio-3:1.0","db-7:1.1.0","ntp-6:1.0"])")};
    int i = 0;
    for (auto _ : state)
        provider.onMessage(QStringLiteral("/orvale/_processing"), reports[i++ % 2]);
}
BENCHMARK(BM_ProcessingReportFullCart)->Unit(benchmark::kMillisecond);

void BM_OnMessageInstalled500(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    // Two lists that differ in every name, so each message really changes 1,000 rows.
    const QString payloads[] = {installedPayload(500), installedPayload(500, 1)};
    int i = 0;
    for (auto _ : state)
        provider.onMessage(QStringLiteral("/orvale/_installed"), payloads[i++ % 2]);
}
BENCHMARK(BM_OnMessageInstalled500)->Unit(benchmark::kMillisecond);

// A device message that leaves the template variables alone costs no render, even with cards shown.
void BM_OnMessageRunningRenders(benchmark::State &state)
{
    LoadedProvider loaded;
    ContainerProvider &provider = loaded.provider;
    ContainerProxyModel *shown = provider.shownContainersModel();
    auto readScreen = [&] {
        for (int row = 0; row < std::min(20, shown->rowCount()); ++row)
            benchmark::DoNotOptimize(shown->index(row, 0).data(ContainerListModel::RenderedDescriptionRole));
    };
    readScreen();
    const quint64 rendersBefore = provider.containersModel()->renderCount();
    const QString payloads[] = {QString::fromStdString(R"(["camera-0"])"), QString::fromStdString(R"([])")};
    int i = 0;
    for (auto _ : state) {
        provider.onMessage(QStringLiteral("/orvale/_running"), payloads[i++ % 2]);
        readScreen();
    }
    state.counters["renders"] = double(provider.containersModel()->renderCount() - rendersBefore);
}
BENCHMARK(BM_OnMessageRunningRenders)->Unit(benchmark::kMillisecond);

// Answers every GET with one body, from a thread of its own: the probe then sees only the launcher.
class CatalogServer : public QTcpServer {
public:
    explicit CatalogServer(QByteArray body)
        : m_body(std::move(body))
    {}

protected:
    // Takes the raw descriptor directly instead of queueing a pending connection, so no
    // newConnection handler is needed. It runs on the thread the server lives on, and the socket
    // is created there too.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // A request may arrive in several pieces. The buffer is shared with the handler below and
        // goes away with it when the socket is deleted.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            // A GET has no body, so the blank line after the headers marks the end of the request.
            if (!request->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
            socket->write(m_body);
            // Closes only after the pending bytes are written, so a body of many megabytes still
            // arrives whole.
            socket->disconnectFromHost();
        });
        // The socket frees itself once the connection ends. Those still open at the end go with
        // the server, their parent.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray m_body;
};

// One figure per load. main() reports the largest, since a single long freeze is what counts here
// and a median would hide it.
std::vector<double> g_stallsMs;

// The longest gap between ticks of a 1 ms timer on the GUI thread while the provider downloads, reads
// and takes in the catalog with pictures, over repeated loads (each after the first replaces a
// catalog, as the reload after an installation does).
void BM_GuiStallDuringLoad(benchmark::State &state)
{
    ensureApp();
    QThread serverThread;
    serverThread.start();
    auto *server = new CatalogServer(QByteArray::fromStdString(catalogText(true)));
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, &port] {
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);

    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QFile conf(home.filePath(QStringLiteral("orvale-registry.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(R"({"items": [{"name": "Bench", "public_data_url": "http://127.0.0.1:)" + QByteArray::number(port) +
               R"(/catalog.json"}]})");
    conf.close();

    ContainerService service;
    ContainerProvider provider(&service);
    std::streambuf *out = std::cout.rdbuf();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        std::cout.rdbuf(nullptr); // the "Got data" line
        const double stallMs = longestGuiStallMs([&](std::function<void()> finished) {
            provider.getContainers([&ok, finished](bool result) {
                ok = result;
                finished();
            });
        });
        std::cout.rdbuf(out);
        std::cout.clear();
        if (!ok || provider.containers().size() < 100)
            state.SkipWithError("the catalog did not load");
        g_stallsMs.push_back(stallMs);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["stall_ms"] = stallMs;
    }
    qputenv("HOME", oldHome);
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}
BENCHMARK(BM_GuiStallDuringLoad)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty if a filter left the stall benchmark out; there is no largest element to print then.
    if (!g_stallsMs.empty())
        std::printf("ratio gui_stall_ms %.1f 16\n", *std::max_element(g_stallsMs.begin(), g_stallsMs.end()));
    return 0;
}
