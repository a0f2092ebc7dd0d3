// The template renderer against the reference implementation: every case is
// rendered by renderJinja and by python3-jinja2 (tests/jinja/jinja_oracle.py)
// and both must agree on success, text and, for syntax errors, message and line.

#include "jinja/JinjaRenderer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

const QString kPython = QStringLiteral("/usr/bin/python3");

QString sourcePath(const char *rel)
{
    return QStringLiteral(ORVALE_SOURCE_DIR "/") + QLatin1String(rel);
}

struct Case {
    std::string label;
    std::string templ;
    json context;
};

// Renders all cases with jinja2 in one run of the oracle script.
json runOracle(const std::vector<Case> &cases)
{
    json input = json::array();
    for (const auto &c : cases)
        input.push_back({{"template", c.templ}, {"context", c.context}});
    QTemporaryFile file;
    if (!file.open()) {
        ADD_FAILURE() << "cannot create a temporary file";
        return json::array();
    }
    file.write(QByteArray::fromStdString(input.dump()));
    file.flush();
    QProcess oracle;
    oracle.start(kPython, {sourcePath("tests/jinja/jinja_oracle.py"), file.fileName()});
    if (!oracle.waitForFinished(300000) || oracle.exitStatus() != QProcess::NormalExit || oracle.exitCode() != 0) {
        ADD_FAILURE() << "the jinja2 oracle failed: " << oracle.readAllStandardError().toStdString();
        return json::array();
    }
    return json::parse(oracle.readAllStandardOutput().toStdString());
}

std::string messageOf(const JinjaResult &r)
{
    const std::size_t sep = r.error.find(": ");
    return sep == std::string::npos ? r.error : r.error.substr(sep + 2);
}

void expectSameAsReference(const std::vector<Case> &cases)
{
    const json ref = runOracle(cases);
    ASSERT_EQ(ref.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case &c = cases[k];
        const json &want = ref[k];
        SCOPED_TRACE(c.label + ": " + json(c.templ).dump());
        const JinjaResult got = renderJinja(c.templ, c.context);
        EXPECT_EQ(got.ok, want["ok"].get<bool>()) << "ours: " << got.error << "\njinja2: " << want["error"];
        if (got.ok && want["ok"].get<bool>()) {
            EXPECT_EQ(got.text, want["text"].get<std::string>());
        }
        if (!got.ok && want["syntax"].get<bool>()) {
            EXPECT_TRUE(got.syntaxError);
            EXPECT_EQ(messageOf(got), want["error"].get<std::string>());
            EXPECT_EQ(got.errorLine, want["line"].get<int>());
        }
    }
}

// A description as the catalog model stores it (placeholder and escaped line breaks rewritten).
std::string catalogDescription(std::string d)
{
    for (std::size_t p = d.find("<ip>"); p != std::string::npos; p = d.find("<ip>", p + 8))
        d.replace(p, 4, "{{ ip }}");
    for (std::size_t p = d.find("\\\\n"); p != std::string::npos; p = d.find("\\\\n", p + 1))
        d.replace(p, 3, "\n");
    return d;
}

json deviceContext(json installed, const std::string &ip, json capabilities)
{
    return {{"installed", std::move(installed)}, {"web", false}, {"ip", ip}, {"capabilities", std::move(capabilities)}};
}

