#include "schemaform/SchemaFormPatternEngine.h"

// The engine's stack roots link themselves into a list on the context by address, which is how its
// collector finds them; GCC takes that for a dangling pointer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include <js/Context.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Realm.h>
#include <js/RegExp.h>
#include <js/RegExpFlags.h>
#include <jsapi.h>

#include <QHash>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// What patterns may keep in the engine's heap: compiled expressions and the copies of searched texts
// the collector has not reclaimed yet.
constexpr std::uint32_t heapLimitBytes = 32u << 20;
// Compiled patterns kept per thread; a form has a handful, fuzzed or hostile schemas may have many.
constexpr std::size_t compiledLimit = 256;

const JSClass globalClass = {"PatternGlobal", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr,
                             nullptr};

// The process-wide part of the engine, initialised once before any thread makes a context.
const char *processInitFailure()
{
    static std::once_flag once;
    static const char *failure = nullptr;
    std::call_once(once, [] {
        if (!JS_Init()) {
            failure = "the JavaScript engine did not start";
            return;
        }
        // The engine's helper threads must stop before its static objects are destroyed. Exit runs
        // this after the main thread's engine is gone (thread-local objects go first).
        std::atexit([] { JS_ShutDown(); });
    });
    return failure;
}

// The engine's native stack guard: deep patterns fail with "too much recursion" instead of running
// off the thread's stack.
std::size_t stackQuota()
{
    constexpr std::size_t most = 1u << 20;
    std::size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size ? std::min(most, size / 2) : most / 4;
}

// Asks the engine to stop a search once its limit has passed. The engine offers no timeout of its
// own, only an interrupt that another thread may request.
class Watchdog {
public:
    explicit Watchdog(JSContext *cx)
        : m_cx(cx)
        , m_thread([this] { run(); })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void arm(Clock::time_point deadline)
    {
        {
            std::lock_guard lock(m_mutex);
            m_deadline = deadline;
            m_armed = true;
            m_fired = false;
        }
        m_wake.notify_one();
    }
    void disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    // Read by the interrupt callback on the engine's thread.
    bool fired() const { return m_fired.load(); }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
            } else if (Clock::now() < m_deadline) {
                m_wake.wait_until(lock, m_deadline);
            } else {
                m_armed = false;
                m_fired = true;
                JS_RequestInterruptCallback(m_cx);
            }
        }
    }

    JSContext *m_cx;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock::time_point m_deadline;
    bool m_armed = false;
    bool m_quit = false;
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};

class Engine {
public:
    enum class Outcome { Found, NotFound, Stopped, Failed };

    // The calling thread's engine, made on first use; null when it cannot start (`failure` says why).
    static Engine *current(QString *failure)
    {
        thread_local std::unique_ptr<Engine> engine;
        thread_local QString startFailure;
        if (!engine && startFailure.isEmpty()) {
            auto made = std::make_unique<Engine>();
            if (made->start(&startFailure))
                engine = std::move(made);
        }
        if (!engine && failure)
            *failure = startFailure;
        return engine.get();
    }

