#include "markdown/HtmlSanitizer.h"

#include "utils/LinkPolicy.h"
#include "utils/Logging.h"

#include <gumbo.h>

#include <QHash>
#include <QSet>

#include <cctype>
#include <memory>

namespace {

// Keep writes the tag and its content, Unwrap only the content, Drop neither.
enum class Kind { Keep, Unwrap, Drop };

// Tags that Qt's rich text draws and that carry no address of their own.
const QSet<QString> &keptTags()
{
    // a and img are listed so that kindOf() keeps them, but element() sends both to their own
    // writers, which check the address.
    static const QSet<QString> tags{
        QStringLiteral("p"),      QStringLiteral("br"),    QStringLiteral("hr"),    QStringLiteral("b"),
        QStringLiteral("strong"), QStringLiteral("i"),     QStringLiteral("em"),    QStringLiteral("u"),
        QStringLiteral("s"),      QStringLiteral("code"),  QStringLiteral("kbd"),   QStringLiteral("samp"),
        QStringLiteral("tt"),     QStringLiteral("var"),   QStringLiteral("pre"),   QStringLiteral("blockquote"),
        QStringLiteral("h1"),     QStringLiteral("h2"),    QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"),     QStringLiteral("h6"),    QStringLiteral("ul"),    QStringLiteral("ol"),
        QStringLiteral("li"),     QStringLiteral("table"), QStringLiteral("thead"), QStringLiteral("tbody"),
        QStringLiteral("tfoot"),  QStringLiteral("tr"),    QStringLiteral("th"),    QStringLiteral("td"),
        QStringLiteral("sub"),    QStringLiteral("sup"),   QStringLiteral("small"), QStringLiteral("big"),
        QStringLiteral("div"),    QStringLiteral("span"),  QStringLiteral("dl"),    QStringLiteral("dt"),
        QStringLiteral("dd"),     QStringLiteral("cite"),  QStringLiteral("dfn"),   QStringLiteral("address"),
        QStringLiteral("a"),      QStringLiteral("img")};
    return tags;
}

// Tags whose content is code, a resource or a control, never text to read.
const QSet<QString> &droppedTags()
{
    // A tag must be listed here to lose its content: one that is in neither set is unwrapped and
    // its text stays visible.
    static const QSet<QString> tags{
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("iframe"), QStringLiteral("frame"),
        QStringLiteral("frameset"), QStringLiteral("object"),   QStringLiteral("embed"),  QStringLiteral("applet"),
        QStringLiteral("noscript"), QStringLiteral("template"), QStringLiteral("head"),   QStringLiteral("title"),
        QStringLiteral("textarea"), QStringLiteral("select"),   QStringLiteral("option"), QStringLiteral("button"),
        QStringLiteral("input"),    QStringLiteral("svg"),      QStringLiteral("math"),   QStringLiteral("canvas"),
        QStringLiteral("audio"),    QStringLiteral("video"),    QStringLiteral("source"), QStringLiteral("track"),
        QStringLiteral("link"),     QStringLiteral("meta"),     QStringLiteral("base"),   QStringLiteral("noembed"),
        QStringLiteral("noframes"), QStringLiteral("picture"),  QStringLiteral("map"),    QStringLiteral("area")};
    return tags;
}

// Spellings that Qt's rich text knows under another tag.
const QHash<QString, QString> &renamedTags()
{
    static const QHash<QString, QString> tags{{QStringLiteral("del"), QStringLiteral("s")},
                                              {QStringLiteral("strike"), QStringLiteral("s")},
                                              {QStringLiteral("ins"), QStringLiteral("u")}};
    return tags;
}

// Block containers Qt's rich text does not know; each of them, and any tag no parser knows, stands
// as a paragraph of its own instead of running into its neighbours.
const QSet<QString> &paragraphTags()
{
    static const QSet<QString> tags{
        QStringLiteral("section"), QStringLiteral("article"),  QStringLiteral("aside"),      QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("nav"),      QStringLiteral("main"),       QStringLiteral("figure"),
        QStringLiteral("details"), QStringLiteral("summary"),  QStringLiteral("figcaption"), QStringLiteral("fieldset"),
        QStringLiteral("legend"),  QStringLiteral("center"),   QStringLiteral("hgroup"),     QStringLiteral("menu"),
        QStringLiteral("dir"),     QStringLiteral("form"),     QStringLiteral("dialog"),     QStringLiteral("listing"),
        QStringLiteral("xmp"),     QStringLiteral("plaintext")};
    return tags;
}

bool isTablePart(const QString &tag)
{
    static const QSet<QString> tags{QStringLiteral("table"), QStringLiteral("thead"),  QStringLiteral("tbody"),
                                    QStringLiteral("tfoot"), QStringLiteral("tr"),     QStringLiteral("th"),
                                    QStringLiteral("td"),    QStringLiteral("caption")};
    return tags.contains(tag);
}

// Tells which tags get the blockSpacing margin. li, div and table cells are not among them, so
// they add no spacing of their own inside a block.
bool isBlock(const QString &tag)
{
    static const QSet<QString> blocks{QStringLiteral("p"),   QStringLiteral("h1"),         QStringLiteral("h2"),
                                      QStringLiteral("h3"),  QStringLiteral("h4"),         QStringLiteral("h5"),
                                      QStringLiteral("h6"),  QStringLiteral("ul"),         QStringLiteral("ol"),
                                      QStringLiteral("pre"), QStringLiteral("blockquote"), QStringLiteral("table"),
                                      QStringLiteral("dl")};
    return blocks.contains(tag);
}

// Tags after whose start or end the text goes on at the start of a line.
bool startsLine(const QString &tag)
{
    static const QSet<QString> tags{QStringLiteral("li"),     QStringLiteral("tr"), QStringLiteral("td"),
                                    QStringLiteral("th"),     QStringLiteral("dt"), QStringLiteral("dd"),
                                    QStringLiteral("br"),     QStringLiteral("hr"), QStringLiteral("div"),
                                    QStringLiteral("address")};
    return tags.contains(tag) || isBlock(tag);
}

// Used for text and for attribute values. The double quote is escaped but the single quote is not,
// so attributes written here must be enclosed in double quotes.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

bool isVoid(const QByteArray &tag)
{
    static const QSet<QByteArray> tags{"br",   "hr",  "img",    "input", "meta",  "link",  "base",   "col",
                                       "area", "wbr", "source", "track", "embed", "param", "keygen", "image"};
    return tags.contains(tag);
}

// Tags whose end HTML lets authors leave out: they do not nest however often they are opened.
bool closesItself(const QByteArray &tag)
{
    static const QSet<QByteArray> tags{"p",        "li",      "dt",       "dd",    "tr",    "td",
                                       "th",       "option",  "optgroup", "thead", "tbody", "tfoot",
                                       "colgroup", "caption", "rb",       "rt",    "rp"};
    return tags.contains(tag);
}

// Where to cut `html` so that the parser never sees more than kMaxParsedDepth open elements or a tag
// with more than kMaxAttributes attributes: its work grows with the square of both. A quick count of
// tags, not a parse: it only decides where the document ends. -1 when nothing needs cutting.
qsizetype boundedEnd(const QByteArray &html)
{
    int depth = 0;
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (html[i] != '<' || i + 1 >= n)
            continue;
        const qsizetype start = i;
        qsizetype j = i + 1;
        if (html[j] == '!') { // comment or declaration: to its end
            const qsizetype end = html.indexOf(html.mid(j, 3) == "!--" ? "-->" : ">", j);
            if (end < 0)
                return -1;
            i = end;
            continue;
        }
        const bool closing = html[j] == '/';
        j += closing ? 1 : 0;
        const qsizetype nameStart = j;
        while (j < n && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '-'))
            ++j;
        if (j == nameStart)
            continue;
        const QByteArray tag = html.mid(nameStart, j - nameStart).toLower();
        int attributes = 0;
        bool inName = false;
        char quote = 0;
        for (; j < n; ++j) {
            const char c = html[j];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
                inName = false;
            } else if (!inName && c != '=') {
                inName = true;
                if (++attributes > HtmlSanitizer::kMaxAttributes)
                    return start;
            }
        }
        i = j;
        const bool selfClosed = j > 0 && j < n && html[j - 1] == '/';
        // Only tags that were counted open are counted closed: a stray "</p>" closes nothing.
        if (isVoid(tag) || closesItself(tag))
            continue;
        if (closing)
            depth = std::max(0, depth - 1);
        else if (!selfClosed && ++depth > HtmlSanitizer::kMaxParsedDepth)
            return start;
    }
    return -1;
}

