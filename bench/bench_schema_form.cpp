// The schema form over a schema of 500 members and a document of that size: opening (tree and
// rows), drawing every row, validating the whole tree and writing the document back. A frame is
// about 16 ms.
#include "screens/configure/form/SchemaFormModel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Five kinds take turns, so there are 100 members of each. The nested kind adds rows of its own,
// which is why the row count is reported separately.
constexpr int kMembers = 500;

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

} // namespace
