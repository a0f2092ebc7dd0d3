#include "state/Notice.h"

#include "config/ConfigModel.h"

namespace {

Notice make(Notice::Kind kind, const QString &text, const QColor &background, const QColor &foreground, int durationMs)
{
    Notice n;
    n.kind = kind;
    n.text = text;
    n.background = background;
    n.foreground = foreground;
    n.durationMs = durationMs;
    return n;
}

} // namespace

Notice Notice::info(const QString &text, int durationMs)
{
    return make(Kind::Info, text, appConfig.tertiaryBlue, appConfig.primaryWhite, durationMs);
}

Notice Notice::error(const QString &text, int durationMs, Kind kind)
{
    return make(kind, text, appConfig.tertiaryYellow, appConfig.tertiaryBlack, durationMs);
}

Notice Notice::success(Kind kind, const QString &text, int durationMs)
{
    return make(kind, text, appConfig.primaryBlue, appConfig.primaryWhite, durationMs);
}

Notice Notice::failure(Kind kind, const QString &text, int durationMs)
{
    return make(kind, text, failureRed(), appConfig.primaryWhite, durationMs);
}

Notice Notice::sideNav(const QString &text, int durationMs)
{
    Notice n = make(Kind::SideNav, text, floatingGreen(), QColor(Qt::white), durationMs);
    n.floating = true;
    return n;
}
