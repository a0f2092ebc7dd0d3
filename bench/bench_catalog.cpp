// Catalog load and status evaluation.
// BM_CatalogReady reads the catalogs that tools/gen-assets/gen_assets.py writes (the text bench_startup
// and the demo use: 10,000 entries and 100,000, a quarter with pictures), and this program's own
// synthetic one. ORVALE_BENCH_CATALOG=<file> puts a catalog file in place of the 10,000 entries.
// Prints "ratio catalog_vs_simdjson <value> 2" and "ratio catalog_100k_vs_simdjson <value> 2": a
// catalog made ready against simdjson's DOM parse of the same text, both measured in this run, in turns;
// and the former figure over the synthetic catalog as "ratio catalog_synthetic_vs_simdjson <value> 3".
#include "CatalogDownload.h"
#include "Median.h"
#include "SyntheticPicture.h"
#include "catalog/CategoryModel.h"
#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "state/CatalogState.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// The generator numbers its entries 0 to 9999 and takes each name modulo this count. The name
// format pads to five digits, which is enough for these numbers.
constexpr int kEntries = 10000;

// Builds one JSON object keyed by entry name. Each field varies by its own remainder of i, so
// shapes mix in fixed proportions and two runs produce the same text.
std::string generateCatalog(bool pictures)
{
    // Name, icon and subsection, picked by i % 12. An empty third string stands for an entry
    // without a subsection, and Vision has two rows so that one section gets two subsections.
    static const char *sections[][3] = {{"Demos", "star", ""},
                                        {"Vision", "camera", "Detection"},
                                        {"Vision", "camera", "Tracking"},
                                        {"Audio", "mic", ""},
                                        {"Security", "security", "Remote access"},
                                        {"Networking", "lan", "Routing"},
                                        {"Databases", "storage", ""},
                                        {"Monitoring", "monitor", "Dashboards"},
                                        {"AI", "psychology", "Language"},
                                        {"Industrial", "factory", "Fieldbus"},
                                        {"Tools", "build", ""},
                                        {"Media", "movie", "Streaming"}};
    const std::string picture = syntheticPictureText();

    std::string text = "{";
    char name[64];
    for (int i = 0; i < kEntries; ++i) {
        // 7919 shares no factor with 10000, so the names are all different yet out of order: 0,
        // 7919, 5838 and so on. The step that orders entries by name then has real work to do.
        std::snprintf(name, sizeof name, "orvale-item-%05d", (i * 7919) % kEntries);
        ordered_json e;
        e["summary"] = "Synthetic container number " + std::to_string(i);
        e["description"] = "# Item\\\\n\\\\nWeb page: http://<ip>:8000/ and a longer paragraph of text that "
                           "describes what the container does, how to configure it and where to find help.";
        const bool both = i % 3 == 0;
        // Every third entry lists both architectures and the others one, by parity: 0 has both, 1
        // has arm64, 2 has amd64. The braces make a JSON array even around a single string, which
        // the loop below relies on.
        e["arch"] = both ? ordered_json{"arm64", "amd64"} : ordered_json{i % 2 ? "arm64" : "amd64"};
        ordered_json specific = ordered_json::object();
        for (const auto &a : e["arch"])
            specific[a.get<std::string>()] = {
                {"public", i % 5 != 0},
                {"size", 1000000LL + i * 7777LL},
                {"versions", {"1.0", "1.1", "2.0"}},
                {"additionalterms", i % 4 ? ordered_json::object() : ordered_json{{"EULA", "http://terms/eula.txt"}}},
                {"sources", "https://git.example/src"}};
        e["arch.specific"] = specific;
        e["categories"] = {"tag" + std::to_string(i % 50), "synthetic"};
        const auto &s = sections[i % 12];
        ordered_json item = {{"name", s[0]}, {"icon", s[1]}};
        // Looks at the first character only: the terminator of an empty string is zero, so Demos,
        // Audio, Databases and Tools get neither subsection nor subicon.
        if (*s[2])
            item.update({{"subsection", s[2]}, {"subicon", "search"}});
        e["section"] = ordered_json::array({item});
        e["license"] = i % 3 ? "MIT" : "Apache-2.0";
        e["dependencies.mandatory"] = ordered_json::array();
        e["dependencies.recommended"] = {"orvale-item-00001"};
        e["conflicts"] = i % 10 == 0 ? ordered_json{"orvale-item-00002", "orvale-item-00003"} : ordered_json::array();
        e["capabilities"] = i % 7 == 0 ? ordered_json{"gpu", "npu"} : ordered_json::array();
        // One entry in 20 is dated about six weeks before kNow, the others more than two years
        // before it.
        e["created_at"] = i % 20 == 0 ? "2026-11-01T10:00:00Z" : "2024-03-31T11:13:59Z";
        if (pictures && i % 4 == 0)
            e["picture"] = picture;
        // The outer object is put together as text, with a comma before every entry but the first.
        // The names hold only letters, digits and hyphens, so they need no JSON escaping.
        text += (i ? ",\"" : "\"") + std::string(name) + "\":" + e.dump();
    }
    return text + "}";
}

// The catalog gen_assets.py writes with `count` entries, a quarter with pictures, as it stands.
std::string generatedCatalog(int count)
{
    static QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("catalog-%1.json").arg(count));
    QProcess gen;
    gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gen.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ORVALE_SOURCE_DIR "/tools/gen-assets/gen_assets.py"), QStringLiteral("--count"),
               QString::number(count), QStringLiteral("--picture-ratio"), QStringLiteral("0.25"),
               QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--no-check"), QStringLiteral("--out"),
               out});
    QFile f(out);
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0 || !f.open(QIODevice::ReadOnly))
        throw std::runtime_error("gen_assets.py did not write the catalog");
    const QByteArray text = f.readAll();
    QFile::remove(out);
    return text.toStdString();
}