TEST(JinjaRenderer, MatchesReferenceOnCaseTable)
{
    QFile file(sourcePath("tests/jinja/cases.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json table = json::parse(file.readAll().toStdString());
    std::vector<Case> cases;
    for (const auto &c : table["cases"])
        cases.push_back({c["group"].get<std::string>(), c["template"].get<std::string>(),
                         c.contains("context") ? c["context"] : table["context"]});
    ASSERT_GT(cases.size(), 300u);
    expectSameAsReference(cases);
}

// Random tag layouts around line breaks, indentation and the -/+ markers,
// where whitespace control has the most corner cases.
TEST(JinjaRenderer, MatchesReferenceOnGeneratedWhitespaceLayouts)
{
    std::mt19937 rng(20240611);
    auto pick = [&](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
    const std::vector<std::string> gaps = {" ",    "  ", "\t", "\n", "\n\n", " \n",  "\n  ",
                                           "\r\n", "",   "",   "x",  "a b",  " \t\n"};
    const std::vector<std::string> signs = {"", "", "", "-", "+"};
    auto tag = [&](const std::string &body) {
        return "{%" + pick(signs) + pick({" ", "", "  "}) + body + pick({" ", "", "\n"}) + pick(signs) + "%}";
    };
    std::function<std::string(int)> block = [&](int depth) {
        std::string out;
        const int parts = static_cast<int>(rng() % 6);
        for (int k = 0; k < parts; ++k) {
            out += pick(gaps);
            const unsigned r = rng() % 100;
            if (r < 20 && depth < 3) {
                out += tag("if " + pick({"true", "false", "n > 1", "missing"})) + block(depth + 1);
                if (rng() % 10 < 4)
                    out += pick(gaps) + tag("else") + block(depth + 1);
                out += pick(gaps) + tag("endif");
            } else if (r < 35 && depth < 3) {
                out += tag("for x in " + pick({"installed", "[]", "'ab'"})) + block(depth + 1) + pick(gaps) +
                       tag("endfor");
            } else if (r < 50) {
                out += "{{" + pick({"", "-", "+"}) + " " + pick({"ip", "n", "x", "missing", "[1,'a']"}) + " " +
                       pick({"", "-"}) + "}}";
            } else if (r < 60) {
                out += "{#" + pick(signs) + pick({" c ", "\n", "x{{y}}"}) + pick(signs) + "#}";
            } else if (r < 65) {
                out += tag("raw") + pick(gaps) + "{{ raw }}" + pick(gaps) + tag("endraw");
            } else {
                out += pick({"text", "{", "}", "%", "#", "- x -", "%}", "}}"});
            }
        }
        return out;
    };
    const json context = {{"installed", {"viewer", "node-red"}}, {"ip", "10.0.0.1"}, {"n", 3}};
    std::vector<Case> cases;
    for (int k = 0; k < 400; ++k)
        cases.push_back({"layout " + std::to_string(k), block(0), context});
    expectSameAsReference(cases);
}

TEST(JinjaRenderer, MatchesReferenceOnCatalogDescriptions)
{
    QFile file(sourcePath("assets/data.json"));
    if (!file.exists())
        GTEST_SKIP() << "assets/data.json is not there yet";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json catalog = json::parse(file.readAll().toStdString());
    json someInstalled = json::array();
    for (const auto &[name, entry] : catalog.items())
        if (someInstalled.size() < 4 && (someInstalled.empty() || name.size() % 2 == 0))
            someInstalled.push_back(name);
    const json contexts[] = {
        deviceContext(someInstalled, "192.168.1.20", {"gpu", "display", "serial", "bluetooth"}),
        deviceContext(json::array(), "", json::array()),
    };
    std::vector<Case> cases;
    for (const auto &[name, entry] : catalog.items()) {
        if (!entry.contains("description") || !entry["description"].is_string())
            continue;
        for (const auto &ctx : contexts)
            cases.push_back({name, catalogDescription(entry["description"].get<std::string>()), ctx});
    }
    ASSERT_FALSE(cases.empty());
    expectSameAsReference(cases);
}

TEST(JinjaRenderer, FailuresNameTheLine)
{
    const json ctx = deviceContext({"viewer"}, "10.1.1.1", json::array());

    JinjaResult r = renderJinja("a\nb\n{% if 'viewer' in installed %}\nc", ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.syntaxError);
    EXPECT_EQ(r.errorLine, 4);
    EXPECT_EQ(r.error, "line 4: Unexpected end of template. Jinja was looking for the following tags: 'elif' or "
                       "'else' or 'endif'. The innermost block that needs to be closed is 'if'.");
    EXPECT_EQ(r.text, "");

    r = renderJinja("ok {{ ip }}\n\n{{ device.name }}", ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.syntaxError);
    EXPECT_EQ(r.errorLine, 3);
    EXPECT_EQ(r.error, "line 3: 'device' is undefined");
    EXPECT_EQ(r.text, "") << "a failed render returns no partial text";

    r = renderJinja("{{ ip }}", json::array());
    EXPECT_FALSE(r.ok);
    r = renderJinja("{{ ip }}", json());
    EXPECT_TRUE(r.ok) << "no context means no variables";
}

// Catalog text comes from registries: whatever it holds, rendering ends
// quickly with an error instead of exhausting stack, memory or time.
TEST(JinjaRenderer, HostileTemplatesFailWithinLimits)
{
    const struct {
        std::string templ;
        std::string error;
    } cases[] = {
        {"{{ " + std::string(100000, '(') + "1" + std::string(100000, ')') + " }}", "nested too deeply"},
        {"{{ " + std::string(100000, '[') + " }}", "nested too deeply"},
        {"{{ " + std::string(100000, '-') + "1 }}", "nested too deeply"},
        {[] {
             std::string s = "{{ 1";
             for (int k = 0; k < 50000; ++k)
                 s += "|string";
             return s + " }}";
         }(),
         "nested too deeply"},
        {[] {
             std::string s = "{{ 1";
             for (int k = 0; k < 50000; ++k)
                 s += " + 1";
             return s + " }}";
         }(),
         "nested too deeply"},
        {[] {
             std::string s = "{{ ";
             for (int k = 0; k < 50000; ++k)
                 s += "1 if 1 else ";
             return s + "1 }}";
         }(),
         "nested too deeply"},
        {[] {
             std::string s;
             for (int k = 0; k < 20000; ++k)
                 s += "{% if 1 %}";
             return s;
         }(),
         "nested too deeply"},
        {"{{ 'x' * 100000000 }}", "too large"},
        {"{{ [1] * 1000000000 }}", "too large"},
        {"{{ range(10000000000)|length }}", "too large"},
        {"{{ '%0999999999d' % 1 }}", "too big"},
        {"{% for a in range(100000) %}{{ 'line of output' }}{% endfor %}", "rendered text too large"},
        {"{% for a in range(100000) %}{% for b in range(100000) %}{% endfor %}{% endfor %}", "too long"},
        {"{% set s = 'x' * 1000000 %}{% for a in range(100000) %}{% set t = s ~ s %}{% endfor %}", "too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templ.substr(0, 60));
        const JinjaResult r = renderJinja(c.templ, json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

// What this renderer leaves out, next to how the reference renders it: each
// fails with a message instead of rendering something different.
TEST(JinjaRenderer, ReportsWhatItDoesNotImplement)
{
    const struct {
        std::string templ;
        std::string error;
    } cases[] = {
        {"{% macro m() %}{% endmacro %}", "the tag 'macro' is not supported"},
        {"{{ 'long text'|truncate(4) }}", "the filter 'truncate' is not supported"},
        {"{{ {'a': 1}.items }}", "printing the function 'items' is not supported"},
        {"{{ 2 ** 63 }}", "integer result too large"},
        {"{{ 99999999999999999999 }}", "integer literal too large"},
        {"{{ dict(a=1) }}", "the global 'dict' is not supported"},
        {"{{ 'x'.__class__ }}", "'__class__' is not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templ);
        const JinjaResult r = renderJinja(c.templ, json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

} // namespace
