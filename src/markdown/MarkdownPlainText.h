#pragma once

#include <QString>

// Markdown as the words a reader sees, for places that show a description as plain text (the home
// cards): headings, emphasis marks, link and picture syntax go, link texts and alt texts stay, each
// block on a line of its own. Raw HTML stays as written, as the rich rendering shows it.
namespace MarkdownPlainText {
QString fromMarkdown(const QString &markdown);
}
