#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One glyph of the icon fonts: the font family and the ligature text that draws it.
struct Icon {
    Q_GADGET
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(QString glyph MEMBER glyph)
public:
    QString family;
    QString glyph;
    bool operator==(const Icon &o) const { return family == o.family && glyph == o.glyph; }
};

class IconMap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Unknown names, including the empty one and other letter cases, give question_answer_outlined.
    static Icon FromString(const QString &name);
    static bool contains(const QString &name);
    static std::size_t size();
    // Registers the four icon fonts with the font database; safe to call more than once.
    static void loadFonts();

    Q_INVOKABLE QString family(const QString &name) const { return FromString(name).family; }
    Q_INVOKABLE QString glyph(const QString &name) const { return FromString(name).glyph; }
};
