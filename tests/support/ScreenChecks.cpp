#include "ScreenChecks.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString where(const QRectF &r)
{
    return QStringLiteral("at %1,%2 %3x%4")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()), QString::number(r.height()));
}

bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

bool within(const QObject *object, const QQuickItem *under)
{
    if (!under)
        return true;
    const auto *item = qobject_cast<const QQuickItem *>(object);
    return item && (item == under || under->isAncestorOf(item));
}

void collectSmall(QAccessibleInterface *iface, const QRect &screen, const QQuickItem *under, QStringList &out,
                  int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 300 || iface->state().invisible)
        return;
    static const QList<QAccessible::Role> tapped = {QAccessible::Button, QAccessible::CheckBox,
                                                    QAccessible::EditableText, QAccessible::Link};
    const QRect r = iface->rect();
    if (tapped.contains(iface->role()) && r.intersects(screen) && r.height() < 40 && within(iface->object(), under)) {
        QObject *o = iface->object();
        out << QStringLiteral("%1 \"%2\" %3 tall")
                   .arg(o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()
                          : QStringLiteral("?"),
                        iface->text(QAccessible::Name), QString::number(r.height()));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectSmall(iface->child(i), screen, under, out, depth + 1);
}

// The same for the controls of Qt Quick Controls, by their type: without a platform accessibility
// bridge (the offscreen platform) they never join the accessibility tree unless the QML names them.
void collectSmallControls(const QQuickItem *item, const QRectF &area, QStringList &out)
{
    if (!shown(item))
        return;
    const bool tapped = item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
                        item->inherits("QQuickTextInput") ||
                        (item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool());
    const QRectF r = sceneRect(item);
    if (tapped && r.intersects(area) && r.height() < 40) {
        out << QStringLiteral("%1 %2 \"%3\" %4 tall")
                   .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                        item->property("text").toString(), QString::number(r.height()));
    }
    for (QQuickItem *child : item->childItems())
        collectSmallControls(child, area, out);
}

QString describe(QAccessibleInterface *iface)
{
    QObject *o = iface->object();
    QString what = o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?");
    if (o && !o->objectName().isEmpty())
        what += QLatin1Char(' ') + o->objectName();
    for (QObject *p = o ? o->parent() : nullptr; p && what.size() < 200; p = p->parent())
        if (!p->objectName().isEmpty()) {
            what += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return what + QStringLiteral(" (role ") + QString::number(int(iface->role())) + QLatin1Char(')');
}

void collectUnnamed(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 300 || iface->state().invisible)
        return;
    static const QList<QAccessible::Role> interactive = {QAccessible::Button, QAccessible::CheckBox,
                                                         QAccessible::MenuItem, QAccessible::EditableText};
    if (interactive.contains(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        out << describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), out, depth + 1);
}

// A screen reader names these controls after their text; without text and without an Accessible
// name they are unnamed.
void collectUnnamedControls(QQuickItem *item, QStringList &out)
{
    if (!shown(item))
        return;
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox")) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        const QString text = item->property(item->inherits("QQuickComboBox") ? "displayText" : "text").toString();
        if (name.trimmed().isEmpty() && text.trimmed().isEmpty())
            out << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + item->objectName() +
                       QStringLiteral(" (no text)");
    }
    for (QQuickItem *child : item->childItems())
        collectUnnamedControls(child, out);
}

// Where a text's glyphs are drawn, in scene units.
QRectF paintedRect(const QQuickItem *text)
{
    const qreal w = text->property("contentWidth").toReal();
    const qreal h = text->property("contentHeight").toReal();
    const int hAlign = text->property("effectiveHorizontalAlignment").toInt();
    const int vAlign = text->property("verticalAlignment").toInt();
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    qreal x = left;
    if (hAlign & Qt::AlignRight)
        x = text->width() - right - w;
    else if (hAlign & Qt::AlignHCenter)
        x = left + (text->width() - left - right - w) / 2;
    qreal y = top;
    if (vAlign & Qt::AlignBottom)
        y = text->height() - bottom - h;
    else if (vAlign & Qt::AlignVCenter)
        y = top + (text->height() - top - bottom - h) / 2;
    return text->mapRectToScene(QRectF(x, y, w, h));
}

// `clip` is the scene rectangle the nearest clipping ancestor leaves visible; null inside a
// Flickable, whose content is cut on purpose as it scrolls.
void collectCut(QQuickItem *item, const QRectF &clip, bool inControl, QStringList &out)
{
    if (!shown(item))
        return;
    QRectF nextClip = clip;
    if (item->inherits("QQuickFlickable"))
        nextClip = QRectF();
    else if (item->clip() && !clip.isNull())
        nextClip = clip.intersected(sceneRect(item));
    const bool control = inControl || item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
                         item->inherits("QQuickTextInput");
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
        const QString text = item->property("text").toString().left(60);
        const QRectF painted = paintedRect(item);
        if (control && item->property("truncated").toBool())
            out << QStringLiteral("\"%1\" elided in a control %2").arg(text, where(sceneRect(item)));
        else if (!clip.isNull() && painted.intersects(clip) && !clip.adjusted(-1, -1, 1, 1).contains(painted))
            out << QStringLiteral("\"%1\" painted %2, cut to %3").arg(text, where(painted), where(clip));
    }
    for (QQuickItem *child : item->childItems())
        collectCut(child, nextClip, control, out);
}

std::string joined(QStringList &lines)
{
    lines.removeDuplicates();
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

std::string smallControlsIn(QQuickWindow *window, QRectF area, const QQuickItem *under)
{
    QStringList out;
    if (area.isNull())
        area = QRectF(QPointF(0, 0), window->size());
    const QRect screen(window->mapToGlobal(area.topLeft().toPoint()), area.size().toSize());
    collectSmall(QAccessible::queryAccessibleInterface(window), screen, under, out);
    collectSmallControls(under ? under : window->contentItem(), area, out);
    return joined(out);
}

std::string unnamedIn(QQuickWindow *window)
{
    QStringList out;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), out);
    collectUnnamedControls(window->contentItem(), out);
    return joined(out);
}

std::string cutLabelsIn(QQuickWindow *window)
{
    QStringList out;
    collectCut(window->contentItem(), QRectF(QPointF(0, 0), window->size()), false, out);
    return joined(out);
}
