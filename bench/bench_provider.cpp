// The application state over a 10,000-entry catalog: load, filters, status and a device report.
// Pictures are left out of the generated catalog, so the load and the plain parse compare like for like.
#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kEntries = 10000;

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_provider";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

std::string entryName(int i)
{
    static const char *words[] = {"camera", "Vision", "mqtt", "gpio", "dashboard", "Zeta", "ntp", "db"};
    return std::string(words[i % 8]) + "-" + std::to_string(i);
}

const std::string &catalogText()
{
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
            e["arch"] = nlohmann::ordered_json::array({archs[i % 3], archs[(i + 1) % 3]});
            e["dependencies.mandatory"] = nlohmann::ordered_json::array({entryName((i + 7) % kEntries)});
            e["dependencies.recommended"] = nlohmann::ordered_json::array();
            e["categories"] = nlohmann::ordered_json::array({"tools", "edge"});
            e["conflicts"] =
                nlohmann::ordered_json::array({entryName((i + 1) % kEntries), entryName((i + 13) % kEntries)});
            e["capabilities"] = nlohmann::ordered_json::array({"gpio"});
            e["section"] = nlohmann::ordered_json::array({{{"name", sections[i % 6]},
                                                           {"icon", "camera"},
                                                           {"subsection", "Sub " + std::to_string(i % 20)},
                                                           {"subicon", "search"}}});
            nlohmann::ordered_json specific = nlohmann::ordered_json::object();
            for (int a = 0; a < 2; ++a) {
                specific[archs[(i + a) % 3]] = {{"public", (i + a) % 5 != 0},
                                                {"size", 10485760 + i},
                                                {"versions", {"1.0." + std::to_string(i % 9), "1.1.0"}},
                                                {"additionalterms", nlohmann::ordered_json::object()}};
            }
            e["arch.specific"] = specific;
            e["created_at"] = "2023-05-01T10:00:00Z";
            doc[entryName(i)] = e;
        }
        return doc.dump();
    }();
    return text;
}

ContainerList parseCatalog()
{
    auto doc = nlohmann::ordered_json::parse(catalogText());
    ContainerList out;
    RegistryClient::appendCatalog(doc, out, QDateTime::currentDateTimeUtc());
    return out;
}

QString installedPayload(int count, int offset = 0)
{
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i)
        names.push_back(entryName((i * 17 + offset) % kEntries));
    return QString::fromStdString(names.dump());
}

void BM_PlainParse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(catalogText()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);

// Parse, entries, category tree, status, sort and filter data: what a catalog download ends in.
void BM_LoadCatalog(benchmark::State &state)
{
    ensureApp();
    ContainerService service;
    for (auto _ : state) {
        ContainerProvider provider(&service);
        provider.loadCatalog(parseCatalog());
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
        ContainerList list = parseCatalog();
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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
    ensureApp();
    ContainerService service;
    ContainerProvider provider(&service);
    provider.loadCatalog(parseCatalog());
    provider.onMessage("/orvale/_arch", "arm64");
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

} // namespace
