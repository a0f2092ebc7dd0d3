// The GUI-thread cost of showing one hostile document of at most 1 MB, as the description, the
// API viewer and the licence terms show it: markdown, the HTML filter, and Qt Quick's rich-text layout and first frame
// in a real window. Prints "ratio hostile_document_ms <worst> 50" and "ratio hostile_document_mb <worst memory growth>
// 100".
#include "Median.h"
#include "markdown/MarkdownRenderer.h"
#include "screens/cart/LicenseContent.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr qsizetype kDocumentBytes = 1024 * 1024;

QString repeated(const QString &unit, qsizetype bytes = kDocumentBytes)
{
    return unit.repeated(std::max<qsizetype>(1, bytes / unit.size()));
}

QString attributes()
{
    QString out = QStringLiteral("<p ");
    for (int i = 0; out.size() < kDocumentBytes - 16; ++i)
        out += QStringLiteral("a%1=1 ").arg(i);
    return out + QStringLiteral(">x</p>");
}

QString words()
{
    QString out;
    for (int i = 0; out.size() < kDocumentBytes; ++i)
        out += i % 12 == 11 ? QStringLiteral("word.\n\n") : QStringLiteral("word ");
    return out;
}

QString nestedLists()
{
    QString out;
    for (int depth = 0; out.size() < kDocumentBytes; ++depth)
        out += QString(2 * (depth % 2000), QLatin1Char(' ')) + QStringLiteral("- item\n");
    return out;
}

QString markdownTable()
{
    QString out = QStringLiteral("| a | b | c |\n|---|---|---|\n");
    return out + repeated(QStringLiteral("| 1 | 2 | 3 |\n"), kDocumentBytes - out.size());
}

// What an attacker can publish as a description or an API document, each at most 1 MB.
const std::map<std::string, std::function<QString()>> &corpus()
{
    static const std::map<std::string, std::function<QString()>> documents{
        {"unclosed_divs", [] { return repeated(QStringLiteral("<div>")); }},
        {"nested_tables_21", [] { return QStringLiteral("<table><tr><td>").repeated(21) + QStringLiteral("x"); }},
        {"nested_tables_1mb", [] { return repeated(QStringLiteral("<table><tr><td>x")); }},
        {"greater_than", [] { return repeated(QStringLiteral(">")); }},
        {"less_than", [] { return repeated(QStringLiteral("<")); }},
        {"attributes", attributes},
        {"formatting", [] { return repeated(QStringLiteral("<b><i><u><s>")); }},
        {"words", words},
        {"long_word", [] { return repeated(QStringLiteral("a")); }},
        {"nested_lists", nestedLists},
        {"markdown_table", markdownTable},
        {"entities", [] { return repeated(QStringLiteral("&amp;&#x1F600;")); }},
        {"links", [] { return repeated(QStringLiteral("[a](http://127.0.0.1/x) ")); }},
        {"images", [] { return repeated(QStringLiteral("![alt](http://127.0.0.1/p.png) ")); }},
        {"emphasis", [] { return repeated(QStringLiteral("*a_")); }},
        {"brackets", [] { return repeated(QStringLiteral("[")); }},
        {"code_fences", [] { return repeated(QStringLiteral("```\n")); }},
        {"long_code_line", [] { return QStringLiteral("```\n") + repeated(QStringLiteral("a")); }},
        {"misnested", [] { return repeated(QStringLiteral("<a><b><p></b></a>")); }},
        {"comments", [] { return repeated(QStringLiteral("<!--<div>")); }},
        {"stray_ends", [] { return repeated(QStringLiteral("<div></p>")); }},
        {"formatting_blocks", [] { return repeated(QStringLiteral("<b><div></b>")); }},
        {"anchors_blocks", [] { return repeated(QStringLiteral("<a><div></a>")); }},
        {"closed_formatting", [] { return repeated(QStringLiteral("<b><i></b></i>")); }},
        {"quotes_lists", [] { return repeated(QStringLiteral("> - ")); }},
    };
    return documents;
}

QGuiApplication *ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_hostile_document";
    static char *argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *app = new QGuiApplication(argc, argv);
    return app;
}

// A Text as the API viewer's panel and the detail screen's description make it.
struct Window {
    QQuickView view;
    QQuickItem *text = nullptr;

    Window()
    {
        view.resize(1280, 800);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nFlickable { width: 1280; height: 800; contentHeight: t.implicitHeight\n"
                          "Text { id: t; objectName: \"doc\"; width: 900; textFormat: Text.RichText;\n"
                          "wrapMode: Text.Wrap; font.pixelSize: 16; color: \"white\" } }",
                          QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        view.setContent(QUrl(), &component, root);
        text = root->findChild<QQuickItem *>(QStringLiteral("doc"));
        view.show();
        frame();
    }
    // Waits for the next frame on screen.
    void frame()
    {
        QEventLoop loop;
        QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        view.update();
        loop.exec();
    }
};

// A field of /proc/self/status in kB.
double statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Starts the peak resident figure again from the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

std::vector<double> g_worstMs;
double g_worstMb = 0;

enum class Path { Description, ApiDocument, Licence };

void BM_HostileDocument(benchmark::State &state, const std::string &name, Path path)
{
    const bool description = path == Path::Description;
    ensureApp();
    static Window window;
    const QString document = corpus().at(name)();
    const MarkdownRenderer::Options options =
        description ? MarkdownRenderer::appOptions() : MarkdownRenderer::apiDocOptions();
    std::vector<double> times, renders;
    resetPeak();
    const double before = statusKb("VmRSS:");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QStringList images;
        // Licence terms are plain text, in a Text of the same kind.
        window.text->setProperty("textFormat", path == Path::Licence ? 0 : 1);
        const QString html = path == Path::Licence ? LicenseContent::shownText(document)
                             : description         ? MarkdownRenderer::toHtml(document, options, {}, &images)
                                                   : MarkdownRenderer::toSafeHtml(document, options, {}, &images);
        renders.push_back(double(clock.nsecsElapsed()) / 1e6);
        window.text->setProperty("text", html);
        (void)window.text->implicitHeight();
        window.frame();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
        window.text->setProperty("text", QString());
        window.frame();
    }
    const double ms = median(times);
    const double mb = (statusKb("VmHWM:") - before) / 1024;
    state.counters["gui_ms"] = ms;
    state.counters["render_ms"] = median(renders);
    state.counters["peak_growth_mb"] = mb;
    g_worstMs.push_back(ms);
    g_worstMb = std::max(g_worstMb, mb);
}

void registerAll()
{
    for (const auto &[name, make] : corpus()) {
        for (const auto &[path, prefix] :
             {std::pair{Path::Description, "description/"}, std::pair{Path::ApiDocument, "api/"},
              std::pair{Path::Licence, "licence/"}}) {
            benchmark::RegisterBenchmark(
                (prefix + name).c_str(),
                [name = name, path = path](benchmark::State &s) { BM_HostileDocument(s, name, path); })
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_worstMs.empty()) {
        std::printf("ratio hostile_document_ms %.1f 50\n", *std::max_element(g_worstMs.begin(), g_worstMs.end()));
        std::printf("ratio hostile_document_mb %.1f 100\n", g_worstMb);
    }
    return 0;
}
