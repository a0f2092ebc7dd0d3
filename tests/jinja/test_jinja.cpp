// The template renderer against the reference implementation: every case is
// rendered by renderJinja and by python3-jinja2 (tests/jinja/jinja_oracle.py)
// and both must agree on success, text and, for syntax errors, message and line.

#include "jinja/JinjaRenderer.h"
#include "jinja/JinjaText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using json = nlohmann::ordered_json;

// The path is absolute because posix_spawn, unlike posix_spawnp, does not search PATH.
const char *const kPython = "/usr/bin/python3";

// The macro is a string literal joined to the slash at compile time, so rel must not begin with
// one.
std::string sourcePath(const char *rel)
{
    return std::string(ORVALE_SOURCE_DIR "/") + rel;
}

// Leaves out untouched if the file cannot be opened. Binary mode keeps line breaks as they are,
// which matters for templates that test them.
bool readFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

// A file in the temporary directory holding `contents`, removed again at the end of the scope.
class TempFile {
public:
    explicit TempFile(const std::string &contents)
    {
        std::string path = (std::filesystem::temp_directory_path() / "orvale-jinja-XXXXXX").string();
        // mkstemp replaces the six X characters in place and creates the file, so the buffer must
        // be writable. If it fails, m_path stays empty and the destructor has nothing to remove.
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            return;
        ::close(fd);
        // Stored before the writing starts, so that the file is removed even when writing fails.
        m_path = path;
        std::ofstream out(m_path, std::ios::binary);
        out << contents;
        // Flushing here brings a write error, such as a full disk, into ok() instead of losing it
        // when the stream closes.
        m_ok = static_cast<bool>(out.flush());
    }
    ~TempFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // file under the other.
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool ok() const { return m_ok; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    bool m_ok = false;
};

struct ProcessResult {
    bool finished = false; // exited within the time limit
    // Look at finished first: when the program could not be started, this is still 0, which would
    // read as a successful exit.
    int status = 0;        // as waitpid() reports it
    std::string out;
    std::string err;
};

// Runs a program with its output captured; one still running at the deadline is killed.
ProcessResult runProcess(std::vector<std::string> args, std::chrono::milliseconds timeout)
{
    // The early returns below leave finished false and put the reason in err, so callers need only
    // one check for all of them.
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    if (::pipe(errPipe) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // These run in the child after the two dup2 actions, which leaves it with the pipes only as
    // its standard output and error. A spare write end kept open would hold back the end-of-file
    // that the reading loop waits for.
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    // The pointers refer to the strings in args, which is this function's own copy and must not
    // change before the spawn. The list has to end with a null pointer, and args needs at least
    // the program's path.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message below is made from spawned and
    // not from errno.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = std::string("cannot start ") + args[0] + ": " + std::strerror(spawned);
        return result;
    }

    // Both pipes are drained together so that neither can fill up and stall the child.
    pollfd fds[] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[] = {&result.out, &result.err};
    int openPipes = 2;
    // One deadline covers the whole run. The time left is worked out again in each round, so a
    // program that keeps printing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Ends once both pipes have reached end-of-file, which is possible only because the parent
    // closed its own write ends above.
    while (openPipes > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means that the time ran out and a negative value an error other than an
        // interruption. Both leave a pipe open, so the run counts as unfinished and the child is
        // killed.
        if (ready <= 0)
            break;
        for (std::size_t k = 0; k < 2; ++k) {
            // Any event leads to a read, not just POLLIN: when the writer has gone, poll may
            // report only POLLHUP, and the read then returns 0 and closes the pipe.
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buf[65536];
            const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got > 0) {
                // Appending with a length keeps zero bytes in the output.
                sinks[k]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                // poll skips negative descriptors, so the other pipe can be drained without
                // changing the array.
                fds[k].fd = -1;
                --openPipes;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    result.finished = openPipes == 0;
    if (!result.finished)
        ::kill(pid, SIGKILL);
    // Collects the exit status, also after a kill, so that no zombie process is left behind. The
    // loop repeats the call when a signal interrupts it.
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {}
    return result;
}

struct Case {
    std::string label;
    std::string templ;
    json context;
};

// Renders all cases with jinja2 in one run of the oracle script.
json runOracle(const std::vector<Case> &cases)
{
    // The answers carry no label and are matched to the cases by position, so the order here has
    // to stay that of the cases.
    json input = json::array();
    for (const auto &c : cases)
        input.push_back({{"template", c.templ}, {"context", c.context}});
    const TempFile file(input.dump());
    if (!file.ok()) {
        ADD_FAILURE() << "cannot create a temporary file";
        // The empty array differs in size from any non-empty list of cases, so
        // expectSameAsReference stops there instead of reading answers that do not exist.
        return json::array();
    }
    const ProcessResult oracle =
        runProcess({kPython, sourcePath("tests/jinja/jinja_oracle.py"), file.path()}, std::chrono::minutes(5));
    // The order matters: status means something only after finished, and WEXITSTATUS only after
    // WIFEXITED.
    if (!oracle.finished || !WIFEXITED(oracle.status) || WEXITSTATUS(oracle.status) != 0) {
        ADD_FAILURE() << "the jinja2 oracle failed: " << oracle.err;
        return json::array();
    }
    return json::parse(oracle.out);
}

std::string messageOf(const JinjaResult &r)
{
    const std::size_t sep = r.error.find(": ");
    return sep == std::string::npos ? r.error : r.error.substr(sep + 2);
}

void expectSameAsReference(const std::vector<Case> &cases)
{
    const json ref = runOracle(cases);
    // Has to come before the loop, which uses the same index for both lists.
    ASSERT_EQ(ref.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case &c = cases[k];
        const json &want = ref[k];
        // Dumping the template as JSON escapes its line breaks and tabs, so a failing whitespace
        // case can be read on one line.
        SCOPED_TRACE(c.label + ": " + json(c.templ).dump());
        const JinjaResult got = renderJinja(c.templ, c.context);
        EXPECT_EQ(got.ok, want["ok"].get<bool>()) << "ours: " << got.error << "\njinja2: " << want["error"];
        if (got.ok && want["ok"].get<bool>()) {
            EXPECT_EQ(got.text, want["text"].get<std::string>());
        }
        // The wording is compared for syntax errors only. For a failure while rendering, it is
        // enough that both sides fail.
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
    // The search goes on 8 characters further, the length of the inserted "{{ ip }}".
    for (std::size_t p = d.find("<ip>"); p != std::string::npos; p = d.find("<ip>", p + 8))
        d.replace(p, 4, "{{ ip }}");
    // The C++ literal stands for three characters, two backslashes and an n. They become one line
    // break, so the search resumes one character later.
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
    std::string text;
    ASSERT_TRUE(readFile(sourcePath("tests/jinja/cases.json"), text));
    const json table = json::parse(text);
    std::vector<Case> cases;
    // A case with its own context replaces the shared one completely; the two are not merged.
    for (const auto &c : table["cases"])
        cases.push_back({c["group"].get<std::string>(), c["template"].get<std::string>(),
                         c.contains("context") ? c["context"] : table["context"]});
    // Keeps the test from passing on a table that has lost most of its cases.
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
            const auto r = static_cast<unsigned>(rng() % 100);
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
            } else if (r < 69 && depth < 3) {
                out += tag("filter " + pick({"upper", "trim", "indent(2)"})) + block(depth + 1) + pick(gaps) +
                       tag("endfilter");
            } else if (r < 73 && depth < 3) {
                out += tag("set v") + block(depth + 1) + pick(gaps) + tag("endset") + pick(gaps) + "{{ v }}";
            } else if (r < 77 && depth < 3) {
                out +=
                    tag("macro m(a='x')") + block(depth + 1) + pick(gaps) + tag("endmacro") + pick(gaps) + "{{ m() }}";
            } else if (r < 81 && depth < 3) {
                out += tag("call(x) wrap()") + block(depth + 1) + pick(gaps) + tag("endcall");
            } else {
                out += pick({"text", "{", "}", "%", "#", "- x -", "%}", "}}"});
            }
        }
        return out;
    };
    const json context = {{"installed", {"viewer", "node-red"}}, {"ip", "10.0.0.1"}, {"n", 3}};
    std::vector<Case> cases;
    // the macro that call blocks call, each on a line of its own
    const std::string wrap = "{% macro wrap() %}\n<{{ caller(1) }}>\n{% endmacro %}\n";
    for (int k = 0; k < 400; ++k)
        cases.push_back({"layout " + std::to_string(k), wrap + block(0), context});
    expectSameAsReference(cases);
}

// Random chains of filters with their common arguments over the table's
// values, where one filter's unusual result meets the next. What prints an
// object (the reference shows its address) cannot match: those cases, and
// ours refusing to print one or to go past 64-bit integers, are left out.
TEST(JinjaRenderer, MatchesReferenceOnGeneratedFilterChains)
{
    std::string text;
    ASSERT_TRUE(readFile(sourcePath("tests/jinja/cases.json"), text));
    const json context = json::parse(text)["context"];
    std::mt19937 rng(20270102);
    auto pick = [&](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
    const std::vector<std::string> values = {"s",
                                             "uni",
                                             "html",
                                             "lorem",
                                             "n",
                                             "f",
                                             "big",
                                             "none_value",
                                             "d",
                                             "users",
                                             "installed",
                                             "empty",
                                             "nested",
                                             "missing",
                                             "'a-b c_d'",
                                             "'  Mixed CASE text  '",
                                             "[3, 1, 2, 1]",
                                             "['b', 'A', 'a']",
                                             "[1.5, -2, 0]",
                                             "(1, 'x')",
                                             "{'k': 'v', 'a': 1}",
                                             "42",
                                             "-7",
                                             "2.675",
                                             "1e20",
                                             "true",
                                             "''",
                                             "'<p>x &amp; y</p>'",
                                             "(html|e)",
                                             "('<b>'|safe)",
                                             "range(5)",
                                             "users|map(attribute='name')|list",
                                             "[[1, 2], [3]]",
                                             "'\uFB01ne stra\u00DFe'",
                                             "'\U0001F600 x'",
                                             "1000000",
                                             "-0.0"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> filters = {
        {"abs", {""}},
        {"attr", {"('name')"}},
        {"batch", {"(2)", "(2, 'f')", "(0)"}},
        {"capitalize", {""}},
        {"center", {"", "(9)", "(3)"}},
        {"count", {""}},
        {"d", {"", "('x')", "('x', true)"}},
        {"dictsort", {"", "(true)", "(by='value')", "(reverse=true)"}},
        {"e", {""}},
        {"escape", {""}},
        {"filesizeformat", {"", "(true)"}},
        {"first", {""}},
        {"float", {"", "(1.5)"}},
        {"forceescape", {""}},
        {"format", {"", "(1)", "('a', 'b')"}},
        {"groupby", {"('city')", "('age')", "(0)"}},
        {"indent", {"", "(2, true)", "('>', blank=true)"}},
        {"int", {"", "(5)", "(0, 16)"}},
        {"items", {""}},
        {"join", {"", "(', ')", "('-', 'name')"}},
        {"last", {""}},
        {"length", {""}},
        {"list", {""}},
        {"lower", {""}},
        {"map", {"('upper')", "(attribute='name')", "('string')", "('length')"}},
        {"max", {"", "(attribute='age')"}},
        {"min", {"", "(true)"}},
        {"pprint", {""}},
        {"reject", {"", "('odd')", "('none')"}},
        {"rejectattr", {"('admin')"}},
        {"replace", {"('a', 'X')", "('', '-')", "('l', 'L', 1)"}},
        {"reverse", {""}},
        {"round", {"", "(1)", "(-1, 'floor')", "(2, 'ceil')"}},
        {"safe", {""}},
        {"select", {"", "('even')", "('string')", "('>', 1)"}},
        {"selectattr", {"('age', 'gt', 20)", "('city')"}},
        {"slice", {"(2)", "(3, 0)"}},
        {"sort", {"", "(true)", "(attribute='name')", "(case_sensitive=true)"}},
        {"string", {""}},
        {"striptags", {""}},
        {"sum", {"", "(attribute='age')", "(start=10)"}},
        {"title", {""}},
        {"tojson", {"", "(2)"}},
        {"trim", {"", "('x ')"}},
        {"truncate", {"(5)", "(8, true)", "(10, leeway=0)", "(4, end='~')"}},
        {"unique", {"", "(true)", "(attribute='age')"}},
        {"upper", {""}},
        {"urlencode", {""}},
        {"urlize", {"", "(6)"}},
        {"wordcount", {""}},
        {"wordwrap", {"(5)", "(10, false)", "(4, wrapstring='|')"}},
        {"xmlattr", {"", "(false)"}}};
    const std::vector<std::string> tests = {
        "defined",  "undefined", "none",     "string",         "number",       "integer", "float", "iterable",
        "sequence", "mapping",   "callable", "escaped",        "lower",        "upper",   "odd",   "even",
        "true",     "false",     "boolean",  "divisibleby(3)", "in([1, 'x'])", "eq(1)",   "gt(2)", "sameas(none)"};
    std::vector<Case> cases;
    for (int k = 0; k < 1500; ++k) {
        std::string expr = pick(values);
        for (std::size_t f = 0, count = 1 + rng() % 3; f < count; ++f) {
            const auto &[name, args] = filters[rng() % filters.size()];
            expr += "|" + name + pick(args);
        }
        if (rng() % 2)
            expr += rng() % 10 < 3 ? "|list" : "|string";
        if (rng() % 4 == 0)
            expr = "(" + expr + ") is " + pick(tests);
        cases.push_back({"chain " + std::to_string(k), "{{ " + expr + " }}", context});
    }
    const json ref = runOracle(cases);
    ASSERT_EQ(ref.size(), cases.size());
    std::size_t compared = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string refText = ref[k]["text"].get<std::string>();
        if (refText.find(" at 0x") != std::string::npos || refText.find(" AT 0X") != std::string::npos)
            continue;
        const JinjaResult got = renderJinja(cases[k].templ, cases[k].context);
        if (!got.ok && ((got.error.find("printing ") != std::string::npos &&
                         got.error.find(" is not supported") != std::string::npos) ||
                        got.error.find("integer value too large") != std::string::npos ||
                        got.error.find("integer result too large") != std::string::npos))
            continue;
        ++compared;
        SCOPED_TRACE(cases[k].label + ": " + cases[k].templ);
        EXPECT_EQ(got.ok, ref[k]["ok"].get<bool>()) << "ours: " << got.error << "\njinja2: " << ref[k]["error"];
        if (got.ok && ref[k]["ok"].get<bool>()) {
            EXPECT_EQ(got.text, refText);
        }
    }
    EXPECT_GT(compared, cases.size() * 3 / 4);
}

TEST(JinjaRenderer, MatchesReferenceOnCatalogDescriptions)
{
    const std::string path = sourcePath("assets/data.json");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assets/data.json is not there yet";
    std::string text;
    ASSERT_TRUE(readFile(path, text));
    const json catalog = json::parse(text);
    // Takes the first name and then names of even length until there are four. The choice depends
    // only on the catalog, so it is the same in each run.
    json someInstalled = json::array();
    for (const auto &[name, entry] : catalog.items())
        if (someInstalled.size() < 4 && (someInstalled.empty() || name.size() % 2 == 0))
            someInstalled.push_back(name);
    // One full and one empty device, so that conditions on installed apps, address or capabilities
    // can go either way.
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
    // Without this, a catalog whose entries have no usable description would pass with nothing
    // compared.
    ASSERT_FALSE(cases.empty());
    expectSameAsReference(cases);
}

// Case mapping and character classes beyond ASCII, where Python's rules
// (full mappings, final sigma, derived properties) differ from simple tables.
TEST(JinjaRenderer, MatchesReferenceOnNonAsciiText)
{
    // A doubled backslash passes the escape on to the template, where the string literal decodes
    // it. A single one is resolved by the C++ compiler, so the template holds the character
    // itself, as the identifier cases need.
    const struct {
        const char *group;
        const char *templ;
    } table[] = {
        {"full mappings", "{{ 'straße'.upper() }}|{{ 'ﬁne ﬂour'|upper }}|{{ 'ﬁne'|capitalize }}|{{ 'ŉ'|upper }}"},
        {"full mappings", "{{ 'İstanbul'|lower }}|{{ 'ΐ'|upper }}|{{ 'ᾳ'|upper }}|{{ 'ᾳ'.title() }}"},
        {"digraphs", "{{ 'ǆ'|upper }}|{{ 'ǆ'|capitalize }}|{{ 'ǅ'|lower }}|{{ 'ǆemal ǅ ǈ'.title() }}"},
        {"digraphs", "{{ 'ǉubljana-ǌ'|title }}|{{ 'ǳ'.capitalize() }}|{{ 'Ǳ'|lower }}"},
        {"final sigma", "{{ 'ΟΔΟΣ ΟΔΟΣ.'|lower }}|{{ 'Σ'|lower }}|{{ 'ΣΑΣ'|lower }}|{{ ' Σ '|lower }}"},
        {"final sigma", "{{ 'ΑΣ'|capitalize }}|{{ 'ΑΣ'.title() }}|{{ 'ΑΣ-ΑΣ'|title }}|{{ 'ΑΣ ΣΑ'.title() }}"},
        {"final sigma", "{{ \"ΑΣ'Α\"|lower }}|{{ \"ΑΣ'\"|lower }}|{{ 'Α\\u0301Σ'|lower }}|{{ 'ʰΣ'|lower }}"},
        {"final sigma", "{{ '1Σ'|lower }}|{{ 'ΑΣ1'|lower }}|{{ 'ΑΣΑ'|lower }}"},
        {"str.title", "{{ \"o'neil ÉCOLE ßa\".title() }}|{{ 'ⅷ ⓐⓑ'.title() }}|{{ 'ǆ\\u0301x'.title() }}"},
        {"case tests",
         "{{ 'ß' is lower }} {{ 'ǅ' is upper }} {{ 'ǅ' is lower }} {{ 'ª' is lower }} {{ 'Ⅻ' is upper }}"},
        {"case tests", "{{ 'ʰ' is lower }} {{ '中' is lower }} {{ 'Ⓐ1' is upper }} {{ 'aǅ' is lower }}"},
        {"whitespace", "[{{ '\\u2007x\\u3000\\u0085'|trim }}][{{ '\\u180ex\\u200b'|trim }}]"},
        {"whitespace", "{{ 'a\\u00a0b\\u2003c\\u1680d'.split() }}"},
        {"printable", "{{ ['\\u0378', '\\u00ad', 'é\\u0301', '\\U0001F600', '\\u2029', '\\ue000', '\\u3000'] }}"},
        {"identifiers", "{{ größe }}|{% set café = 1 %}{{ café }}|{{ Ωmega }}|{{ 名前 }}"},
        {"identifiers", "{% set a·b = 2 %}{{ a·b }}|{% set x\u0301 = 3 %}{{ x\u0301 }}|{{ ℘ }}"},
        {"identifiers", "{{ x² }}"},
        {"identifiers", "{{ ²x }}"},
        {"identifiers", "{{ a\u20dd }}"},
        {"identifiers", "{{ ゛ }}"},
    };
    // These names are looked up in the context, while names such as café are set by the templates
    // themselves.
    const json context = {{"größe", 3}, {"Ωmega", "ω"}, {"名前", "n"}, {"℘", "p"}};
    std::vector<Case> cases;
    for (const auto &c : table)
        cases.push_back({c.group, c.templ, context});
    expectSameAsReference(cases);
}

// Every code point of planes 0 and 1 and of the tags block through each case
// mapping and character class, a block at a time: a fault in the generated
// tables shows up here whichever characters it hits.
TEST(JinjaRenderer, MatchesReferenceOnEveryCodePoint)
{
    // In s the characters stand side by side, in t each is followed by a space, so title() meets
    // them both inside a run and on their own. Splitting t drops those that count as whitespace,
    // printing the list shows which are escaped, and the loop writes l, u or - for each character.
    const std::string templ = "{{ s|upper }}|{{ s|lower }}|{{ s.title() }}|{{ t.title() }}|{{ t.split()|join }}|"
                              "{{ chars }}|{% for c in chars %}{% if c is lower %}l{% elif c is upper %}u{% else %}-"
                              "{% endif %}{% endfor %}";
    std::vector<Case> cases;
    auto addBlock = [&](char32_t first, char32_t last) {
        json chars = json::array();
        std::string s;
        std::string t;
        for (char32_t cp = first; cp <= last; ++cp) {
            // Surrogates are not characters of their own and have no valid UTF-8 form.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            std::string one;
            jinja::appendUtf8(one, cp);
            chars.push_back(one);
            s += one;
            t += one + " ";
        }
        char label[32];
        std::snprintf(label, sizeof label, "U+%04X..U+%04X", static_cast<unsigned>(first), static_cast<unsigned>(last));
        cases.push_back({label, templ, {{"s", s}, {"t", t}, {"chars", std::move(chars)}}});
    };
    constexpr char32_t kBlock = 1024;
    // Moves to the next multiple of 1024, so only the first block is short: from 0x80 it ends at
    // 0x3FF, and the next one runs from 0x400 to 0x7FF. The blocks keep each case small enough for
    // a failure to point to a narrow range.
    for (char32_t first = 0x80; first < 0x20000; first = first - first % kBlock + kBlock)
        addBlock(first, std::min<char32_t>(first - first % kBlock + kBlock - 1, 0x1FFFF));
    addBlock(0xE0000, 0xE01EF);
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

    // The syntax is correct here and the failure comes while rendering, so syntaxError stays
    // false. The first line could already be rendered by then, which is why the empty text is
    // checked.
    r = renderJinja("ok {{ ip }}\n\n{{ device.name }}", ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.syntaxError);
    EXPECT_EQ(r.errorLine, 3);
    EXPECT_EQ(r.error, "line 3: 'device' is undefined");
    EXPECT_EQ(r.text, "") << "a failed render returns no partial text";

    // A context that is an array holds no names and is refused, whereas the null value below is
    // accepted as an empty one.
    r = renderJinja("{{ ip }}", json::array());
    EXPECT_FALSE(r.ok);
    r = renderJinja("{{ ip }}", json());
    EXPECT_TRUE(r.ok) << "no context means no variables";
}

// The reference picks at random on every render; here a description shows
// the same picks each time it is rendered (card, detail screen, redraws),
// while the picks within one render still vary.
TEST(JinjaRenderer, RandomPicksRepeatWithEachRender)
{
    const std::string templ = "{% for i in range(200) %}{{ [0, 1, 2]|random }}{% endfor %}|{{ lipsum(2, false) }}|"
                              "{{ range(1000)|random }}";
    const JinjaResult first = renderJinja(templ, json::object());
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(renderJinja(templ, json::object()).text, first.text);
    const std::string picks = first.text.substr(0, 200);
    for (const char digit : {'0', '1', '2'})
        EXPECT_NE(picks.find(digit), std::string::npos) << picks;
    const JinjaResult other = renderJinja("{{ range(1000)|random }}|{{ lipsum(2, false) }}", json::object());
    ASSERT_TRUE(other.ok) << other.error;
    EXPECT_NE(other.text.substr(0, other.text.find('|')), first.text.substr(first.text.rfind('|') + 1));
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
        // More digits than an int holds (found by fuzzing: the count overflowed).
        {"{{ '%s and %-33333333333333333333333333s' % ('a', 1) }}", "too big"},
        {"{{ '%.99999999999999999999f' % 1.5 }}", "too big"},
        {"{% for a in range(100000) %}{{ 'line of output' }}{% endfor %}", "rendered text too large"},
        {"{% for a in range(100000) %}{% for b in range(100000) %}{% endfor %}{% endfor %}", "too long"},
        {"{% set s = 'x' * 1000000 %}{% for a in range(100000) %}{% set t = s ~ s %}{% endfor %}", "too large"},
        // Built-ins whose output or work grows with an argument the template picks.
        {"{{ 'x'|center(100000000) }}", "too large"},
        {"{{ '%0999999999d'|format(1) }}", "too big"},
        {"{{ '%*s'|format(1000000000, 'x') }}", "too big"},
        {"{{ ('a\n' * 100000)|indent(100) }}", "too large"},
        {"{{ 'a\nb'|indent(100000000) }}", "too large"},
        {"{{ 'x'|tojson(100000000) }}", "too large"},
        {"{{ ('<' * 500000)|e }}", "too large"},
        {"{{ range(10)|batch(1000000000, 0)|list }}", "too large"},
        {"{{ range(10)|slice(1000000000)|list }}", "too large"},
        {"{{ 1.5|round(100000, 'ceil') }}", "too large"},
        {"{{ range(100000)|sort|sort|length }}", "too long"},
        // Lists copy the texts they hold.
        {"{{ ([('x' * 1000000)] * 100000)|length }}", "too long"},
        {"{% set x = 'x' * 1000000 %}{{ range(100000)|map('replace', 'y', 'z')|list|length }}{{ [x] * 1000 }}",
         "too long"},
        {"{{ range(3)|batch(100000, 'x' * 1000000)|list|length }}", "too long"},
        {"{{ range(3)|slice(100000, 'x' * 1000000)|list|length }}", "too long"},
        {"{{ ('x' * 1000000)|wordwrap(1) }}", "too"},
        {"{{ ('x y ' * 400000)|wordwrap(3) }}", "too"},
        {"{{ ('www.x.com ' * 100000)|urlize }}", "too large"},
        {"{{ ('x ' * 500000)|pprint }}", "too large"},
        {"{% macro f(n) %}{{ f(n + 1) }}{% endmacro %}{{ f(0) }}", "maximum recursion depth"},
        // Each call may nest as deeply as the parser allows: together they stay within the stack.
        {"{% macro f(n) %}{% if n %}{{ " + std::string(40, '[') + "f(n - 1)" + std::string(40, ']') +
             " }}{% endif %}{% endmacro %}{{ f(99) }}",
         "nested too deeply"},
        {"{% macro f(n) %}{% if n %}{{ f(n - 1) }}{{ f(n - 1) }}{% else %}x{% endif %}{% endmacro %}{{ f(60) }}",
         "too long"},
        // Each buffer stays under the output limit, but nested together they may not pass it.
        {"{% macro f(n) %}{{ 'x' * 600000 }}{% if n %}{{ f(n - 1) }}{% endif %}{% endmacro %}{{ f(50)|length }}",
         "too large"},
        {"{% set a %}{{ 'x' * 600000 }}{% filter upper %}{{ 'y' * 600000 }}{% endfilter %}{% endset %}", "too large"},
        {"{{ lipsum(100000, false, 99, 100) }}", "too"},
        {"{{ lipsum(1, false, 1, 1000000000) }}", "too"},
        {"{% for a in range(1000) %}{{ range(1000)|map('string')|unique|list|length }}{% endfor %}", "too long"},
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
        {"{% macro f(n) %}{% if n %}{{ f(n - 1) }}{% endif %}{% endmacro %}{{ f(150) }}", "maximum recursion depth"},
        {"{{ [9223372036854775807, 1]|sum }}", "integer result too large"},
        {"{{ 9223372036854775807|round(-1) }}", "integer result too large"},
        {"{{ {'a': 1}.items }}", "printing the function 'items' is not supported"},
        {"{{ 2 ** 63 }}", "integer result too large"},
        {"{{ 99999999999999999999 }}", "integer literal too large"},
        {"{{ cycler(1) }}", "printing a Cycler object is not supported"},
        {"{{ 'x'.__class__ }}", "'__class__' is not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templ);
        const JinjaResult r = renderJinja(c.templ, json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

}
