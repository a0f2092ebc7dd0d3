#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One transient notice: what it says, how it looks and how long it stays. Build it with the
// factory of its look; the emitters only add what is particular to them (centred text, a link).
struct Notice {
    Q_GADGET
    QML_VALUE_TYPE(notice)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(int durationMs MEMBER durationMs)
    Q_PROPERTY(bool floating MEMBER floating)
    Q_PROPERTY(bool centered MEMBER centered)
    Q_PROPERTY(QString url MEMBER url)
public:
    // What the notice is about; None is the empty notice a queue shows when it has nothing.
    enum class Kind {
        None,
        Info,
        Error,
        DeviceErrors,
        SideNav,
        Tunnel,
        TunnelFailed,
        SaveConfig,
        SaveConfigFailed,
        Update,
    };
    Q_ENUM(Kind)

    Kind kind = Kind::None;
    QString text;
    QColor background;
    QColor foreground;
    // 0 or less: the queue's default.
    int durationMs = 0;
    // Floats over the device panel instead of being a bar at the bottom of the window.
    bool floating = false;
    bool centered = false;
    // Opened when the bar is clicked; empty for none.
    QString url;

    bool isNull() const { return kind == Kind::None; }
    bool operator==(const Notice &) const = default;

    // Bars: white on light blue, black on yellow, white on dark blue, white on red.
    static Notice info(const QString &text, int durationMs);
    static Notice error(const QString &text, int durationMs, Kind kind = Kind::Error);
    static Notice success(Kind kind, const QString &text, int durationMs);
    static Notice failure(Kind kind, const QString &text, int durationMs);
    // White on green, over the device panel.
    static Notice sideNav(const QString &text, int durationMs);

    // Dark enough for white text (5.1:1).
    static QColor floatingGreen() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor failureRed() { return QColor(0xF4, 0x43, 0x36); }
};
