#include "app/PageTour.h"

#include "screens/api/ApiDocuments.h"
#include "ssh/HostKeyPrompt.h"
#include "state/ContainerProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace {

QtMessageHandler previousHandler = nullptr;
bool qmlWarned = false;

// QML reports its errors with the file they are in, or in the "qml" and "js" categories.
void noteQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        const QByteArray file(context.file ? context.file : "");
        const QByteArray category(context.category ? context.category : "");
        if (file.startsWith("qrc:") || file.startsWith("file:") || file.endsWith(".qml") || category == "qml" ||
            category == "js")
            qmlWarned = true;
    }
    previousHandler(type, context, message);
}

// The popup of that name shown in the window's popup layer, nullptr when none.
QObject *shownPopup(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *item : window->contentItem()->childItems()) {
        if (!item->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *child : item->childItems()) {
            QObject *popup = child->parent();
            if (popup && popup->inherits("QQuickPopup") && popup->property("opened").toBool() &&
                (name.isEmpty() || popup->objectName() == name))
                return popup;
        }
    }
    return nullptr;
}

// Searched through the items drawn, not the object tree: a view's delegates are not its children.
QQuickItem *findItem(QQuickItem *root, QLatin1String name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    }
    return nullptr;
}

struct Step {
    QString name;
    std::function<void()> open;
    std::function<bool()> shown;
    std::function<void()> close;
};

class Tour : public QObject {
public:
    Tour(QQuickWindow *window, ContainerProvider *provider, const QString &container)
        : QObject(window)
        , m_window(window)
        , m_provider(provider)
        , m_container(container)
    {
        m_stack = window->findChild<QQuickItem *>(QStringLiteral("pageStack"));
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &Tour::poll);
    }

    void start()
    {
        buildSteps();
        m_clock.start();
        m_timer.start();
    }

