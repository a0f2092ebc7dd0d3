#include "config/ConfigModel.h"
#include "markdown/MarkdownRenderer.h"
#include "screens/cart/LicenseContent.h"
#include "utils/LinkPolicy.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextTable>

#include <cstring>
#include <functional>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// How Qt's rich text engine draws one run of text: the first fragment holding `text`.
struct TextRun {
    // Tells missing text from plain text. When the text is not found the other fields keep these
    // defaults, so a false flag alone does not prove that the text was drawn plainly.
    bool found = false;
    bool anchor = false;
    QString href;
    bool underline = false;
    QColor color;
    bool bold = false;
    bool monospace = false;
    // Invalid when the run has no background of its own.
    QColor background;
};

// A fragment is a stretch of text in one format, so the text looked for must not cross a change of
// style: "Use only" would not be found when "only" is bold. The first match wins, so tests pick
// words that occur once.
TextRun runOf(const QString &html, const QString &text)
{
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.text().contains(text))
                continue;
            const QTextCharFormat fmt = f.charFormat();
            // The values follow the order of the fields in TextRun. A brush without a style still
            // reports a colour, so it is turned into an invalid QColor to mark the absence of a
            // background.
            return {true,
                    fmt.isAnchor(),
                    fmt.anchorHref(),
                    fmt.fontUnderline(),
                    fmt.foreground().color(),
                    fmt.fontWeight() >= QFont::Bold,
                    fmt.fontFamilies().toStringList().contains(QLatin1String("monospace")),
                    fmt.background().style() == Qt::NoBrush ? QColor() : fmt.background().color()};
        }
    }
    return {};
}

