// The schema form over a schema of 500 members and a document of that size: opening (tree and
// rows), drawing every row, validating the whole tree and writing the document back. A frame is
// about 16 ms. Prints "ratio schema_form_worst_ms <longest step> 16": the longest single step on
// the GUI thread (open, draw, keystroke, save) of a form with every keyword the form reads, a
// 10,000-character value and a pattern tried against it, including the first opening, which starts
// the pattern engine.
#include "screens/configure/form/SchemaFormModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Five kinds take turns, so there are 100 members of each. The nested kind adds rows of its own,
// which is why the row count is reported separately.
constexpr int kMembers = 500;

std::vector<double> g_worstMs;

// Runs first, while no thread has a pattern engine yet.
void BM_SchemaFormFirstOpen(benchmark::State &state);
BENCHMARK(BM_SchemaFormFirstOpen)->Iterations(10)->Unit(benchmark::kMillisecond);

// Every fifth member is a kind of its own: text with a pattern, bounded integer, enum, boolean,
// and a nested object holding an array of objects.
const std::pair<Json, Json> &documents()
{
    // Built once and shared by all benchmarks. The document comes first and the schema second, the
    // order that setDocuments() takes them in.
    static const std::pair<Json, Json> docs = [] {
        Json schema = {{"title", "Large"}, {"properties", Json::object()}};
        Json config = Json::object();
        auto &properties = schema["properties"];
        for (int i = 0; i < kMembers; ++i) {
            const std::string name = "member" + std::to_string(i);
            switch (i % 5) {
            case 0:
                properties[name] = {{"type", "string"},
                                    {"title", name},
                                    {"pattern", "^[a-z0-9-]+$"},
                                    {"maxLength", 40},
                                    {"description", "A text member."}};
                // Fits its own rules: value-495, the longest, has 9 of the 40 characters allowed
                // and matches the pattern.
                config[name] = "value-" + std::to_string(i);
                break;
            case 1:
                properties[name] = {{"type", "integer"}, {"title", name}, {"minimum", 0}, {"maximum", 100000}};
                // At most 496 * 7 = 3472, well inside the bounds.
                config[name] = i * 7;
                break;
            case 2:
                properties[name] = {{"type", "string"}, {"title", name}, {"enum", {"low", "medium", "high"}}};
                config[name] = "medium";
                break;
            case 3:
                properties[name] = {{"type", "boolean"}, {"title", name}};
                // Alternates between members of this kind: member3 is false and member8 is true.
                config[name] = i % 2 == 0;
                break;
            default:
                properties[name] = {{"type", "object"},
                                    {"title", name},
                                    {"properties",
                                     {{"rate", {{"type", "number"}, {"multipleOf", 0.5}}},
                                      {"items",
                                       {{"type", "array"},
                                        {"title", "Items"},
                                        {"items",
                                         {{"type", "object"},
                                          {"maxItems", 10},
                                          {"properties", {{"label", {{"type", "string"}}}}}}}}}}}};
                // The rate is three times 0.5 and so a valid multiple. "extra" has no entry in the
                // schema, so the form also meets a key it has no description for.
                config[name] = {{"rate", 1.5}, {"items", {{{"label", "a"}}, {{"label", "b"}}}}, {"extra", true}};
                break;
            }
        }
        return std::make_pair(config, schema);
    }();
    return docs;
}