// A missing attribute gives a null string, which callers treat like an empty one. Gumbo has
// already decoded entities in the value, so it needs escaping before it is written.
QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// Zero stands for "absent or unusable": " 7 " gives 7, "50%" and "-3" give 0, and 5000 with a
// limit of 4096 gives 4096. A number too large for int fails to parse and gives 0, not the limit.
int positiveNumber(const QString &text, int limit)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? std::min(n, limit) : 0;
}

// Gives the lower-case name that the tag sets are keyed by.
QString tagName(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    // Gumbo has no name for an unknown tag, only its source text, such as "<Foo x=1>". The call
    // below shortens the piece in place to "Foo", so it works on a copy.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// Pixels Qt's rich text takes from the width: a list level, each side of a quote, a definition,
// the borders of a table and the padding and borders of each of its cells (as the writer sets them).
constexpr int kListIndent = 40;
constexpr int kQuoteMargin = 40;
constexpr int kDefinitionIndent = 30;
constexpr int kTableChrome = 4;
constexpr int kCellChrome = 12;

// The width a picture may take where the writer is (none when not positive), and the columns of
// the table row it is in.
struct Room {
    int width = 0;
    int columns = 1;
};

class Writer {
public:
    Writer(const HtmlSanitizer::Style &style, const HtmlSanitizer::ImageLookup &lookup, QStringList *images)
        : m_style(style)
        , m_lookup(lookup)
        , m_images(images)
    {}

    void node(const GumboNode *n, int depth)
    {
        if (m_full)
            return;
        if (depth > HtmlSanitizer::kMaxDepth) {
            flatText(n);
            return;
        }
        switch (n->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            m_lineUsed = true;
            [[fallthrough]];
        case GUMBO_NODE_WHITESPACE:
            m_out += escaped(HtmlSanitizer::withBreaks(QString::fromUtf8(n->v.text.text)));
            break;
        case GUMBO_NODE_ELEMENT:
            element(n->v.element, depth);
            break;
        default: // comments, templates
            break;
        }
    }

    // The one place where depth grows, so an unwrapped tag uses up a level just as a kept one
    // does.
    void children(const GumboElement &e, int depth)
    {
        for (unsigned i = 0; i < e.children.length; ++i)
            node(static_cast<const GumboNode *>(e.children.data[i]), depth + 1);
    }

    QString result() const { return m_out; }
    int refusedLinks() const { return m_refusedLinks; }
    // The element cap was reached: the rest of the document is left out.
    bool full() const { return m_full; }
    QUrl firstRefusedLink() const { return m_firstRefused; }

private:
    Kind kindOf(const QString &tag) const
    {
        // Drop is tested first, so a name present in both sets would be dropped.
        if (droppedTags().contains(tag))
            return Kind::Drop;
        return keptTags().contains(tag) ? Kind::Keep : Kind::Unwrap;
    }

    // Below the nesting cap only the text is kept, gathered without recursion: the parser's tree
    // can be as deep as the document is long.
    void flatText(const GumboNode *root)
    {
        std::vector<const GumboNode *> stack{root};
        while (!stack.empty()) {
            const GumboNode *n = stack.back();
            stack.pop_back();
            if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA || n->type == GUMBO_NODE_WHITESPACE) {
                m_out += escaped(HtmlSanitizer::withBreaks(QString::fromUtf8(n->v.text.text)));
                continue;
            }
            if (n->type != GUMBO_NODE_ELEMENT || kindOf(tagName(n->v.element)) == Kind::Drop)
                continue;
            const GumboVector &kids = n->v.element.children;
            // A space keeps words of neighbouring blocks and cells apart.
            m_out += QLatin1Char(' ');
            for (unsigned i = kids.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode *>(kids.data[i - 1]));
        }
    }

    // The cells of a table, those of tables inside it included.
    static int cellsIn(const GumboElement &table)
    {
        int cells = 0;
        std::vector<const GumboElement *> stack{&table};
        while (!stack.empty() && cells <= HtmlSanitizer::kMaxTableCells) {
            const GumboElement *e = stack.back();
            stack.pop_back();
            cells += e->tag == GUMBO_TAG_TD || e->tag == GUMBO_TAG_TH ? 1 : 0;
            for (unsigned i = 0; i < e->children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(e->children.data[i]);
                if (child->type == GUMBO_NODE_ELEMENT)
                    stack.push_back(&child->v.element);
            }
        }
        return cells;
    }

    void element(const GumboElement &e, int depth)
    {
        QString tag = tagName(e);
        tag = renamedTags().value(tag, tag);
        if (paragraphTags().contains(tag) || (e.tag == GUMBO_TAG_UNKNOWN && !droppedTags().contains(tag)))
            tag = QStringLiteral("div");
        switch (kindOf(tag)) {
        case Kind::Drop:
            return;
        case Kind::Unwrap:
            children(e, depth);
            return;
        case Kind::Keep:
            break;
        }
        if (tag == QLatin1String("img")) {
            image(e);
            return;
        }
        if (tag == QLatin1String("a")) {
            link(e, depth);
            return;
        }
        if (++m_elements > HtmlSanitizer::kMaxElements) {
            m_full = true;
            return;
        }
        // Qt lays a table out again for every table around it, and a large table is slow on its
        // own: deeper tables and cells beyond the cap become rows of text.
        const bool cell = tag == QLatin1String("td") || tag == QLatin1String("th");
        const bool flatTable =
            tag == QLatin1String("table") && m_flatTables == 0 &&
            (m_tableDepth >= HtmlSanitizer::kMaxTableDepth || m_cells + cellsIn(e) > HtmlSanitizer::kMaxTableCells);
        if (flatTable || (isTablePart(tag) && m_flatTables > 0)) {
            m_flatTables += flatTable ? 1 : 0;
            // A row is a block of its own: Qt lays one long block out again for each of its lines.
            const bool row = tag == QLatin1String("tr");
            m_out += row ? QStringLiteral("<div>") : QString();
            children(e, depth);
            m_out += row ? QStringLiteral("</div>") : cell ? QStringLiteral(" ") : QString();
            m_flatTables -= flatTable ? 1 : 0;
            return;
        }
        m_cells += cell ? 1 : 0;
        const bool pre = tag == QLatin1String("pre");
        const bool table = tag == QLatin1String("table");
        m_out += QLatin1Char('<') + tag + attributes(tag, e) + QLatin1Char('>');
        const bool newLine = startsLine(tag);
        m_lineUsed = m_lineUsed && !newLine;
        if (tag == QLatin1String("br") || tag == QLatin1String("hr"))
            return;
        m_preDepth += pre ? 1 : 0;
        m_tableDepth += table ? 1 : 0;
        const Room room = m_room;
        m_room = roomInside(tag, e);
        children(e, depth);
        m_room = room;
        m_preDepth -= pre ? 1 : 0;
        m_tableDepth -= table ? 1 : 0;
        m_out += QStringLiteral("</") + tag + QLatin1Char('>');
        m_lineUsed = m_lineUsed && !newLine;
    }

    // The width left to a picture inside `tag`: Qt's rich text indents lists, quotes and
    // definitions, and a table row shares the width among its cells.
    Room roomInside(const QString &tag, const GumboElement &e) const
    {
        Room room = m_room;
        if (room.width <= 0)
            return room;
        if (tag == QLatin1String("ul") || tag == QLatin1String("ol"))
            room.width -= kListIndent;
        else if (tag == QLatin1String("blockquote"))
            room.width -= 2 * kQuoteMargin;
        else if (tag == QLatin1String("dd"))
            room.width -= kDefinitionIndent;
        else if (tag == QLatin1String("tr"))
            room.columns = columnsOf(e);
        else if (tag == QLatin1String("td") || tag == QLatin1String("th"))
            room.width = int(qint64(room.width - kTableChrome) * std::max(1, spanOf(e)) / std::max(1, room.columns)) -
                         kCellChrome;
        room.width = std::max(1, room.width);
        return room;
    }

    static int spanOf(const GumboElement &cell)
    {
        return positiveNumber(attribute(cell, "colspan"), HtmlSanitizer::kMaxSpan);
    }

    static int columnsOf(const GumboElement &row)
    {
        int columns = 0;
        for (unsigned i = 0; i < row.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(row.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT &&
                (child->v.element.tag == GUMBO_TAG_TD || child->v.element.tag == GUMBO_TAG_TH))
                columns += std::max(1, spanOf(child->v.element));
        }
        return columns;
    }

    QString attributes(const QString &tag, const GumboElement &e) const
    {
        QString out;
        QStringList css;
        if (isBlock(tag) && m_style.blockSpacing >= 0)
            css << QStringLiteral("margin-top:%1px; margin-bottom:%1px").arg(m_style.blockSpacing);
        // A long code line wraps, its blanks kept, instead of running out of the column.
        if (tag == QLatin1String("pre"))
            css << QStringLiteral("white-space:pre-wrap");
        if (tag == QLatin1String("pre") && m_style.codeBlockBackground.isValid())
            css << QStringLiteral("background-color:%1").arg(m_style.codeBlockBackground.name());
        if (tag == QLatin1String("code") && m_preDepth == 0) {
            if (m_style.inlineCodeColor.isValid())
                css << QStringLiteral("color:%1").arg(m_style.inlineCodeColor.name());
            if (m_style.inlineCodeBackground.isValid())
                css << QStringLiteral("background-color:%1").arg(m_style.inlineCodeBackground.name());
        }
        if (tag == QLatin1String("table"))
            out += QStringLiteral(" border=\"1\" cellspacing=\"0\" cellpadding=\"4\"");
        if (tag == QLatin1String("ol")) {
            if (const int start = positiveNumber(attribute(e, "start"), 1000000))
                out += QStringLiteral(" start=\"%1\"").arg(start);
        }
        if (tag == QLatin1String("td") || tag == QLatin1String("th")) {
            for (const char *span : {"colspan", "rowspan"}) {
                if (const int n = positiveNumber(attribute(e, span), HtmlSanitizer::kMaxSpan))
                    out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(span)).arg(n);
            }
            const QString align = attribute(e, "align").trimmed().toLower();
            if (align == QLatin1String("left") || align == QLatin1String("right") || align == QLatin1String("center"))
                out += QStringLiteral(" align=\"%1\"").arg(align);
        }
        if (!css.isEmpty())
            out += QStringLiteral(" style=\"%1\"").arg(css.join(QStringLiteral("; ")));
        return out;
    }

    void link(const GumboElement &e, int depth)
    {
        const QUrl url(attribute(e, "href").trimmed());
        if (!LinkPolicy::isAllowedLink(url)) {
            if (m_refusedLinks++ == 0)
                m_firstRefused = url;
            children(e, depth);
            return;
        }
        m_out += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:%3\">")
                     .arg(escaped(url.toString(QUrl::FullyEncoded)), m_style.linkColor.name(),
                          m_style.underlineLinks ? QStringLiteral("underline") : QStringLiteral("none"));
        children(e, depth);
        m_out += QStringLiteral("</a>");
    }

    void image(const GumboElement &e)
    {
        const QString alt = attribute(e, "alt");
        const QUrl url(attribute(e, "src").trimmed());
        std::optional<HtmlSanitizer::Image> picture;
        // Each picture asked for is a download: a document gets a bounded number of them.
        if (LinkPolicy::isAllowedPicture(url) && m_pictures++ < HtmlSanitizer::kMaxPictures) {
            const QString key = LinkPolicy::pictureKey(url);
            if (m_images && !m_images->contains(key))
                m_images->append(key);
            if (m_lookup)
                picture = m_lookup(url);
        }
        if (!picture || picture->source.isEmpty() || picture->size.isEmpty()) {
            m_out += escaped(alt);
            return;
        }
        QSize size = picture->size;
        if (const int w = positiveNumber(attribute(e, "width"), 4096); w && w < size.width())
            size = scaledToWidth(size, w);
        if (m_room.width > 0 && size.width() > m_room.width)
            size = scaledToWidth(size, std::max(m_room.width, HtmlSanitizer::kMinPictureWidth));
        // A picture as wide as the room goes on a line of its own anyway; Qt would still make the
        // line of text before it as tall as the picture.
        if (m_lineUsed && m_room.width > 0 && size.width() >= m_room.width)
            m_out += QStringLiteral("<br>");
        m_lineUsed = true;
        m_out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                     .arg(escaped(picture->source))
                     .arg(size.width())
                     .arg(size.height());
    }

    static QSize scaledToWidth(QSize size, int width)
    {
        return width >= size.width() ? size
                                     : QSize(width, std::max(1, int(qint64(size.height()) * width / size.width())));
    }

    const HtmlSanitizer::Style &m_style;
    const HtmlSanitizer::ImageLookup &m_lookup;
    QStringList *m_images;
    Room m_room{m_style.maxPictureWidth, 1};
    int m_preDepth = 0;
    int m_tableDepth = 0;
    int m_refusedLinks = 0;
    int m_elements = 0;
    int m_cells = 0;
    int m_flatTables = 0;
    int m_pictures = 0;
    // Text stands on the current line.
    bool m_lineUsed = false;
    bool m_full = false;
    QUrl m_firstRefused;
    QString m_out;
};