// Gives the text as a reader sees it, with the line breaks at both ends removed.
QString plainText(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

// Sets the two link options and leaves the others at their defaults.
MarkdownRenderer::Options options(QColor link, bool underline)
{
    MarkdownRenderer::Options o;
    o.linkColor = link;
    o.underlineLinks = underline;
    return o;
}

TEST(MarkdownRenderer, LinksTakeTheLinkColourAndUnderlineOnlyWhenAsked)
{
    // Holds one written link and one bare address; the full stop that ends the sentence must not
    // become part of the address.
    const QString md =
        QStringLiteral("Pair it with the [Dashboard](launcher://orvale-dashboard) or see http://docs.example/x.");
    for (bool underline : {true, false}) {
        const QString html = MarkdownRenderer::toHtml(md, options(QColor(0x12, 0x34, 0x56), underline));
        for (const auto &[text, href] :
             {std::pair{QStringLiteral("Dashboard"), QStringLiteral("launcher://orvale-dashboard")},
              std::pair{QStringLiteral("docs.example/x"), QStringLiteral("http://docs.example/x")}}) {
            const TextRun run = runOf(html, text);
            ASSERT_TRUE(run.found) << text.toStdString() << " in " << html.toStdString();
            EXPECT_TRUE(run.anchor) << text.toStdString();
            EXPECT_EQ(run.href, href);
            EXPECT_EQ(run.underline, underline) << text.toStdString();
            EXPECT_EQ(run.color, QColor(0x12, 0x34, 0x56)) << text.toStdString();
        }
        // Text in front of a link must not pick up the link's format.
        const TextRun plain = runOf(html, QStringLiteral("Pair it"));
        EXPECT_FALSE(plain.anchor);
        EXPECT_FALSE(plain.underline);
    }
}

TEST(MarkdownRenderer, RawHtmlStaysVisibleAsText)
{
    // Registry texts use angle brackets for placeholders; tags must not run as HTML.
    const QString html = MarkdownRenderer::toHtml(
        QStringLiteral("Results: ble/<mac>/rssi and <b>not bold</b> <a href=\"http://x\">y</a>\n\n<div>block</div>"),
        options(Qt::white, true));
    const QString text = plainText(html);
    EXPECT_TRUE(text.contains(QStringLiteral("ble/<mac>/rssi"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>not bold</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"http://x\">y</a>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<div>block</div>"))) << text.toStdString();
    // The tags are text here, so the words between them must not turn bold and the link text must
    // not become an anchor.
    EXPECT_FALSE(runOf(html, QStringLiteral("not bold")).bold);
    EXPECT_FALSE(runOf(html, QStringLiteral("y</a>")).anchor);
}

TEST(MarkdownRenderer, MarkdownElementsReachQtRichText)
{
    const QString md = QStringLiteral("# Title\n\nSome **strong** text and `code <x>` here.\n\n- one\n- two\n\n"
                                      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nmosquitto_sub -h <ip>\n```\n");
    const QString html = MarkdownRenderer::toHtml(md, options(Qt::white, true));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Title</h1>")));
    EXPECT_TRUE(runOf(html, QStringLiteral("strong")).bold);
    // Angle brackets inside a code span are part of the code and must survive as text.
    EXPECT_TRUE(runOf(html, QStringLiteral("code <x>")).monospace);

    QTextDocument doc;
    doc.setHtml(html);
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("mosquitto_sub -h <ip>")));
    EXPECT_TRUE(text.contains(QStringLiteral("one")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table border=\"1\"")));
    // Qt keeps a table as a child frame of the root frame, so a count of one also shows that the
    // code block and the list added no frame.
    EXPECT_EQ(doc.rootFrame()->childFrames().size(), 1); // the table
}

TEST(MarkdownRenderer, EmptyAndPlainTexts)
{
    // Empty input gives an empty string, not an empty paragraph.
    EXPECT_EQ(MarkdownRenderer::toHtml(QString(), options(Qt::white, true)), QString());
    // A single line break in markdown is a soft break and is drawn as a space; characters outside
    // ASCII pass through unchanged.
    const QString html = MarkdownRenderer::toHtml(QStringLiteral("Ünïcode ✓ line\nsecond"), options(Qt::white, true));
    EXPECT_EQ(plainText(html), QStringLiteral("Ünïcode ✓ line second"));
}

TEST(MarkdownRenderer, AppOptionsFollowTheConfiguration)
{
    // The configuration is global, so a copy is put back at the end. The checks in between use
    // EXPECT, which does not leave the test early and skip that.
    const Configmodel saved = appConfig;
    appConfig.primaryWhite = QColor(0xFE, 0xFD, 0xFC);
    for (bool local : {false, true}) {
        appConfig.isLocal = local;
        const MarkdownRenderer::Options o = MarkdownRenderer::appOptions();
        EXPECT_EQ(o.linkColor, QColor(0xFE, 0xFD, 0xFC));
        // Local mode turns the underline off; the link colour is the same in both modes.
        EXPECT_EQ(o.underlineLinks, !local);
    }
    appConfig = saved;
}

// API documents: raw HTML is rendered, through the sanitizer.
MarkdownRenderer::Options apiOptions(bool underline = true)
{
    // The code background differs from the other colours, so a test can tell that it was applied.
    // The spacing of 8 comes back as block margins in the test for code and blocks.
    MarkdownRenderer::Options o = options(QColor(0xEE, 0xEE, 0xEE), underline);
    o.inlineCodeColor = QColor(0xEE, 0xEE, 0xEE);
    o.inlineCodeBackground = QColor(0x11, 0x22, 0x33);
    o.blockSpacing = 8;
    return o;
}

TEST(MarkdownRendererSafeHtml, ApiViewerStrongWordBetweenPlainParts)
{
    const QString html = MarkdownRenderer::toSafeHtml(QStringLiteral("Use <b>only</b> this"), apiOptions());
    EXPECT_EQ(plainText(html), QStringLiteral("Use only this"));
    EXPECT_TRUE(runOf(html, QStringLiteral("only")).bold) << html.toStdString();
    // The words on both sides are checked as well, since a tag closed too late would make the rest
    // of the line bold.
    EXPECT_FALSE(runOf(html, QStringLiteral("Use")).bold);
    EXPECT_FALSE(runOf(html, QStringLiteral("this")).bold);
    // The markdown spelling looks the same.
    const QString md = MarkdownRenderer::toSafeHtml(QStringLiteral("Use **only** this"), apiOptions());
    EXPECT_EQ(runOf(md, QStringLiteral("only")).bold, runOf(html, QStringLiteral("only")).bold);
}

TEST(MarkdownRendererSafeHtml, ApiViewerLinksFollowTheLinkRules)
{
    // Web, mail and launcher addresses all stay live links under both underline settings, with the
    // address unchanged.
    for (bool underline : {true, false}) {
        const QString html = MarkdownRenderer::toSafeHtml(
            QStringLiteral(
                "See <a href=\"https://mqtt.example/docs\">the docs</a>, <a href=\"mailto:ops@example.org\">mail</a>"
                " or <a href=\"launcher://orvale-dashboard\">the dashboard</a>."),
            apiOptions(underline));
        for (const auto &[text, href] :
             {std::pair{QStringLiteral("the docs"), QStringLiteral("https://mqtt.example/docs")},
              std::pair{QStringLiteral("mail"), QStringLiteral("mailto:ops@example.org")},
              std::pair{QStringLiteral("the dashboard"), QStringLiteral("launcher://orvale-dashboard")}}) {
            const TextRun run = runOf(html, text);
            ASSERT_TRUE(run.found) << html.toStdString();
            EXPECT_TRUE(run.anchor) << text.toStdString();
            EXPECT_EQ(run.href, href);
            EXPECT_EQ(run.underline, underline);
            EXPECT_EQ(run.color, QColor(0xEE, 0xEE, 0xEE));
        }
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerDangerousMarkupRendersNothingDangerous)
{
    struct Case {
        const char *source;
        const char *visible;   // what the reader still sees
        const char *forbidden; // must not reach the rich text
    };
    // Script, style, iframe and svg elements vanish with their content. A link with a refused
    // address keeps its text but loses the anchor, a refused picture leaves its alternative text
    // or nothing, and an unsupported tag such as mark is dropped around its text.
    const Case cases[] = {
        {"before<script>alert('x')</script>after", "beforeafter", "alert"},
        {"<img src=\"file:///etc/passwd\" alt=\"secret\">", "secret", "file:"},
        {"<img src=\"/etc/passwd\">x", "x", "passwd"},
        {"<img src=\"qrc:/Orvale/Main.qml\" alt=\"q\">", "q", "qrc:"},
        {"<a href=\"javascript:alert(1)\">click</a>", "click", "javascript"},
        {"<a href=\"file:///etc/hosts\">hosts</a>", "hosts", "file:"},
        {"<a href=\"#top\">top</a>", "top", "href"},
        {"<b onclick=\"steal()\" style=\"background-image:url(file:///x.png)\">bold</b>", "bold", "steal"},
        {"<table><tr><td background=\"file:///x.png\">cell</td></tr></table>", "cell", "background="},
        {"<iframe src=\"https://evil.example/\">frame</iframe>ok", "ok", "evil"},
        {"<style>p { color: red }</style>ok", "ok", "color: red"},
        {"<object data=\"file:///x\"></object><embed src=\"file:///y\">ok", "ok", "file:"},
        {"<p style=\"background:url(http://evil.example/t)\">styled</p>", "styled", "evil"},
        {"<!-- hidden -->shown", "shown", "hidden"},
        {"<svg><image href=\"file:///z\"/></svg>ok", "ok", "file:"},
        {"<div><mark>marked</mark></div>", "marked", "<mark"},
    };
    for (const Case &c : cases) {
        QStringList images;
        // The empty lookup means that no picture is held. The list collects the pictures the text
        // asks for and must stay empty, so none of these sources is passed on for loading.
        const QString html = MarkdownRenderer::toSafeHtml(QString::fromUtf8(c.source), apiOptions(), {}, &images);
        EXPECT_EQ(plainText(html), QString::fromUtf8(c.visible)) << c.source << " -> " << html.toStdString();
        // Searches the HTML and not the visible text, so a leftover in an attribute counts too.
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.forbidden))) << c.source << " -> " << html.toStdString();
        EXPECT_TRUE(images.isEmpty()) << c.source;
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerUnclosedAngleBracketIsPlainText)
{
    // None of these brackets completes a tag: one is followed by a space or a digit, one starts a
    // name that never closes, and one is doubled.
    for (const char *source : {"a < b and 3<4", "x <y", "1 << 2"}) {
        const QString html = MarkdownRenderer::toSafeHtml(QString::fromUtf8(source), apiOptions());
        EXPECT_EQ(plainText(html), QString::fromUtf8(source)) << html.toStdString();
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerImageWithTextAroundIt)
{
    const QString md = QStringLiteral("Wiring: <img src=\"https://img.example/w.png\" alt=\"wiring\"> then "
                                      "![logo](data:image/png;base64,AAAA) done");
    const QUrl held(QStringLiteral("https://img.example/w.png"));
    // Stands in for the store of loaded pictures: it knows one address and gives nothing for any
    // other.
    const HtmlSanitizer::ImageLookup lookup = [&](const QUrl &url) -> std::optional<HtmlSanitizer::Image> {
        if (url == held)
            return HtmlSanitizer::Image{QStringLiteral("image://apidoc/7"), QSize(40, 20)};
        return std::nullopt;
    };
    QStringList images;
    const QString html = MarkdownRenderer::toSafeHtml(md, apiOptions(), lookup, &images);
    // Both addresses are reported in document order, including the one the lookup already holds.
    EXPECT_EQ(images,
              QStringList({QStringLiteral("https://img.example/w.png"), QStringLiteral("data:image/png;base64,AAAA")}));
    // A held picture is drawn from its internal address and at the size the lookup gave; the
    // original address is gone from the tag.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"image://apidoc/7\" width=\"40\" height=\"20\">")))
        << html.toStdString();
    // The picture not held yet (or broken) shows its alternative text; the text around both stays.
    const QString text = plainText(html);
    // The picture leaves a placeholder character in the plain text, so the start and the end are
    // compared separately.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Wiring: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" then logo done"))) << text.toStdString();

    QTextDocument doc;
    doc.setHtml(html);
    // Counts the fragments Qt treats as pictures. One is expected, as the second picture was
    // replaced by the word "logo".
    int pictures = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pictures += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    EXPECT_EQ(pictures, 1);
}

TEST(MarkdownRendererSafeHtml, ApiViewerStylesForCodeAndBlocks)
{
    const QString html = MarkdownRenderer::toSafeHtml(
        QStringLiteral("# Head\n\nCall `status` or <code>reset</code>.\n\n```\nraw <b>x</b>\n```\n"), apiOptions());
    // The markdown spelling and the HTML tag for inline code must look the same.
    for (const QString &code : {QStringLiteral("status"), QStringLiteral("reset")}) {
        const TextRun run = runOf(html, code);
        EXPECT_TRUE(run.monospace) << code.toStdString();
        EXPECT_EQ(run.background, QColor(0x11, 0x22, 0x33)) << code.toStdString();
        EXPECT_EQ(run.color, QColor(0xEE, 0xEE, 0xEE)) << code.toStdString();
    }
    // Code blocks keep their markup as text; inline-code colours stay off them.
    EXPECT_TRUE(plainText(html).contains(QStringLiteral("raw <b>x</b>"))) << html.toStdString();
    // An invalid colour means no background at all, so the inline-code style did not reach the
    // code block.
    EXPECT_FALSE(runOf(html, QStringLiteral("raw")).background.isValid());
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Picks the heading and the paragraph by their first word; both get the configured spacing
        // of 8 above and below, and the code block is left out of this check.
        if (block.text().startsWith(QLatin1String("Head")) || block.text().startsWith(QLatin1String("Call"))) {
            EXPECT_EQ(block.blockFormat().topMargin(), 8) << block.text().toStdString();
            EXPECT_EQ(block.blockFormat().bottomMargin(), 8) << block.text().toStdString();
        }
    }
}

// Laid out as Qt Quick's Text lays rich text out in a column `width` pixels wide.
struct Layout {
    qreal idealWidth = 0;
    qreal height = 0;
    QList<QSizeF> pictures;
    // Lines drawn for the blocks that hold "fn(", the marker of the code in these tests.
    int codeLines = 0;
};

Layout layoutOf(const QString &html, int width)
{
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    doc.setTextWidth(width);
    Layout out;
    out.idealWidth = doc.idealWidth();
    out.height = doc.size().height();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(QLatin1String("fn(")))
            out.codeLines += block.layout()->lineCount();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                out.pictures << QSizeF(f.toImageFormat().width(), f.toImageFormat().height());
        }
    }
    return out;
}

TEST(MarkdownRendererColumn, WidePicturesScaleToTheColumnWhereverTheyStand)
{
    constexpr int kColumn = 520;
    const QUrl wide(QStringLiteral("https://img.example/wide.png"));
    const QUrl small(QStringLiteral("https://img.example/small.png"));
    const HtmlSanitizer::ImageLookup lookup = [&](const QUrl &url) -> std::optional<HtmlSanitizer::Image> {
        if (url == wide)
            return HtmlSanitizer::Image{QStringLiteral("image://apidoc/1"), QSize(1000, 400)};
        if (url == small)
            return HtmlSanitizer::Image{QStringLiteral("image://apidoc/2"), QSize(100, 50)};
        return std::nullopt;
    };
    const QString w = wide.toString(), s = small.toString();
    struct Case {
        const char *name;
        QString markdown;
        qreal minWidth; // the widest picture still uses most of the room it has
    };
    const Case cases[] = {
        {"alone", QStringLiteral("Before\n\n![w](%1)\n\nafter").arg(w), 520},
        {"html tag", QStringLiteral("Wiring <img src=\"%1\" alt=\"w\"> below").arg(w), 520},
        {"author width", QStringLiteral("<img src=\"%1\" width=\"300\">").arg(w), 300},
        {"list", QStringLiteral("- item\n\n  ![w](%1)").arg(w), 480},
        {"nested list", QStringLiteral("- a\n  - b\n\n    ![w](%1)").arg(w), 440},
        {"quote", QStringLiteral("> quoted ![w](%1)").arg(w), 440},
        {"definition", QStringLiteral("<dl><dt>t</dt><dd><img src=\"%1\"></dd></dl>").arg(w), 490},
        {"table", QStringLiteral("| a | b |\n|---|---|\n| ![w](%1) | ![w](%1) |").arg(w), 240},
        {"spanned cell",
         QStringLiteral("<table><tr><td colspan=\"2\"><img src=\"%1\"></td></tr>"
                        "<tr><td>x</td><td>y</td></tr></table>")
             .arg(w),
         500},
        {"small stays", QStringLiteral("![s](%1)").arg(s), 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownRenderer::Options o = apiOptions();
        o.maxPictureWidth = kColumn;
        const QString html = MarkdownRenderer::toSafeHtml(c.markdown, o, lookup);
        const Layout layout = layoutOf(html, kColumn);
        ASSERT_FALSE(layout.pictures.isEmpty()) << html.toStdString();
        EXPECT_LE(layout.idealWidth, kColumn) << html.toStdString();
        qreal widest = 0;
        for (const QSizeF size : layout.pictures) {
            widest = std::max(widest, size.width());
            // Scaled, not squeezed.
            EXPECT_NEAR(size.height() / size.width(), c.markdown.contains(s) ? 0.5 : 0.4, 0.01);
        }
        EXPECT_GE(widest, c.minWidth) << html.toStdString();
    }
    // The line of text before a picture that fills the column is no taller than the text.
    MarkdownRenderer::Options api = apiOptions();
    api.maxPictureWidth = kColumn;
    const Layout textBefore = layoutOf(
        MarkdownRenderer::toSafeHtml(QStringLiteral("Wiring <img src=\"%1\"> below").arg(w), api, lookup), kColumn);
    EXPECT_LT(textBefore.height, kColumn * 0.4 + 3 * 30);
    // Descriptions take the same rule; without a column the picture keeps the size it was given.
    MarkdownRenderer::Options o = MarkdownRenderer::appOptions();
    o.maxPictureWidth = kColumn;
    EXPECT_LE(layoutOf(MarkdownRenderer::toHtml(QStringLiteral("![w](%1)").arg(w), o, lookup), kColumn).idealWidth,
              kColumn);
    EXPECT_EQ(layoutOf(MarkdownRenderer::toSafeHtml(QStringLiteral("![w](%1)").arg(w), apiOptions(), lookup), kColumn)
                  .pictures,
              QList<QSizeF>({QSizeF(1000, 400)}));
    // Deep inside, a picture keeps a size one can make out.
    MarkdownRenderer::Options deep = apiOptions();
    deep.maxPictureWidth = 60;
    const Layout nested =
        layoutOf(MarkdownRenderer::toSafeHtml(QStringLiteral("- a\n  - b\n\n    ![w](%1)").arg(w), deep, lookup), 60);
    ASSERT_EQ(nested.pictures.size(), 1);
    EXPECT_EQ(nested.pictures[0].width(), HtmlSanitizer::kMinPictureWidth);
}

TEST(MarkdownRendererColumn, LongCodeLinesWrapInsideTheColumnAndKeepTheirText)
{
    constexpr int kColumn = 520;
    const QString line =
        QStringLiteral("    result = fn(") + QStringLiteral("argument, ").repeated(30) + QStringLiteral("end)");
    const QString unbroken = QStringLiteral("fn(") + QStringLiteral("x").repeated(400) + QStringLiteral(")");
    for (const bool api : {true, false}) {
        SCOPED_TRACE(api ? "API document" : "description");
        const QString md = QStringLiteral("```\n%1\n%2\n```\n\n    %1\n").arg(line, unbroken);
        const QString html = api ? MarkdownRenderer::toSafeHtml(md, apiOptions())
                                 : MarkdownRenderer::toHtml(md, MarkdownRenderer::appOptions());
        const Layout layout = layoutOf(html, kColumn);
        EXPECT_LE(layout.idealWidth, kColumn) << html.toStdString();
        // Three source lines, each longer than the column: more lines drawn than written.
        EXPECT_GT(layout.codeLines, 6);
        // The blanks that indent code survive; nothing is lost but the breaks added for layout.
        QString text = plainText(html);
        text.remove(QChar(0x200B));
        EXPECT_TRUE(text.contains(line)) << text.toStdString();
        EXPECT_TRUE(text.contains(unbroken));
    }
}

} // namespace

namespace {

// Every tag and attribute the filter's output may hold, and the styles it writes itself.
void expectOnlySafeMarkup(const QString &html, const QString &source)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z0-9]+)([^>]*)>"));
    static const QSet<QString> allowed{
        "p",   "br",    "hr",    "b",          "strong", "i",    "em",  "u",       "s",   "code", "kbd",   "samp",
        "tt",  "var",   "pre",   "blockquote", "h1",     "h2",   "h3",  "h4",      "h5",  "h6",   "ul",    "ol",
        "li",  "table", "thead", "tbody",      "tfoot",  "tr",   "th",  "td",      "sub", "sup",  "small", "big",
        "div", "span",  "dl",    "dt",         "dd",     "cite", "dfn", "address", "a",   "img"};
    static const QRegularExpression attribute(QStringLiteral("\\s([a-z]+)=\"([^\"]*)\""));
    static const QRegularExpression style(
        QStringLiteral("^((color|background-color):#[0-9a-f]{6}|text-decoration:(underline|none)|"
                       "margin-top:\\d+px|margin-bottom:\\d+px|white-space:pre-wrap)$"));
    const std::string where = source.left(120).toStdString();
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(2).toLower();
        EXPECT_TRUE(allowed.contains(name)) << name.toStdString() << " from " << where;
        for (auto a = attribute.globalMatch(m.captured(3)); a.hasNext();) {
            const auto am = a.next();
            const QString key = am.captured(1), value = am.captured(2);
            if (key == QLatin1String("href")) {
                EXPECT_TRUE(LinkPolicy::isAllowedLink(QUrl(value))) << value.toStdString() << " from " << where;
            } else if (key == QLatin1String("src")) {
                EXPECT_TRUE(value.startsWith(QLatin1String("image://apidoc/")))
                    << value.toStdString() << " from " << where;
            } else if (key == QLatin1String("style")) {
                for (const QString &part : value.split(QStringLiteral("; ")))
                    EXPECT_TRUE(style.match(part).hasMatch()) << part.toStdString() << " from " << where;
            } else {
                static const QSet<QString> plain{"border",  "cellspacing", "cellpadding", "start", "colspan",
                                                 "rowspan", "align",       "width",       "height"};
                EXPECT_TRUE(plain.contains(key)) << key.toStdString() << " from " << where;
            }
        }
    }
    // What Qt's rich text makes of it: no anchor or image outside the rule either.
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty()) {
                EXPECT_TRUE(LinkPolicy::isAllowedLink(QUrl(f.anchorHref()))) << f.anchorHref().toStdString();
            }
            if (f.isImageFormat()) {
                EXPECT_TRUE(f.toImageFormat().name().startsWith(QLatin1String("image://apidoc/")));
            }
        }
    }
}

const char *const kHostileLinks[] = {
    "javascript:alert(1)",
    "JaVaScRiPt:alert(1)",
    " javascript:alert(1)",
    "java\tscript:alert(1)",
    "&#106;avascript:alert(1)",
    "&#x6A;avascript&#58;alert(1)",
    "vbscript:msgbox(1)",
    "data:text/html,<script>x</script>",
    "file:///etc/passwd",
    "FILE:///etc/hostname",
    "file:/etc/passwd",
    "smb://127.0.0.1/share",
    "apt:sl",
    "ftp://127.0.0.1/",
    "ssh://127.0.0.1",
    "tel:123",
    "qrc:/Main.qml",
    "/etc/passwd",
    "../secret",
    "//127.0.0.1/x",
    "#top",
    "?q=1",
    "mailto:x@example.org?attach=/etc/passwd",
    "mailto:x@example.org?subject=a&bcc=y@example.org",
    "mailto:?to=x@example.org",
    "http:/nohost",
    "https:",
    "launcher:",
    "launcher://",
    "\x01javascript:alert(1)",
    "jav&#x0A;ascript:alert(1)",
};

const char *const kHostilePictures[] = {
    "file:///tmp/secret.png",
    "FILE:///tmp/secret.png",
    "qrc:/assets/logo.png",
    "secret.png",
    "/tmp/secret.png",
    "//127.0.0.1/x.png",
    "data:image/svg+xml;base64,PHN2Zy8+",
    "data:image/svg+xml,<svg><image href='/tmp/s.png'/></svg>",
    "data:text/html,<b>x</b>",
    "javascript:alert(1)",
    "image://apidoc/1",
    "image://picture/web",
};

// Markup classes from filter-evasion write-ups: each must come out as harmless text or nothing.
const char *const kHostileMarkup[] = {
    "<script>alert(1)</script>",
    "<img src=x onerror=alert(1)>",
    "<svg><image xlink:href='/tmp/secret.png'/></svg>",
    "<image src='file:///tmp/secret.png'>",
    "<input type=image src='file:///tmp/secret.png'>",
    "<video poster='file:///tmp/s.png'></video>",
    "<object data='file:///etc/passwd'></object>",
    "<embed src='file:///etc/passwd'>",
    "<link rel=stylesheet href='file:///tmp/x.css'>",
    "<style>@import 'file:///tmp/x.css'; p { background: url(file:///tmp/s.png) }</style>",
    "<p style=\"background-image:url(file:///tmp/s.png); font-size:900px\">x</p>",
    "<table background='file:///tmp/s.png'><tr><td background='file:///tmp/s.png'>x</td></tr></table>",
    "<body background='file:///tmp/s.png'>x</body>",
    "<base href='file:///'><img src='tmp/s.png'>",
    "<font size=100 color=red face=x>x</font>",
    "<span class=x id=y title=z dir=rtl>x</span>",
    "<a href='http://a.example' style='font-size:99px' target=_blank onclick=x>x</a>",
    "<img src='http://a.example/x.png' srcset='file:///tmp/s.png 2x'>",
    "<meta http-equiv=refresh content='0;url=file:///'>",
    "<iframe src='file:///etc/passwd'></iframe>",
    "<form action='file:///'><button>x</button></form>",
    "<math><mi xlink:href='javascript:alert(1)'>x</mi></math>",
    "<a href=\"javascript&colon;alert(1)\">x</a>",
    "<a "
    "href='&#0000106&#0000097&#0000118&#0000097&#0000115&#0000099&#0000114&#0000105&#0000112&#0000116&#0000058alert(1)'"
    ">x</a>",
    "<<a href='javascript:alert(1)'>x</a>",
    "<a/href='javascript:alert(1)'>x</a>",
    "<!--<a href='javascript:x'>--><b>x</b>",
    "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
    "<xmp><a href='file:///'>x</a></xmp>",
    "<div style=\"\\62 ackground:url(file:///x)\">x</div>",
    "<a href=\"http://a.example\" style=\"color:red\">x</a>",
};

std::vector<QString> hostileCorpus()
{
    std::vector<QString> out;
    for (const char *link : kHostileLinks) {
        const QString l = QString::fromUtf8(link);
        out.push_back(QStringLiteral("[text](%1) and <%1> and <a href=\"%1\">raw</a>").arg(l));
    }
    for (const char *picture : kHostilePictures) {
        const QString p = QString::fromUtf8(picture);
        out.push_back(QStringLiteral("![alt](%1) and <img src=\"%1\" alt=\"raw\">").arg(p));
    }
    for (const char *markup : kHostileMarkup)
        out.push_back(QString::fromUtf8(markup));
    return out;
}

} // namespace

TEST(LinkPolicy, OnlyWebMailWithoutHeadersAndLauncherLinks)
{
    for (const char *ok : {"http://a.example/x", "https://a.example", "HTTPS://A.EXAMPLE/x?y=1#z", "launcher://db",
                           "mailto:x@example.org", "mailto:x@example.org?subject=Hi&body=Line%0Atwo"})
        EXPECT_TRUE(LinkPolicy::isAllowedLink(QUrl(QString::fromUtf8(ok)))) << ok;
    for (const char *bad : kHostileLinks)
        EXPECT_FALSE(LinkPolicy::isAllowedLink(QUrl(QString::fromUtf8(bad)))) << bad;
    EXPECT_FALSE(
        LinkPolicy::isAllowedLink(QUrl(QStringLiteral("mailto:x@example.org?subject=a%0D%0ABcc:y@example.org"))));

    for (const char *ok : {"http://a.example/x.png", "https://a.example/a%20b.png", "data:image/png;base64,AAAA",
                           "data:image/jpeg;base64,AAAA", "data:image/gif,x"})
        EXPECT_TRUE(LinkPolicy::isAllowedPicture(QUrl(QString::fromUtf8(ok)))) << ok;
    for (const char *bad : kHostilePictures)
        EXPECT_FALSE(LinkPolicy::isAllowedPicture(QUrl(QString::fromUtf8(bad)))) << bad;
    // One address for a picture however it is spelled.
    EXPECT_EQ(LinkPolicy::pictureKey(QUrl(QStringLiteral("http://a.example/a b.png"))),
              LinkPolicy::pictureKey(QUrl(QStringLiteral("http://a.example/a%20b.png"))));
}

TEST(MarkdownRendererHostile, NoRiskyLinkPictureOrStyleOnEitherPath)
{
    // Every allowed picture counts as held, so that an escaping address would show in the output.
    const HtmlSanitizer::ImageLookup lookup = [](const QUrl &) {
        return std::optional<HtmlSanitizer::Image>(
            HtmlSanitizer::Image{QStringLiteral("image://apidoc/9"), QSize(4, 4)});
    };
    for (const QString &source : hostileCorpus()) {
        QStringList asked;
        expectOnlySafeMarkup(MarkdownRenderer::toHtml(source, MarkdownRenderer::Options(), lookup, &asked), source);
        expectOnlySafeMarkup(MarkdownRenderer::toSafeHtml(source, MarkdownRenderer::apiDocOptions(), lookup, &asked),
                             source);
        for (const QString &address : asked)
            EXPECT_TRUE(LinkPolicy::isAllowedPicture(QUrl(address))) << address.toStdString();
    }
}

TEST(MarkdownRendererHostile, ADocumentAsksForABoundedNumberOfPictures)
{
    QString doc;
    for (int i = 0; i < 500; ++i)
        doc += QStringLiteral("![p%1](http://127.0.0.1:9/%1.png) ").arg(i);
    QStringList asked;
    const QString html = MarkdownRenderer::toSafeHtml(doc, MarkdownRenderer::Options(), {}, &asked);
    EXPECT_EQ(asked.size(), HtmlSanitizer::kMaxPictures);
    EXPECT_TRUE(plainText(html).contains(QStringLiteral("p499")));
}

TEST(MarkdownRendererHostile, UnknownBlockTagsAreParagraphs)
{
    for (const char *source :
         {"<section>Alpha</section><section>Beta</section>", "<my-box>Alpha</my-box><my-box>Beta</my-box>",
          "<article>Alpha</article><aside>Beta</aside>"}) {
        const QString text =
            plainText(MarkdownRenderer::toSafeHtml(QString::fromUtf8(source), MarkdownRenderer::Options()));
        EXPECT_EQ(text, QStringLiteral("Alpha\nBeta")) << source;
    }
}

int maxTableNesting(const QTextFrame *frame)
{
    int deepest = 0;
    for (const QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, maxTableNesting(child) + (qobject_cast<const QTextTable *>(child) ? 1 : 0));
    return deepest;
}

// Peak resident memory growth in MB while `work` runs (the kernel's peak is started again first).
double peakGrowthMb(const std::function<void()> &work)
{
    auto kb = [](const char *field) {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble();
        return 0.0;
    };
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const double before = kb("VmRSS:");
    work();
    return (kb("VmHWM:") - before) / 1024;
}

TEST(MarkdownRendererHostile, HugeAndDeepDocumentsAreCutAndFlattened)
{
    const MarkdownRenderer::Options o = MarkdownRenderer::apiDocOptions();
    // Unclosed tags: the parser's memory must not grow with the square of the depth.
    const QString divs = QStringLiteral("<div>").repeated(10000) + QStringLiteral("deep");
    QString html;
    const double mb = peakGrowthMb([&] { html = MarkdownRenderer::toSafeHtml(divs, o); });
    EXPECT_LT(mb, 64) << "10,000 unclosed divs";
    EXPECT_TRUE(html.endsWith(HtmlSanitizer::cutNote()));

    // 21 nested tables: Qt lays each level out again, so only a few stay tables.
    const QString tables = QStringLiteral("<table><tr><td>").repeated(21) + QStringLiteral("core");
    QTextDocument doc;
    doc.setHtml(MarkdownRenderer::toSafeHtml(tables, o));
    EXPECT_LE(maxTableNesting(doc.rootFrame()), HtmlSanitizer::kMaxTableDepth);
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("core")));

    struct Case {
        const char *name;
        QString source;
    };
    QString attrs = QStringLiteral("<p ");
    for (int i = 0; i < 100000; ++i)
        attrs += QStringLiteral("a%1=1 ").arg(i);
    const Case cases[] = {
        {"greater-than signs", QStringLiteral(">").repeated(100000)},
        {"less-than signs", QStringLiteral("<").repeated(1000000)},
        {"attributes", attrs + QStringLiteral(">x</p>")},
        {"formatting", QStringLiteral("<b><i><u><s>").repeated(50000)},
        {"unclosed divs", QStringLiteral("<div>").repeated(30000)},
        {"table rows", QStringLiteral("| a | b |\n|---|---|\n") + QStringLiteral("| 1 | 2 |\n").repeated(20000)},
    };
    for (const Case &c : cases) {
        for (const bool safe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (safe ? " (API document)" : " (description)"));
            const QString out =
                safe ? MarkdownRenderer::toSafeHtml(c.source, o) : MarkdownRenderer::toHtml(c.source, o);
            EXPECT_TRUE(out.endsWith(HtmlSanitizer::cutNote()));
            EXPECT_LT(out.size(), 8 * MarkdownRenderer::kMaxDocumentChars);
            QTextDocument shown;
            shown.setHtml(out);
            EXPECT_LE(maxTableNesting(shown.rootFrame()), HtmlSanitizer::kMaxTableDepth);
            int cells = 0;
            for (QTextFrame *f : shown.rootFrame()->childFrames())
                if (auto *t = qobject_cast<QTextTable *>(f))
                    cells += t->rows() * t->columns();
            EXPECT_LE(cells, HtmlSanitizer::kMaxTableCells);
            // Long runs get places to break.
            qsizetype run = 0, longest = 0;
            for (const QChar ch : shown.toPlainText()) {
                run = ch.isSpace() || ch == QChar(0x200B) ? 0 : run + 1;
                longest = std::max(longest, run);
            }
            EXPECT_LE(longest, HtmlSanitizer::kMaxUnbrokenRun);
        }
    }
}

namespace {

// A loopback HTTP server that answers every GET with `body`.
class TextServer : public QTcpServer {
public:
    explicit TextServer(QByteArray body)
        : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/terms.txt").arg(serverPort()); }

private:
    QByteArray m_body;
};

QString fetched(const QByteArray &body)
{
    TextServer server(body);
    LicenseContent licence;
    licence.setUrl(server.url());
    licence.fetchLicenseContent();
    EXPECT_TRUE(QTest::qWaitFor([&] { return licence.finished(); }, 10000));
    return licence.content();
}

} // namespace

TEST(LicenceTermsHostile, TextsStayPlainAndBounded)
{
    for (const QString &source : hostileCorpus())
        EXPECT_EQ(LicenseContent::shownText(source), HtmlSanitizer::withBreaks(source));
    // Long texts are cut with a note; longer downloads are given up; long runs can break.
    const QString shown = fetched(QByteArray(1024 * 1024, 'a'));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("it is longer than 32 KB.]"))) << shown.right(60).toStdString();
    EXPECT_LT(shown.size(),
              LicenseContent::kMaxChars + LicenseContent::kMaxChars / HtmlSanitizer::kMaxUnbrokenRun + 100);
    EXPECT_TRUE(shown.contains(QChar(0x200B)));
    EXPECT_EQ(fetched(QByteArray(int(LicenseContent::kMaxBytes) + 1, 'b')), QString());
    // Other schemes are never fetched.
    LicenseContent local;
    local.setUrl(QStringLiteral("file:///etc/hostname"));
    local.fetchLicenseContent();
    EXPECT_TRUE(local.finished());
    EXPECT_EQ(local.content(), QString());
}