void BM_SchemaFormOpen(benchmark::State &state)
{
    const auto &[config, schema] = documents();
    for (auto _ : state) {
        // A new model each round, so building the tree and the rows is timed from nothing, along
        // with taking them down.
        SchemaFormModel model;
        model.setDocuments(config, schema);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SchemaFormOpen)->Unit(benchmark::kMillisecond);

void BM_SchemaFormDrawAllRows(benchmark::State &state)
{
    const auto &[config, schema] = documents();
    SchemaFormModel model;
    model.setDocuments(config, schema);
    // Fetched once outside the loop, so the time is spent in data() and not on collecting the role
    // list.
    const auto roles = model.roleNames().keys();
    state.counters["rows"] = model.rowCount();
    for (auto _ : state) {
        // Asks for every role of every row, whereas a view asks for the rows it shows. This is the
        // upper end of what drawing can cost.
        for (int row = 0; row < model.rowCount(); ++row) {
            for (const int role : roles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
        }
    }
}
BENCHMARK(BM_SchemaFormDrawAllRows)->Unit(benchmark::kMillisecond);

void BM_SchemaFormValidateAndWrite(benchmark::State &state)
{
    const auto &[config, schema] = documents();
    SchemaFormModel model;
    model.setDocuments(config, schema);
    for (auto _ : state) {
        // The document isn't edited between rounds, so each one validates and writes the same
        // content.
        benchmark::DoNotOptimize(model.isValid());
        benchmark::DoNotOptimize(model.writtenText());
    }
}
BENCHMARK(BM_SchemaFormValidateAndWrite)->Unit(benchmark::kMillisecond);

void BM_SchemaFormAddAndRemoveElement(benchmark::State &state)
{
    const auto &[config, schema] = documents();
    SchemaFormModel model;
    model.setDocuments(config, schema);
    int arrayRow = -1;
    // Searches from the end and stops at the first hit, the last array in the form. member499 is
    // of the nested kind, so an array is in the data near the end.
    for (int row = model.rowCount() - 1; row >= 0 && arrayRow < 0; --row) {
        if (model.data(model.index(row), SchemaFormModel::KindRole).toInt() == int(SchemaFormModel::RowKind::ArrayRow))
            arrayRow = row;
    }
    for (auto _ : state) {
        model.addElement(arrayRow);
        // Rows that are no array element report a negative index. Going up from the last row past
        // those finds the last element.
        int elementRow = model.rowCount() - 1;
        while (model.data(model.index(elementRow), SchemaFormModel::ElementIndexRole).toInt() < 0)
            --elementRow;
        // Takes one element off for each one added, so the form has the same size in every round
        // and arrayRow stays right.
        model.removeElement(elementRow);
    }
}
BENCHMARK(BM_SchemaFormAddAndRemoveElement)->Unit(benchmark::kMicrosecond);

// Every keyword the form reads, and a long value under a pattern.
const std::pair<Json, Json> &everyKeyword()
{
    static const std::pair<Json, Json> docs = [] {
        std::string longText;
        while (longText.size() < 10000)
            longText += "Replaced the intake filter, checked the gasket, readings settle within ten minutes. ";
        longText.resize(10000);
        const Json schema = Json::parse(R"({
            "type": "object", "title": "Every keyword", "required": ["note", "port"],
            "properties": {
                "note": {"type": "string", "title": "Note", "description": "A long text.", "minLength": 1,
                         "maxLength": 20000, "pattern": "^[A-Za-z0-9 ,.-]+$"},
                "mode": {"type": "string", "enum": ["a", "b", "c"]},
                "port": {"type": "integer", "minimum": 1, "maximum": 65535, "multipleOf": 1},
                "ratio": {"type": "number", "exclusiveMinimum": 0, "exclusiveMaximum": 1},
                "level": {"type": "number", "enum": [0.5, 1, 2.5]},
                "on": {"type": "boolean"},
                "tags": {"type": "array", "title": "Tags",
                         "items": {"type": "string", "minItems": 1, "maxItems": 50, "pattern": "^[a-z-]+$"}},
                "picks": {"type": "array", "items": {"type": "integer", "enum": [3, 4]}},
                "nested": {"type": "object", "properties": {"deep": {"type": "array", "title": "Deep",
                           "items": {"type": "array", "items": {"type": "string"}}}}}
            },
            "patternProperties": {"^env_[A-Z]+$": {"type": "string", "pattern": "^\\S*$"}}})");
        Json config = {
            {"note", longText}, {"mode", "b"}, {"port", 8080},    {"ratio", 0.5},
            {"level", 1},       {"on", true},  {"picks", {3, 4}}, {"nested", {{"deep", {{"x", "y"}, {"z"}}}}}};
        config["tags"] = Json::array();
        for (int i = 0; i < 40; ++i)
            config["tags"].push_back("tag-" + std::string(size_t(i % 26 + 1), 'a'));
        for (int i = 0; i < 20; ++i)
            config["env_" + std::string(size_t(i + 1), 'K')] = "value" + std::to_string(i);
        return std::make_pair(config, schema);
    }();
    return docs;
}

// Resident memory in kB (VmRSS), -1 when unknown.
double residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// The first form with a pattern that a thread opens starts that thread's pattern engine (the very
// first also the engine's process-wide part): each iteration opens the form on a new thread, as the
// GUI thread does once. engine_kb is what the first engine left resident.
void BM_SchemaFormFirstOpen(benchmark::State &state)
{
    const auto &[config, schema] = everyKeyword();
    double worst = 0;
    double engineKb = -1;
    for (auto _ : state) {
        std::thread([&] {
            const double before = residentKb();
            QElapsedTimer clock;
            clock.start();
            {
                SchemaFormModel model;
                model.setDocuments(config, schema);
                benchmark::DoNotOptimize(model.rowCount());
            }
            worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
            if (engineKb < 0)
                engineKb = residentKb() - before;
        }).join();
    }
    g_worstMs.push_back(worst);
    state.counters["worst_ms"] = worst;
    state.counters["engine_kb"] = engineKb;
}

void BM_SchemaFormWorstStep(benchmark::State &state)
{
    const auto &[config, schema] = everyKeyword();
    const auto roles = SchemaFormModel().roleNames().keys();
    double worst = 0;
    const auto step = [&](auto &&work) {
        QElapsedTimer clock;
        clock.start();
        work();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        SchemaFormModel model;
        step([&] { model.setDocuments(config, schema); });
        step([&] {
            for (int row = 0; row < model.rowCount(); ++row)
                for (const int role : roles)
                    benchmark::DoNotOptimize(model.data(model.index(row), role));
        });
        if (model.data(model.index(1), SchemaFormModel::KindRole).toInt() != int(SchemaFormModel::RowKind::TextRow) ||
            model.data(model.index(1), SchemaFormModel::ValueTextRole).toString().size() != 10000) {
            state.SkipWithError("the long text is not the form's second row");
            return;
        }
        QString text = model.data(model.index(1), SchemaFormModel::ValueTextRole).toString();
        // Typing at the end of the long value: each keystroke is checked and its message drawn.
        for (const QChar c : QStringLiteral("more words.")) {
            text += c;
            step([&] {
                benchmark::DoNotOptimize(model.setText(1, text));
                benchmark::DoNotOptimize(model.data(model.index(1), SchemaFormModel::MessageRole));
            });
        }
        step([&] { benchmark::DoNotOptimize(model.save()); });
    }
    g_worstMs.push_back(worst);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_SchemaFormWorstStep)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_worstMs.empty())
        std::printf("ratio schema_form_worst_ms %.2f 16\n", *std::max_element(g_worstMs.begin(), g_worstMs.end()));
    return 0;
}
