#include "screens/common/NoticeQueue.h"
#include "screens/common/Notices.h"

#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// No time (0) leaves it to the queue.
Notice notice(const QString &text, int ms = 0)
{
    return Notice::info(text, ms);
}

} // namespace

TEST(NoticeQueue, ShowsOneAtATimeInOrderForItsDuration)
{
    NoticeQueue q;
    q.setExitMs(20);
    q.post(notice("first", 150));
    q.post(notice("second", 60));
    EXPECT_EQ(q.current().text, "first");
    EXPECT_TRUE(q.showing());
    // The notice on show is not counted as pending.
    EXPECT_EQ(q.pending(), 1);

    QElapsedTimer t;
    t.start();
    QSignalSpy hidden(&q, &NoticeQueue::showingChanged);
    ASSERT_TRUE(hidden.wait(1000));
    EXPECT_FALSE(q.showing());
    // The clock starts after the post, so slightly less than the full 150 ms may be measured.
    EXPECT_GE(t.elapsed(), 140);
    // The first one slides out before the second comes.
    EXPECT_EQ(q.current().text, "first");
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString("second"), 1000);
    EXPECT_TRUE(q.showing());
    QTRY_VERIFY_WITH_TIMEOUT(q.current().isNull(), 1000);
    EXPECT_FALSE(q.showing());
}

TEST(NoticeQueue, DefaultDurationIsFourSecondsAndDismissCutsItShort)
{
    NoticeQueue q;
    q.setExitMs(10);
    q.post(notice("no time given"));
    EXPECT_EQ(q.current().durationMs, 4000);
    q.post(notice("next", 5000));
    q.dismiss();
    EXPECT_FALSE(q.showing());
    // A dismissed notice still takes its 10 ms exit, so the next one has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString("next"), 500);
    q.clear();
    EXPECT_TRUE(q.current().isNull());
    EXPECT_EQ(q.pending(), 0);
    // The null notice is what an idle queue shows; posted, it would leave the queue stuck.
    q.post(Notice());
    q.post(notice("after null"));
    EXPECT_EQ(q.current().text, "after null");
}

TEST(Notices, RoutesSidePanelNoticesOnlyWhileThePanelIsShown)
{
    Notices &n = *Notices::instance();
    n.bars()->clear();
    n.floating()->clear();
    // The panel flag outlives a test in the singleton, so it is set here and put back at the end.
    n.setSidePanelShown(false);
    ContainerProvider::instance()->showSidNavMsg("web was started");
    EXPECT_TRUE(n.floating()->current().isNull()); // no panel: dropped
    n.setSidePanelShown(true);
    ContainerProvider::instance()->showSidNavMsg("web was started");
    EXPECT_EQ(n.floating()->current().text, "web was started");
    EXPECT_EQ(n.floating()->current().durationMs, 2000);
    EXPECT_EQ(n.floating()->exitMs(), 1000);
    EXPECT_TRUE(n.bars()->current().isNull());
    ContainerProvider::instance()->showInfoMsg("bar");
    EXPECT_EQ(n.bars()->current().text, "bar");
    EXPECT_EQ(n.bars()->current().background, appConfig.tertiaryBlue);
    n.bars()->clear();
    n.floating()->clear();
    n.setSidePanelShown(false);
}

TEST(Notices, DeviceErrorsFromTheStateBecomeAYellowBar)
{
    Notices *n = Notices::instance();
    n->bars()->clear();
    ContainerProvider::instance()->displayErrors({"Disk full", "No route"});
    const Notice current = n->bars()->current();
    EXPECT_EQ(current.text, QString::fromUtf8("• Disk full\n• No route"));
    EXPECT_EQ(current.background, appConfig.tertiaryYellow);
    EXPECT_EQ(current.foreground, appConfig.tertiaryBlack);
    EXPECT_EQ(current.durationMs, 4000);
    ContainerProvider::instance()->displayErrors({});
    // The first bar is still current, so a notice posted for the empty error list would show up as
    // pending.
    EXPECT_EQ(n->bars()->pending(), 0);
    n->bars()->clear();
}

namespace {

Notice deviceErrors(const QStringList &texts, int ms = 0)
{
    QStringList lines;
    for (const QString &t : texts)
        lines << QStringLiteral("• ") + t;
    return Notice::error(lines.join(QLatin1Char('\n')), ms, Notice::Kind::DeviceErrors);
}

} // namespace

TEST(NoticeQueue, DeviceErrorsJoinTheErrorBarShownEachTextOnceWithTheRestCounted)
{
    NoticeQueue q;
    q.setExitMs(10);
    q.post(deviceErrors({"Disk full", "No route"}, 200));
    QSignalSpy changed(&q, &NoticeQueue::currentChanged);
    q.post(deviceErrors({"No route", "Disk full"}));
    EXPECT_EQ(changed.count(), 0); // nothing new: the bar stays as it is
    // A text with a line break of its own stays one error.
    q.post(deviceErrors({"Update failed\nretry later"}));
    EXPECT_EQ(q.current().text, QString::fromUtf8("• Disk full\n• No route\n• Update failed\nretry later"));
    const QString longText(5000, QLatin1Char('x'));
    for (int i = 0; i < 50; ++i)
        q.post(deviceErrors({i == 0 ? longText : QStringLiteral("error %1").arg(i)}));
    const QStringList lines = q.current().text.split(QLatin1Char('\n'));
    // Four errors (the third over two lines), the fourth cut short, and the count of the others.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4].size(), NoticeQueue::maxErrorLineLength);
    EXPECT_TRUE(lines[4].endsWith(QChar(0x2026)));
    EXPECT_EQ(lines[5], QStringLiteral("and 49 more"));
    EXPECT_EQ(q.pending(), 0);
    EXPECT_EQ(q.current().kind, Notice::Kind::DeviceErrors);

    // Errors keep the bar up for a while, not for ever; the next errors make a bar of their own.
    QTRY_VERIFY_WITH_TIMEOUT(!q.showing(), 1500);
    q.post(deviceErrors({"later"}));
    q.post(deviceErrors({"Disk full"}));
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString::fromUtf8("• later\n• Disk full"), 500);
}

TEST(NoticeQueue, WaitingNoticesAreFewAndNotRepeated)
{
    NoticeQueue q;
    q.post(notice("shown", 5000));
    q.post(notice("shown", 5000));
    EXPECT_EQ(q.pending(), 0);
    for (int i = 0; i < 20; ++i) {
        q.post(notice(QStringLiteral("info %1").arg(i)));
        q.post(notice(QStringLiteral("info %1").arg(i)));
    }
    // Errors waiting behind the others still join into one notice.
    q.post(deviceErrors({"a"}));
    q.post(deviceErrors({"b"}));
    ASSERT_EQ(q.pending(), NoticeQueue::maxPending);
    EXPECT_EQ(q.current().text, "shown");
    q.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString("info 18"), 1000);
    q.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString("info 19"), 1000);
    q.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(q.current().text, QString::fromUtf8("• a\n• b"), 1000);
    EXPECT_EQ(q.pending(), 0);
}