// Looks only at the root's direct children. A document with a frameset has no body and gives null.
const GumboNode *bodyOf(const GumboNode *root)
{
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

} // namespace

QString HtmlSanitizer::cutNote()
{
    return QStringLiteral("<p><i>The rest of this document is not shown: it is too long or too deeply nested.</i></p>");
}

QString HtmlSanitizer::sanitize(const QString &html, const Style &style, const ImageLookup &lookup, QStringList *images)
{
    if (html.isEmpty())
        return {};
    bool cut = html.size() > kMaxHtmlChars;
    QByteArray source = (cut ? cutText(html, kMaxHtmlChars) : html).toUtf8();
    if (const qsizetype end = boundedEnd(source); end >= 0) {
        source.truncate(end);
        cut = true;
    }
    // The parser keeps a copy of its open-element stack with every error it records; none are read.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
        gumbo_parse_with_options(&options, source.constData(), size_t(source.size())),
        [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    const GumboNode *body = output ? bodyOf(output->root) : nullptr;
    if (!body)
        return {};
    Writer writer(style, lookup, images);
    writer.children(body->v.element, 0);
    if (writer.refusedLinks() > 0) {
        LinkPolicy::checkLink(writer.firstRefusedLink(), "document");
        if (writer.refusedLinks() > 1)
            qCWarning(lcUi).noquote()
                << QStringLiteral("%1 more links refused in the same document").arg(writer.refusedLinks() - 1);
    }
    return cut || writer.full() ? writer.result() + cutNote() : writer.result();
}

QString HtmlSanitizer::cutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // At a line end near the limit when there is one, else at a blank, and never between the
    // halves of a character.
    qsizetype end = text.lastIndexOf(QLatin1Char('\n'), limit - 1);
    if (end < limit - 4096) {
        end = text.lastIndexOf(QLatin1Char(' '), limit - 1);
        if (end < limit - 256)
            end = limit;
    }
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString HtmlSanitizer::withBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kMaxUnbrokenRun && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

bool HtmlSanitizer::isAllowedLink(const QUrl &url)
{
    return LinkPolicy::isAllowedLink(url);
}

bool HtmlSanitizer::isAllowedImage(const QUrl &url)
{
    return LinkPolicy::isAllowedPicture(url);
}
