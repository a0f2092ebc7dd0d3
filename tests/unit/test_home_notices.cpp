#include "screens/common/NoticeQueue.h"
#include "screens/common/Notices.h"

#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QVariantMap notice(const QString &text, int ms = 0)
{
    QVariantMap n{{"kind", "info"}, {"text", text}};
    if (ms > 0)
        n.insert("durationMs", ms);
    return n;
}

} // namespace

TEST(NoticeQueue, ShowsOneAtATimeInOrderForItsDuration)
{
    NoticeQueue q;
    q.setExitMs(20);
    q.post(notice("first", 150));
    q.post(notice("second", 60));
    EXPECT_EQ(q.current().value("text").toString(), "first");
    EXPECT_TRUE(q.showing());
    EXPECT_EQ(q.pending(), 1);

    QElapsedTimer t;
    t.start();
    QSignalSpy hidden(&q, &NoticeQueue::showingChanged);
    ASSERT_TRUE(hidden.wait(1000));
    EXPECT_FALSE(q.showing());
    EXPECT_GE(t.elapsed(), 140);
    // The first one slides out before the second comes.
    EXPECT_EQ(q.current().value("text").toString(), "first");
    QTRY_COMPARE_WITH_TIMEOUT(q.current().value("text").toString(), QString("second"), 1000);
    EXPECT_TRUE(q.showing());
    QTRY_VERIFY_WITH_TIMEOUT(q.current().isEmpty(), 1000);
    EXPECT_FALSE(q.showing());
}

TEST(NoticeQueue, DefaultDurationIsFourSecondsAndDismissCutsItShort)
{
    NoticeQueue q;
    q.setExitMs(10);
    q.post(notice("no time given"));
    EXPECT_EQ(q.current().value("durationMs").toInt(), 4000);
    q.post(notice("next", 5000));
    q.dismiss();
    EXPECT_FALSE(q.showing());
    QTRY_COMPARE_WITH_TIMEOUT(q.current().value("text").toString(), QString("next"), 500);
    q.clear();
    EXPECT_TRUE(q.current().isEmpty());
    EXPECT_EQ(q.pending(), 0);
}

TEST(Notices, RoutesSidePanelNoticesOnlyWhileThePanelIsShown)
{
    Notices &n = *Notices::instance();
    n.bars()->clear();
    n.floating()->clear();
    n.setSidePanelShown(false);
    ContainerProvider::instance()->showSidNavMsg("web was started");
    EXPECT_TRUE(n.floating()->current().isEmpty()); // no panel: dropped
    n.setSidePanelShown(true);
    ContainerProvider::instance()->showSidNavMsg("web was started");
    EXPECT_EQ(n.floating()->current().value("text").toString(), "web was started");
    EXPECT_EQ(n.floating()->current().value("durationMs").toInt(), 2000);
    EXPECT_EQ(n.floating()->exitMs(), 1000);
    EXPECT_TRUE(n.bars()->current().isEmpty());
    ContainerProvider::instance()->showInfoMsg("bar");
    EXPECT_EQ(n.bars()->current().value("text").toString(), "bar");
    EXPECT_EQ(n.bars()->current().value("background").value<QColor>(), appConfig.tertiaryBlue);
    n.bars()->clear();
    n.floating()->clear();
    n.setSidePanelShown(false);
}

TEST(Notices, DeviceErrorsFromTheStateBecomeAYellowBar)
{
    Notices *n = Notices::instance();
    n->bars()->clear();
    ContainerProvider::instance()->displayErrors({"Disk full", "No route"});
    const QVariantMap current = n->bars()->current();
    EXPECT_EQ(current.value("text").toString(), QString::fromUtf8("• Disk full\n• No route"));
    EXPECT_EQ(current.value("background").value<QColor>(), appConfig.tertiaryYellow);
    EXPECT_EQ(current.value("foreground").value<QColor>(), appConfig.tertiaryBlack);
    EXPECT_EQ(current.value("durationMs").toInt(), 4000);
    ContainerProvider::instance()->displayErrors({});
    EXPECT_EQ(n->bars()->pending(), 0);
    n->bars()->clear();
}