    Engine() = default;
    ~Engine()
    {
        if (!m_cx)
            return;
        // Roots go before their context, and the watchdog before it can request anything of it.
        m_compiled.clear();
        m_watchdog.reset();
        if (m_global) {
            JS::LeaveRealm(m_cx, nullptr);
            m_global.reset();
        }
        JS_DestroyContext(m_cx);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The compiled pattern, or null with the engine's reason. Rooted where the collector updates it
    // when it moves the object.
    const JS::PersistentRootedObject *compile(const QString &source, QString *error)
    {
        if (const auto it = m_compiled.find(source); it != m_compiled.end())
            return it->second.get();
        // No flags, as `new RegExp(source)` reads a pattern. The "u" flag would refuse what the
        // language's web-compatible grammar accepts and schema authors write, such as the identity
        // escapes "\-" and "\a", or "\p{Letter}" as the text "p{Letter}".
        JS::RootedObject expression(
            m_cx, JS::NewUCRegExpObject(m_cx, reinterpret_cast<const char16_t *>(source.utf16()),
                                        std::size_t(source.size()), JS::RegExpFlags(JS::RegExpFlag::NoFlags)));
        if (!expression) {
            *error = takeError();
            return nullptr;
        }
        // The engine compiles the expression's program on its first search; some limits (size,
        // nesting) only show there.
        QString reason;
        switch (run(expression, QString(), &reason)) {
        case Outcome::Failed:
            *error = reason;
            return nullptr;
        case Outcome::Stopped:
            *error = QStringLiteral("the pattern took too long to compile");
            return nullptr;
        case Outcome::Found:
        case Outcome::NotFound:
            break;
        }
        if (m_compiled.size() >= compiledLimit)
            m_compiled.clear();
        auto rooted = std::make_unique<JS::PersistentRootedObject>(m_cx, expression);
        return m_compiled.emplace(source, std::move(rooted)).first->second.get();
    }

    Outcome search(const JS::PersistentRootedObject &compiled, const QString &text)
    {
        QString ignored;
        return run(compiled, text, &ignored);
    }

private:
    bool start(QString *failure)
    {
        if (const char *initFailure = processInitFailure()) {
            *failure = QString::fromUtf8(initFailure);
            return false;
        }
        m_cx = JS_NewContext(heapLimitBytes);
        if (!m_cx) {
            *failure = QStringLiteral("the JavaScript engine could not make a context");
            return false;
        }
        JS_SetContextPrivate(m_cx, this);
        JS_SetNativeStackQuota(m_cx, stackQuota());
        if (!JS::InitSelfHostedCode(m_cx)) {
            *failure = QStringLiteral("the JavaScript engine could not load its built-ins");
            return false;
        }
        JS::RealmOptions options;
        JS::RootedObject global(m_cx,
                                JS_NewGlobalObject(m_cx, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
        if (!global) {
            *failure = QStringLiteral("the JavaScript engine could not make its global object");
            return false;
        }
        m_global = std::make_unique<JS::PersistentRootedObject>(m_cx, global);
        JS::EnterRealm(m_cx, global);
        m_watchdog = std::make_unique<Watchdog>(m_cx);
        JS_AddInterruptCallback(m_cx, &Engine::onInterrupt);
        return true;
    }

    // The engine also interrupts itself (for its collector): only the watchdog's request stops a search.
    static bool onInterrupt(JSContext *cx)
    {
        const auto *engine = static_cast<Engine *>(JS_GetContextPrivate(cx));
        return !(engine && engine->m_watchdog && engine->m_watchdog->fired());
    }

    Outcome run(JS::HandleObject expression, const QString &text, QString *error)
    {
        std::size_t index = 0;
        JS::RootedValue result(m_cx);
        m_watchdog->arm(Clock::now() + SchemaFormPatternEngine::searchLimit);
        const bool ran = JS::ExecuteRegExpNoStatics(m_cx, expression, reinterpret_cast<const char16_t *>(text.utf16()),
                                                    std::size_t(text.size()), &index, true, &result);
        m_watchdog->disarm();
        if (ran)
            return result.isTrue() ? Outcome::Found : Outcome::NotFound;
        // An interrupted search leaves no exception behind; everything else (out of memory, too much
        // recursion, a program too big) does.
        if (!JS_IsExceptionPending(m_cx)) {
            if (m_watchdog->fired())
                return Outcome::Stopped;
            *error = QStringLiteral("the engine ended the search without a reason");
            return Outcome::Failed;
        }
        *error = takeError();
        return Outcome::Failed;
    }

    // The pending exception's text ("SyntaxError: ..."), cleared from the context.
    QString takeError()
    {
        const QString unknown = QStringLiteral("the engine gave no reason");
        JS::ExceptionStack exception(m_cx);
        if (!JS::StealPendingExceptionStack(m_cx, &exception))
            return unknown;
        JS::ErrorReportBuilder report(m_cx);
        if (!report.init(m_cx, exception, JS::ErrorReportBuilder::NoSideEffects)) {
            JS_ClearPendingException(m_cx);
            return unknown;
        }
        const char *text = report.toStringResult().c_str();
        return text && *text ? QString::fromUtf8(text) : unknown;
    }

    JSContext *m_cx = nullptr;
    std::unique_ptr<JS::PersistentRootedObject> m_global;
    std::unique_ptr<Watchdog> m_watchdog;
    std::unordered_map<QString, std::unique_ptr<JS::PersistentRootedObject>> m_compiled;
};

} // namespace

namespace SchemaFormPatternEngine {

QString check(const QString &source)
{
    QString failure;
    Engine *engine = Engine::current(&failure);
    if (!engine)
        return failure;
    QString error;
    engine->compile(source, &error);
    return error;
}

std::optional<bool> search(const QString &source, const QString &text)
{
    Engine *engine = Engine::current(nullptr);
    QString error;
    const JS::PersistentRootedObject *compiled = engine ? engine->compile(source, &error) : nullptr;
    if (!compiled)
        return false;
    switch (engine->search(*compiled, text)) {
    case Engine::Outcome::Found:
        return true;
    case Engine::Outcome::NotFound:
        return false;
    case Engine::Outcome::Stopped:
    case Engine::Outcome::Failed:
        break;
    }
    return std::nullopt;
}

} // namespace SchemaFormPatternEngine