private:
    QQuickItem *top() const { return m_stack->property("currentItem").value<QQuickItem *>(); }
    bool settled() const { return !m_stack->property("busy").toBool() && !shownPopup(m_window, {}); }
    bool onTop(const char *name) const
    {
        return top() && top()->objectName() == QLatin1String(name) && !m_stack->property("busy").toBool();
    }
    void call(QObject *target, const char *method, const QVariant &arg = {}, const QVariant &arg2 = {})
    {
        bool ok = target != nullptr;
        if (ok && !arg.isValid())
            ok = QMetaObject::invokeMethod(target, method);
        else if (ok && !arg2.isValid())
            ok = QMetaObject::invokeMethod(target, method, Q_ARG(QVariant, arg));
        else if (ok)
            ok = QMetaObject::invokeMethod(target, method, Q_ARG(QVariant, arg), Q_ARG(QVariant, arg2));
        if (!ok)
            finish(QStringLiteral("cannot call %1 on %2")
                       .arg(QLatin1String(method), target ? target->objectName() : QStringLiteral("nothing")));
    }
    // Escape: the page's own way back, as the keyboard takes it.
    void pop()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    }
    QQuickItem *find(const char *name) const { return findItem(m_window->contentItem(), QLatin1String(name)); }
    QObject *folderDialog() const
    {
        return top() ? top()->findChild<QObject *>(QStringLiteral("saveFolderDialog")) : nullptr;
    }

    void buildSteps()
    {
        QQuickItem *home = top();
        const auto dialog = [this](const char *name) { return [this, name] { return shownPopup(m_window, name); }; };
        const auto closeDialog = [this](const char *name) {
            return [this, name] {
                if (QObject *popup = shownPopup(m_window, name))
                    QMetaObject::invokeMethod(popup, "close");
            };
        };
        m_steps = {
            {"home", [] {},
             [this, home] {
                 return home && home->objectName() == QLatin1String("homeScreen") && find("homeCard") &&
                        m_provider->connected() && m_provider->apiDocs().count(m_container) == 1;
             },
             [] {}},
            {"drawer", [this] { call(find("sideNav"), "openDrawer"); }, [this] { return find("sideNavDrawer"); },
             [this] { call(find("sideNav"), "closeDrawer"); }},
            {"cart", [this, home] { call(home, "openCart"); }, [this] { return onTop("cartScreen"); },
             [this] { pop(); }},
            {"additional licence terms",
             [this] {
                 emit m_provider->additionalLicenseRequested({QVariantMap{
                     {QStringLiteral("title"), QStringLiteral("Terms")}, {QStringLiteral("url"), QString()}}});
             },
             dialog("additionalLicenseDialog"), closeDialog("additionalLicenseDialog")},
            {"detail", [this, home] { call(home, "openDetails", m_container); },
             [this] { return onTop("containerDetailScreen"); }, [] {}},
            {"folder chooser", [this] { call(folderDialog(), "open"); },
             [this] {
                 return folderDialog() && folderDialog()->property("visible").toBool() && shownPopup(m_window, {});
             },
             [this] { call(folderDialog(), "close"); }},
            {"configure", [this] { call(top(), "openConfigure"); }, [this] { return onTop("orvaleConfigure"); },
             [this] { pop(); }},
            {"API viewer", [this] { call(top(), "openApiViewer", allApis()); }, [this] { return onTop("apiViewer"); },
             [this] { pop(); }},
            {"home again", [this] { pop(); }, [this] { return onTop("homeScreen"); }, [] {}},
            {"wizard", [this, home] { call(home, "openPage", home->property("wizardPage"), QVariantMap()); },
             [this] { return onTop("wizardScreen"); }, [this] { pop(); }},
            {"host-key", [this] { m_provider->hostKeyPrompt()->raise(QStringLiteral("127.0.0.1"), 22, hostKey(), {}); },
             dialog("hostKeyDialog"), [this] { m_provider->hostKeyPrompt()->dismissHostKey(); }},
            {"unsupported-device", [this] { m_provider->showErrorDialog(); }, dialog("unsupportedDeviceDialog"),
             closeDialog("unsupportedDeviceDialog")},
        };
    }

    QStringList allApis() const
    {
        const auto &docs = m_provider->apiDocs();
        const auto it = docs.find(m_container);
        return it == docs.end() ? QStringList() : ApiDocuments::selectionFor(ApiDocuments::names(it->second), 0);
    }

    // An ed25519 key blob as a device shows it.
    static QByteArray hostKey()
    {
        return QByteArray::fromHex("0000000b") + "ssh-ed25519" + QByteArray::fromHex("00000020") + QByteArray(32, 'k');
    }

    void poll()
    {
        if (qmlWarned)
            return finish(QStringLiteral("a QML warning"));
        if (m_next >= m_steps.size()) {
            if (top() && top()->objectName() == QLatin1String("homeScreen") && settled())
                finish({});
            else if (m_clock.hasExpired(10000))
                finish(QStringLiteral("the window did not return to the home page"));
            return;
        }
        Step &step = m_steps[m_next];
        if (!m_opening) {
            // Each step starts from a window at rest, as a user's next tap would.
            if (!settled() && !m_clock.hasExpired(10000))
                return;
            m_opening = true;
            m_clock.restart();
            step.open();
            return;
        }
        if (step.shown()) {
            std::cout << "opened " << step.name.toStdString() << std::endl;
            step.close();
            m_opening = false;
            ++m_next;
            m_clock.restart();
        } else if (m_clock.hasExpired(m_next == 0 ? 30000 : 10000)) {
            finish(QStringLiteral("%1 did not open").arg(step.name));
        }
    }

    void finish(const QString &failure)
    {
        m_timer.stop();
        if (!failure.isEmpty())
            std::cerr << "page tour: " << failure.toStdString() << std::endl;
        const int code = failure.isEmpty() && !qmlWarned ? 0 : 1;
        QMetaObject::invokeMethod(
            qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    }

    QQuickWindow *m_window;
    ContainerProvider *m_provider;
    QString m_container;
    QQuickItem *m_stack = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_opening = false;
};

} // namespace

void armPageTour(QQuickWindow *window, ContainerProvider *provider)
{
    const QString container = qEnvironmentVariable("ORVALE_PAGE_TOUR");
    if (container.isEmpty() || !window || !provider)
        return;
    previousHandler = qInstallMessageHandler(noteQmlWarnings);
    auto *tour = new Tour(window, provider, container);
    // The home page is made with the first frame; the tour starts on the one after.
    auto started = std::make_shared<bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, tour,
        [tour, started] {
            if (!std::exchange(*started, true))
                tour->start();
        },
        Qt::QueuedConnection);
}
