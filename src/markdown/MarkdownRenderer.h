#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Markdown (GitHub dialect) to the HTML subset that Qt Quick's Text draws with textFormat RichText.
// Raw HTML in the source is shown as text: descriptions come from registries and often hold
// placeholders such as <mac> that must stay visible.
class MarkdownRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Options {
        QColor linkColor = Qt::white;
        bool underlineLinks = true;
        // Colour of the box behind fenced and indented code blocks; none when invalid.
        QColor codeBackground;
    };

    using QObject::QObject;
    static MarkdownRenderer *create(QQmlEngine *, QJSEngine *) { return new MarkdownRenderer(); }

    // Empty text for an empty source. Never fails: md4c accepts any input.
    static QString toHtml(const QString &markdown, const Options &options);
    // Links in primaryWhite, underlined except in local mode.
    static Options appOptions();

    Q_INVOKABLE QString richText(const QString &markdown) const { return toHtml(markdown, appOptions()); }
};