// What BM_CatalogReady reads.
enum Catalog { Generated10k, Generated100k, Synthetic };

const std::string &catalogText(Catalog which)
{
    static std::map<Catalog, std::string> texts;
    std::string &text = texts[which];
    if (text.empty()) {
        const QByteArray file = qgetenv("ORVALE_BENCH_CATALOG");
        QFile f(QString::fromLocal8Bit(file));
        if (which == Generated10k && !file.isEmpty() && f.open(QIODevice::ReadOnly))
            text = f.readAll().toStdString();
        else if (which == Synthetic)
            text = generateCatalog(true);
        else
            text = generatedCatalog(which == Generated10k ? 10000 : 100000);
    }
    return text;
}

// The synthetic catalog without its pictures, for the passes that do not look at them.
const std::string &textWithoutPictures()
{
    static const std::string text = generateCatalog(false);
    return text;
}

// A fixed moment instead of the clock, so that the age of an entry is the same on whatever day the
// benchmark runs.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);

void BM_PlainParse(benchmark::State &state)
{
    const std::string &text = state.range(0) ? catalogText(Synthetic) : textWithoutPictures();
    for (auto _ : state)
        benchmark::DoNotOptimize(ordered_json::parse(text));
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}

// A full cart, 500 installed names, conflicts and capability checks.
void BM_UpdateContainerStatus(benchmark::State &state)
{
    ContainerList list = RegistryClient::readCatalogs(downloaded(textWithoutPictures()), kNow);
    QStringList installed, processing;
    for (int i = 0; i < 500; ++i)
        installed << QString::asprintf("orvale-item-%05d", i * 13);
    for (int i = 0; i < 20; ++i)
        processing << QString::asprintf("orvale-item-%05d", i * 101);
    for (const auto &e : list)
        e->inCart = true;
    const QStringList capabilities{"GPU ", "camera"};
    const QStringList arch{"arm64"};
    for (auto _ : state)
        ContainerStatusIndex(list).update({installed, processing, capabilities, arch});
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(list.size()));
}

// Per catalog read: the times of the reader and of the floor.
std::map<Catalog, std::vector<double>> readyMs, floorMs;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the launcher's worker does with a downloaded catalog (text to entries, status, category tree,
// name order, pictures and filter values, ready for the models to take in), in turns with the floor:
// simdjson's DOM parse of the same text. A machine that speeds up or slows down during the run then
// moves both figures alike instead of skewing their ratio. The iteration time is the catalog's.
void BM_CatalogReady(benchmark::State &state)
{
    const Catalog which = Catalog(state.range(0));
    const std::string &text = catalogText(which);
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    const auto evaluate = [](const ContainerList &entries) {
        ContainerStatusIndex status(entries);
        status.update({});
        return status;
    };
    std::streambuf *out = std::cout.rdbuf();
    for (auto _ : state) {
        std::vector<RegistryClient::CatalogSource> sources = downloaded(text);
        std::cout.rdbuf(nullptr); // the "Got data" line of every round
        const auto start = std::chrono::steady_clock::now();
        ContainerList list = RegistryClient::readCatalogs(std::move(sources), kNow);
        PreparedCatalog ready = CatalogState::prepare(std::move(list), evaluate, Categories());
        benchmark::DoNotOptimize(ready.byName.data());
        const double ms = msSince(start);
        std::cout.rdbuf(out);
        std::cout.clear();
        if (ready.containers.size() < 100)
            state.SkipWithError("catalog did not read");
        ready = PreparedCatalog();

        const auto floorStart = std::chrono::steady_clock::now();
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc))
            state.SkipWithError("simdjson could not parse the catalog");
        benchmark::DoNotOptimize(doc);
        floorMs[which].push_back(msSince(floorStart));
        readyMs[which].push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["simdjson_ms"] = median(floorMs[which]);
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}

// The reading alone, text to entries, in one thread, two, four and eight.
void BM_CatalogRead(benchmark::State &state)
{
    const std::string &text = catalogText(Generated10k);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RegistryClient::CatalogSource> sources = downloaded(text);
        QByteArray body = std::move(sources.front().result.body);
        state.ResumeTiming();
        auto members = RegistryClient::readCatalogBody(std::move(body), "application/json", kNow, int(state.range(0)));
        state.PauseTiming();
        members.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}

} // namespace

BENCHMARK(BM_CatalogRead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogReady)
    ->Arg(Generated10k)
    ->Arg(Generated100k)
    ->Arg(Synthetic)
    ->ArgName("catalog")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Arg(0)->Arg(1)->ArgName("pictures")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateContainerStatus)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const struct {
        Catalog catalog;
        const char *name;
        int goal;
    } ratios[] = {
        {Generated10k, "catalog", 2}, {Generated100k, "catalog_100k", 2}, {Synthetic, "catalog_synthetic", 3}};
    for (const auto &r : ratios) {
        const double ready = median(readyMs[r.catalog]), floor = median(floorMs[r.catalog]);
        if (ready > 0 && floor > 0) {
            std::printf("floor %s_simdjson_dom_ms %.2f\n", r.name, floor);
            std::printf("measured %s_ready_ms %.2f\n", r.name, ready);
            std::printf("ratio %s_vs_simdjson %.2f %d\n", r.name, ready / floor, r.goal);
        }
    }
    return 0;
}
